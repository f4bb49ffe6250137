// The GIF files as a standard decoder reads them: Qt's own GIF reader must give
// every pixel of every button, and of larger images, exactly as drawn.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <random>
#include <string>
#include <vector>

#include "engine/button_pictures.h"
#include "engine/gif_encoder.h"
#include "engine/navigation_images.h"

namespace quirlin {
namespace {

class GifDecodeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gif_decode_gui_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            application = new QGuiApplication(argc, argv);
    }
    static inline QGuiApplication* application = nullptr;
};

/// Decodes the bytes with Qt's GIF reader; a null image when it refuses them.
QImage DecodeGif(const std::vector<std::uint8_t>& bytes, QString& error) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    error = reader.errorString();
    return image;
}

/// Compares every decoded pixel with the palette colour of its index; the count of
/// pixels that differ, the first of them reported.
int CountWrongPixels(const QImage& decoded, const IndexedImage& image) {
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const RgbColour& want = image.palette[image.pixels[static_cast<std::size_t>(y) * image.width + x]];
            const QRgb got = decoded.pixel(x, y);
            if (qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2] || qAlpha(got) != 255) {
                if (wrong++ == 0)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", drawn as "
                                  << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
            }
        }
    return wrong;
}

TEST_F(GifDecodeTest, QtCanReadGif) {
    // Without the reader every other test here would prove nothing: fail, never skip.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"))
        << "Qt's GIF image plugin is not installed";
}

TEST_F(GifDecodeTest, EveryButtonDecodesToItsDrawing) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"));
    for (const ButtonPicture& picture : ButtonPictures()) {
        SCOPED_TRACE(picture.fileName);
        QString error;
        const QImage decoded = DecodeGif(ButtonImageFile(picture.fileName), error);
        ASSERT_FALSE(decoded.isNull()) << error.toStdString();
        EXPECT_EQ(decoded.width(), kButtonSize);
        EXPECT_EQ(decoded.height(), kButtonSize);
        EXPECT_EQ(CountWrongPixels(decoded, ButtonImageOf(picture)), 0);
    }
}

IndexedImage NoiseImage(int width, int height, int colours, unsigned seed) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < colours; ++i)   // all colours differ, so a wrong index shows
        image.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 37)});
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    for (int i = 0; i < width * height; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(pick(random)));
    return image;
}

TEST_F(GifDecodeTest, LargerImagesDecodeExactly) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"));
    struct Case { const char* what; IndexedImage image; };
    IndexedImage stripes = NoiseImage(300, 40, 16, 1);
    for (std::size_t i = 0; i < stripes.pixels.size(); ++i)
        stripes.pixels[i] = static_cast<std::uint8_t>((i / 7) % 16);
    const Case cases[] = {
        {"one pixel", NoiseImage(1, 1, 2, 2)},
        {"two colours, many code widths and full tables", NoiseImage(320, 240, 2, 3)},
        {"256 colours, the table full many times over", NoiseImage(200, 150, 256, 4)},
        {"long runs", stripes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const QImage decoded = DecodeGif(EncodeGif(c.image), error);
        ASSERT_FALSE(decoded.isNull()) << error.toStdString();
        ASSERT_EQ(decoded.width(), c.image.width);
        ASSERT_EQ(decoded.height(), c.image.height);
        EXPECT_EQ(CountWrongPixels(decoded, c.image), 0);
    }
}

}  // namespace
}  // namespace quirlin
