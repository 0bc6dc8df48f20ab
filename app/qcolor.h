#pragma once

#include <QColor>
#include <QString>

#include <string_view>

namespace app {

// A palette colour text ("#rrggbb", "white", "black") as a Qt colour.
inline QColor qcolor(std::string_view text) {
    return QColor(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace app
