// The arc sliders: opacity on the right rim, accent hue on the left rim.

#include "app/velmora_clicks.h"

void VelmoraClicks::create_side_sliders() {}
QPointF VelmoraClicks::arc_point(double, double) const {
    return {};
}
void VelmoraClicks::set_opacity_slider_visibility(bool) {}
void VelmoraClicks::draw_side_sliders() {}
void VelmoraClicks::set_slider_from_event(const toolkit::Event&) {}
void VelmoraClicks::drag_opacity(const toolkit::Event&) {}
void VelmoraClicks::stop_opacity_drag(const toolkit::Event&) {}
void VelmoraClicks::update_opacity_from_event(const toolkit::Event&) {}
void VelmoraClicks::set_hue_from_event(const toolkit::Event&) {}
