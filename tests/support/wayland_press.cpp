// Presses keys and buttons into a Wayland compositor the way a user's own devices would, for
// end-to-end tests and benchmarks: input that XTest on XWayland cannot give (a native Wayland
// window never sees it).
//
//   velmora-press kwin     KWin's fake-input protocol (KWin started with
//                          KWIN_WAYLAND_NO_PERMISSION_CHECKS=1: tests only)
//   velmora-press mutter   org.gnome.Mutter.RemoteDesktop, Mutter's own D-Bus service (private,
//                          fine for driving a test; no consent dialog)
//   velmora-press sway     a wlroots compositor's virtual pointer and keyboard, as a device of
//                          its own beside the program's (xkbcommon's default keymap)
//
// Commands on standard input, one per line; codes are evdev codes (KEY_F6 64, KEY_Q 16,
// KEY_LEFTSHIFT 42, BTN_LEFT 0x110, decimal or 0x hex):
//   key CODE        press and release
//   down CODE / up CODE
//   click CODE      mouse button press and release
//   press CODE / release CODE   a mouse button alone (a drag)
//   move DX DY      relative pointer motion
//   moveto X Y      the pointer to (X, Y) in the compositor's logical pixels
//   type TEXT       (sway only) the first character of TEXT (UTF-8), whatever the layout: on
//                   a spare key of the usual keymap, uploaded for it unless it is in use
//   keymap TEXT     (sway only) that keymap alone, ahead of the key: an X11 program that got
//                   it only with the key was seen to decode the key with the keymap before
// Each answers "ok T" once the compositor has taken the input (a round trip on KWin, the
// method's reply on Mutter), T being the monotonic clock in microseconds just before the first
// event went out; or "error WHAT". The Mutter session lives as long as this process: its
// virtual devices appear with the first event and go with the session.

#include <systemd/sd-bus.h>
#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include "fake-input-client-protocol.h"
#include "platform/utf8.h"
#include "platform/wlroots/keymap_edit.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

long long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1'000;
}

enum class Kind { key, button };

class Backend {
public:
    virtual ~Backend() = default;
    // Sends one press (down) or release; false with a message on standard error on failure.
    virtual bool send(Kind kind, unsigned code, bool down) = 0;
    virtual bool move(double dx, double dy) = 0;
    virtual bool move_to(double x, double y) = 0;
    // Returns once the compositor has taken everything sent so far.
    virtual bool flush() = 0;
    virtual bool type(char32_t) {
        std::fprintf(stderr, "type: not on this compositor\n");
        return false;
    }
    virtual bool carry(char32_t) {
        std::fprintf(stderr, "keymap: not on this compositor\n");
        return false;
    }
};

class KwinFakeInput : public Backend {
public:
    ~KwinFakeInput() override {
        if (fake_ != nullptr)
            org_kde_kwin_fake_input_destroy(fake_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (display_ != nullptr)
            wl_display_disconnect(display_);
    }
    bool open() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            std::fprintf(stderr, "no Wayland display\n");
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* reg, uint32_t name, const char* interface,
               uint32_t version) {
                auto* self = static_cast<KwinFakeInput*>(data);
                if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
                    version >= 4) {
                    self->fake_ = static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(reg, name, &org_kde_kwin_fake_input_interface, 4));
                }
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip(display_);
        if (fake_ == nullptr) {
            std::fprintf(stderr,
                         "the compositor offers no org_kde_kwin_fake_input version 4 (KWin "
                         "without KWIN_WAYLAND_NO_PERMISSION_CHECKS=1?)\n");
            return false;
        }
        org_kde_kwin_fake_input_authenticate(fake_, "velmora tests", "end-to-end tests");
        return flush();
    }
    bool send(Kind kind, unsigned code, bool down) override {
        if (kind == Kind::key)
            org_kde_kwin_fake_input_keyboard_key(fake_, code, down ? 1 : 0);
        else
            org_kde_kwin_fake_input_button(fake_, code, down ? 1 : 0);
        return true;
    }
    bool move(double dx, double dy) override {
        org_kde_kwin_fake_input_pointer_motion(fake_, wl_fixed_from_double(dx),
                                               wl_fixed_from_double(dy));
        return true;
    }
    bool move_to(double x, double y) override {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
        return true;
    }
    bool flush() override { return wl_display_roundtrip(display_) >= 0; }

private:
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    org_kde_kwin_fake_input* fake_ = nullptr;
};

