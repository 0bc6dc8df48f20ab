/*
 * Draws a retained list of ovals, arcs, texts and images on a widget and routes mouse events to
 * them. The create calls append an entry whose position gives both its id and its place in the
 * stack. Setters change an entry, ask for a repaint and, where the pointer's item may differ,
 * schedule a repick. Mouse events store the pointer position, repick() moves the current item, and
 * dispatch() runs the handlers of item, tags and canvas. A first-button press grabs its item until
 * release. Handlers may destroy the canvas, so callers must stop when dispatch() or repick()
 * returns false.
 */
#include "toolkit/canvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRawFont>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace toolkit {
namespace {

// How far beyond a stroke's drawn edge the pointer still counts as on it; a thin stroke would
// otherwise be hard to hit on whole-pixel pointer positions.
constexpr double kStrokeTolerance = 1.0;

constexpr std::size_t kind_index(EventKind kind) {
    return static_cast<std::size_t>(kind);
}

struct Bindings {
    std::array<std::vector<Handler>, 5> by_kind;
};

bool finite(double v) {
    return std::isfinite(v);
}
bool finite(const QPointF& p) {
    return finite(p.x()) && finite(p.y());
}
bool finite(const QRectF& r) {
    return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height());
}

// Arc geometry below works on the screen's own angles: counter-clockwise from three o'clock,
// with y growing downward, as Qt's arc functions already take them.
double screen_angle(const QPointF& centre, const QPointF& p) {
    // atan2 takes y upward, hence the minus sign, and gives -180 to 180. A point straight below
    // the centre gives -90, which the next step turns into 270.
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
    // With rx 10 and ry 5, a point to the right has c 1 and s 0, so the radius is 50 / 5 = 10; one
    // straight below gives 50 / 10 = 5. A box without width or height can make this zero, and the
    // radius is then 0.
    const double denom = std::hypot(ry * c, rx * s);
    return denom == 0.0 ? 0.0 : rx * ry / denom;
}

// Extent reduced to the range -360..360, as an arc never sweeps more than once around.
double clamp_extent(double extent) {
    // 450 becomes 90 and -450 becomes -90, while exactly 360 stays as it is: a full circle must
    // not turn into an empty arc.
    if (std::abs(extent) > 360.0) {
        extent = std::fmod(extent, 360.0);
    }
    return extent;
}

bool angle_in_sweep(double angle, double start, double extent) {
    if (std::abs(extent) >= 360.0) {
        return true;
    }
    constexpr double kSlack = 1e-9;
    // Measures how far the angle lies from the start in the direction of the sweep. Start 350,
    // extent 20, angle 5: the difference is -345, plus 360 makes 15, which is within 20. A
    // negative extent runs clockwise, so the difference is taken the other way round.
    double rel = extent > 0.0 ? std::fmod(angle - start, 360.0) : std::fmod(start - angle, 360.0);
    if (rel < 0.0) {
        rel += 360.0;
    }
    // The slack takes in both ends despite rounding: an angle a hair before the start comes out
    // just under 360, not just under 0.
    return rel <= std::abs(extent) + kSlack || rel >= 360.0 - kSlack;
}

bool hit_oval(const Item& item, const QPointF& p) {
    const QRectF& box = item.box;
    const QPointF c = box.center();
    const double rx = box.width() / 2.0;
    const double ry = box.height() / 2.0;
    const bool has_outline = item.outline.isValid() && item.width > 0.0;
    const double half_pen = has_outline ? item.width / 2.0 : 0.0;
    // A filled oval is solid out to the outer edge of its outline: a circle of radius 10 with an
    // outline 4 wide is hit up to 12 from the centre.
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
    // Without a fill only the ring counts. For a circle of radius 10 and width 4, half the pen
    // plus the tolerance is 3, so distances 7 to 13 hit and the middle lets the pointer through to
    // items below.
    const double d = std::hypot(p.x() - c.x(), p.y() - c.y());
    const double r = ellipse_radius_towards(rx, ry, c, p);
    return std::abs(d - r) <= half_pen + kStrokeTolerance;
}

