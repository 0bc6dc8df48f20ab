// The benchmark's outside instruments, for bench/run. Three commands:
//
//   probe rate SECONDS
//       Watches presses of button 1 for SECONDS and prints their count and the rate over the
//       span from the first to the last, (count - 1) / span: unlike count / SECONDS it does not
//       lose up to one interval to where the window happens to fall.
//
//   probe latency TOGGLES
//       Presses F6 through XTest at random moments, each time with the program idle, and
//       prints, one per line, the microseconds from the F6 press to the first button press,
//       both as the XInput2 witness sees them reach the server; presses F6 again after each
//       click to turn the program off. The program's delay should be 0.1 s.
//   probe stop SECONDS
//       Presses F6 through XTest, lets the program click for SECONDS, presses F6 again and,
//       once no click has come for a second, prints the clicks delivered in the last 0.5 s
//       before that F6, then those delivered after its key event, in the server's order as the
//       witness saw them. The program's delay should be 0.001 and the pointer on a slow target.
//   probe startup TITLE COMMAND [ARGS...]
//       Starts COMMAND and prints the microseconds from exec to a window titled TITLE being
//       viewable, then its resident memory in kB once a second has passed; ends it.
//
// All need DISPLAY. The witness's own reading delay is in both ends of the latency and cancels.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/xi2_witness.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::InputEvent;

long long micros(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// F6 pressed through XTest on its own connection, and the witness that records the server's
// order; both end with the probe.
struct F6Session {
    Display* display = nullptr;
    unsigned f6 = 0;
    testsupport::Xi2Witness witness;

    F6Session() = default;
    F6Session(const F6Session&) = delete;
    F6Session& operator=(const F6Session&) = delete;
    bool open() {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "probe: no display\n");
            return false;
        }
        f6 = XKeysymToKeycode(display, XK_F6);
        if (!witness.start()) {
            std::fprintf(stderr, "probe: no XInput2 witness\n");
            return false;
        }
        return true;
    }
    void press_f6() const {
        XTestFakeKeyEvent(display, f6, True, CurrentTime);
        XTestFakeKeyEvent(display, f6, False, CurrentTime);
        XFlush(display);
    }
    ~F6Session() {
        if (display)
            XCloseDisplay(display);
    }
};

int latency(int toggles) {
    F6Session session;
    if (!session.open())
        return 1;
    testsupport::Xi2Witness& witness = session.witness;
    const unsigned f6 = session.f6;
    // The n-th event from `from` on of this kind, if the witness has it.
    auto find = [&](std::size_t from, InputEvent::Kind kind,
                    int detail) -> std::optional<std::pair<std::size_t, InputEvent>> {
        const std::vector<InputEvent> events = witness.events();
        for (std::size_t i = from; i < events.size(); ++i) {
            if (events[i].kind == kind && events[i].detail == detail)
                return std::pair{i, events[i]};
        }
        return std::nullopt;
    };

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> phase_us(0, 100'000);
    for (int t = 0; t < toggles; ++t) {
        // A random phase, after the last toggle-off's sleep of 0.1 s is surely over.
        std::this_thread::sleep_for(std::chrono::microseconds(150'000 + phase_us(random)));
        const std::size_t mark = witness.events().size();
        session.press_f6();
        std::optional<std::pair<std::size_t, InputEvent>> key, click;
        witness.wait_for(
            [&] {
                key = find(mark, InputEvent::Kind::key, static_cast<int>(f6));
                if (key)
                    click = find(key->first, InputEvent::Kind::button, 1);
                return key && click;
            },
            std::chrono::seconds(3));
        session.press_f6();
        if (!key || !click) {
            std::fprintf(stderr, "probe: no click after F6 (toggle %d)\n", t);
            return 1;
        }
        std::printf("%lld\n", micros(click->second.at - key->second.at));
        std::fflush(stdout);
        // Wait for the F6 that turns it off to be seen, so the next phase starts after it.
        const std::size_t after = click->first + 1;
        witness.wait_for([&] { return find(after, InputEvent::Kind::key, f6).has_value(); });
    }
    return 0;
}

int rate(double seconds) {
    testsupport::Xi2Witness witness;
    if (!witness.start()) {
        std::fprintf(stderr, "probe: no XInput2 witness\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    witness.sync();
    std::vector<Clock::time_point> presses;
    for (const InputEvent& event : witness.events()) {
        if (event.kind == InputEvent::Kind::button && event.detail == 1)
            presses.push_back(event.at);
    }
    double per_second = 0;
    if (presses.size() >= 2) {
        const std::chrono::duration<double> span = presses.back() - presses.front();
        per_second = static_cast<double>(presses.size() - 1) / span.count();
    }
    std::printf("%zu %.3f\n", presses.size(), per_second);
    return 0;
}

int stop(double seconds) {
    F6Session session;
    if (!session.open())
        return 1;
    testsupport::Xi2Witness& witness = session.witness;
    const unsigned f6 = session.f6;
    session.press_f6();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    session.press_f6();
    std::size_t seen = 0;
    Clock::time_point changed = Clock::now();
    witness.wait_for(
        [&] {
            const std::size_t now_seen = witness.events().size();
            if (now_seen != seen) {
                seen = now_seen;
                changed = Clock::now();
            }
            return Clock::now() - changed >= std::chrono::seconds(1);
        },
        std::chrono::seconds(120));
    witness.sync();
    const std::vector<InputEvent> events = witness.events();
    std::size_t at = events.size();
    for (std::size_t i = events.size(); i-- > 0;) {
        if (events[i].kind == InputEvent::Kind::key && events[i].detail == static_cast<int>(f6)) {
            at = i;
            break;
        }
    }
    if (at == events.size()) {
        std::fprintf(stderr, "probe: the witness missed the F6 that stops it\n");
        return 1;
    }
    long before = 0;
    long after = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != InputEvent::Kind::button || events[i].detail != 1)
            continue;
        if (i > at)
            ++after;
        else if (events[at].at - events[i].at <= std::chrono::milliseconds(500))
            ++before;
    }
    std::printf("%ld %ld\n", before, after);
    return 0;
}

bool viewable_with_title(Display* display, Window window, const char* title) {
    char* name = nullptr;
    bool found = false;
    if (XFetchName(display, window, &name) && name) {
        if (std::strcmp(name, title) == 0) {
            XWindowAttributes attributes;
            found = XGetWindowAttributes(display, window, &attributes) &&
                    attributes.map_state == IsViewable;
        }
        XFree(name);
    }
    if (found)
        return true;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root_return, &parent, &children, &count))
        return false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = viewable_with_title(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The tree walk races with windows that other clients destroy under it (BadWindow); Xlib's
// default handler would end the probe for that.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

int startup(const char* title, char** command) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "probe: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    bool shown = false;
    while (!shown && Clock::now() - start < std::chrono::seconds(20)) {
        shown = viewable_with_title(display, DefaultRootWindow(display), title);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const Clock::time_point at = Clock::now();
    int result = 1;
    if (shown) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("%lld %ld\n", micros(at - start), resident_kb(child));
        result = 0;
    } else {
        std::fprintf(stderr, "probe: no viewable window titled %s\n", title);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "rate") == 0)
        return rate(std::atof(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "latency") == 0)
        return latency(std::atoi(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "stop") == 0)
        return stop(std::atof(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "startup") == 0)
        return startup(argv[2], argv + 3);
    std::fprintf(stderr,
                 "usage: probe rate SECONDS | probe latency TOGGLES | probe stop SECONDS | "
                 "probe startup TITLE COMMAND [ARGS...]\n");
    return 2;
}
