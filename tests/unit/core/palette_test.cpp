#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/palette.h"

namespace {

TEST(HueToHex, SectorsTruncationAndClamping) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "#ff0000"},
        {1.0, "#ff0000"},  // sector 6 wraps to 0 with f = 0
        {0.5, "#00ffff"},
        {0.25, "#7fff00"},  // 127.5 truncated
        {0.08, "#ff7a00"},  // the start hue is not the start accent #ff4d00
        {0.125, "#ffbf00"},
        {0.375, "#00ff3f"},
        {0.625, "#003fff"},
        {0.75, "#7f00ff"},
        {0.875, "#ff00bf"},
        {0.99, "#ff000f"},
        {-0.5, "#ff0000"},
        {2.0, "#ff0000"},
        {std::numeric_limits<double>::infinity(), "#ff0000"},
        {-std::numeric_limits<double>::infinity(), "#ff0000"},
        {std::numeric_limits<double>::quiet_NaN(), "#ff0000"},
    };
    for (const auto& [hue, hex] : cases) {
        EXPECT_EQ(app::hue_to_hex(hue), hex) << "hue " << hue;
    }
}

TEST(HueToHex, AlwaysSevenLowerCaseHexCharacters) {
    for (int step = 0; step <= 1000; ++step) {
        const std::string hex = app::hue_to_hex(step / 1000.0);
        ASSERT_EQ(hex.size(), 7u) << step;
        EXPECT_EQ(hex[0], '#');
        for (std::size_t i = 1; i < hex.size(); ++i) {
            EXPECT_TRUE((hex[i] >= '0' && hex[i] <= '9') || (hex[i] >= 'a' && hex[i] <= 'f'))
                << hex;
        }
    }
}

}  // namespace
