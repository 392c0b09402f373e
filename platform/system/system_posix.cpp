// POSIX backend of the system interface.
#include "platform/system/system.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace platform {
// Answers from /proc, the environment and stat, converting between wide text and UTF-8 at each
// call.
std::wstring ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the count it returns is what bounds the text.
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

// stat follows symbolic links, so a link to a regular file counts.
bool FileExists(const std::wstring& path) {
    struct stat st {};
    return !path.empty() && stat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
