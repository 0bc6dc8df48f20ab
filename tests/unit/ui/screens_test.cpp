// The widget and its ghost on two screens of different device pixel ratios: what is made in
// device pixels (the logo, the see-through shapes) is made again when a window changes screen.

#include <QScreen>
#include <QWindow>

#include "app/logo_file.h"
#include "app/qcolor.h"
#include "record_fixture.h"
#include "toolkit/shape.h"
#include "two_screens.h"
#include "window/face_scale.h"
#include "window/ghost_window.h"

namespace {

// Hard edges and colours that are not the key, so a wrong resample or a missed one shows.
app::RgbaImage checker_logo() {
    app::RgbaImage image;
    image.width = 32;
    image.height = 32;
    image.pixels.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            unsigned char* p = &image.pixels[std::size_t(y * 32 + x) * 4];
            p[0] = dark ? 20 : 230;
            p[1] = dark ? 40 : 210;
            p[2] = dark ? 60 : 190;
            p[3] = 255;
        }
    }
    return image;
}

// The mask the offscreen platform ends up with (it has no native shape) for `window` drawn at
// `ratio`.
QRegion shape_at(QWidget* window, qreal ratio, const QColor& key) {
    return toolkit::logical_region(toolkit::opaque_region(toolkit::render_at(window, ratio), key),
                                   ratio);
}

class ScreensTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        if (qEnvironmentVariableIsEmpty("VELMORA_TWO_SCREENS"))
            return;
        screens_ = QGuiApplication::screens();
        ASSERT_EQ(screens_.size(), 2);
        ASSERT_DOUBLE_EQ(screens_[1]->devicePixelRatio(), 2.0);
        r().face.icon_base_img = checker_logo();
        r().apply_scale();
    }

    QColor key() const { return app::qcolor(record_->window.trans_color); }

    // Moves the main window to `at` and waits until it is on `screen` and has been redone.
    bool move_to(QPoint at, QScreen* screen) {
        window_->move(at);
        return QTest::qWaitFor([&] {
            return window_->screen() == screen &&
                   r().face.icon_img.devicePixelRatio() == screen->devicePixelRatio();
        });
    }

    QList<QScreen*> screens_;
};

TEST_F(ScreensTest, MovingToAScreenOfAnotherRatioRemakesTheLogoAndTheShape) {
    if (!on_two_screens())
        return;
    const int side = window::face_metrics(r().window.size).logo;
    const struct {
        const char* screen;
        QPoint at;
        int index;
    } rows[] = {{"left", {100, 100}, 0}, {"right", {1100, 100}, 1}, {"left", {200, 300}, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen);
        QScreen* screen = screens_[row.index];
        const qreal ratio = screen->devicePixelRatio();
        ASSERT_TRUE(move_to(row.at, screen))
            << "the logo stayed at ratio " << r().face.icon_img.devicePixelRatio();
        // From the source at the device size, and the face shows that copy.
        const QImage expected = app::logo_pixmap(r().face.icon_base_img, side, ratio).toImage();
        EXPECT_EQ(r().face.icon_img.toImage(), expected);
        const QPixmap& shown = canvas().item(r().face.logo_id).image;
        EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), ratio);
        EXPECT_EQ(shown.toImage(), expected);
        EXPECT_EQ(canvas().bbox(r().face.logo_id).size(), QSizeF(side, side))
            << "logical size kept";
        // The shape is the key-free pixels as drawn at this screen's ratio.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window_->mask() == shape_at(window_, ratio, key()); }));
    }
}

TEST_F(ScreensTest, GhostOnAScreenOfAnotherRatioIsShapedAtThatRatio) {
    if (!on_two_screens())
        return;
    const QColor accent = app::qcolor(record_->face.clr_accent);
    // Made on the left screen and moved across by a resize, or made on the right one outright.
    window::GhostWindow moved(window_, {100, 100}, 300, key(), accent);
    moved.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.screen() == screens_[0]; }));
    EXPECT_EQ(moved.mask(), shape_at(&moved, 1.0, key()));
    const QRegion at_one = moved.mask();

    moved.set_square({1200, 150}, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.screen() == screens_[1]; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return moved.mask() == shape_at(&moved, 2.0, key()); }))
        << "the ghost kept the shape made for the screen it left";

    window::GhostWindow made(window_, {1300, 200}, 240, key(), accent);
    made.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.screen() == screens_[1]; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return made.mask() == shape_at(&made, 2.0, key()); }));
    EXPECT_NE(shape_at(&moved, 2.0, key()), at_one)
        << "the fixture cannot tell the two ratios' shapes apart";
}

}  // namespace
