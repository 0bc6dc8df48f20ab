#include "app/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

namespace app {
namespace {

// Humanist sans families close to the design's in width, best first. DejaVu Sans is last: it
// is noticeably wider and would crowd the fixed-width labels.
const QStringList& sans_substitutes() {
    static const QStringList families = {"Selawik", "Noto Sans", "Open Sans", "Liberation Sans",
                                         "DejaVu Sans"};
    return families;
}

bool installed(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

QString look_up_family(const QString& family) {
    if (installed(family))
        return family;
    for (const QString& candidate : sans_substitutes()) {
        if (installed(candidate))
            return candidate;
    }
    return QFont().defaultFamily();
}

// Each miss in hasFamily() runs fontconfig's alias substitution, about a millisecond; the face
// asks for the same three names at every start, every rescale and every slider redraw. The
// answers are kept until the application's font database changes. UI thread only.
QHash<QString, QString>& resolved_cache() {
    static QHash<QString, QString> cache;
    static const bool watching = [] {
        if (qGuiApp) {
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                             [] { resolved_cache().clear(); });
        }
        return true;
    }();
    (void)watching;
    return cache;
}

}  // namespace

QString resolved_family(const QString& family) {
    QHash<QString, QString>& cache = resolved_cache();
    const auto known = cache.constFind(family);
    if (known != cache.constEnd())
        return *known;
    const QString resolved = look_up_family(family);
    cache.insert(family, resolved);
    return resolved;
}

QFont make_font(const QString& family, double points, app::FontStyle style) {
    QFont font(resolved_family(family));
    font.setPointSizeF(points);
    const bool black = family == QLatin1String(app::kSegoeUiBlack);
    if (black && font.family() != family) {
        font.setWeight(QFont::Black);
    } else {
        font.setWeight(style == app::FontStyle::bold ? QFont::Bold : QFont::Normal);
    }
    font.setItalic(style == app::FontStyle::italic);
    // Glyphs a family lacks still come from another installed font rather than a box.
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont face_font(window::FaceFont font, int size) {
    const window::FontRow& row = window::font_row(font);
    return make_font(row.family, window::font_points(font, size), row.style);
}

}  // namespace app
