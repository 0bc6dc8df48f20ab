// The arithmetic of scaling the face and of ghost resizing.

#include <gtest/gtest.h>

#include "window/face_scale.h"

namespace {

struct MetricsRow {
    int size;
    int logo, title, bold, input, icon, btn, close, res, status, tab_pad, status_pad;
};

TEST(FaceScale, FontsPaddingsAndLogoAtTheTabulatedSizes) {
    const MetricsRow rows[] = {
        {200, 32, 7, 5, 6, 8, 8, 7, 9, 5, 2, 3},
        {250, 40, 9, 6, 8, 10, 10, 9, 11, 6, 3, 4},
        {300, 48, 11, 8, 10, 12, 12, 11, 14, 8, 4, 5},
        {301, 48, 11, 8, 10, 12, 12, 11, 14, 8, 4, 5},  // truncation keeps the design fonts
        {450, 72, 16, 12, 15, 18, 18, 16, 21, 12, 6, 7},
        {800, 128, 29, 21, 26, 32, 32, 29, 37, 21, 10, 13},
    };
    for (const MetricsRow& row : rows) {
        SCOPED_TRACE(row.size);
        const window::FaceMetrics m = window::face_metrics(row.size);
        EXPECT_EQ(m.logo, row.logo);
        EXPECT_EQ(m.title, row.title);
        EXPECT_EQ(m.bold, row.bold);
        EXPECT_EQ(m.input, row.input);
        EXPECT_EQ(m.icon, row.icon);
        EXPECT_EQ(m.btn, row.btn);
        EXPECT_EQ(m.close, row.close);
        EXPECT_EQ(m.res, row.res);
        EXPECT_EQ(m.status, row.status);
        EXPECT_EQ(m.tab_pad, row.tab_pad);
        EXPECT_EQ(m.status_pad, row.status_pad);
    }
}

TEST(FaceScale, SmallestValuesHoldBelowTheResizeRange) {
    // Sizes a resize never gives, where only the floors keep text and logo legible.
    const window::FaceMetrics m = window::face_metrics(30);
    EXPECT_EQ(m.logo, 8);
    EXPECT_EQ(m.title, 6);
    EXPECT_EQ(m.bold, 5);
    EXPECT_EQ(m.input, 6);
    EXPECT_EQ(m.icon, 8);
    EXPECT_EQ(m.btn, 8);
    EXPECT_EQ(m.close, 7);
    EXPECT_EQ(m.res, 8);
    EXPECT_EQ(m.status, 5);
    EXPECT_EQ(m.tab_pad, 1);
    EXPECT_EQ(m.status_pad, 1);
}

TEST(FaceScale, LogoSideRoundsToTheNearest) {
    // 48 × 262 / 300 = 41.92 and 48 × 259 / 300 = 41.44: rounded, not truncated.
    EXPECT_EQ(window::logo_side(262), 42);
    EXPECT_EQ(window::logo_side(259), 41);
}

struct LayoutRow {
    int size;
    QRectF ring, inner;
    QPointF logo, title, pin, min, close, resize, tabs, inputs, footer;
};

TEST(FaceScale, PositionsAreDesignTimesFactorUnrounded) {
    const double t = 1.0 / 3.0;  // 301 / 300 − 1
    const LayoutRow rows[] = {
        {300,
         QRectF(QPointF(10, 10), QPointF(290, 290)),
         QRectF(QPointF(14, 14), QPointF(286, 286)),
         {150, 48},
         {150, 75},
         {110, 245},
         {150, 245},
         {190, 245},
         {150, 275},
         {150, 115},
         {150, 160},
         {150, 205}},
        {600,
         QRectF(QPointF(20, 20), QPointF(580, 580)),
         QRectF(QPointF(28, 28), QPointF(572, 572)),
         {300, 96},
         {300, 150},
         {220, 490},
         {300, 490},
         {380, 490},
         {300, 550},
         {300, 230},
         {300, 320},
         {300, 410}},
        {200,
         QRectF(QPointF(20 * t, 20 * t), QPointF(200 - 20 * t, 200 - 20 * t)),
         QRectF(QPointF(28 * t, 28 * t), QPointF(200 - 28 * t, 200 - 28 * t)),
         {100, 32},
         {100, 50},
         {220 * t, 490 * t},
         {100, 490 * t},
         {380 * t, 490 * t},
         {100, 550 * t},
         {100, 230 * t},
         {100, 320 * t},
         {100, 410 * t}},
        {301,
         QRectF(QPointF(301 / 30.0, 301 / 30.0), QPointF(301 - 301 / 30.0, 301 - 301 / 30.0)),
         QRectF(QPointF(14 * 301 / 300.0, 14 * 301 / 300.0),
                QPointF(301 - 14 * 301 / 300.0, 301 - 14 * 301 / 300.0)),
         {150.5, 48.16},
         {150.5, 75.25},
         {110 * 301 / 300.0, 245 * 301 / 300.0},
         {150.5, 245 * 301 / 300.0},
         {190 * 301 / 300.0, 245 * 301 / 300.0},
         {150.5, 275 * 301 / 300.0},
         {150.5, 115 * 301 / 300.0},
         {150.5, 160 * 301 / 300.0},
         {150.5, 205 * 301 / 300.0}},
    };
    const auto near = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
    };
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.size);
        const window::FaceLayout l = window::face_layout(row.size);
        EXPECT_TRUE(near(l.ring.topLeft(), row.ring.topLeft())) << l.ring.x();
        EXPECT_TRUE(near(l.ring.bottomRight(), row.ring.bottomRight()));
        EXPECT_TRUE(near(l.inner.topLeft(), row.inner.topLeft())) << l.inner.x();
        EXPECT_TRUE(near(l.inner.bottomRight(), row.inner.bottomRight()));
        EXPECT_TRUE(near(l.logo, row.logo)) << l.logo.x() << "," << l.logo.y();
        EXPECT_TRUE(near(l.title, row.title)) << l.title.x() << "," << l.title.y();
        EXPECT_TRUE(near(l.pin, row.pin));
        EXPECT_TRUE(near(l.min, row.min));
        EXPECT_TRUE(near(l.close, row.close));
        EXPECT_TRUE(near(l.resize, row.resize));
        EXPECT_TRUE(near(l.tab_frame, row.tabs));
        EXPECT_TRUE(near(l.inputs_frame, row.inputs));
        EXPECT_TRUE(near(l.footer, row.footer));
    }
}

