// Tooltips of the face's controls.

#include "app/velmora_clicks.h"

void VelmoraClicks::show_tooltip(const toolkit::Event&, const QString&) {}
void VelmoraClicks::hide_tooltip(const toolkit::Event*) {}
void VelmoraClicks::bind_widget_tooltip(QWidget*, const QString&) {}
void VelmoraClicks::bind_canvas_tooltip(toolkit::ItemId, const QString&) {}
void VelmoraClicks::bind_canvas_tooltip(const std::string&, const QString&) {}
void VelmoraClicks::add_tooltips() {}