// An arc has its colour in fill and is hit along its stroke only, first by distance from the
// ellipse's edge, then by angle. The early return repeats the conditions under which paint_item()
// draws no arc, so an undrawn one can't take the pointer.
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

struct Canvas::Impl {
    explicit Impl(Canvas* owner) : self(owner) {}

    struct Entry {
        Item item;
        // Whether a registered glyph painter draws this text item; worked out on first use
        // and again after a change of its text or font or of the painters.
        mutable std::optional<bool> painted_glyph;
    };

    Canvas* self;
    // Ids are positions in this list plus one. Entries are only appended, so an id keeps its
    // meaning; a pointer from find(), however, may not survive the next add(), which can move the
    // entries.
    std::vector<Entry> entries;
    std::map<ItemId, Bindings> item_bindings;
    std::map<std::string, Bindings> tag_bindings;
    Bindings canvas_bindings;
    std::map<char32_t, GlyphPainter> glyph_painters;
    QColor background;

    ItemId current = kNoItem;  // the item under the pointer, as last delivered by enter
    bool button_down = false;  // a first-button press is being tracked
    ItemId grab = kNoItem;     // the item that took that press, or none (the canvas)
    bool pointer_inside = false;
    QPointF last_pos;
    QPointF last_global;
    // Set while a zero timer is waiting, so that many changes in a row cost one repick.
    bool repick_pending = false;

    Entry* find(ItemId id) {
        if (id <= 0 || static_cast<std::size_t>(id) > entries.size()) {
            return nullptr;
        }
        return &entries[static_cast<std::size_t>(id) - 1];
    }
    const Entry* find(ItemId id) const { return const_cast<Impl*>(this)->find(id); }

    ItemId add(Item item) {
        entries.push_back(Entry{std::move(item), std::nullopt});
        self->update();
        schedule_repick();
        return static_cast<ItemId>(entries.size());
    }

    // Returns the registered painter when the text is a single code point that the item's font
    // lacks, else null. The answer is cached in the entry because it needs a font lookup and both
    // painting and hit testing ask for it.
    const GlyphPainter* glyph_painter_for(const Entry& e) const {
        const Item& item = e.item;
        if (item.kind != ItemKind::text || glyph_painters.empty()) {
            return nullptr;
        }
        if (!e.painted_glyph.has_value()) {
            e.painted_glyph = false;
            const QList<uint> code_points = item.text.toUcs4();
            if (code_points.size() == 1 && glyph_painters.count(code_points.front()) != 0) {
                // The font's own face only: Qt would otherwise borrow the glyph from any
                // installed font, or draw a box.
                const QRawFont raw = QRawFont::fromFont(item.font);
                e.painted_glyph = !raw.isValid() || !raw.supportsCharacter(code_points.front());
            }
        }
        if (!*e.painted_glyph) {
            return nullptr;
        }
        return &glyph_painters.at(item.text.toUcs4().front());
    }

    // Font size in pixels. pixelSize() is -1 for a font set in points, which is then converted: 12
    // points at 96 dpi make 16 pixels.
    double em(const QFont& font) const {
        if (font.pixelSize() > 0) {
            return font.pixelSize();
        }
        return font.pointSizeF() * self->logicalDpiY() / 72.0;
    }

