// Reading the logo file: any colour type becomes RGBA; a missing or broken file gives nothing.

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

#include "app/lanczos.h"
#include "app/logo_file.h"

namespace {

// QImage pads each 3-byte grey row to 4 bytes, so this width also shows whether padding leaks into
// the pixels: the result must hold exactly 3 × 2 × 4 = 24 bytes.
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
    // Four bytes make a pixel. The single grey value must turn up in red, green and blue, and
    // alpha must be 255 because the source has none.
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
    // The PNG signature is intact, so the failure comes from the chunks after it and not from an
    // unknown format.
    file.write("\x89PNG\r\n\x1a\n but not really a picture");
    // Closing flushes the buffered bytes; decode_rgba() opens the path by itself and could
    // otherwise find an empty file.
    file.close();

    for (const QString& path : {dir.filePath("absent.png"), broken}) {
        const app::RgbaImage image = app::decode_rgba(path);
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
        // The empty image goes through the resize and the pixmap step as it is, so a caller may
        // chain the three calls and test only the final pixmap.
        EXPECT_TRUE(app::to_pixmap(app::lanczos_resize(image, 48, 48)).isNull());
    }
}

// Width is halved and height doubled, so the aspect ratio is given up. The three colour values
// differ, so swapped channels would show in the centre pixel.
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

namespace bad_png {

// The bitwise form of the CRC-32 that PNG uses, least significant bit first, with the register
// inverted at the start and at the end.
std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Where char is signed, 0x89 would widen to 0xFFFFFF89 and spoil the upper 24 bits; the
        // cast keeps it to 0x89.
        crc ^= static_cast<std::uint8_t>(byte);
        // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
        // mixed in only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers with the high byte first: 100000 is 0x000186A0 and is appended as 00 01 86
// A0.
void put_u32(QByteArray& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// One PNG chunk with a correct CRC, so that only its content is wrong.
QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray body(type, 4);
    body += data;
    QByteArray out;
    // The length counts the data alone, while the CRC below covers type and data. An empty chunk
    // such as IEND is therefore 12 bytes long, with length 0.
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += body;
    put_u32(out, crc32(body));
    return out;
}

// A PNG whose header claims `width` x `height` (8-bit RGBA) with a tiny, valid-looking body.
QByteArray claiming(std::uint32_t width, std::uint32_t height) {
    QByteArray ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    // The explicit length keeps the three zero bytes, at which a plain C string would end. With
    // both sides they make up the 13 bytes that IHDR requires.
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    // An empty stored zlib stream: the decoder must not get far enough to want pixel memory.
    const QByteArray idat("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

QByteArray good_png() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace bad_png

// Each of these is refused with an empty image; under AddressSanitizer a decoder that tried to
// allocate what the header claims would abort the test instead.
TEST(Logo, TruncatedCorruptAndAbsurdPngsAreRefusedWithoutAHugeAllocation) {
    const QByteArray good = bad_png::good_png();
    {
        QByteArray copy = good;
        QBuffer buffer(&copy);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        ASSERT_EQ(app::decode_rgba(buffer).width, 16) << "the fixture itself must decode";
    }
    QByteArray corrupt = good;
    // The signature and the header chunk take 33 bytes and IEND the last 12, so the damage stays
    // between them. XOR with a nonzero value changes every byte it touches.
    for (qsizetype i = 40; i < corrupt.size() - 12; i += 3)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);

    // The header is 8 bytes of signature, 4 of length, 4 of type, 13 of data and 4 of CRC: a cut
    // at 20 falls just after the width, one at 33 just after the CRC. The first claimed size would
    // need 40 GB as RGBA. The over-long side comes with a height of 1, so a limit on area alone
    // would let it pass, and 0x80000000 turns negative in a 32-bit int.
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"signature only", good.left(8)},
        {"cut inside the header", good.left(20)},
        {"cut after the header", good.left(33)},
        {"cut in the pixels", good.left(good.size() / 2)},
        {"pixels scrambled", corrupt},
        {"100000 x 100000", bad_png::claiming(100000, 100000)},
        {"2^31-1 square", bad_png::claiming(0x7FFFFFFF, 0x7FFFFFFF)},
        {"one side too long", bad_png::claiming(app::kMaxLogoSide + 1, 1)},
        {"zero width", bad_png::claiming(0, 16)},
        {"width past 2^31", bad_png::claiming(0x80000000u, 1)},
    };
    for (const auto& c : cases) {
        // QBuffer needs a pointer to a modifiable array, and the case is const here.
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const app::RgbaImage image = app::decode_rgba(buffer);
        EXPECT_EQ(image.width, 0) << c.label;
        EXPECT_TRUE(image.pixels.empty()) << c.label;
    }
}

}  // namespace
