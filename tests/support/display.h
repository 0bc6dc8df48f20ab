#pragma once
// Gate for tests that need an X server. Without DISPLAY such a test is skipped, unless
// VELMORA_REQUIRE_DISPLAY is set (scripts/test sets it after starting its own server): then a
// missing or unreachable server fails the test instead of hiding it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testsupport {

// Why no X server can be used, or nothing when one can. (Defined with the witness, so that
// this header pulls in no Xlib macros.)
std::optional<std::string> display_unavailable();

// Whether VELMORA_REQUIRE_DISPLAY is set (non-empty).
bool display_required();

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
