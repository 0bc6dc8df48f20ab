#!/usr/bin/python3
"""A screenshot of an area of a headless session's output, as the compositor shows it.

    screenshot.py kwin|mutter|gnome-shell|sway X Y WIDTH HEIGHT OUT.ppm

Writes the area as a binary PPM (P6, 8 bits per channel) and exits 0; on failure says why on
standard error and exits 1. What XWayland has of its own windows is no proof: only the
compositor knows what is blended over what.

- kwin: KWin's org.kde.KWin.ScreenShot2, CaptureArea. KWin answers it only to an authorised
  caller, or to anyone when it runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 (the tests'
  sessions do). The pixels come through a pipe as QImage's ARGB32 premultiplied.
- mutter: Mutter's org.gnome.Mutter.ScreenCast (RecordArea) into a PipeWire stream, of which
  GStreamer takes one frame. PipeWire links the stream only through a session manager, so a
  PipeWire daemon and WirePlumber are started here, on the session's own runtime folder and
  bus, and stopped at the end.
- gnome-shell: the shell's own org.gnome.Shell.Screenshot, ScreenshotArea, which answers only
  the shell's helpers: this process takes one's bus name (org.gnome.Screenshot) first.
- sway: grim, through the wlroots screencopy protocol.
"""

import os
import subprocess
import sys
import tempfile
import threading

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

TIMEOUT_S = 15


def fail(why):
    print("screenshot: " + why, file=sys.stderr)
    sys.exit(1)


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)


def kwin(x, y, width, height, path):
    bus = dbus.SessionBus()
    shots = dbus.Interface(
        bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2"
    )
    read_end, write_end = os.pipe()
    # KWin writes the image only after its reply, and may block on a full pipe: read meanwhile.
    chunks = []
    # (A daemon: a KWin that never writes must not keep this process from ending.)
    reader = threading.Thread(
        target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 16), b"")), daemon=True
    )
    reader.start()
    try:
        results = shots.CaptureArea(
            x,
            y,
            dbus.UInt32(width),
            dbus.UInt32(height),
            {"native-resolution": True, "include-cursor": False},
            dbus.types.UnixFd(write_end),
            timeout=TIMEOUT_S,
        )
    except dbus.DBusException as error:
        fail("KWin refused: %s: %s" % (error.get_dbus_name(), error.get_dbus_message()))
    os.close(write_end)
    reader.join(TIMEOUT_S)
    if reader.is_alive():
        fail("KWin answered %s but never finished writing the image" % dict(results))
    data = b"".join(chunks)
    w, h = int(results["width"]), int(results["height"])
    stride, image_format = int(results["stride"]), int(results["format"])
    # QImage::Format_ARGB32_Premultiplied (6), Format_RGB32 (4), Format_ARGB32 (5): one
    # little-endian 32-bit word a pixel, bytes B, G, R, A. The screen is opaque, so
    # premultiplied or not, the colour is the same.
    if image_format not in (4, 5, 6):
        fail("KWin's image has format %d" % image_format)
    if (w, h) != (width, height) or len(data) < stride * h:
        fail("KWin gave %dx%d, %d bytes, for %dx%d" % (w, h, len(data), width, height))
    rgb = bytearray()
    for row in range(h):
        line = data[row * stride : row * stride + 4 * w]
        for column in range(w):
            b, g, r = line[4 * column : 4 * column + 3]
            rgb += bytes((r, g, b))
    write_ppm(path, w, h, bytes(rgb))


def mutter(x, y, width, height, path):
    DBusGMainLoop(set_as_default=True)
    helpers = []
    logs = tempfile.TemporaryFile()
    try:
        for command in (["pipewire"], ["wireplumber"]):
            helpers.append(subprocess.Popen(command, stdout=logs, stderr=logs))
        bus = dbus.SessionBus()
        casts = dbus.Interface(
            bus.get_object("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast"),
            "org.gnome.Mutter.ScreenCast",
        )
        session = dbus.Interface(
            bus.get_object("org.gnome.Mutter.ScreenCast", casts.CreateSession({})),
            "org.gnome.Mutter.ScreenCast.Session",
        )
        stream = session.RecordArea(x, y, width, height, {"cursor-mode": dbus.UInt32(0)})
        loop = GLib.MainLoop()
        nodes = []

        def added(node):
            nodes.append(int(node))
            loop.quit()

        bus.add_signal_receiver(
            added, "PipeWireStreamAdded", "org.gnome.Mutter.ScreenCast.Stream", None, stream
        )
        session.Start()
        GLib.timeout_add_seconds(TIMEOUT_S, loop.quit)
        loop.run()
        if not nodes:
            fail("Mutter never added the stream's PipeWire node")
        raw = path + ".raw"
        taken = subprocess.run(
            ["timeout", str(TIMEOUT_S), "gst-launch-1.0", "-q",
             "pipewiresrc", "path=%d" % nodes[0], "num-buffers=1", "!",
             "videoconvert", "!", "video/x-raw,format=RGB,width=%d,height=%d" % (width, height),
             "!", "filesink", "location=" + raw],
            capture_output=True, text=True, check=False,
        )
        session.Stop()
        try:
            with open(raw, "rb") as f:
                rgb = f.read()
            os.unlink(raw)
        except OSError:
            rgb = b""
        if taken.returncode != 0 or len(rgb) != 3 * width * height:
            logs.seek(0)
            fail("no frame from the stream (gst-launch %d, %d bytes): %s %s" % (
                taken.returncode, len(rgb), taken.stderr[-800:],
                logs.read()[-800:].decode(errors="replace")))
        write_ppm(path, width, height, rgb)
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait()


def gnome_shell(x, y, width, height, path):
    bus = dbus.SessionBus()
    # The shell takes screenshots only for its own helpers, known by the bus names they hold;
    # on the session's private bus this process may hold one of them.
    if bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != 1:
        fail("the name org.gnome.Screenshot is taken")
    shell = dbus.Interface(
        bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
        "org.gnome.Shell.Screenshot",
    )
    # The shell writes the file in its own root: the session's folder, in /tmp, is the same
    # path on both sides.
    png = path + ".png"
    try:
        done, _ = shell.ScreenshotArea(x, y, width, height, False, png, timeout=TIMEOUT_S)
    except dbus.DBusException as error:
        fail("the shell refused: %s: %s" % (error.get_dbus_name(), error.get_dbus_message()))
    if not done:
        fail("the shell took no screenshot")
    converted = subprocess.run(
        ["convert", png, "-depth", "8", "ppm:" + path], capture_output=True, text=True, check=False
    )
    if converted.returncode != 0:
        fail("convert: " + converted.stderr)


def sway(x, y, width, height, path):
    taken = subprocess.run(
        ["grim", "-g", "%d,%d %dx%d" % (x, y, width, height), "-t", "ppm", path],
        capture_output=True, text=True, check=False,
    )
    if taken.returncode != 0:
        fail("grim: " + taken.stderr)


def main():
    takers = {"kwin": kwin, "mutter": mutter, "gnome-shell": gnome_shell, "sway": sway}
    if len(sys.argv) != 7 or sys.argv[1] not in takers:
        fail("usage: screenshot.py kwin|mutter|gnome-shell|sway X Y WIDTH HEIGHT OUT.ppm")
    x, y, width, height = (int(v) for v in sys.argv[2:6])
    if width <= 0 or height <= 0:
        fail("an empty area")
    takers[sys.argv[1]](x, y, width, height, sys.argv[6])


if __name__ == "__main__":
    main()
