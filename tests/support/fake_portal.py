#!/ usr / bin / python3
"""A stand-in for xdg-desktop-portal on a private session bus, for the portal backend's tests.

It owns org.freedesktop.portal.Desktop and offers the RemoteDesktop and GlobalShortcuts requests
the backend makes, answering each through a Request object's Response signal as the real portal
does. It records every call, and a control interface (io.velmora.FakePortal at /control) lets a
test read the record, refuse, delay answers, close a session, fire shortcuts or make it exit.

Like xdg-desktop-portal 1.20 it offers org.freedesktop.host.portal.Registry, whose Register
fixes a connection's app id only if it comes before any other call of that connection; keeps
the RemoteDesktop grants that a user asked it to remember as single-use restore tokens; and
keeps the shortcuts bound for each app id across sessions, as the desktops do.

Usage: fake_portal.py [--no-global-shortcuts] [--no-remote-desktop] [--no-registry] [--gnome48]
  --gnome48: BindShortcuts answers 2 even when it binds (listing what it bound), and binds
  nothing for a connection without an app id, as xdg-desktop-portal-gnome 48 does.
Prints "ready" on standard output once its name is owned.
"""

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
RD = "org.freedesktop.portal.RemoteDesktop"
GS = "org.freedesktop.portal.GlobalShortcuts"
CONTROL = "io.velmora.FakePortal"


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, bus, path, kind):
        super().__init__(bus, path)
        self.portal = portal
        self.path = path
        self.kind = kind
        self.open = True
        self.persist_mode = 0
        self.restore_token = None

    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.portal.record("Session.Close " + self.kind)
        self.open = False
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass


class RemoteDesktopPortal(dbus.service.Object):
    """The state and the RemoteDesktop half. dbus-python finds a method by its name along the
    class hierarchy, skipping those of another interface: the two CreateSession methods live in
    two classes for that reason."""

    def __init__(self, bus, remote_desktop, global_shortcuts, registry, gnome48):
        super().__init__(bus, PATH)
        self.bus = bus
        self.remote_desktop = remote_desktop
        self.global_shortcuts = global_shortcuts
        self.registry = registry
        self.gnome48 = gnome48
        self.register_error = ""  # what Register fails with; "" for success
        self.apps = {}  # sender -> app id it registered
        self.used = set()  # senders that made a portal call already
        self.session_apps = []  # "kind app-id" for every session made, in order
        self.grants = set()  # restore tokens that start a session without a dialog
        self.remember = True  # the dialog's "remember" check box
        self.token_count = 0
        self.issued_token = ""  # the next token to hand out, if set
        self.bound = {}  # app id -> shortcut ids bound for it
        self.calls = []
        self.start_response = 0  # what Start answers: 0 allow, 1 refuse, -1 never answer
        self.reply_delay_ms = 0
        self.in_flight = 0
        self.max_in_flight = 0
        self.sessions = {}  # path -> Session
        self.requests = []

    def record(self, text):
        self.calls.append(text)

    def respond(self, sender, options, code, results, answered=None):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender_part(sender), options["handle_token"])
        request = Request(self.bus, path)
        self.requests.append(request)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            if answered:
                self.record(answered)
            return False

#After the method's reply, as the real portal answers.
        GLib.idle_add(send)
        return dbus.ObjectPath(path)

    def app_of(self, sender):
        self.used.add(sender)
        return self.apps.get(sender, "")

    def new_session(self, sender, options, kind):
        path = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender_part(sender), options["session_handle_token"])
        if path in self.sessions and self.sessions[path].open:
            raise dbus.exceptions.DBusException(
                "Session already exists", name="org.freedesktop.portal.Error.Failed")
        self.sessions[path] = Session(self, self.bus, path, kind)
        self.session_apps.append("%s %s" % (kind, self.app_of(sender)))
        self.record("session %s %s" % (kind, options["session_handle_token"]))
        return path

    def check(self, wanted):
        if not wanted:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")

