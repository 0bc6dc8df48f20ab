#include "face/pin_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace face {
namespace {

// A push pin in outline style, needle pointing to the lower left, drawn in a 1-em box. The
// shapes are laid out on a 16-unit grid, as the icon font's glyphs are.
void paint_pin(QPainter& painter, const QRectF& box, const QColor& colour, bool struck) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.center());
    const double unit = box.width() / 16.0;
    painter.scale(unit, unit);
    painter.rotate(45.0);

    QPen pen(colour, 1.25);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Head cap, waist, flared collar, then the needle; upright before the rotation.
    QPainterPath body;
    body.moveTo(-2.5, -6.5);
    body.lineTo(2.5, -6.5);
    body.moveTo(-1.75, -6.5);
    body.lineTo(-1.75, -1.5);
    body.lineTo(-4.0, 1.5);
    body.lineTo(4.0, 1.5);
    body.lineTo(1.75, -1.5);
    body.lineTo(1.75, -6.5);
    painter.drawPath(body);
    painter.drawLine(QPointF(0.0, 1.5), QPointF(0.0, 7.0));

    if (struck) {
        painter.rotate(-45.0);
        painter.drawLine(QPointF(-6.5, -6.5), QPointF(6.5, 6.5));
    }
    painter.restore();
}

}  // namespace

void register_pin_painters(toolkit::Canvas& canvas) {
    canvas.set_glyph_painter(0xE718, [](QPainter& p, const QRectF& box, const QColor& colour) {
        paint_pin(p, box, colour, false);
    });
    canvas.set_glyph_painter(0xE77A, [](QPainter& p, const QRectF& box, const QColor& colour) {
        paint_pin(p, box, colour, true);
    });
}

}  // namespace face