    // The stored box gives only the centre; the size is measured here, so text stays centred when
    // its content or font changes. A painted glyph gets a square one em wide.
    QRectF text_box(const Entry& e) const {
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
        // Three lines take one full height plus two line spacings. Empty text still splits into
        // one empty line, so it has a height but no width and is not hit.
        const double height = fm.height() + (lines.size() - 1) * fm.lineSpacing();
        return QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height);
    }

    QRectF bbox(const Entry& e) const {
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

    bool hit(const Entry& e, const QPointF& p) const {
        const Item& item = e.item;
        switch (item.kind) {
            case ItemKind::oval:
                return hit_oval(item, p);
            case ItemKind::arc:
                return hit_arc(item, p);
            case ItemKind::text:
            case ItemKind::image:
                // Text and images are hit anywhere in their box, gaps between letters and
                // transparent pixels included.
                return bbox(e).contains(p);
        }
        return false;
    }

    ItemId item_at(const QPointF& p) const {
        // Last to first, as later items are painted over earlier ones: the topmost hit wins. i is
        // already the id, one more than the index.
        for (std::size_t i = entries.size(); i > 0; --i) {
            const Entry& e = entries[i - 1];
            if (!e.item.hidden && hit(e, p)) {
                return static_cast<ItemId>(i);
            }
        }
        return kNoItem;
    }

    void paint_item(QPainter& p, const Entry& e) const {
        const Item& item = e.item;
        switch (item.kind) {
            case ItemKind::oval: {
                if (item.outline.isValid() && item.width > 0.0) {
                    QPen pen(item.outline, item.width, Qt::SolidLine, Qt::FlatCap);
                    QList<qreal> pattern;
                    // One length that is zero, negative or not finite drops the whole pattern and
                    // leaves a solid line. Otherwise lengths 6 and 4 with a pen 2 wide become 3
                    // and 2, and a lone 3 is doubled to 3, 3, as Qt wants an even count.
                    for (double d : item.dash) {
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
                if (extent == 0.0 || item.width <= 0.0 || !item.fill.isValid()) {
                    break;
                }
                QPainterPath path;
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
                    // A glyph painter may change pen, brush or transform; save and restore keep
                    // that from the items painted after it.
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

    // Runs the handlers for `kind` on `item` (its own, then its tags'), then the canvas's when
    // `with_canvas`. Returns false when a handler destroyed the canvas.
    bool dispatch(EventKind kind, ItemId item, bool with_canvas) {
        // Handlers are copied out before the first one runs: one that binds more or destroys the
        // canvas would otherwise change the lists under the loop. New bindings count from the next
        // event.
        std::vector<Handler> handlers;
        const std::size_t k = kind_index(kind);
        if (const Entry* e = find(item)) {
            if (auto it = item_bindings.find(item); it != item_bindings.end()) {
                const auto& own = it->second.by_kind[k];
                handlers.insert(handlers.end(), own.begin(), own.end());
            }
            for (const std::string& tag : e->item.tags) {
                if (auto it = tag_bindings.find(tag); it != tag_bindings.end()) {
                    const auto& tagged = it->second.by_kind[k];
                    handlers.insert(handlers.end(), tagged.begin(), tagged.end());
                }
            }
        } else {
            item = kNoItem;
        }
        if (with_canvas) {
            const auto& own = canvas_bindings.by_kind[k];
            handlers.insert(handlers.end(), own.begin(), own.end());
        }
        if (handlers.empty()) {
            return true;
        }
        Event event;
        event.kind = kind;
        // The position is the last one stored, so callers must record the pointer before
        // dispatching. A leave therefore reports where the pointer was last seen.
        event.x = static_cast<int>(std::floor(last_pos.x()));
        event.y = static_cast<int>(std::floor(last_pos.y()));
        event.x_root = static_cast<int>(std::floor(last_global.x()));
        event.y_root = static_cast<int>(std::floor(last_global.y()));
        event.item = item;
        QPointer<Canvas> alive(self);
        for (const Handler& handler : handlers) {
            handler(event);
            if (!alive) {
                return false;
            }
        }
        return true;
    }

    // Makes the item under the last pointer position current, delivering the old one's leave
    // before the new one's enter. Returns false when a handler destroyed the canvas.
    bool repick() {
        const ItemId now = pointer_inside ? item_at(last_pos) : kNoItem;
        if (now == current) {
            return true;
        }
        const ItemId old = current;
        // Set before any handler runs, so that a nested repick starts from the new item and
        // doesn't deliver the old one's leave again.
        current = now;
        // The canvas's own handlers are left out here: for them enter and leave mean the widget's
        // edge.
        if (old != kNoItem && !dispatch(EventKind::leave, old, false)) {
            return false;
        }
        // A leave handler that runs an event loop, for a menu say, may have let another repick
        // move current on; this enter would then be out of date.
        if (now != kNoItem && current == now) {
            return dispatch(EventKind::enter, now, false);
        }
        return true;
    }

    // Items changed under a pointer that may not move again for a while: catch enter and leave
    // up once the running handler has returned, unless a button is held (release does it).
    void schedule_repick() {
        if (!pointer_inside || button_down || repick_pending) {
            return;
        }
        repick_pending = true;
        // The canvas is the timer's context, so destroying it cancels the call and the captured
        // this is not used afterwards. The state is checked again because a press or a leave may
        // come first.
        QTimer::singleShot(0, self, [this] {
            repick_pending = false;
            if (pointer_inside && !button_down) {
                repick();
            }
        });
    }

    void changed(bool geometry) {
        self->update();
        if (geometry) {
            schedule_repick();
        }
    }

    void track(const QMouseEvent* event) {
        last_pos = event->position();
        last_global = event->globalPosition();
    }
};

Canvas::Canvas(QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>(this)) {
    // Without tracking, Qt sends moves only while a button is held, and items would get no enter
    // or leave on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas() = default;

void Canvas::set_background(const QColor& colour) {
    impl_->background = colour;
    update();
}

ItemId Canvas::create_oval(const QRectF& box, const QColor& fill, const QColor& outline,
                           double width, const std::vector<std::string>& tags) {
    Item item;
    item.kind = ItemKind::oval;
    // A create call yields an id even for bad numbers: a box that isn't finite becomes empty and
    // such a width becomes 1. normalized() turns a negative size around, x 30 with width -20 into
    // x 10 with width 20, so the radii in the hit tests are not negative.
    item.box = finite(box) ? box.normalized() : QRectF();
    item.fill = fill;
    item.outline = outline;
    item.width = finite(width) ? width : 1.0;
    item.tags = tags;
    return impl_->add(std::move(item));
}

ItemId Canvas::create_arc(const QRectF& box, double start, double extent, const QColor& colour,
                          double width, const std::vector<std::string>& tags) {
    Item item;
    item.kind = ItemKind::arc;
    item.box = finite(box) ? box.normalized() : QRectF();
    item.start = finite(start) ? start : 0.0;
    item.extent = finite(extent) ? extent : 0.0;
    item.fill = colour;
    item.width = finite(width) ? width : 1.0;
    item.tags = tags;
    return impl_->add(std::move(item));
}

ItemId Canvas::create_text(const QPointF& centre, const QString& text, const QFont& font,
                           const QColor& fill, const std::vector<std::string>& tags) {
    Item item;
    item.kind = ItemKind::text;
    // Text and images store just a centre, as a box of zero size; text_box() and bbox() work out
    // the extent when asked.
    item.box = QRectF(finite(centre) ? centre : QPointF(), QSizeF(0, 0));
    item.text = text;
    item.font = font;
    item.fill = fill;
    item.tags = tags;
    return impl_->add(std::move(item));
}

ItemId Canvas::create_image(const QPointF& centre, const QPixmap& image,
                            const std::vector<std::string>& tags) {
    Item item;
    item.kind = ItemKind::image;
    item.box = QRectF(finite(centre) ? centre : QPointF(), QSizeF(0, 0));
    item.image = image;
    item.tags = tags;
    return impl_->add(std::move(item));
}

// The reference points into the entry list, which a later create call may move, so read or copy it
// before adding items. An unknown id gives one shared default item.
const Item& Canvas::item(ItemId id) const {
    static const Item kEmpty;
    const Impl::Entry* e = impl_->find(id);
    return e != nullptr ? e->item : kEmpty;
}

QRectF Canvas::bbox(ItemId id) const {
    const Impl::Entry* e = impl_->find(id);
    return e != nullptr ? impl_->bbox(*e) : QRectF();
}

std::vector<ItemId> Canvas::items_with_tag(const std::string& tag) const {
    std::vector<ItemId> ids;
    for (std::size_t i = 0; i < impl_->entries.size(); ++i) {
        const auto& tags = impl_->entries[i].item.tags;
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
            ids.push_back(static_cast<ItemId>(i + 1));
        }
    }
    return ids;
}

void Canvas::set_box(ItemId id, const QRectF& box) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || !finite(box)) {
        return;
    }
    e->item.box = box.normalized();
    impl_->changed(true);
}

void Canvas::set_centre(ItemId id, const QPointF& centre) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || !finite(centre)) {
        return;
    }
    // Meant for text and images, whose box is only a centre. An oval or arc takes its size from
    // the box, so move it with set_box().
    e->item.box = QRectF(centre, QSizeF(0, 0));
    impl_->changed(true);
}

void Canvas::set_fill(ItemId id, const QColor& colour) {
    if (Impl::Entry* e = impl_->find(id)) {
        // Whether a text item is hit depends on nothing here, but an arc or an unfilled oval is
        // hit only where something is drawn.
        const bool geometry = e->item.fill.isValid() != colour.isValid();
        e->item.fill = colour;
        impl_->changed(geometry);
    }
}

void Canvas::set_outline(ItemId id, const QColor& colour, double width) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || !finite(width)) {
        return;
    }
    e->item.outline = colour;
    e->item.width = width;
    impl_->changed(true);
}

