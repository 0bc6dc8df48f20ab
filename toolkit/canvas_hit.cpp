// Where the canvas's items lie and which one the pointer is on: boxes, hit tests, the topmost
// shown item.

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/canvas_impl.h"

namespace toolkit {
namespace canvas_detail {

bool finite(double v) {
    return std::isfinite(v);
}
bool finite(const QPointF& p) {
    return finite(p.x()) && finite(p.y());
}
bool finite(const QRectF& r) {
    return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height());
}

// Extent reduced to the range -360..360, as an arc never sweeps more than once around.
double clamp_extent(double extent) {
    if (std::abs(extent) > 360.0) {
        extent = std::fmod(extent, 360.0);
    }
    return extent;
}

}  // namespace canvas_detail

using canvas_detail::clamp_extent;
using canvas_detail::finite;

namespace {

// How far beyond a stroke's drawn edge the pointer still counts as on it; a thin stroke would
// otherwise be hard to hit on whole-pixel pointer positions.
constexpr double kStrokeTolerance = 1.0;

// Arc geometry below works on the screen's own angles: counter-clockwise from three o'clock,
// with y growing downward, as Qt's arc functions already take them.
double screen_angle(const QPointF& centre, const QPointF& p) {
    const double deg =
        std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / std::numbers::pi;
    return deg < 0.0 ? deg + 360.0 : deg;
}

// Distance from the centre of an ellipse with semi-axes rx, ry to its edge, in the direction
// of `p`.
double ellipse_radius_towards(double rx, double ry, const QPointF& centre, const QPointF& p) {
    const double dx = p.x() - centre.x();
    const double dy = p.y() - centre.y();
    const double d = std::hypot(dx, dy);
    if (d == 0.0) {
        return std::min(rx, ry);
    }
    const double c = dx / d;
    const double s = dy / d;
    const double denom = std::hypot(ry * c, rx * s);
    return denom == 0.0 ? 0.0 : rx * ry / denom;
}

bool angle_in_sweep(double angle, double start, double extent) {
    if (std::abs(extent) >= 360.0) {
        return true;
    }
    constexpr double kSlack = 1e-9;
    double rel = extent > 0.0 ? std::fmod(angle - start, 360.0) : std::fmod(start - angle, 360.0);
    if (rel < 0.0) {
        rel += 360.0;
    }
    return rel <= std::abs(extent) + kSlack || rel >= 360.0 - kSlack;
}

bool hit_oval(const Item& item, const QPointF& p) {
    const QRectF& box = item.box;
    const QPointF c = box.center();
    const double rx = box.width() / 2.0;
    const double ry = box.height() / 2.0;
    const bool has_outline = item.outline.isValid() && item.width > 0.0;
    const double half_pen = has_outline ? item.width / 2.0 : 0.0;
    if (item.fill.isValid()) {
        const double ax = rx + half_pen;
        const double ay = ry + half_pen;
        if (ax <= 0.0 || ay <= 0.0) {
            return false;
        }
        const double nx = (p.x() - c.x()) / ax;
        const double ny = (p.y() - c.y()) / ay;
        return nx * nx + ny * ny <= 1.0;
    }
    if (!has_outline) {
        return false;
    }
    const double d = std::hypot(p.x() - c.x(), p.y() - c.y());
    const double r = ellipse_radius_towards(rx, ry, c, p);
    return std::abs(d - r) <= half_pen + kStrokeTolerance;
}

bool hit_arc(const Item& item, const QPointF& p) {
    const double extent = clamp_extent(item.extent);
    if (extent == 0.0 || item.width <= 0.0 || !item.fill.isValid()) {
        return false;
    }
    const QPointF c = item.box.center();
    const double rx = item.box.width() / 2.0;
    const double ry = item.box.height() / 2.0;
    const double d = std::hypot(p.x() - c.x(), p.y() - c.y());
    const double r = ellipse_radius_towards(rx, ry, c, p);
    if (std::abs(d - r) > item.width / 2.0 + kStrokeTolerance) {
        return false;
    }
    return angle_in_sweep(screen_angle(c, p), item.start, extent);
}

QPointF whole_pixel_top_left(const QPointF& centre, const QSizeF& size) {
    // Images keep crisp pixels: their corner lands on whole pixels, as a widget placed by
    // its centre does.
    return QPointF(std::lround(centre.x()) - std::floor(size.width() / 2.0),
                   std::lround(centre.y()) - std::floor(size.height() / 2.0));
}

}  // namespace

double Canvas::Impl::em(const QFont& font) const {
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    return font.pointSizeF() * self->logicalDpiY() / 72.0;
}

QRectF Canvas::Impl::text_box(const Entry& e) const {
    const Item& item = e.item;
    const QPointF centre = item.box.center();
    if (glyph_painter_for(e) != nullptr) {
        const double side = em(item.font);
        return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
    }
    const QFontMetricsF fm(item.font, self);
    const QStringList lines = item.text.split(QLatin1Char('\n'));
    double width = 0.0;
    for (const QString& line : lines) {
        width = std::max(width, fm.horizontalAdvance(line));
    }
    const double height = fm.height() + (lines.size() - 1) * fm.lineSpacing();
    return QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height);
}

QRectF Canvas::Impl::bbox(const Entry& e) const {
    const Item& item = e.item;
    switch (item.kind) {
        case ItemKind::oval:
        case ItemKind::arc:
            return item.box;
        case ItemKind::text:
            return text_box(e);
        case ItemKind::image: {
            const QSizeF size = item.image.deviceIndependentSize();
            return QRectF(whole_pixel_top_left(item.box.center(), size), size);
        }
    }
    return {};
}

bool Canvas::Impl::hit(const Entry& e, const QPointF& p) const {
    const Item& item = e.item;
    switch (item.kind) {
        case ItemKind::oval:
            return hit_oval(item, p);
        case ItemKind::arc:
            return hit_arc(item, p);
        case ItemKind::text:
        case ItemKind::image:
            return bbox(e).contains(p);
    }
    return false;
}

ItemId Canvas::Impl::item_at(const QPointF& p) const {
    for (std::size_t i = entries.size(); i > 0; --i) {
        const Entry& e = entries[i - 1];
        if (!e.item.hidden && hit(e, p)) {
            return static_cast<ItemId>(i);
        }
    }
    return kNoItem;
}

QRectF Canvas::bbox(ItemId id) const {
    const Impl::Entry* e = impl_->find(id);
    return e != nullptr ? impl_->bbox(*e) : QRectF();
}

ItemId Canvas::item_at(const QPointF& point) const {
    if (!finite(point)) {
        return kNoItem;
    }
    return impl_->item_at(point);
}

}  // namespace toolkit
