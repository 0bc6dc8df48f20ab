#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/lanczos.h"

namespace {

using app::lanczos_resize;
using app::RgbaImage;
using Pixel = std::array<std::uint8_t, 4>;

RgbaImage filled(int width, int height, Pixel pixel) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    }
    return image;
}

Pixel at(const RgbaImage& image, int x, int y) {
    const auto* p = &image.pixels[static_cast<std::size_t>(y * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// One opaque grey row.
RgbaImage grey_row(const std::vector<int>& values) {
    RgbaImage image{static_cast<int>(values.size()), 1, {}};
    for (const int v : values) {
        const auto g = static_cast<std::uint8_t>(v);
        image.pixels.insert(image.pixels.end(), {g, g, g, 255});
    }
    return image;
}

std::vector<int> greys(const RgbaImage& image) {
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            out.push_back(at(image, x, y)[0]);
    }
    return out;
}

TEST(Lanczos, SameSizeGivesTheSamePixels) {
    RgbaImage image{3, 2, {}};
    for (std::uint8_t i = 0; i < 24; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(i * 11));
    image.pixels[3] = 0;  // a transparent pixel keeps its stored colour too
    EXPECT_EQ(lanczos_resize(image, 3, 2), image);
}

TEST(Lanczos, ConstantImageStaysConstant) {
    const Pixel colour = {200, 77, 13, 128};
    const RgbaImage source = filled(7, 5, colour);
    for (const auto& [w, h] : {std::pair{3, 11}, {48, 48}, {1, 1}, {7, 2}, {20, 5}}) {
        const RgbaImage out = lanczos_resize(source, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(at(out, x, y), colour) << w << "x" << h;
        }
    }
}

// Expected values from the Lanczos-3 kernel 3 sin(pi x) sin(pi x / 3) / (pi x)^2, worked out
// separately; indices past the ends repeat the edge pixel. Negative results clamp to 0 and
// results above 255 to 255 (ringing), they never wrap.
TEST(Lanczos, StepMatchesTheKernel) {
    // Shrinking by 2 widens the kernel to 6 source pixels each side: -3.9, 13.7, 241.3, 258.9.
    EXPECT_EQ(greys(lanczos_resize(grey_row({0, 0, 0, 0, 255, 255, 255, 255}), 4, 1)),
              (std::vector<int>{0, 14, 241, 255}));
    // Shrinking by 2.25: 3.8, -17.0, 84.3, 272.8.
    EXPECT_EQ(greys(lanczos_resize(grey_row({0, 0, 0, 0, 0, 0, 255, 255, 255}), 4, 1)),
              (std::vector<int>{4, 0, 84, 255}));
    // Enlarging by 2: 7.7, -15.5, -26.3, 53.65, 201.35, 281.3, 270.5, 247.3.
    EXPECT_EQ(greys(lanczos_resize(grey_row({0, 0, 255, 255}), 8, 1)),
              (std::vector<int>{8, 0, 0, 54, 201, 255, 255, 247}));
}

TEST(Lanczos, VerticalPassMatchesHorizontal) {
    RgbaImage column = grey_row({0, 0, 255, 255});
    column.width = 1;
    column.height = 4;
    EXPECT_EQ(greys(lanczos_resize(column, 1, 8)),
              (std::vector<int>{8, 0, 0, 54, 201, 255, 255, 247}));
}

TEST(Lanczos, TwoByTwoEnlargedKeepsItsSymmetry) {
    RgbaImage source = grey_row({10, 200, 200, 10});
    source.width = 2;
    source.height = 2;
    const RgbaImage out = lanczos_resize(source, 4, 4);
    EXPECT_EQ(greys(out), (std::vector<int>{0, 39, 171, 243,   //
                                            39, 73, 137, 171,  //
                                            171, 137, 73, 39,  //
                                            243, 171, 39, 0}));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(out, x, y), at(out, y, x));
            EXPECT_EQ(at(out, x, y), at(out, 3 - x, 3 - y));
        }
    }
}

// A transparent pixel's stored colour must not tint its visible neighbours.
TEST(Lanczos, TransparentColourDoesNotBleed) {
    RgbaImage source{16, 4, {}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Pixel p = x < 8 ? Pixel{255, 0, 0, 0} : Pixel{0, 0, 255, 255};
            source.pixels.insert(source.pixels.end(), p.begin(), p.end());
        }
    }
    for (const auto& [w, h] : {std::pair{6, 3}, {40, 9}, {48, 48}}) {
        const RgbaImage out = lanczos_resize(source, w, h);
        bool some_visible = false;
        bool some_transparent = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Pixel p = at(out, x, y);
                if (p[3] == 0) {
                    EXPECT_EQ(p, (Pixel{0, 0, 0, 0}));
                    some_transparent = true;
                    continue;
                }
                some_visible = true;
                EXPECT_EQ(p[0], 0) << w << "x" << h << " at " << x << "," << y;
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[2], 255);
            }
        }
        EXPECT_TRUE(some_visible);
        EXPECT_TRUE(some_transparent);
    }
}

TEST(Lanczos, NonSquareIsStretchedAndKeepsItsGradient) {
    RgbaImage source{100, 30, {}};
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            const auto g = static_cast<std::uint8_t>(x * 255 / 99);
            source.pixels.insert(source.pixels.end(), {g, g, g, 255});
        }
    }
    const RgbaImage out = lanczos_resize(source, 48, 48);
    ASSERT_EQ(out.width, 48);
    ASSERT_EQ(out.height, 48);
    ASSERT_EQ(out.pixels.size(), 48u * 48u * 4u);
    for (int y = 0; y < 48; ++y) {
        for (int x = 1; x < 48; ++x)
            EXPECT_LT(at(out, x - 1, y)[0], at(out, x, y)[0]);
        EXPECT_EQ(at(out, 0, y), at(out, 0, 0));  // every row alike
    }
}

TEST(Lanczos, EmptyOrInconsistentInputGivesEmpty) {
    const RgbaImage good = filled(4, 4, {1, 2, 3, 255});
    RgbaImage short_pixels = good;
    short_pixels.pixels.pop_back();
    RgbaImage negative{-4, -4, {}};
    const RgbaImage empty;
    for (const auto& [source, w, h] : {std::tuple{empty, 48, 48},
                                       {good, 0, 48},
                                       {good, 48, 0},
                                       {good, -1, 5},
                                       {short_pixels, 48, 48},
                                       {negative, 2, 2},
                                       {good, 1 << 30, 1 << 30}}) {
        EXPECT_EQ(lanczos_resize(source, w, h), RgbaImage{}) << w << "x" << h;
    }
}

}  // namespace
