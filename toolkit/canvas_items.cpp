// The canvas's item store: creating items, their properties and tags, and the glyph painters
// that stand in for missing glyphs.

#include <QRawFont>

#include <algorithm>

#include "toolkit/canvas_impl.h"

namespace toolkit {

using canvas_detail::finite;

ItemId Canvas::Impl::add(Item item) {
    entries.push_back(Entry{std::move(item), std::nullopt});
    self->update();
    schedule_repick();
    return static_cast<ItemId>(entries.size());
}

const GlyphPainter* Canvas::Impl::glyph_painter_for(const Entry& e) const {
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

void Canvas::Impl::changed(bool geometry) {
    self->update();
    if (geometry) {
        schedule_repick();
    }
}

Canvas::Canvas(QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas() {
    impl_->forget_controls();
}

void Canvas::set_background(const QColor& colour) {
    impl_->background = colour;
    update();
}

ItemId Canvas::create_oval(const QRectF& box, const QColor& fill, const QColor& outline,
                           double width, const std::vector<std::string>& tags) {
    Item item;
    item.kind = ItemKind::oval;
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

const Item& Canvas::item(ItemId id) const {
    static const Item kEmpty;
    const Impl::Entry* e = impl_->find(id);
    return e != nullptr ? e->item : kEmpty;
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
    e->item.hidden = hidden;
    impl_->changed(true);
    impl_->presence_changed(id);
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
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
        tags.push_back(tag);
    }
}

void Canvas::set_glyph_painter(char32_t glyph, GlyphPainter painter) {
    if (painter) {
        impl_->glyph_painters[glyph] = std::move(painter);
    } else {
        impl_->glyph_painters.erase(glyph);
    }
    for (auto& e : impl_->entries) {
        e.painted_glyph.reset();
    }
    update();
    impl_->schedule_repick();
}

}  // namespace toolkit
