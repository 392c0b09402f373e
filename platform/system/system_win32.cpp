// Windows backend of the system interface: wide Win32 calls, '\\' as separator, UTF-16 texts.
#include "platform/system/system.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(wchar_t) == 2, "wide texts are UTF-16 on Windows");

std::wstring ExecutablePath() {
    // A full buffer means the path may have been cut: try again with a larger one.
    for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
        std::wstring buffer(capacity, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), capacity);
        if (n == 0) return {};
        if (n < capacity) {
            buffer.resize(n);
            return buffer;
        }
    }
    return {};
}

wchar_t PathSeparator() { return L'\\'; }

std::wstring EnvironmentText(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), n);
    if (written == 0 || written >= n) return {};
    value.resize(written);
    return value;
}

bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
