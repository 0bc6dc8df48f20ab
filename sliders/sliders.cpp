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

QRectF knob_box(QPointF centre, double radius) {
    return QRectF(QPointF(centre.x() - radius, centre.y() - radius),
                  QPointF(centre.x() + radius, centre.y() + radius));
}

}  // namespace

void VelmoraClicks::create_side_sliders() {
    const QRectF none;
    const std::vector<std::string> opacity_tags = {"opacity_slider", "slider"};
    const std::vector<std::string> hue_tags = {"hue_slider", "slider"};
    const QColor track = qcolor(app::kTrack);
    const QColor white = qcolor(app::kWhite);
    const QColor accent = qcolor(clr_accent);

    // Creation order is stacking order: within the opacity slider the hitbox lies lowest and
    // the value label on top, and the label carries no tag so a press on it reaches no slider.
    slider_items.add("hitbox", canvas->create_arc(none, 0, 0, qcolor(clr_bg), 28, opacity_tags));
    slider_items.add("track", canvas->create_arc(none, 0, 0, track, 8, opacity_tags));
    slider_items.add("fill", canvas->create_arc(none, 0, 0, accent, 8, opacity_tags));
    slider_items.add("knob", canvas->create_oval(none, white, accent, 2, opacity_tags));
    slider_items.add("value", canvas->create_text(
                                  QPointF(0, 0), QString(),
                                  app::make_font(app::kSegoeUi, 6, app::FontStyle::bold), white));
    hue_items.add("track", canvas->create_arc(none, 0, 0, track, 8, hue_tags));
    hue_items.add("fill", canvas->create_arc(none, 0, 0, accent, 8, hue_tags));
    hue_items.add("knob", canvas->create_oval(none, white, accent, 2, hue_tags));

    const auto hand = [this](const Event&) { canvas->set_item_cursor(Qt::PointingHandCursor); };
    const auto arrow = [this](const Event&) { canvas->reset_cursor(); };

    const auto opacity_handler = [this](const Event& event) { set_slider_from_event(event); };
    canvas->bind_tag("opacity_slider", EventKind::press, opacity_handler);
    canvas->bind_tag("opacity_slider", EventKind::motion, opacity_handler);
    canvas->bind_tag("opacity_slider", EventKind::enter, hand);
    canvas->bind_tag("opacity_slider", EventKind::leave, arrow);

    const auto hue_handler = [this](const Event& event) { set_hue_from_event(event); };
    canvas->bind_tag("hue_slider", EventKind::press, hue_handler);
    canvas->bind_tag("hue_slider", EventKind::motion, hue_handler);
    canvas->bind_tag("hue_slider", EventKind::enter, hand);
    canvas->bind_tag("hue_slider", EventKind::leave, arrow);

    opacity_dragging = false;

    // The canvas's own bindings see every motion and release, whichever item took the press:
    // they carry an opacity drag on past the slider's ends and end it wherever it is released.
    canvas->bind_canvas(EventKind::motion, [this](const Event& event) { drag_opacity(event); });
    canvas->bind_canvas(EventKind::release,
                        [this](const Event& event) { stop_opacity_drag(event); });

    draw_side_sliders();
    set_opacity_slider_visibility(!is_locked);
}

QPointF VelmoraClicks::arc_point(double radius, double angle) const {
    const double c = size / 2.0;
    const double rad = angle * std::numbers::pi / 180.0;
    return {c + radius * std::cos(rad), c - radius * std::sin(rad)};
}

void VelmoraClicks::set_opacity_slider_visibility(bool visible) {
    for (const auto& [key, id] : slider_items)
        canvas->set_hidden(id, !visible);
    for (const auto& [key, id] : hue_items)
        canvas->set_hidden(id, !visible);
}

void VelmoraClicks::draw_side_sliders() {
    if (slider_items.empty() || hue_items.empty())
        return;

    const sliders::Layout layout = sliders::layout_for(size);
    const double c = layout.centre;
    const double r = layout.radius;
    const QRectF box(QPointF(c - r, c - r), QPointF(c + r, c + r));
    const QColor accent = qcolor(clr_accent);
    const double p = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    const double h = std::isnan(hue) ? 0.0 : std::clamp(hue, 0.0, 1.0);

    const auto place_arc = [&](toolkit::ItemId id, double start, double extent, int width) {
        canvas->set_box(id, box);
        canvas->set_arc(id, start, extent);
        canvas->set_width(id, width);
    };
    const auto place_knob = [&](toolkit::ItemId id, double angle) {
        canvas->set_box(id, knob_box(arc_point(r, angle), layout.knob_radius));
        canvas->set_outline(id, accent, 2);
    };

    place_arc(slider_items["hitbox"], sliders::kOpacityStart, sliders::kSpan, layout.hitbox_width);
    place_arc(slider_items["track"], sliders::kOpacityStart, sliders::kSpan, layout.track_width);
    place_arc(slider_items["fill"], sliders::kOpacityStart, sliders::kSpan * p, layout.track_width);
    canvas->set_fill(slider_items["fill"], accent);

    const double a = sliders::kOpacityStart + sliders::kSpan * p;
    place_knob(slider_items["knob"], a);

    const toolkit::ItemId value = slider_items["value"];
    canvas->set_centre(value, arc_point(layout.label_radius, a));
    canvas->set_text(value, QString::fromStdString(sliders::opacity_label(p)));
    canvas->set_font(value,
                     app::make_font(app::kSegoeUi, layout.label_points, app::FontStyle::bold));

    place_arc(hue_items["track"], sliders::kHueStart, sliders::kSpan, layout.track_width);
    place_arc(hue_items["fill"], sliders::kHueStart, sliders::kSpan * h, layout.track_width);
    canvas->set_fill(hue_items["fill"], accent);

    place_knob(hue_items["knob"], sliders::kHueStart + sliders::kSpan * h);
}

void VelmoraClicks::set_slider_from_event(const Event& event) {
    opacity_dragging = true;
    update_opacity_from_event(event);
}

void VelmoraClicks::drag_opacity(const Event& event) {
    if (opacity_dragging)
        update_opacity_from_event(event);
}

void VelmoraClicks::stop_opacity_drag(const Event&) {
    opacity_dragging = false;
}

void VelmoraClicks::update_opacity_from_event(const Event& event) {
    opacity = sliders::opacity_for_angle(sliders::pointer_angle(size, event.x, event.y));
    // On X11 Qt mirrors this into _NET_WM_WINDOW_OPACITY, which a compositor shows.
    root->setWindowOpacity(opacity);
    draw_side_sliders();
}

void VelmoraClicks::set_hue_from_event(const Event& event) {
    hue = sliders::hue_for_angle(sliders::pointer_angle(size, event.x, event.y));
    clr_accent = app::hue_to_hex(hue);
    const QColor accent = qcolor(clr_accent);

    canvas->set_fill(ring_id, accent);
    canvas->set_fill(title_id, accent);
    canvas->set_fill(pin_id, qcolor(is_locked ? clr_accent : clr_text));
    show_status();
    lbl_target->set_foreground(accent);
    lbl_delay->set_foreground(accent);
    set_mode(clicking::mode_name(current_mode.load()));
    draw_side_sliders();
}