void Canvas::set_dash(ItemId id, std::vector<double> dash) {
    if (Impl::Entry* e = impl_->find(id)) {
        e->item.dash = std::move(dash);
        // The gaps of a dashed outline are hit like the dashes, so no repick is needed.
        // paint_item() checks the lengths.
        impl_->changed(false);
    }
}

void Canvas::set_width(ItemId id, double width) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || !finite(width)) {
        return;
    }
    e->item.width = width;
    impl_->changed(true);
}

void Canvas::set_arc(ItemId id, double start, double extent) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || !finite(start) || !finite(extent)) {
        return;
    }
    e->item.start = start;
    e->item.extent = extent;
    impl_->changed(true);
}

void Canvas::set_text(ItemId id, const QString& text) {
    // Redrawing the sliders sets the same text and font on every pointer motion: unchanged,
    // they keep the glyph check already made.
    if (Impl::Entry* e = impl_->find(id); e != nullptr && e->item.text != text) {
        e->item.text = text;
        // The cached answer belonged to the old text: left at true, it would make
        // glyph_painter_for() look up a glyph that may have no painter.
        e->painted_glyph.reset();
        impl_->changed(true);
    }
}

void Canvas::set_font(ItemId id, const QFont& font) {
    // Unchanged, as in set_text(): nothing to redo.
    if (Impl::Entry* e = impl_->find(id); e != nullptr && e->item.font != font) {
        e->item.font = font;
        e->painted_glyph.reset();
        impl_->changed(true);
    }
}

