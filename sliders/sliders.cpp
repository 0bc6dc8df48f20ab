// The arc sliders: opacity on the right rim, accent hue on the left rim.

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/fonts.h"
#include "app/palette.h"
#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "sliders/slider_math.h"

using app::qcolor;
using toolkit::Event;
using toolkit::EventKind;

namespace {

// The opacity value label's font; its size follows the widget's side (sliders::Layout).
QFont value_font(int points) {
    // The family and the bold style are fixed here and only the point size varies, so the label
    // has the same look when it is created and each time draw_side_sliders() sets its font again.
    return app::make_font(app::kSegoeUi, points, app::FontStyle::bold);
}

// Square box around a knob's centre, twice the radius on each side. The radius stays fractional:
// centre (180, 100) with radius 6.5 gives corners (173.5, 93.5) and (186.5, 106.5).
QRectF knob_box(QPointF centre, double radius) {
    return QRectF(QPointF(centre.x() - radius, centre.y() - radius),
                  QPointF(centre.x() + radius, centre.y() + radius));
}

}  // namespace

// Makes the items of both sliders with empty boxes and zero extents, binds their events, then lets
// draw_side_sliders() place them. The canvas and window.size must be ready before the call. The
// handlers capture this, so the object has to outlive the bindings.
void VelmoraClicks::create_side_sliders() {
    const QRectF none;
    const std::vector<std::string> opacity_tags = {"opacity_slider", "slider"};
    const std::vector<std::string> hue_tags = {"hue_slider", "slider"};
    const face::FaceColours colour = colours();
    const QColor track = qcolor(colour.slider_track);
    const QColor knob = qcolor(colour.knob_fill);
    const QColor accent = qcolor(colour.accent);
    const sliders::Layout layout = sliders::layout_for(window.size);
    toolkit::Canvas& canvas = *face.canvas;

    // Creation order is stacking order: within the opacity slider the hitbox lies lowest and
    // the value label on top, and the label carries no tag so a press on it reaches no slider.
    // Widths and places are set by draw_side_sliders().
    sliders::OpacityItems& opacity = sliders.slider_items;
    // Painted in the disc's colour so that it blends into the face while still widening the area
    // that takes the pointer. Its id is also what made() tests for the whole opacity group.
    opacity.hitbox =
        canvas.create_arc(none, 0, 0, qcolor(colour.disc), layout.hitbox_width, opacity_tags);
    opacity.track = canvas.create_arc(none, 0, 0, track, layout.track_width, opacity_tags);
    opacity.fill = canvas.create_arc(none, 0, 0, accent, layout.track_width, opacity_tags);
    opacity.knob = canvas.create_oval(none, knob, accent, 2, opacity_tags);
    opacity.value = canvas.create_text(QPointF(0, 0), QString(), value_font(layout.label_points),
                                       qcolor(colour.slider_value));
    sliders::HueItems& hue = sliders.hue_items;
    hue.track = canvas.create_arc(none, 0, 0, track, layout.track_width, hue_tags);
    hue.fill = canvas.create_arc(none, 0, 0, accent, layout.track_width, hue_tags);
    hue.knob = canvas.create_oval(none, knob, accent, 2, hue_tags);

    const auto hand = [this](const Event&) {
        face.canvas->set_item_cursor(Qt::PointingHandCursor);
    };
    const auto arrow = [this](const Event&) { face.canvas->reset_cursor(); };

    const auto opacity_handler = [this](const Event& event) { set_slider_from_event(event); };
    // Bindings go by the first tag, which differs between the sliders; the second, "slider", is
    // common to both and is not bound here.
    face.canvas->bind_tag("opacity_slider", EventKind::press, opacity_handler);
    face.canvas->bind_tag("opacity_slider", EventKind::motion, opacity_handler);
    face.canvas->bind_tag("opacity_slider", EventKind::enter, hand);
    face.canvas->bind_tag("opacity_slider", EventKind::leave, arrow);

    const auto hue_handler = [this](const Event& event) { set_hue_from_event(event); };
    // Hue has no drag flag and no canvas-wide binding, so it follows the pointer only through
    // events on its own items.
    face.canvas->bind_tag("hue_slider", EventKind::press, hue_handler);
    face.canvas->bind_tag("hue_slider", EventKind::motion, hue_handler);
    face.canvas->bind_tag("hue_slider", EventKind::enter, hand);
    face.canvas->bind_tag("hue_slider", EventKind::leave, arrow);

    // The canvas's own bindings see every motion and release, whichever item took the press:
    // they carry an opacity drag on past the slider's ends and end it wherever it is released.
    face.canvas->bind_canvas(EventKind::motion,
                             [this](const Event& event) { drag_opacity(event); });
    face.canvas->bind_canvas(EventKind::release,
                             [this](const Event& event) { stop_opacity_drag(event); });

    draw_side_sliders();
    // Comes after drawing, so items that start hidden on a locked face already have their places
    // when they are shown.
    set_opacity_slider_visibility(!face.is_locked);
}

