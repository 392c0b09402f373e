// The PNG encoder of the Windows screenshots, read back by cairo's PNG reader.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dialogs/png_encoder.h"

namespace {

// Encodes RGB pixels with EncodePng and checks the result by decoding it with cairo, by passing
// sizes that must be refused, and by bounding the size of a flat picture. Source is the read
// position that cairo's stream callback advances through the encoded bytes; it only points at the
// string, which must outlive the decoding.
struct Source {
    const std::string* bytes;
    std::size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* s = static_cast<Source*>(closure);
    // Cairo expects the full length or an error, so a truncated file fails here instead of being
    // read past its end.
    if (s->at + length > s->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, s->bytes->data() + s->at, length);
    s->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A picture whose every pixel differs from its neighbours, so that a shifted row shows.
std::vector<std::uint8_t> Pattern(int width, int height) {
    std::vector<std::uint8_t> rgb;
    // The casts wrap at 256: pixel (1, 0) is (7, 0, 3), while at (40, 0) red is 280 and is stored
    // as 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 13),
                                   static_cast<std::uint8_t>((x ^ y) * 3)});
    return rgb;
}

}  // namespace

TEST(PngEncoder, DecodesToTheSamePixels) {
    struct Row {
        const char* name;
        int width, height;
    };
    const Row rows[] = {
        {"one pixel", 1, 1},
        {"odd width", 37, 5},
        {"the settings dialog's size", 473, 643},   // over 900 kB of rows
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> rgb = Pattern(row.width, row.height);
        const std::string png = EncodePng(row.width, row.height, rgb);
        Source source{&png};
        cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &source);
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(image), row.width);
        ASSERT_EQ(cairo_image_surface_get_height(image), row.height);
        const unsigned char* data = cairo_image_surface_get_data(image);
        // Cairo may pad its rows, so the loop steps by the stride and not by width * 4.
        const int stride = cairo_image_surface_get_stride(image);
        // Mismatches are counted and reported once; the largest picture has 304,139 pixels, too
        // many for a check each.
        int wrong = 0;
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x) {
                std::uint32_t p;
                // Copying the four bytes reads cairo's native-endian pixel without alignment or
                // aliasing trouble. Pixel (1, 0) of the pattern must read as 0xFF070003.
                std::memcpy(&p, data + y * stride + x * 4, 4);
                const std::size_t i = static_cast<std::size_t>(y * row.width + x) * 3;
                const std::uint32_t expected = 0xFF000000u | (std::uint32_t{rgb[i]} << 16) |
                                               (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
                if (p != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        cairo_surface_destroy(image);
    }
}

// Zero width is refused even though an empty vector matches its pixel count. A 2 by 2 picture
// needs 12 bytes, so 11 is one short.
TEST(PngEncoder, RefusesSizesThatDoNotFitThePixels) {
    EXPECT_TRUE(EncodePng(0, 5, {}).empty());
    EXPECT_TRUE(EncodePng(2, 2, std::vector<std::uint8_t>(11)).empty());
    EXPECT_TRUE(EncodePng(-1, 1, std::vector<std::uint8_t>(3)).empty());
}

TEST(PngEncoder, ADialogsFlatColoursCompress) {
    // A dialog is mostly one grey with a few lines: the file is far below the pixels' own size.
    const int width = 473, height = 643;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0xF0);
    // Lines fall on rows 0, 40, up to 640, which makes 17, and only the red byte of their pixels
    // changes.
    for (int y = 0; y < height; y += 40)
        for (int x = 0; x < width; ++x) rgb[(static_cast<std::size_t>(y) * width + x) * 3] = 0x40;
    const std::string png = EncodePng(width, height, rgb);
    ASSERT_FALSE(png.empty());
    // The pixels take 912,417 bytes, so the file must stay under 45,620; merely storing them
    // uncompressed would fail.
    EXPECT_LT(png.size(), rgb.size() / 20);
}