void Canvas::set_image(ItemId id, const QPixmap& image) {
    if (Impl::Entry* e = impl_->find(id)) {
        e->item.image = image;
        impl_->changed(true);
    }
}

void Canvas::set_hidden(ItemId id, bool hidden) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || e->item.hidden == hidden) {
        return;
    }
    // item_at() skips hidden items, so hiding the current one brings it a leave at the next
    // repick.
    e->item.hidden = hidden;
    impl_->changed(true);
}

void Canvas::set_smooth(ItemId id, bool smooth) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr || e->item.smooth == smooth) {
        return;
    }
    e->item.smooth = smooth;
    impl_->changed(false);
}

void Canvas::add_tag(ItemId id, const std::string& tag) {
    Impl::Entry* e = impl_->find(id);
    if (e == nullptr) {
        return;
    }
    auto& tags = e->item.tags;
    // dispatch() goes through the tags one by one, so a tag listed twice would run its handlers
    // twice.
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
        tags.push_back(tag);
    }
}

void Canvas::bind(ItemId id, EventKind kind, Handler handler) {
    // dispatch() calls handlers without checking them, so empty ones are turned away here.
    if (impl_->find(id) == nullptr || !handler) {
        return;
    }
    impl_->item_bindings[id].by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::bind_tag(const std::string& tag, EventKind kind, Handler handler) {
    if (!handler) {
        return;
    }
    // Tags are looked up at dispatch, so this also covers items that get the tag later; none needs
    // to exist yet.
    impl_->tag_bindings[tag].by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::bind_canvas(EventKind kind, Handler handler) {
    if (!handler) {
        return;
    }
    impl_->canvas_bindings.by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::set_item_cursor(Qt::CursorShape shape) {
    setCursor(QCursor(shape));
}

void Canvas::reset_cursor() {
    setCursor(QCursor(Qt::ArrowCursor));
}

void Canvas::set_glyph_painter(char32_t glyph, GlyphPainter painter) {
    if (painter) {
        impl_->glyph_painters[glyph] = std::move(painter);
    } else {
        impl_->glyph_painters.erase(glyph);
    }
    // The cached decisions may be wrong now. After an erase, an entry still marked true would make
    // at() throw in glyph_painter_for().
    for (auto& e : impl_->entries) {
        e.painted_glyph.reset();
    }
    update();
    impl_->schedule_repick();
}

ItemId Canvas::item_at(const QPointF& point) const {
    if (!finite(point)) {
        return kNoItem;
    }
    return impl_->item_at(point);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (impl_->background.isValid()) {
        p.fillRect(rect(), impl_->background);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Creation order is paint order; Impl::item_at() walks the other way and relies on it.
    for (const Impl::Entry& e : impl_->entries) {
        if (!e.item.hidden) {
            p.setRenderHint(QPainter::Antialiasing, e.item.smooth);
            impl_->paint_item(p, e);
        }
    }
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || impl_->button_down) {
        return;
    }
    impl_->track(event);
    impl_->pointer_inside = true;
    // The press goes to what is under the pointer now, even if no motion told us yet; enter
    // and leave catch up first so that hover looks and the press agree.
    if (!impl_->repick()) {
        return;
    }
    // Set before the handlers run, so that items they move don't schedule a repick in the middle
    // of the press.
    impl_->button_down = true;
    impl_->grab = impl_->current;
    impl_->dispatch(EventKind::press, impl_->grab, true);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    impl_->track(event);
    if (impl_->button_down) {
        if ((event->buttons() & Qt::LeftButton) == 0) {
            // The release went elsewhere (a popup, a lost grab): end the drag quietly.
            impl_->button_down = false;
            impl_->grab = kNoItem;
            impl_->pointer_inside = rect().contains(event->position().toPoint());
            impl_->repick();
            return;
        }
        impl_->dispatch(EventKind::motion, impl_->grab, true);
        return;
    }
    // With no button held, motion itself isn't delivered to handlers; it only drives enter and
    // leave.
    impl_->pointer_inside = true;
    impl_->repick();
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !impl_->button_down) {
        return;
    }
    impl_->track(event);
    // button_down is still set here, so changes made by release handlers don't schedule a repick
    // of their own; the one below covers them. On false the canvas and impl_ are gone.
    if (!impl_->dispatch(EventKind::release, impl_->grab, true)) {
        return;
    }
    impl_->button_down = false;
    impl_->grab = kNoItem;
    // Qt keeps sending a drag's events to this widget even when the pointer is outside it, so the
    // position decides afresh. Released outside, the item that was current gets its leave now.
    impl_->pointer_inside = rect().contains(event->position().toPoint());
    impl_->repick();
}

void Canvas::enterEvent(QEnterEvent* event) {
    impl_->last_pos = event->position();
    impl_->last_global = event->globalPosition();
    impl_->pointer_inside = true;
    // The canvas's enter comes before the item's, and leaveEvent() mirrors it: item first, then
    // canvas.
    if (!impl_->dispatch(EventKind::enter, kNoItem, true)) {
        return;
    }
    if (!impl_->button_down) {
        impl_->repick();
    }
}

void Canvas::leaveEvent(QEvent*) {
    impl_->pointer_inside = false;
    // During a drag no item gets its leave here; the repick after the release delivers it.
    if (!impl_->button_down && !impl_->repick()) {
        return;
    }
    impl_->dispatch(EventKind::leave, kNoItem, true);
}

}  // namespace toolkit
