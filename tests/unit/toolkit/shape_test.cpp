// The key-colour shape at whole and fractional device pixel ratios.

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <cmath>

#include "toolkit/shape.h"

namespace {

const QColor kKey("#000001");
const QColor kFace("#ff4d00");

// A 20 by 20 window on the key colour with a disc (antialiased, as the face's ring is) in the
// box (2, 2, 16, 16) and a child widget filling (0, 0, 4, 4), on the window's edges.
class Fixture : public QWidget {
public:
    Fixture() {
        resize(20, 20);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, kKey);
        setPalette(colours);
        setAutoFillBackground(true);
        auto* bar = new QWidget(this);
        bar->setGeometry(0, 0, 4, 4);
        QPalette bar_colours = bar->palette();
        bar_colours.setColor(QPalette::Window, kFace);
        bar->setPalette(bar_colours);
        bar->setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kFace);
        painter.drawEllipse(QRectF(2, 2, 16, 16));
    }
};

bool is_key(const QImage& image, int x, int y) {
    return (image.pixel(x, y) & RGB_MASK) == (kKey.rgb() & RGB_MASK);
}

TEST(KeyShape, FollowsTheDevicePixelsAtEveryRatio) {
    Fixture window;
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = toolkit::render_at(&window, ratio);
        const int side = qRound(20 * ratio);
        ASSERT_EQ(image.size(), QSize(side, side)) << "the window's device size";

        const QRegion shape = toolkit::opaque_region(image, kKey);
        // Every pixel: in the shape exactly when it is not the key colour.
        int mismatches = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                mismatches += shape.contains(QPoint(x, y)) == is_key(image, x, y);
        EXPECT_EQ(mismatches, 0);

        // The disc where it is drawn, in device pixels: not scaled twice, not left at logical
        // size. Its edge pixels may be partly covered, hence one pixel of slack.
        const QRect bar(0, 0, qRound(4 * ratio), qRound(4 * ratio));
        const QRect disc = (shape - QRegion(bar)).boundingRect();
        EXPECT_NEAR(disc.left(), 2 * ratio, 1.0);
        EXPECT_NEAR(disc.top(), 2 * ratio, 1.0);
        EXPECT_NEAR(disc.right() + 1, 18 * ratio, 1.0);
        EXPECT_NEAR(disc.bottom() + 1, 18 * ratio, 1.0);
        EXPECT_TRUE(shape.contains(QPoint(side / 2, side / 2)));

        // Around the disc the corners and the last row and column are see-through: a device
        // image only partly painted would leave a stray opaque line at the edge.
        for (int i = 0; i < side; ++i) {
            EXPECT_FALSE(shape.contains(QPoint(side - 1, i))) << "right column, row " << i;
            EXPECT_FALSE(shape.contains(QPoint(i, side - 1))) << "bottom row, column " << i;
        }
        // The child covers exactly its device pixels.
        EXPECT_TRUE(shape.contains(bar));
        EXPECT_FALSE(shape.contains(QPoint(bar.right() + 1, 0)));
        EXPECT_FALSE(shape.contains(QPoint(0, bar.bottom() + 1)));
    }
}

TEST(KeyShape, LogicalRegionCoversTheDeviceRegion) {
    Fixture window;
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QRegion device = toolkit::opaque_region(toolkit::render_at(&window, ratio), kKey);
        const QRegion logical = toolkit::logical_region(device, ratio);
        for (const QRect& rect : device) {
            const QRectF scaled(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio,
                                rect.height() / ratio);
            EXPECT_TRUE(logical.contains(scaled.toAlignedRect())) << "an opaque pixel cut off";
        }
        EXPECT_FALSE(logical.contains(QPoint(19, 0)));
        EXPECT_FALSE(logical.contains(QPoint(19, 19)));
        if (ratio == std::floor(ratio)) {
            EXPECT_EQ(logical, toolkit::opaque_region(toolkit::render_at(&window, 1.0), kKey))
                << "exact at a whole ratio";
        }
    }
}

TEST(KeyShape, AllKeyAndNoKeyImages) {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(kKey);
    EXPECT_TRUE(toolkit::opaque_region(image, kKey).isEmpty());
    image.fill(QColor("#000000"));
    EXPECT_EQ(toolkit::opaque_region(image, kKey), QRegion(0, 0, 5, 3)) << "black is not the key";
    EXPECT_TRUE(toolkit::opaque_region(QImage(), kKey).isEmpty());
}

}  // namespace
