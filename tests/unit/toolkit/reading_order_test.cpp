#include "toolkit/reading_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

using toolkit::reading_order;

struct OrderCase {
    const char* what;
    std::vector<QRectF> boxes;
    std::vector<std::size_t> order;
};

// Named in test listings by what it shows, not by its bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class ReadingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrderTest, RowsFromTheTopEachFromTheLeft) {
    EXPECT_EQ(reading_order(GetParam().boxes), GetParam().order) << GetParam().what;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Boxes, ReadingOrderTest,
    ::testing::Values(
        OrderCase{"nothing", {}, {}},
        OrderCase{"one row given right to left",
                  {QRectF(200, 100, 40, 20), QRectF(100, 104, 40, 20), QRectF(10, 98, 40, 20)},
                  {2, 1, 0}},
        OrderCase{"two rows, the lower one given first",
                  {QRectF(0, 200, 40, 20), QRectF(50, 100, 40, 20), QRectF(0, 100, 40, 20)},
                  {2, 1, 0}},
        // Centres 14 apart, half the lower box 10: two rows, though the boxes overlap.
        OrderCase{"overlapping boxes of rows close together",
                  {QRectF(100, 100, 40, 20), QRectF(0, 114, 40, 20)},
                  {0, 1}},
        // A tall box (a slider along the rim) joins the row through its centre only, not the
        // rows above and below that it spans.
        OrderCase{"a tall box beside three short rows",
                  {QRectF(100, 60, 40, 20), QRectF(100, 140, 40, 20), QRectF(100, 220, 40, 20),
                   QRectF(0, 0, 20, 300), QRectF(280, 0, 20, 300)},
                  {0, 3, 1, 4, 2}},
        // Every member of a row must be near the newcomer: a chain of boxes, each a little
        // lower than the last, does not drift into one long row.
        OrderCase{"a staircase",
                  {QRectF(60, 100, 20, 20), QRectF(30, 108, 20, 20), QRectF(0, 116, 20, 20)},
                  {1, 0, 2}},
        OrderCase{
            "ties keep their own order", {QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)}, {0, 1}},
        OrderCase{"a box with NaN goes last",
                  {QRectF(kNaN, 0, 10, 10), QRectF(50, 0, 10, 10), QRectF(0, 0, 10, 10)},
                  {2, 1, 0}}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
