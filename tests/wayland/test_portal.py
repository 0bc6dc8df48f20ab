#!/usr/bin/python3
"""A RemoteDesktop portal backend for tests in a headless Mutter session.

GNOME's own backend asks the user in a dialog before every session, and a headless test has no
user. This backend stands in for it behind the real xdg-desktop-portal (a .portal file naming
org.freedesktop.impl.portal.Test, UseIn=gnome): it answers the consent question from a file,
records every call, and forwards the input of an approved session to Mutter's own
org.gnome.Mutter.RemoteDesktop, which is what GNOME's backend does too, so the input really
arrives in the compositor.

Files in $WL_DIR (the session's folder, see scripts/lib/wayland.sh):
  portal-answer   "refuse" makes Start answer 1 (the user cancelled); anything else, or no
                  file, approves. Read at each Start.
  portal-calls    one line per call: "create", "select TYPES", "start approved|refused",
                  "close", "button B STATE", "keysym K STATE", "keycode K STATE", "motion".
"""

import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.impl.portal.Test"
PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.RemoteDesktop"
IMPL_SESSION = "org.freedesktop.impl.portal.Session"
MUTTER = "org.gnome.Mutter.RemoteDesktop"
KEYBOARD, POINTER = 1, 2

folder = os.environ["WL_DIR"]
calls = open(os.path.join(folder, "portal-calls"), "a", buffering=1)


def record(line):
    calls.write(line + "\n")


class Session(dbus.service.Object):
    def __init__(self, bus, path, backend):
        super().__init__(bus, path)
        self.path = path
        self.backend = backend
        self.mutter = None

    def start(self, bus):
        mutter = bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop")
        path = mutter.CreateSession(dbus_interface=MUTTER)
        self.mutter = dbus.Interface(bus.get_object(MUTTER, path), MUTTER + ".Session")
        self.mutter.Start()

    def stop(self):
        if self.mutter is not None:
            try:
                self.mutter.Stop()
            except dbus.DBusException:
                pass
            self.mutter = None

    @dbus.service.method(IMPL_SESSION, in_signature="", out_signature="")
    def Close(self):
        record("close")
        self.stop()
        self.backend.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(IMPL_SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = {}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != IMPL:
            return {}
        return {"AvailableDeviceTypes": dbus.UInt32(KEYBOARD | POINTER),
                "version": dbus.UInt32(1)}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        record("create")
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, self)
        return dbus.UInt32(0), {"session_id": dbus.String(str(session_handle))}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session_handle, app_id, options):
        record("select %d" % int(options.get("types", KEYBOARD | POINTER)))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session_handle, app_id, parent_window, options):
        try:
            with open(os.path.join(folder, "portal-answer")) as f:
                refuse = f.read().strip() == "refuse"
        except FileNotFoundError:
            refuse = False
        session = self.sessions.get(str(session_handle))
        if refuse or session is None:
            record("start refused")
            return dbus.UInt32(1), dbus.Dictionary({}, signature="sv")
        session.start(self.bus)
        record("start approved")
        return dbus.UInt32(0), {"devices": dbus.UInt32(KEYBOARD | POINTER)}

    def forward(self, session_handle, method, *args):
        session = self.sessions.get(str(session_handle))
        if session is None or session.mutter is None:
            return
        getattr(session.mutter, method)(*args)

    @dbus.service.method(IMPL, in_signature="oa{sv}dd", out_signature="")
    def NotifyPointerMotion(self, session_handle, options, dx, dy):
        record("motion")
        self.forward(session_handle, "NotifyPointerMotionRelative", dx, dy)

    @dbus.service.method(IMPL, in_signature="oa{sv}iu", out_signature="")
    def NotifyPointerButton(self, session_handle, options, button, state):
        record("button %d %d" % (button, state))
        self.forward(session_handle, "NotifyPointerButton", dbus.Int32(button), bool(state))

    @dbus.service.method(IMPL, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session_handle, options, keysym, state):
        record("keysym %d %d" % (keysym, state))
        self.forward(session_handle, "NotifyKeyboardKeysym", dbus.UInt32(keysym), bool(state))

    @dbus.service.method(IMPL, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session_handle, options, keycode, state):
        record("keycode %d %d" % (keycode, state))
        self.forward(session_handle, "NotifyKeyboardKeycode", dbus.UInt32(keycode), bool(state))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    # The name last: the portal may call as soon as it sees it.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del backend, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