// Turns a polar position on the widget into canvas coordinates. The sine is subtracted because y
// grows downward: with size 200 and radius 80, angle 0 gives (180, 100) and angle 90 gives (100,
// 20).
QPointF VelmoraClicks::arc_point(double radius, double angle) const {
    const double c = window.size / 2.0;
    const double rad = angle * std::numbers::pi / 180.0;
    return {c + radius * std::cos(rad), c - radius * std::sin(rad)};
}

// Works on both groups or on neither, returning early until both exist. The hitbox and the value
// label are in all(), so they are hidden and shown along with the visible arcs.
void VelmoraClicks::set_opacity_slider_visibility(bool visible) {
    if (!sliders.slider_items.made() || !sliders.hue_items.made())
        return;
    for (const toolkit::ItemId id : sliders.slider_items.all())
        face.canvas->set_hidden(id, !visible);
    for (const toolkit::ItemId id : sliders.hue_items.all())
        face.canvas->set_hidden(id, !visible);
}

// Derives every position, width and accent from the current state and window size, so it can be
// called again after any change to them. It does nothing before the items are made.
void VelmoraClicks::draw_side_sliders() {
    if (!sliders.slider_items.made() || !sliders.hue_items.made())
        return;

    const sliders::Layout layout = sliders::layout_for(window.size);
    const double c = layout.centre;
    const double r = layout.radius;
    // All the arcs share this square around the full circle; start and extent choose the part
    // drawn. Centre 100 and radius 80 give corners (20, 20) and (180, 180).
    const QRectF box(QPointF(c - r, c - r), QPointF(c + r, c + r));
    const QColor accent = qcolor(colours().accent);
    // NaN is caught first because its comparisons are all false and clamp would let it through.
    // The bounded copies serve only the drawing; the stored values are left as they are.
    const double p = std::isnan(sliders.opacity) ? 0.0 : std::clamp(sliders.opacity, 0.0, 1.0);
    const double h = std::isnan(sliders.hue) ? 0.0 : std::clamp(sliders.hue, 0.0, 1.0);

    const auto place_arc = [&](toolkit::ItemId id, double start, double extent, int width) {
        face.canvas->set_box(id, box);
        face.canvas->set_arc(id, start, extent);
        face.canvas->set_width(id, width);
    };
    const auto place_knob = [&](toolkit::ItemId id, double angle) {
        face.canvas->set_box(id, knob_box(arc_point(r, angle), layout.knob_radius));
        face.canvas->set_outline(id, accent, 2);
    };

    const sliders::OpacityItems& opacity = sliders.slider_items;
    place_arc(opacity.hitbox, sliders::kOpacityStart, sliders::kSpan, layout.hitbox_width);
    place_arc(opacity.track, sliders::kOpacityStart, sliders::kSpan, layout.track_width);
    place_arc(opacity.fill, sliders::kOpacityStart, sliders::kSpan * p, layout.track_width);
    face.canvas->set_fill(opacity.fill, accent);

    // The angle where the fill ends, so the knob sits on its tip: opacity 0.35 gives -32 + 64 *
    // 0.35 = -9.6 degrees, and 0.5 gives 0, level with the centre.
    const double a = sliders::kOpacityStart + sliders::kSpan * p;
    place_knob(opacity.knob, a);

    face.canvas->set_centre(opacity.value, arc_point(layout.label_radius, a));
    face.canvas->set_text(opacity.value, QString::fromStdString(sliders::opacity_label(p)));
    face.canvas->set_font(opacity.value, value_font(layout.label_points));

    const sliders::HueItems& hue = sliders.hue_items;
    place_arc(hue.track, sliders::kHueStart, sliders::kSpan, layout.track_width);
    // Angles grow counter-clockwise, so on the left rim this fill runs downward from the top. Hue
    // 0.08 gives an extent of 5.12 degrees and puts the knob at 153.12.
    place_arc(hue.fill, sliders::kHueStart, sliders::kSpan * h, layout.track_width);
    face.canvas->set_fill(hue.fill, accent);

    place_knob(hue.knob, sliders::kHueStart + sliders::kSpan * h);
    // The focus ring follows a knob and takes the accent of the moment.
    if (face.keyboard != nullptr)
        face.keyboard->refresh();
}

