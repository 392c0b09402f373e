// POSIX backend of the system interface.
#include "platform/system/system.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace platform {
namespace {

// What UTF-8 may carry: no surrogate halves, nothing past U+10FFFF.
bool IsScalarValue(std::uint32_t c) { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

// The smallest code point each sequence length may encode; shorter forms are overlong.
constexpr std::uint32_t kMinimumOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            std::uint32_t lo = static_cast<std::uint32_t>(text[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) { c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00); ++i; }
        }
        // A lone surrogate or a number past Unicode has no UTF-8 form; writing its bytes anyway
        // would give text no reader accepts.
        if (!IsScalarValue(c)) c = 0xFFFD;
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) c = b;
        else if ((b >> 5) == 0x6) { c = b & 0x1F; n = 2; }
        else if ((b >> 4) == 0xE) { c = b & 0x0F; n = 3; }
        else if ((b >> 3) == 0x1E) { c = b & 0x07; n = 4; }
        if (n > 1) {
            if (i + n > text.size()) { c = 0xFFFD; n = 1; }
            else for (std::size_t k = 1; k < n; ++k) {
                const unsigned char t = static_cast<unsigned char>(text[i + k]);
                if ((t >> 6) != 0x2) { c = 0xFFFD; n = k; break; }
                c = (c << 6) | (t & 0x3F);
            }
            if (n > 1 && (c < kMinimumOfLength[n] || !IsScalarValue(c))) c = 0xFFFD;
        }
        i += n;
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::wstring ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::wstring path = FromUtf8(std::string(buffer, static_cast<std::size_t>(n)));
    if (path.size() > 260) return {};
    return path;
}

wchar_t PathSeparator() { return L'/'; }

std::wstring EnvironmentText(const wchar_t* name) {
    const char* value = std::getenv(ToUtf8(name).c_str());
    return value != nullptr ? FromUtf8(value) : std::wstring();
}

bool FileExists(const std::wstring& path) {
    struct stat st {};
    return !path.empty() && stat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