class MutterRemoteDesktop : public Backend {
public:
    ~MutterRemoteDesktop() override {
        if (bus_ != nullptr && !session_.empty())
            call("Stop", "");
        sd_bus_flush_close_unref(bus_);
    }
    bool open() {
        int r = sd_bus_open_user(&bus_);
        if (r < 0) {
            std::fprintf(stderr, "no session bus: %s\n", std::strerror(-r));
            return false;
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        r = sd_bus_call_method(bus_, "org.gnome.Mutter.RemoteDesktop",
                               "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                               "CreateSession", &error, &reply, "");
        const char* path = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(reply, "o", &path);
        if (r < 0) {
            std::fprintf(stderr, "CreateSession: %s\n",
                         error.message != nullptr ? error.message : std::strerror(-r));
            sd_bus_error_free(&error);
            sd_bus_message_unref(reply);
            return false;
        }
        session_ = path;
        sd_bus_message_unref(reply);
        return call("Start", "");
    }
    bool send(Kind kind, unsigned code, bool down) override {
        if (kind == Kind::key)
            return call("NotifyKeyboardKeycode", "ub", code, down ? 1 : 0);
        return call("NotifyPointerButton", "ib", static_cast<int>(code), down ? 1 : 0);
    }
    bool move(double dx, double dy) override {
        return call("NotifyPointerMotionRelative", "dd", dx, dy);
    }
    // Absolute motion needs a screen-cast stream of the monitor; a relative one into the
    // top-left corner, where the pointer stops, and from there gets there as well (a virtual
    // pointer's motion is not accelerated).
    bool move_to(double x, double y) override { return move(-100000, -100000) && move(x, y); }
    // Every call waited for its reply already.
    bool flush() override { return true; }

private:
    template <typename... Args>
    bool call(const char* method, const char* signature, Args... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(bus_, "org.gnome.Mutter.RemoteDesktop", session_.c_str(),
                                         "org.gnome.Mutter.RemoteDesktop.Session", method, &error,
                                         nullptr, signature, args...);
        if (r < 0) {
            std::fprintf(stderr, "%s: %s\n", method,
                         error.message != nullptr ? error.message : std::strerror(-r));
        }
        sd_bus_error_free(&error);
        return r >= 0;
    }

    sd_bus* bus_ = nullptr;
    std::string session_;
};

class WlrootsVirtualInput : public Backend {
public:
    ~WlrootsVirtualInput() override {
        if (keyboard_ != nullptr)
            zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (pointer_ != nullptr)
            zwlr_virtual_pointer_v1_destroy(pointer_);
        if (keyboards_ != nullptr)
            zwp_virtual_keyboard_manager_v1_destroy(keyboards_);
        if (pointers_ != nullptr)
            zwlr_virtual_pointer_manager_v1_destroy(pointers_);
        if (seat_ != nullptr)
            wl_seat_destroy(seat_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (display_ != nullptr) {
            wl_display_roundtrip(display_);
            wl_display_disconnect(display_);
        }
    }
    bool open() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            std::fprintf(stderr, "no Wayland display\n");
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* reg, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<WlrootsVirtualInput*>(data);
                const std::string which = interface;
                if (which == wl_seat_interface.name && self->seat_ == nullptr)
                    self->seat_ =
                        static_cast<wl_seat*>(wl_registry_bind(reg, name, &wl_seat_interface, 1));
                else if (which == zwlr_virtual_pointer_manager_v1_interface.name)
                    self->pointers_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(reg, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
                else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
                    self->keyboards_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                        wl_registry_bind(reg, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip(display_);
        if (seat_ == nullptr || pointers_ == nullptr || keyboards_ == nullptr) {
            std::fprintf(stderr, "the compositor offers no virtual pointer and keyboard\n");
            return false;
        }
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers_, seat_);
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards_, seat_);
        keymap_ = platform::wlroots::default_keymap();
        if (!upload(keymap_))
            return false;
        return flush();
    }
    bool send(Kind kind, unsigned code, bool down) override {
        if (kind == Kind::key) {
            zwp_virtual_keyboard_v1_key(keyboard_, time(), code, down ? 1 : 0);
            // The modifiers follow the keys as a keyboard's would: Shift and Ctrl only.
            const uint32_t bit = code == 42 || code == 54 ? 1 : code == 29 || code == 97 ? 4 : 0;
            if (bit != 0) {
                modifiers_ = down ? modifiers_ | bit : modifiers_ & ~bit;
                zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
            }
        } else {
            zwlr_virtual_pointer_v1_button(pointer_, time(), code, down ? 1 : 0);
            zwlr_virtual_pointer_v1_frame(pointer_);
        }
        return true;
    }
    bool move(double dx, double dy) override {
        zwlr_virtual_pointer_v1_motion(pointer_, time(), wl_fixed_from_double(dx),
                                       wl_fixed_from_double(dy));
        zwlr_virtual_pointer_v1_frame(pointer_);
        return true;
    }
    // The headless output is 1280 by 800 logical pixels (scripts/lib/wayland.sh).
    bool move_to(double x, double y) override {
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, time(), static_cast<uint32_t>(x),
                                                static_cast<uint32_t>(y), 1280, 800);
        zwlr_virtual_pointer_v1_frame(pointer_);
        // XWayland under sway 1.7 takes the jump into an X11 window as an enter at the place
        // the pointer last had in X11, and a press there misses the window (the first press
        // after each return from a Wayland window was lost): a nudge there and back gives it
        // the place.
        move(1, 0);
        move(-1, 0);
        return true;
    }
    bool flush() override { return wl_display_roundtrip(display_) >= 0; }
    // The keymap that carries the character stays: every other key types what it did, and an
    // X11 program decodes a key with the keymap that came last, so going back at once would
    // have it read this key with the old one. A key sent before its keymap is in would be
    // decoded with the one before: the keymap's round trip comes first.
    bool type(char32_t character) override {
        if (!carry(character))
            return false;
        zwp_virtual_keyboard_v1_key(keyboard_, time(), spare_keycode_ - 8, 1);
        zwp_virtual_keyboard_v1_key(keyboard_, time(), spare_keycode_ - 8, 0);
        return true;
    }
    // Uploads the keymap that carries `character`, unless it is the one in use.
    bool carry(char32_t character) override {
        if (carried_ == character)
            return true;
        const auto keymap = platform::wlroots::keymap_with_character(keymap_, character);
        if (!keymap) {
            std::fprintf(stderr, "type: no keymap for U+%X\n", static_cast<unsigned>(character));
            return false;
        }
        if (!upload(keymap->text) || !flush())
            return false;
        carried_ = character;
        spare_keycode_ = keymap->keycode;
        return true;
    }

private:
    static uint32_t time() { return static_cast<uint32_t>(now_us() / 1000); }

    bool upload(const std::string& keymap) {
        const int fd = memfd_create("velmora-press-keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, keymap.c_str(), keymap.size() + 1) !=
                          static_cast<ssize_t>(keymap.size() + 1)) {
            std::fprintf(stderr, "no keymap\n");
            if (fd >= 0)
                close(fd);
            return false;
        }
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(keymap.size() + 1));
        close(fd);
        zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
        return true;
    }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    uint32_t modifiers_ = 0;
    std::string keymap_;               // the usual one
    std::optional<char32_t> carried_;  // on the spare key of the keymap in use
    uint32_t spare_keycode_ = 0;
};

