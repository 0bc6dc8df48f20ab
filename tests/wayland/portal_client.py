#!/usr/bin/python3
"""A RemoteDesktop portal client of the tests' own, to prove a session's portal end to end.

Opens one session (keyboard and pointer), then prints "started" or "refused CODE" and reads
commands from standard input, answering each with "ok" once the portal has replied:
  move          a small relative pointer motion
  click CODE    press and release of an evdev button code (0x110 left)
  keysym SYM    press and release of a keysym
The session is closed at end of input.
"""

import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.RemoteDesktop"

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = dbus.Interface(bus.get_object(PORTAL, PATH), IFACE)
sender = bus.get_unique_name()[1:].replace(".", "_")
counter = 0


def request(method, *args, options):
    """Calls a portal method that answers through a Request's Response signal."""
    global counter
    counter += 1
    token = "velmora%d" % counter
    path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    answer = {}
    loop = GLib.MainLoop()

    def on_response(code, results):
        answer["code"], answer["results"] = int(code), results
        loop.quit()

    match = bus.add_signal_receiver(on_response, "Response", "org.freedesktop.portal.Request",
                                    PORTAL, path)
    options["handle_token"] = token
    getattr(portal, method)(*args, options)
    loop.run()
    match.remove()
    return answer["code"], answer["results"]


def main():
    code, results = request("CreateSession", options={"session_handle_token": "velmora"})
    if code != 0:
        print("refused %d" % code, flush=True)
        return 1
    session = dbus.ObjectPath(results["session_handle"])
    code, _ = request("SelectDevices", session, options={"types": dbus.UInt32(3)})
    if code == 0:
        code, results = request("Start", session, "", options={})
    if code != 0:
        print("refused %d" % code, flush=True)
        return 1
    print("started", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words == ["move"]:
            portal.NotifyPointerMotion(session, {}, 1.0, 0.0)
        elif len(words) == 2 and words[0] == "click":
            for state in (1, 0):
                portal.NotifyPointerButton(session, {}, int(words[1], 0), dbus.UInt32(state))
        elif len(words) == 2 and words[0] == "keysym":
            for state in (1, 0):
                portal.NotifyKeyboardKeysym(session, {}, int(words[1], 0), dbus.UInt32(state))
        else:
            print("error", flush=True)
            continue
        print("ok", flush=True)
    dbus.Interface(bus.get_object(PORTAL, session), "org.freedesktop.portal.Session").Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
