// Painting the canvas: its background, then every shown item in creation order.

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "toolkit/canvas_impl.h"

namespace toolkit {

using canvas_detail::clamp_extent;
using canvas_detail::finite;

// All items share one painter, so each case sets the pen, brush or font it relies on instead of
// trusting what the previous item left behind.
void Canvas::Impl::paint_item(QPainter& p, const Entry& e) const {
    const Item& item = e.item;
    switch (item.kind) {
        case ItemKind::oval: {
            if (item.outline.isValid() && item.width > 0.0) {
                QPen pen(item.outline, item.width, Qt::SolidLine, Qt::FlatCap);
                QList<qreal> pattern;
                for (double d : item.dash) {
                    // One zero, negative, NaN or infinite entry discards the whole pattern, and
                    // the outline is then drawn solid. Writing the test as not greater than zero
                    // also catches NaN.
                    if (!(d > 0.0) || !finite(d)) {
                        pattern.clear();
                        break;
                    }
                    pattern.push_back(d / item.width);  // Qt counts in pen widths
                }
                if (pattern.size() % 2 == 1) {
                    pattern += pattern;  // an odd list is read twice, dash then gap
                }
                if (!pattern.isEmpty()) {
                    pen.setDashPattern(pattern);
                }
                p.setPen(pen);
            } else {
                p.setPen(Qt::NoPen);
            }
            p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            p.drawEllipse(item.box);
            break;
        }
        case ItemKind::arc: {
            const double extent = clamp_extent(item.extent);
            // An arc is only a stroke and takes its colour from fill; the outline colour plays no
            // part here.
            if (extent == 0.0 || item.width <= 0.0 || !item.fill.isValid()) {
                break;
            }
            QPainterPath path;
            // Moves to the arc's own starting point first, since arcTo would otherwise join the
            // path's current position, the origin, to the arc with a straight line. Angles are in
            // degrees, counter-clockwise from three o'clock.
            path.arcMoveTo(item.box, item.start);
            path.arcTo(item.box, item.start, extent);
            p.strokePath(path, QPen(item.fill, item.width, Qt::SolidLine, Qt::FlatCap));
            break;
        }
        case ItemKind::text: {
            if (!item.fill.isValid()) {
                break;
            }
            if (const GlyphPainter* painter = glyph_painter_for(e)) {
                // The glyph painter may change any painter state, so it is bracketed to keep those
                // changes from the items drawn after it.
                p.save();
                (*painter)(p, text_box(e), item.fill);
                p.restore();
                break;
            }
            const QRectF box = text_box(e);
            const QFontMetricsF fm(item.font, self);
            p.setFont(item.font);
            p.setPen(item.fill);
            const QStringList lines = item.text.split(QLatin1Char('\n'));
            // drawText takes a baseline, not a top edge, so the first line sits one ascent below
            // the box's top. With top 10, ascent 12 and line spacing 15, the baselines are 22 and
            // 37.
            double baseline = box.top() + fm.ascent();
            for (const QString& line : lines) {
                const double x = box.center().x() - fm.horizontalAdvance(line) / 2.0;
                p.drawText(QPointF(x, baseline), line);
                baseline += fm.lineSpacing();
            }
            break;
        }
        case ItemKind::image:
            if (!item.image.isNull()) {
                p.drawPixmap(bbox(e).topLeft(), item.image);
            }
            break;
    }
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (impl_->background.isValid()) {
        p.fillRect(rect(), impl_->background);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Impl::Entry& e : impl_->entries) {
        if (!e.item.hidden) {
            // Set anew for each item, so that one item with smooth off does not leave later items
            // jagged.
            p.setRenderHint(QPainter::Antialiasing, e.item.smooth);
            impl_->paint_item(p, e);
        }
    }
}

}  // namespace toolkit