bool run_command(Backend& backend, const char* line) {
    char verb[16] = {};
    char a[32] = {};
    char b[32] = {};
    const int n = std::sscanf(line, "%15s %31s %31s", verb, a, b);
    const auto code = static_cast<unsigned>(std::strtoul(a, nullptr, 0));
    const std::string v = verb;
    if (n >= 2 && (v == "key" || v == "click")) {
        const Kind kind = v == "key" ? Kind::key : Kind::button;
        return backend.send(kind, code, true) && backend.send(kind, code, false);
    }
    if (n >= 2 && (v == "press" || v == "release"))
        return backend.send(Kind::button, code, v == "press");
    if (n >= 2 && v == "down")
        return backend.send(Kind::key, code, true);
    if (n >= 2 && v == "up")
        return backend.send(Kind::key, code, false);
    if (n == 3 && v == "move")
        return backend.move(std::atof(a), std::atof(b));
    if (n == 3 && v == "moveto")
        return backend.move_to(std::atof(a), std::atof(b));
    if (n >= 2 && (v == "type" || v == "keymap")) {
        const auto character = platform::first_code_point(a);
        return character && (v == "type" ? backend.type(*character) : backend.carry(*character));
    }
    std::fprintf(stderr, "unknown command: %s", line);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    KwinFakeInput kwin;
    MutterRemoteDesktop mutter;
    WlrootsVirtualInput sway;
    Backend* backend = nullptr;
    if (which == "kwin" && kwin.open())
        backend = &kwin;
    else if (which == "mutter" && mutter.open())
        backend = &mutter;
    else if (which == "sway" && sway.open())
        backend = &sway;
    if (backend == nullptr) {
        std::fprintf(stderr,
                     "usage: velmora-press kwin|mutter|sway (and a session to press into)\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        const long long at = now_us();
        if (run_command(*backend, line) && backend->flush())
            std::printf("ok %lld\n", at);
        else
            std::printf("error %s", line);
        std::fflush(stdout);
    }
    return 0;
}
