// What several fuzz targets need beside their checks: a scratch folder of the process's own, and
// the texts a registry value is given.
#pragma once

#include "fuzzing/fuzz_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace fuzz {

// One scratch folder per process (morvel-fuzz-NAME-XXXXXX in the temporary folder), removed at
// exit; the name of the first call holds.
inline const std::filesystem::path& ScratchFolder(const char* name) {
    static const std::filesystem::path folder = [name] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("morvel-fuzz-" + std::string(name) + "-XXXXXX")).string();
        Check(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
        return std::filesystem::path(pattern);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)cleanup;
    return folder;
}

inline void EmptyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Texts a value may hold, the input's own first bytes among them; no NUL, which ends REG_SZ data.
inline std::wstring ValueTextFor(const std::string& input) {
    static const wchar_t* const kTexts[] = {
        L"", L"plain", L"quote \" and back \\ slash", L"line\nbreak\r\nand\rreturn", L"tab\there",
        L"\uD55C\uAE00 \u00E9", L"\U0001F600 astral", L"=\"[HKEY_CURRENT_USER\\x]\";", L"trailing \\",
    };
    const std::size_t n = sizeof kTexts / sizeof kTexts[0];
    const std::size_t pick = input.size() % (n + 1);
    if (pick < n) return kTexts[pick];
    std::wstring own;
    for (std::size_t i = 0; i < input.size() && i < 24; ++i) {
        const unsigned char b = static_cast<unsigned char>(input[i]);
        own += static_cast<wchar_t>(b == 0 ? L'0' : b);
    }
    return own;
}

}  // namespace fuzz
