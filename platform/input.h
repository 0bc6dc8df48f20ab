#pragma once
// The input facility: synthetic clicks and key presses, and a global key listener.
// Qt-free on purpose: the click worker and the key listener use it from their own threads,
// and unit tests swap in the recording backend from platform/fake.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class MouseButton { left, right };

// Waiting for the system to hand the actions already made to their targets. A synthetic event
// leaves the program at once but may wait in the system's own queue for long: on X11 a busy
// target (or a window manager's synchronous grab) freezes the pointer while the events behind
// it pile up, and all of them still arrive after the user has asked the clicking to stop. The
// click worker waits here after each action so that at most one is ever in flight.
class Delivery {
public:
    virtual ~Delivery() = default;
    // Returns true once every action made so far has come out of the system's queue (at once
    // where the backend cannot tell, or nothing is outstanding). A backend that can tell a target
    // that holds events back from a system that has merely not yet taken the last action in may
    // return while that one action is still to be taken in, as long as it has not seen the
    // target hold events back lately: waiting for the system's own scheduling would cost the
    // short delays their rate. Returns false when `timeout` passed or `stop` turned true first,
    // noticed within a few milliseconds. After a timeout the actions still outstanding are
    // written off, so the next call waits only for later ones. With a zero timeout it only reads
    // what the system has reported so far.
    virtual bool await_delivery(std::chrono::milliseconds /*timeout*/,
                                const std::atomic<bool>& /*stop*/) {
        return true;
    }
};

// Clicks at the pointer's current position; no position is ever given.
class MouseController : public Delivery {
public:
    virtual void click(MouseButton button) = 0;
};

// Presses and releases the key that types `character` (one Unicode code point). A character
// on no key of the current layout is still typed where the platform allows it; a character
// that cannot be typed at all is silently skipped.
class KeyboardController : public Delivery {
public:
    virtual void press(char32_t character) = 0;
    virtual void release(char32_t character) = 0;
};

// One key press as the listener reports it.
//
// `code` identifies the physical key independently of modifiers: on X11 the keysym the key
// gives at shift level 0 of the active layout, on Windows the virtual-key code. Equality
// compares `code` alone, so a captured letter hotkey still matches with Caps Lock or Shift
// held, although `character` then differs.
struct Key {
    std::uint32_t code = 0;
    std::optional<char32_t> character;  // what the key typed, if it typed a printable character
    std::string name;                   // lower-case name of a special key ("f6", "escape"), or ""

    // Textual form for keys that carry neither a character nor a name, e.g. "<191>".
    std::string text() const;

    friend bool operator==(const Key& a, const Key& b) { return a.code == b.code; }
};

// The F6 key, the starting hotkey.
Key f6_key();

// Reports every key press on the desktop, on a thread of its own, without consuming it.
// Releases are not reported, nor a held key's autorepeat: however long a key is held, it is one
// press. X11 drops the raw events flagged as repeats; Windows' hook reports each autorepeat as a
// further press, which the decoder drops.
class KeyListener {
public:
    using Handler = std::function<void(const Key&)>;
    virtual ~KeyListener() = default;
    // Starts the listener thread; `handler` runs on it for every press. Called once.
    virtual void start(Handler handler) = 0;
    // Stops the thread and joins it; returns promptly. Safe to call more than once.
    virtual void stop() = 0;
};

// Whether synthetic input can reach the desktop, where that takes a session that the desktop
// grants (a Wayland desktop's remote-desktop portal). While the state is not `ready`, clicks
// and key presses are dropped, never queued: the caller must not report them as done.
enum class InputState {
    connecting,   // not opened yet, or waiting for the desktop (its dialog may be asking the user)
    ready,        // input goes through
    unavailable,  // see InputCause; open() asks again
};

// Why the state is `unavailable`, for the face to tell the user; `none` in the other states.
// A backend with a way of failing of its own adds a value here and its text beside the face's
// status texts (clicking/status_look.cpp); the compiler then names every switch that lacks it.
enum class InputCause {
    none,
    refused,          // the user (or the desktop's policy) said no
    no_portal,        // this desktop offers no such session: no portal, or none with this interface
    portal_failed,    // the portal answered, but could not make a session
    portal_gone,      // the session ended under us: the portal stopped or closed it
    compositor_lost,  // the connection to a wlroots compositor broke (its virtual devices' route)
};

class InputSession {
public:
    // Runs on the session's own thread at every change of state; `cause` as above.
    using Handler = std::function<void(InputState state, InputCause cause)>;
    virtual ~InputSession() = default;
    virtual InputState state() const = 0;
    // Set before open().
    virtual void set_state_handler(Handler handler) = 0;
    // Asks for a session, in the background: the first call, and later ones while the state
    // is `unavailable`; otherwise does nothing. The state turns `connecting` at once.
    virtual void open() = 0;
    // Releases whatever this process holds down, ends the session and makes every blocked and
    // every later action return at once. No handler runs afterwards. Safe to call more than once.
    virtual void close() = 0;
};

// The hotkey as a shortcut that the desktop grants (a Wayland desktop's GlobalShortcuts
// portal), and a "toggle" action that other programs can run (org.freedesktop.Application),
// for desktops where no program may see every key press.
class GlobalHotkey {
public:
    using Handler = std::function<void()>;
    virtual ~GlobalHotkey() = default;
    // Binds `key` and starts; `toggle` runs on the hotkey's own thread once per press of the
    // bound key (a held key toggles once) and once per "toggle" action. Called once.
    virtual void start(const Key& key, Handler toggle) = 0;
    // Replaces the bound key; callable from any thread.
    virtual void rebind(const Key& key) = 0;
    // True while the desktop has the key bound. The key listener must not toggle on the hotkey
    // then: the listener may see the same press too, while an X11 window has the focus.
    virtual bool bound() const = 0;
    // Ends the shortcut session and the action. Safe to call more than once.
    virtual void stop() = 0;
};

// The input facility of this desktop. `session` and `hotkey` are null where input needs no
// session and the key listener sees every key (X11, Windows).
struct Backend {
    std::unique_ptr<MouseController> mouse;
    std::unique_ptr<KeyboardController> keyboard;
    std::unique_ptr<KeyListener> key_listener;
    std::shared_ptr<InputSession> session;
    std::unique_ptr<GlobalHotkey> hotkey;
};

// The one place where the backend is chosen: on Linux, in a Wayland session, the compositor's
// own virtual pointer and keyboard where it offers both (wlroots compositors: Sway and its
// kin), the portals elsewhere (the key listener still runs on XWayland, for capturing a new
// hotkey while the widget has the focus); X11 otherwise; Windows on Windows.
Backend make_backend();

// Backend factories of the X11 or Windows backend (exactly one is linked into the program).
std::unique_ptr<MouseController> make_mouse_controller();
std::unique_ptr<KeyboardController> make_keyboard_controller();
std::unique_ptr<KeyListener> make_key_listener();

}  // namespace platform