// Raises the flag before updating, so later motion outside the slider's items is still followed by
// drag_opacity() until a release.
void VelmoraClicks::set_slider_from_event(const Event& event) {
    sliders.opacity_dragging = true;
    update_opacity_from_event(event);
}

void VelmoraClicks::drag_opacity(const Event& event) {
    // This sees motion over the whole canvas; without the flag, passing over any other part would
    // change the opacity.
    if (sliders.opacity_dragging)
        update_opacity_from_event(event);
}

void VelmoraClicks::stop_opacity_drag(const Event&) {
    sliders.opacity_dragging = false;
}

void VelmoraClicks::update_opacity_from_event(const Event& event) {
    // Only the direction from the centre counts, not the distance, so the pointer may stray from
    // the track during a drag.
    set_opacity(sliders::opacity_for_angle(sliders::pointer_angle(window.size, event.x, event.y)));
}

void VelmoraClicks::set_opacity(double value) {
    // Bounded before it is stored, so window, knob and label agree: 0.2 becomes 0.35 in all three,
    // and NaN also gives the floor.
    sliders.opacity =
        std::isnan(value) ? sliders::kOpacityFloor : std::clamp(value, sliders::kOpacityFloor, 1.0);
    // On X11 Qt mirrors this into _NET_WM_WINDOW_OPACITY, which a compositor shows.
    root->setWindowOpacity(sliders.opacity);
    draw_side_sliders();
    face.canvas->notify_control(face.opacity_control, QAccessible::ValueChanged);
}

void VelmoraClicks::set_hue_from_event(const Event& event) {
    set_hue(sliders::hue_for_angle(sliders::pointer_angle(window.size, event.x, event.y)));
}

void VelmoraClicks::set_hue(double value) {
    sliders.hue = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Stored before colours() is called, so the colours applied below are taken after the accent
    // has changed.
    face.clr_accent = app::hue_to_hex(sliders.hue);
    const face::FaceColours colour = colours();

    face.canvas->set_fill(face.ring_id, qcolor(colour.accent));
    face.canvas->set_fill(face.title_id, qcolor(colour.accent));
    face.canvas->set_fill(face.pin_id, qcolor(colour.pin));
    show_status();
    face.lbl_target->set_foreground(qcolor(colour.caption.foreground));
    face.lbl_delay->set_foreground(qcolor(colour.caption.foreground));
    // Passes the mode already in force, so the mode stays the same.
    set_mode(clicking::mode_name(clicking.current_mode.load()));
    draw_side_sliders();
    // Sent last, when the stored hue and the drawn knob already hold the new value.
    face.canvas->notify_control(face.hue_control, QAccessible::ValueChanged);
}