struct GhostRow {
    const char* what;
    int start_size;
    double start_dist, dist;
    int side;
};

TEST(GhostResize, SideFollowsTheDistanceRatioTruncatedAndClamped) {
    const GhostRow rows[] = {
        {"twice as far", 300, 125, 250, 600},
        {"no motion", 300, 125, 125, 300},
        {"truncated, not rounded", 300, 125, 125.4, 300},  // 300.96
        {"just short of the next pixel", 300, 100, 100.3333, 300},
        {"to the centre", 300, 125, 0, 200},
        {"far away", 300, 125, 5000, 800},
        {"from the largest, a little closer", 800, 333, 300, 720},  // 720.72
        {"zero start distance keeps the size", 300, 0, 40, 300},
        {"non-finite distance keeps the size", 450, 150, std::nan(""), 450},
        {"infinite distance", 300, 125, HUGE_VAL, 300},
    };
    for (const GhostRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(window::ghost_side(row.start_size, row.start_dist, row.dist, 200, 800), row.side);
    }
}

TEST(GhostResize, WorkedExampleAboutTheCentre) {
    // Size 300 at (100, 100): the centre is (250, 250); a press 125 below it dragged to 250
    // below gives 600 with its top-left corner at (−50, −50).
    const double cx = 100 + 300 / 2.0;
    const double cy = 100 + 300 / 2.0;
    const double start = window::distance(cx, cy, 250, 375);
    EXPECT_DOUBLE_EQ(start, 125);
    const int n = window::ghost_side(300, start, window::distance(cx, cy, 250, 500), 200, 800);
    EXPECT_EQ(n, 600);
    EXPECT_EQ(window::edge_about(cx, n), -50);
    EXPECT_EQ(window::edge_about(cy, n), -50);
}

TEST(GhostResize, EdgesTruncateTowardZero) {
    const struct {
        double centre;
        int side;
        int edge;
    } rows[] = {
        {100 + 301 / 2.0, 250, 125},    // 125.5
        {-200 + 301 / 2.0, 250, -174},  // −174.5: toward zero, not down
        {250, 251, 124},                // 124.5: half of an odd side is a half pixel
        {-10, 251, -135},               // −135.5
        {250, 300, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.centre);
        EXPECT_EQ(window::edge_about(row.centre, row.side), row.edge);
    }
}

}  // namespace
