#pragma once
// Gate for tests that need an X server. Without DISPLAY such a test is skipped, unless
// VELMORA_REQUIRE_DISPLAY is set (scripts/test sets it after starting its own server): then a
// missing or unreachable server fails the test instead of hiding it.

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Why no X server can be used, or nothing when one can.
inline std::optional<std::string> display_unavailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return std::string("DISPLAY is not set");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::string("cannot open display ") + name;
    }
    XCloseDisplay(display);
    return std::nullopt;
}

inline bool display_required() {
    const char* value = std::getenv("VELMORA_REQUIRE_DISPLAY");
    return value != nullptr && *value != '\0';
}

}  // namespace testsupport

// Use at the top of a test body or a fixture's SetUp(); returns from it when skipping/failing.
#define VELMORA_REQUIRE_DISPLAY()                                              \
    do {                                                                       \
        if (const auto velmora_why = ::testsupport::display_unavailable()) {   \
            if (::testsupport::display_required()) {                           \
                FAIL() << *velmora_why << " (VELMORA_REQUIRE_DISPLAY is set)"; \
            } else {                                                           \
                GTEST_SKIP() << *velmora_why;                                  \
            }                                                                  \
        }                                                                      \
    } while (false)
