#pragma once
// A drawing surface with retained items (ovals, arcs, texts, images), tags and bindings.
//
// Contract, relied on by the face and the sliders:
// - Items are drawn in creation order, later on top; nothing is raised or lowered.
// - Each item is shown or hidden; changing coordinates, colours or widths never changes that.
//   A hidden item is neither drawn nor hit.
// - Pointer events go to the topmost shown item under the pointer: an arc is hit on its stroke
//   only, an oval on its disc (outline included), a text on its text's box, an image on its box.
// - Bindings exist on an item, on a tag and on the canvas. For one event the item's own
//   handlers run first, then those of its tags in the order the tags were added, then the
//   canvas's. Handlers for the same target and kind run in the order they were added.
// - The item that took a press keeps motion and release until the button is released, wherever
//   the pointer goes and even if the item is hidden meanwhile. A press on no item goes to the
//   canvas's handlers alone, and so do the motion and release that follow it.
// - Passing from one item to another delivers the first's leave before the second's enter,
//   also between two items that share a tag. While the button is held no enter or leave is
//   delivered; they are caught up at release. An item that appears, disappears or moves under
//   a still pointer is entered or left once the handler running now has returned.
// - Enter and leave of items run the item's and its tags' handlers only; the canvas's own
//   enter and leave handlers run when the pointer enters or leaves the canvas widget (after the
//   leave of the item under it, before the enter of the item under it).
// - One cursor for the whole canvas: handlers set it; reset_cursor() restores the arrow.
// - Handlers may change the canvas (create, hide, move, bind) while an event is dispatched:
//   handlers added meanwhile run from the next event on. A handler may even delete the canvas
//   (deleteLater() is the safer way); dispatch stops there.
// - Hit tolerance: an arc's stroke, and the outline of an oval without fill, are hit up to one
//   pixel beyond their drawn edge; a filled oval is hit over its disc and the outer half of its
//   outline; an oval with neither fill nor outline is never hit. Bad ids are ignored.
// - Controls: groups of items that act as one control (a glyph, a slider) and are described to
//   assistive technology and the keyboard. A control is present while its first item is shown;
//   an absent one is neither in the accessibility tree nor reached by the keyboard.

#include <QColor>
#include <QEnterEvent>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/accessible.h"

class QPainter;

namespace toolkit {

using ItemId = int;
inline constexpr ItemId kNoItem = 0;

enum class EventKind { press, motion, release, enter, leave };

struct Event {
    EventKind kind = EventKind::press;
    int x = 0;  // relative to the canvas (or widget)
    int y = 0;
    int x_root = 0;  // relative to the screen
    int y_root = 0;
    ItemId item = kNoItem;  // the item the event was delivered for, if any
};

using Handler = std::function<void(const Event&)>;

enum class ItemKind { oval, arc, text, image };

// Paints a glyph that no installed font has, inside `box` (the box a 1-em square of the
// item's font would take about the item's centre), in `colour`.
using GlyphPainter =
    std::function<void(QPainter& painter, const QRectF& box, const QColor& colour)>;

struct Item {
    ItemKind kind = ItemKind::oval;
    bool hidden = false;
    std::vector<std::string> tags;
    // oval and arc: bounding box of the circle; text and image: centre in box.center()
    QRectF box;
    // oval: fill (invalid QColor = none) and outline (invalid = none); arc and text: `fill` is
    // the stroke or text colour.
    QColor fill;
    QColor outline;
    double width = 1.0;        // oval outline width, arc stroke width
    std::vector<double> dash;  // oval outline dash pattern in pixels; empty = solid
    double start = 0.0;        // arc start angle, degrees counter-clockwise from 3 o'clock
    double extent = 0.0;       // arc extent, degrees counter-clockwise; 0 draws nothing
    QString text;
    QFont font;
    QPixmap image;
    // Antialiased edges. An edge drawn straight onto a colour key must not be smoothed: its
    // blended pixels are neither the key nor the item's colour and would show as a dark fringe.
    bool smooth = true;
};

class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);
    ~Canvas() override;

    void set_background(const QColor& colour);

    ItemId create_oval(const QRectF& box, const QColor& fill, const QColor& outline = {},
                       double width = 1.0, const std::vector<std::string>& tags = {});
    ItemId create_arc(const QRectF& box, double start, double extent, const QColor& colour,
                      double width, const std::vector<std::string>& tags = {});
    ItemId create_text(const QPointF& centre, const QString& text, const QFont& font,
                       const QColor& fill, const std::vector<std::string>& tags = {});
    ItemId create_image(const QPointF& centre, const QPixmap& image,
                        const std::vector<std::string>& tags = {});

    const Item& item(ItemId id) const;  // an unknown id gives an empty oval
    // Where the item is drawn and hit: for texts the box of their lines (or the 1-em square of a
    // painted glyph), for images their pixmap's box, for ovals and arcs their box.
    QRectF bbox(ItemId id) const;
    std::vector<ItemId> items_with_tag(const std::string& tag) const;

    // Property changes; each repaints as needed and never touches shown/hidden state.
    void set_box(ItemId id, const QRectF& box);         // oval, arc
    void set_centre(ItemId id, const QPointF& centre);  // text, image
    void set_fill(ItemId id, const QColor& colour);
    void set_outline(ItemId id, const QColor& colour, double width);
    void set_dash(ItemId id, std::vector<double> dash);
    void set_width(ItemId id, double width);
    void set_arc(ItemId id, double start, double extent);
    void set_text(ItemId id, const QString& text);
    void set_font(ItemId id, const QFont& font);
    void set_image(ItemId id, const QPixmap& image);
    void set_hidden(ItemId id, bool hidden);
    void set_smooth(ItemId id, bool smooth);
    void add_tag(ItemId id, const std::string& tag);

    void bind(ItemId id, EventKind kind, Handler handler);
    void bind_tag(const std::string& tag, EventKind kind, Handler handler);
    void bind_canvas(EventKind kind, Handler handler);

    void set_item_cursor(Qt::CursorShape shape);
    void reset_cursor();

    // Used for a text item whose font (without fallback to other families) lacks `glyph`.
    void set_glyph_painter(char32_t glyph, GlyphPainter painter);

    // Topmost shown item at (x, y) in canvas coordinates, or kNoItem.
    ItemId item_at(const QPointF& point) const;

    // Adds a control made of `items` (the first decides whether it is present) and returns its
    // index. `ring_item` is the item that the focus ring goes round (kNoItem: all of them).
    int add_control(AccessibleControl control, std::vector<ItemId> items,
                    ItemId ring_item = kNoItem);
    int control_count() const;
    const AccessibleControl* control(int index) const;  // null for a bad index
    bool control_present(int index) const;
    // Where the control lies, in canvas coordinates: the union of its shown items' boxes (an
    // arc's the box of its drawn stroke, not of its whole circle).
    QRectF control_box(int index) const;
    // Where the focus ring goes round.
    QRectF control_ring_box(int index) const;
    // The control that has the keyboard focus while the canvas has it; -1 for none.
    int focused_control() const;
    // Gives `index` (-1: none) the canvas's focus and tells assistive technology when the
    // canvas has the focus. Does not move the application's focus to the canvas.
    void set_focused_control(int index);
    // Tells assistive technology that something about the control changed (its value, its
    // state, its name).
    void notify_control(int index, QAccessible::Event what);
    // The control's interface for assistive technology, made on first use and kept while the
    // canvas lives; null for a bad index.
    QAccessibleInterface* control_accessible(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit
