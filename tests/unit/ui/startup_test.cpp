// Replacing a running copy at start-up, on the stand-in shell: the wait that gives the old copy
// its moment, and when it is left out.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/startup.h"
#include "platform/fake/fake_shell.h"

namespace {

using platform::RunningCopy;

TEST(ReplaceRunningCopy, WaitsWheneverACopyWasFoundDeliveredOrNot) {
    struct Case {
        RunningCopy found;
        std::vector<std::chrono::milliseconds> waits;
    };
    const Case cases[] = {
        {RunningCopy::none, {}},
        {RunningCopy::asked, {std::chrono::milliseconds(300)}},
        // An elevated copy on Windows takes no message from ours, and a window may go between
        // the lookup and the request: the wait follows all the same.
        {RunningCopy::unreachable, {std::chrono::milliseconds(300)}},
    };
    for (const Case& c : cases) {
        platform::fake::reset_shell();
        platform::fake::shell().running_copy = c.found;
        std::vector<std::chrono::milliseconds> waits;
        app::replace_running_copy("Auto Clicker",
                                  [&](std::chrono::milliseconds wait) { waits.push_back(wait); });
        EXPECT_EQ(waits, c.waits) << static_cast<int>(c.found);
        EXPECT_EQ(platform::fake::shell().close_requests, std::vector<std::string>{"Auto Clicker"});
    }
    platform::fake::reset_shell();
}

}  // namespace
