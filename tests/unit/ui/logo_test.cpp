// Reading the logo file: any colour type becomes RGBA; a missing or broken file gives nothing.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/lanczos.h"
#include "app/logo_file.h"

namespace {

TEST(Logo, DecodesAnyColourTypeToRgba) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("grey.png");
    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(200);
    ASSERT_TRUE(grey.save(path));

    const app::RgbaImage image = app::decode_rgba(path);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    ASSERT_EQ(image.pixels.size(), 3u * 2u * 4u);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        EXPECT_EQ(image.pixels[i], 200);
        EXPECT_EQ(image.pixels[i + 1], 200);
        EXPECT_EQ(image.pixels[i + 2], 200);
        EXPECT_EQ(image.pixels[i + 3], 255);
    }
}

TEST(Logo, MissingOrUndecodableFileGivesNoImage) {
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n but not really a picture");
    file.close();

    for (const QString& path : {dir.filePath("absent.png"), broken}) {
        const app::RgbaImage image = app::decode_rgba(path);
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_TRUE(app::to_pixmap(app::lanczos_resize(image, 48, 48)).isNull());
    }
}

TEST(Logo, NonSquareLogoIsStretchedTo48By48) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    QImage wide(96, 24, QImage::Format_ARGB32);
    wide.fill(QColor(10, 20, 30, 255));
    ASSERT_TRUE(wide.save(path));
    const QPixmap shown = app::to_pixmap(app::lanczos_resize(app::decode_rgba(path), 48, 48));
    EXPECT_EQ(shown.size(), QSize(48, 48));
    EXPECT_EQ(shown.toImage().pixelColor(24, 24), QColor(10, 20, 30, 255));
}

}  // namespace
