// stb_image_write's PNG writer (Debian libstb-dev), with its output collected in memory.
#include "platform/dialogs/png_encoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <limits>

namespace {

// Packs RGB pixels into a PNG held in a string: EncodePng checks the sizes, then stb hands its
// output to Collect, which appends it to the string passed as context.
void Collect(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // The upper limit keeps the row stride, width * 3, within int.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 3) return {};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgb.size() != pixels * 3) return {};
    std::string png;
    if (stbi_write_png_to_func(&Collect, &png, width, height, 3, rgb.data(), width * 3) == 0) return {};
    return png;
}
