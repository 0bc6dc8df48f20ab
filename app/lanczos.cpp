#include "app/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace app {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    if (std::abs(x) >= kLobes)
        return 0.0;
    return sinc(x) * sinc(x / kLobes);
}

struct Tap {
    std::size_t index;
    double weight;
};

// For each output position along one axis, the source positions it reads and their weights,
// which sum to 1. Indices past either end are clamped onto the edge pixel, so the edge counts
// several times rather than the window being cut short.
std::vector<std::vector<Tap>> taps_for(int source_size, int target_size) {
    const double scale = static_cast<double>(source_size) / target_size;
    // Shrinking widens the kernel so every source pixel contributes (it low-passes first).
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;

    std::vector<std::vector<Tap>> all(static_cast<std::size_t>(target_size));
    if (source_size == target_size) {
        // The kernel is zero at every other integer offset; skip the sin() round-off.
        for (std::size_t x = 0; x < all.size(); ++x)
            all[x].push_back({x, 1.0});
        return all;
    }
    for (int x = 0; x < target_size; ++x) {
        const double center = (x + 0.5) * scale - 0.5;
        const auto first = static_cast<long long>(std::ceil(center - support));
        const auto last = static_cast<long long>(std::floor(center + support));
        std::vector<Tap>& taps = all[static_cast<std::size_t>(x)];
        double sum = 0.0;
        for (long long j = first; j <= last; ++j) {
            const double weight = lanczos3((static_cast<double>(j) - center) / stretch);
            if (weight == 0.0)
                continue;
            const auto index =
                static_cast<std::size_t>(std::clamp<long long>(j, 0, source_size - 1));
            taps.push_back({index, weight});
            sum += weight;
        }
        if (taps.empty() || sum == 0.0) {
            // Cannot happen for Lanczos-3 weights, but never divide by zero.
            const auto nearest = std::clamp<long long>(std::llround(center), 0, source_size - 1);
            taps.assign(1, {static_cast<std::size_t>(nearest), 1.0});
            continue;
        }
        for (Tap& tap : taps)
            tap.weight /= sum;
    }
    return all;
}

// A logo never comes near this; a larger request would only exhaust memory (the intermediate
// rows are doubles), so it is treated like an empty one.
constexpr std::size_t kMaxPixels = std::size_t{1} << 24;

bool pixel_count(int width, int height, std::size_t& count) {
    if (width < 1 || height < 1)
        return false;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (w > kMaxPixels / h)
        return false;
    count = w * h;
    return true;
}

std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

}  // namespace

RgbaImage lanczos_resize(const RgbaImage& source, int width, int height) {
    std::size_t source_count = 0;
    std::size_t target_count = 0;
    std::size_t wide_count = 0;  // the rows after the horizontal pass
    if (!pixel_count(source.width, source.height, source_count) ||
        source.pixels.size() != source_count * 4 || !pixel_count(width, height, target_count) ||
        !pixel_count(width, source.height, wide_count)) {
        return {};
    }
    if (width == source.width && height == source.height)
        return source;

    const auto sw = static_cast<std::size_t>(source.width);
    const auto sh = static_cast<std::size_t>(source.height);
    const auto tw = static_cast<std::size_t>(width);
    const auto th = static_cast<std::size_t>(height);

    // Premultiplied: a transparent pixel then weighs nothing, whatever colour it stores. One
    // source row at a time: a whole premultiplied image of doubles is 32 bytes a pixel, fresh
    // pages that cost more to fault in than the filtering itself.
    const std::vector<std::vector<Tap>> across = taps_for(source.width, width);
    std::vector<double> premultiplied(sw * 4);
    std::vector<double> wide(wide_count * 4, 0.0);
    for (std::size_t y = 0; y < sh; ++y) {
        const std::uint8_t* row = &source.pixels[y * sw * 4];
        for (std::size_t x = 0; x < sw; ++x) {
            const double alpha = row[x * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c)
                premultiplied[x * 4 + c] = row[x * 4 + c] * alpha / 255.0;
            premultiplied[x * 4 + 3] = alpha;
        }
        for (std::size_t x = 0; x < tw; ++x) {
            double* out = &wide[(y * tw + x) * 4];
            for (const Tap& tap : across[x]) {
                const double* in = &premultiplied[tap.index * 4];
                for (std::size_t c = 0; c < 4; ++c)
                    out[c] += in[c] * tap.weight;
            }
        }
    }

    const std::vector<std::vector<Tap>> down = taps_for(source.height, height);
    RgbaImage result;
    result.width = width;
    result.height = height;
    result.pixels.resize(target_count * 4);
    for (std::size_t y = 0; y < th; ++y) {
        for (std::size_t x = 0; x < tw; ++x) {
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (const Tap& tap : down[y]) {
                const double* in = &wide[(tap.index * tw + x) * 4];
                for (std::size_t c = 0; c < 4; ++c)
                    sum[c] += in[c] * tap.weight;
            }
            std::uint8_t* out = &result.pixels[(y * tw + x) * 4];
            out[3] = to_byte(sum[3]);
            if (out[3] == 0) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            // Ringing can push alpha past 255; dividing by the clamped value keeps colour and
            // alpha consistent with what is stored.
            const double alpha = std::min(sum[3], 255.0);
            for (std::size_t c = 0; c < 3; ++c)
                out[c] = to_byte(sum[c] * 255.0 / alpha);
        }
    }
    return result;
}

}  // namespace app
