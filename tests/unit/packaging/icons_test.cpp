#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "packaging/icons.h"

namespace {

using packaging::make_ico;
using packaging::PngImage;

PngImage png_of_size(int width, int height) {
    app::RgbaImage image{width, height, {}};
    image.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0x80);
    return packaging::encode_png(image);
}

std::uint32_t u16(const QByteArray& data, qsizetype at) {
    return std::uint8_t(data[at]) | std::uint32_t(std::uint8_t(data[at + 1])) << 8;
}

std::uint32_t u32(const QByteArray& data, qsizetype at) {
    return u16(data, at) | u16(data, at + 2) << 16;
}

// Reads the .ico back the way Windows does: through the directory, not by position.
TEST(Ico, DirectoryPointsAtEachImageWithItsSize) {
    const std::vector<PngImage> entries = {png_of_size(16, 16), png_of_size(256, 256),
                                           png_of_size(48, 32)};
    const QByteArray ico = make_ico(entries);

    ASSERT_GE(ico.size(), 6 + 16 * 3);
    EXPECT_EQ(u16(ico, 0), 0u);
    EXPECT_EQ(u16(ico, 2), 1u);  // icon, not cursor
    ASSERT_EQ(u16(ico, 4), 3u);
    std::uint32_t end = 6 + 16 * 3;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const qsizetype dir = 6 + 16 * qsizetype(i);
        const int width = std::uint8_t(ico[dir]) == 0 ? 256 : std::uint8_t(ico[dir]);
        const int height = std::uint8_t(ico[dir + 1]) == 0 ? 256 : std::uint8_t(ico[dir + 1]);
        EXPECT_EQ(width, entries[i].width);
        EXPECT_EQ(height, entries[i].height);
        EXPECT_EQ(u16(ico, dir + 6), 32u);  // bits per pixel
        const std::uint32_t size = u32(ico, dir + 8);
        const std::uint32_t offset = u32(ico, dir + 12);
        EXPECT_EQ(offset, end) << "images follow the directory without gaps or overlap";
        ASSERT_LE(qsizetype(offset) + qsizetype(size), ico.size());
        const QImage image = QImage::fromData(ico.mid(offset, size), "PNG");
        EXPECT_EQ(image.width(), width);
        EXPECT_EQ(image.height(), height);
        end = offset + size;
    }
    EXPECT_EQ(qsizetype(end), ico.size());
}

TEST(Ico, RefusesWhatTheDirectoryCannotHold) {
    const struct {
        const char* name;
        std::vector<PngImage> entries;
    } cases[] = {
        {"no image", {}},
        {"wider than 256", {png_of_size(257, 16)}},
        {"taller than 256", {png_of_size(16, 257)}},
        {"empty image", {png_of_size(16, 16), PngImage{}}},
        {"size without data", {PngImage{16, 16, {}}}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(make_ico(c.entries), std::invalid_argument) << c.name;
    }
}

TEST(Ico, EncodingAnEmptyImageGivesNoData) {
    EXPECT_TRUE(packaging::encode_png(app::RgbaImage{}).data.isEmpty());
    EXPECT_TRUE(packaging::encode_png(app::RgbaImage{0, 5, {}}).data.isEmpty());
}

class WriteIcons : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
};

// A logo that is not square: every icon is still square, stretched as the face stretches it,
// and keeps the logo's transparency.
TEST_F(WriteIcons, EveryHicolorSizeAndTheIcoFromOneLogo) {
    QImage logo(60, 30, QImage::Format_RGBA8888);
    logo.fill(Qt::transparent);
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 50; ++x)
            logo.setPixelColor(x, y, QColor(200, 40, 40));
    ASSERT_TRUE(logo.save(path("logo.png")));

    EXPECT_EQ(packaging::write_icons(path("logo.png"), path("hicolor"), "app.id", path("a.ico")),
              "");

    for (const int size : packaging::kHicolorSizes) {
        SCOPED_TRACE(size);
        const QImage icon(path(QStringLiteral("hicolor/%1x%1/apps/app.id.png").arg(size)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
        EXPECT_GT(icon.pixelColor(size / 2, size / 2).red(), 150);
        EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255);
    }
    QFile ico(path("a.ico"));
    ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
    EXPECT_EQ(u16(ico.readAll(), 4), std::size(packaging::kIcoSizes));
}

TEST_F(WriteIcons, ReportsALogoItCannotReadAndWritesNothing) {
    QFile bad(path("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a png");
    bad.close();
    for (const char* logo : {"missing.png", "bad.png"}) {
        SCOPED_TRACE(logo);
        EXPECT_NE(packaging::write_icons(path(logo), path("out"), "id", path("out.ico")), "");
        EXPECT_FALSE(QDir(path("out")).exists());
        EXPECT_FALSE(QFile::exists(path("out.ico")));
    }
}

TEST_F(WriteIcons, ReportsAFolderItCannotWrite) {
    QImage logo(8, 8, QImage::Format_RGBA8888);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(path("logo.png")));
    QFile file(path("taken"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where the folder should go
    file.close();
    EXPECT_NE(packaging::write_icons(path("logo.png"), path("taken"), "id", ""), "");
}

}  // namespace
