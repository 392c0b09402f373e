// PNG without compression: 8-bit RGB rows, filter 0, in stored zlib blocks; sizes grow, files stay valid.
#include "platform/dialogs/stored_png.h"

#include <array>
#include <cstddef>

namespace {

// Builds a whole PNG file in memory without compressing it. EncodeStoredPng checks the sizes, puts
// a filter byte before each row, wraps the rows in a zlib stream of stored blocks and frames the
// parts as chunks. Two checksums are involved: StoredZlib ends its stream with an Adler sum of the
// raw rows, and PutChunk ends each chunk with a CRC.
constexpr std::size_t kStoredBlock = 65535;   // the most a stored deflate block holds

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = CrcTable()[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : data) {
        // Reducing at each byte keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        a = (a + v) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    PutBig32(out, static_cast<std::uint32_t>(body.size()));
    // Taken after the length is written, since the CRC covers the type and body but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, Crc(out.data() + start, out.size() - start));
}

std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    // The zlib header for deflate; read as one big-endian number it must divide by 31, and 0x7801
    // is 31 * 991.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets its final block.
    do {
        const std::size_t n = raw.size() - at < kStoredBlock ? raw.size() - at : kStoredBlock;
        // 70000 bytes make a block of 65535 with flag 0 and a last one of 4465 with flag 1.
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(n);
        const auto nlen = static_cast<std::uint16_t>(~len);
        // Deflate wants the length low byte first, then its complement, unlike the big-endian
        // numbers elsewhere in the file.
        z.insert(z.end(), {static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8),
                           static_cast<std::uint8_t>(nlen & 0xFF), static_cast<std::uint8_t>(nlen >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    PutBig32(z, Adler(raw));
    return z;
}

}  // namespace

std::vector<std::uint8_t> EncodeStoredPng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // With sides up to 32767, w * h * 3 stays below 2^32 and cannot wrap even in a 32-bit size_t.
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return {};
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (rgb.size() != w * h * 3) return {};
    std::vector<std::uint8_t> raw;
    // One extra byte per row: a 2 by 2 picture takes 2 * (6 + 1) = 14 bytes.
    raw.reserve(h * (w * 3 + 1));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);   // no filter
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y * w * 3);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(w * 3));
    }
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}
