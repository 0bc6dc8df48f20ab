// What the toolkit's X connection hears from XKB.

#include <xcb/xcb.h>

#include "platform/shell.h"
// The generated XKB header names a member `explicit`, which C++ reserves. Clang warns of a
// macro that hides a keyword; here that is the point.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif

namespace platform {

void drop_pointer_button_state_events(void* xcb_connection) {
    auto* connection = static_cast<xcb_connection_t*>(xcb_connection);
    if (connection == nullptr)
        return;
    // Naming the state event in affectWhich, but in neither clear nor selectAll, makes the
    // server take its details from the list instead; the other event kinds the toolkit chose
    // stay.
    xcb_xkb_select_events_details_t details{};
    details.affectState = 0x3fff;  // every state part
    details.stateDetails = 0x3fff & ~XCB_XKB_STATE_PART_POINTER_BUTTONS;
    xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                              0, 0, 0, 0, &details);
    xcb_flush(connection);
}

}  // namespace platform
