#pragma once
// Helpers that the toolkit's widgets share. Internal to the toolkit.

#include <QObject>
#include <QPalette>
#include <QSize>
#include <QWidget>

namespace toolkit::widget_support {

inline void set_role_colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);  // every colour group, so focus or activation never shows
    widget->setPalette(palette);
}

inline QSize natural_size(const QWidget* widget) {
    QSize size = widget->sizeHint();
    if (!size.isValid()) {
        size = size.expandedTo(QSize(0, 0));
    }
    return size.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

// The first direct child of `parent` of type T: the helper object that a free function such as
// bind() or place_centered() attached to a widget earlier.
template <typename T>
T* direct_child(QObject* parent) {
    for (QObject* child : parent->children()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace toolkit::widget_support
