#include "toolkit/reading_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace toolkit {
namespace {

bool finite_box(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

}  // namespace

std::vector<std::size_t> reading_order(const std::vector<QRectF>& boxes) {
    std::vector<std::size_t> placed;
    std::vector<std::size_t> unplaced;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        (finite_box(boxes[i]) ? placed : unplaced).push_back(i);

    const auto cy = [&](std::size_t i) { return boxes[i].normalized().center().y(); };
    const auto cx = [&](std::size_t i) { return boxes[i].normalized().center().x(); };
    const auto h = [&](std::size_t i) { return std::abs(boxes[i].height()); };
    std::stable_sort(placed.begin(), placed.end(),
                     [&](std::size_t a, std::size_t b) { return cy(a) < cy(b); });

    std::vector<std::size_t> order;
    std::size_t row_start = 0;
    while (row_start < placed.size()) {
        // A row grows while the next box (by height) lies within reach of every box in it.
        std::size_t row_end = row_start + 1;
        while (row_end < placed.size()) {
            const std::size_t next = placed[row_end];
            const bool joins = std::all_of(
                placed.begin() + static_cast<std::ptrdiff_t>(row_start),
                placed.begin() + static_cast<std::ptrdiff_t>(row_end), [&](std::size_t member) {
                    return std::abs(cy(next) - cy(member)) < std::min(h(next), h(member)) / 2.0;
                });
            if (!joins)
                break;
            ++row_end;
        }
        std::vector<std::size_t> row(placed.begin() + static_cast<std::ptrdiff_t>(row_start),
                                     placed.begin() + static_cast<std::ptrdiff_t>(row_end));
        std::stable_sort(row.begin(), row.end(),
                         [&](std::size_t a, std::size_t b) { return cx(a) < cx(b); });
        order.insert(order.end(), row.begin(), row.end());
        row_start = row_end;
    }
    order.insert(order.end(), unplaced.begin(), unplaced.end());
    return order;
}

}  // namespace toolkit
