#pragma once
// The canvas's own state, shared by its parts: hit geometry (canvas_hit.cpp), the item store
// (canvas_items.cpp), painting (canvas_paint.cpp) and event dispatch (canvas_events.cpp).
// Internal to the toolkit; users of the canvas include canvas.h.

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/canvas.h"

namespace toolkit {
namespace canvas_detail {

constexpr std::size_t kind_index(EventKind kind) {
    return static_cast<std::size_t>(kind);
}

struct Bindings {
    std::array<std::vector<Handler>, 5> by_kind;
};

// Coordinates and sizes from callers may be NaN or infinite; such a change is ignored.
bool finite(double v);
bool finite(const QPointF& p);
bool finite(const QRectF& r);

// Extent reduced to the range -360..360, as an arc never sweeps more than once around.
double clamp_extent(double extent);

}  // namespace canvas_detail

struct Canvas::Impl {
    using Bindings = canvas_detail::Bindings;

    explicit Impl(Canvas* owner) : self(owner) {}

    struct Entry {
        Item item;
        // Whether a registered glyph painter draws this text item; worked out on first use
        // and again after a change of its text or font or of the painters.
        mutable std::optional<bool> painted_glyph;
    };

    struct Control {
        AccessibleControl control;
        std::vector<ItemId> items;
        ItemId ring_item = kNoItem;
        // The control's interface once assistive technology asked for it (0: not yet).
        QAccessible::Id accessible_id = 0;
    };

    Canvas* self;
    std::vector<Entry> entries;
    std::vector<Control> controls;
    int focused_control = -1;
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
    bool repick_pending = false;

    Entry* find(ItemId id) {
        if (id <= 0 || static_cast<std::size_t>(id) > entries.size()) {
            return nullptr;
        }
        return &entries[static_cast<std::size_t>(id) - 1];
    }
    const Entry* find(ItemId id) const { return const_cast<Impl*>(this)->find(id); }

    // The item store (canvas_items.cpp).
    ItemId add(Item item);
    const GlyphPainter* glyph_painter_for(const Entry& e) const;
    void changed(bool geometry);

    // Hit geometry (canvas_hit.cpp).
    double em(const QFont& font) const;
    QRectF text_box(const Entry& e) const;
    QRectF bbox(const Entry& e) const;
    bool hit(const Entry& e, const QPointF& p) const;
    ItemId item_at(const QPointF& p) const;

    // Controls (canvas_controls.cpp).
    const Control* find_control(int index) const;
    QRectF drawn_box(const Entry& e) const;
    // An item was shown or hidden: a control that it starts appears or goes.
    void presence_changed(ItemId id);
    void forget_controls();

    // Painting (canvas_paint.cpp).
    void paint_item(QPainter& p, const Entry& e) const;

    // Event dispatch (canvas_events.cpp).
    // Runs the handlers for `kind` on `item` (its own, then its tags'), then the canvas's when
    // `with_canvas`. Returns false when a handler destroyed the canvas.
    bool dispatch(EventKind kind, ItemId item, bool with_canvas);
    // Makes the item under the last pointer position current, delivering the old one's leave
    // before the new one's enter. Returns false when a handler destroyed the canvas.
    bool repick();
    // Items changed under a pointer that may not move again for a while: catch enter and leave
    // up once the running handler has returned, unless a button is held (release does it).
    void schedule_repick();
    void track(const QMouseEvent* event);
};

}  // namespace toolkit