#-- - Registry -- -
    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}",
                         out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender):
        if not self.registry:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        if sender in self.used or sender in self.apps:
            self.record("Register late " + app_id)
            raise dbus.exceptions.DBusException(
                "Connection already associated with an application ID",
                name="org.freedesktop.portal.Error.Failed")
        if self.register_error:
            self.record("Register failed " + app_id)
            raise dbus.exceptions.DBusException(
                self.register_error, name="org.freedesktop.portal.Error.Failed")
        self.apps[sender] = str(app_id)
        self.record("Register " + app_id)

#-- - RemoteDesktop -- -
    @dbus.service.method(RD, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        self.check(self.remote_desktop)
        self.record("RemoteDesktop.CreateSession")
        path = self.new_session(sender, options, "remote-desktop")
        return self.respond(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(RD, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        self.check(self.remote_desktop)
        self.app_of(sender)
        token = options.get("restore_token")
        self.record("SelectDevices types=%d persist=%d token=%s" % (
            int(options.get("types", 0)), int(options.get("persist_mode", 0)),
            "-" if token is None else str(token)))
        if session in self.sessions:
            self.sessions[session].persist_mode = int(options.get("persist_mode", 0))
            self.sessions[session].restore_token = None if token is None else str(token)
        return self.respond(sender, options, 0, {})

    def new_token(self):
        self.token_count += 1
        token = self.issued_token or "fake-token-%d" % self.token_count
        self.issued_token = ""
        self.grants.add(token)
        return token

    @dbus.service.method(RD, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        self.check(self.remote_desktop)
        self.app_of(sender)
        self.record("Start")
        state = self.sessions.get(session)
        persist = state is not None and state.persist_mode == 2
        if persist and state.restore_token in self.grants:
            # Single-use: the old token is spent, a new one comes back.
            self.grants.discard(state.restore_token)
            self.record("restored")
            return self.respond(sender, options, 0, {
                "devices": dbus.UInt32(3), "restore_token": dbus.String(self.new_token())})
        self.record("dialog")
        if self.start_response < 0:
            return dbus.ObjectPath("/org/freedesktop/portal/desktop/request/never")
        results = {}
        if self.start_response == 0:
            results["devices"] = dbus.UInt32(3)
            if persist and self.remember:
                results["restore_token"] = dbus.String(self.new_token())
        return self.respond(sender, options, self.start_response, results)

    def notify(self, text, session, ok, err):
        if session not in self.sessions or not self.sessions[session].open:
            err(dbus.exceptions.DBusException(
                "No such session", name="org.freedesktop.DBus.Error.AccessDenied"))
            return
        self.record(text)
        self.in_flight += 1
        self.max_in_flight = max(self.max_in_flight, self.in_flight)

        def answer():
            self.in_flight -= 1
            ok()
            return False

        if self.reply_delay_ms > 0:
            GLib.timeout_add(self.reply_delay_ms, answer)
        else:
            answer()

    @dbus.service.method(RD, in_signature="oa{sv}iu", out_signature="",
                         async_callbacks=("ok", "err"))
    def NotifyPointerButton(self, session, options, button, state, ok, err):
        self.notify("button %d %d" % (button, state), session, ok, err)

    @dbus.service.method(RD, in_signature="oa{sv}dd", out_signature="",
                         async_callbacks=("ok", "err"))
    def NotifyPointerMotion(self, session, options, dx, dy, ok, err):
        self.notify("motion %g %g" % (dx, dy), session, ok, err)

    @dbus.service.method(RD, in_signature="oa{sv}iu", out_signature="",
                         async_callbacks=("ok", "err"))
    def NotifyKeyboardKeysym(self, session, options, keysym, state, ok, err):
        self.notify("keysym 0x%x %d" % (keysym, state), session, ok, err)


class Portal(RemoteDesktopPortal):
    """The GlobalShortcuts half."""

    @staticmethod
    def describe(shortcuts):
        return ",".join("%s=%s" % (str(s[0]), str(s[1].get("preferred_trigger", "")))
                        for s in shortcuts)

    @dbus.service.method(GS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        self.check(self.global_shortcuts)
        self.record("GlobalShortcuts.CreateSession " + self.describe(options.get("shortcuts", [])))
        path = self.new_session(sender, options, "global-shortcuts")
        return self.respond(sender, options, 0, {"session_handle": dbus.String(path)})

    @staticmethod
    def listing(shortcuts):
        return {"shortcuts": dbus.Array(
            [dbus.Struct((s[0], dbus.Dictionary({"trigger_description": s[1]},
                                                signature="sv"))) for s in shortcuts],
            signature="(sa{sv})")}

    @dbus.service.method(GS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender):
        self.check(self.global_shortcuts)
        app = self.app_of(sender)
        self.record("BindShortcuts " + self.describe(shortcuts))
        answered = "answered BindShortcuts " + self.describe(shortcuts)
        if self.gnome48 and not app:
            return self.respond(sender, options, 2, {}, answered)
        wanted = [(str(s[0]), str(s[1].get("preferred_trigger", ""))) for s in shortcuts]
        self.bound.setdefault(app, {}).update(dict(wanted))
        return self.respond(sender, options, 2 if self.gnome48 else 0, self.listing(wanted),
                            answered)

    @dbus.service.method(GS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session, options, sender):
        self.check(self.global_shortcuts)
        app = self.app_of(sender)
        self.record("ListShortcuts")
        return self.respond(sender, options, 0, self.listing(
            sorted(self.bound.get(app, {}).items())))

    @dbus.service.signal(GS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(GS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, portal, loop):
        super().__init__(bus, "/control")
        self.portal = portal
        self.loop = loop

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return dbus.Array(self.portal.calls, signature="s")

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def MaxInFlight(self):
        """The most calls unanswered at once, as seen at the arrival of a call, since the last
        time this was asked."""
        most = self.portal.max_in_flight
        self.portal.max_in_flight = 0
        return dbus.UInt32(most)

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def SessionApps(self):
        """"kind app-id" for every session made, in order: the app id its connection had."""
        return dbus.Array(self.portal.session_apps, signature="s")

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetRegisterError(self, message):
        self.portal.register_error = str(message)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ForgetGrants(self):
        """The user revoked every remembered grant: no restore token is honoured."""
        self.portal.grants.clear()

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetRemember(self, remember):
        self.portal.remember = bool(remember)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetIssuedToken(self, token):
        self.portal.issued_token = str(token)

    @dbus.service.method(CONTROL, in_signature="i", out_signature="")
    def SetStartResponse(self, code):
        self.portal.start_response = int(code)

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def SetReplyDelay(self, ms):
        self.portal.reply_delay_ms = int(ms)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def CloseSessions(self, kind):
        for session in list(self.portal.sessions.values()):
            if session.open and session.kind == kind:
                session.open = False
                session.Closed(dbus.Dictionary({}, signature="sv"))
                session.remove_from_connection()

    @dbus.service.method(CONTROL, in_signature="sbs", out_signature="")
    def Shortcut(self, shortcut_id, pressed, session_kind):
        """Fires Activated (or Deactivated) for `shortcut_id` in every open session of the kind
        ("global-shortcuts", or "other" for a session path no client owns)."""
        paths = [p for p, s in self.portal.sessions.items()
                 if s.open and s.kind == session_kind] or ["/org/freedesktop/portal/desktop/x"]
        for path in paths:
            signal = self.portal.Activated if pressed else self.portal.Deactivated
            signal(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(0),
                   dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Quit(self):
        GLib.idle_add(self.loop.quit)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, "--no-remote-desktop" not in sys.argv,
                    "--no-global-shortcuts" not in sys.argv, "--no-registry" not in sys.argv,
                    "--gnome48" in sys.argv)

    loop = GLib.MainLoop()
    control = Control(bus, portal, loop)
    name = dbus.service.BusName(BUS_NAME, bus)  # released when collected
    print("ready", flush=True)
    loop.run()
    del name, control


if __name__ == "__main__":
    main()
