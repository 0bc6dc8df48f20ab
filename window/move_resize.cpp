// Moving the unpinned widget, and resizing it through a ghost circle.

#include "app/velmora_clicks.h"

void VelmoraClicks::bind_move_handlers() {}
void VelmoraClicks::start_move(const toolkit::Event&) {}
void VelmoraClicks::do_move(const toolkit::Event&) {}
void VelmoraClicks::start_resize(const toolkit::Event&) {}
void VelmoraClicks::do_resize(const toolkit::Event&) {}
void VelmoraClicks::end_resize(const toolkit::Event&) {}
