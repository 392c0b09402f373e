// Temporary folders for tests, unique even with test processes running side by side.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// A fresh folder named stem-XXXXXX under the system's temporary folder; empty when none can be made.
inline std::filesystem::path MakeTempFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Removes a folder and all in it, quietly: a test's clean-up must not fail the test.
inline void RemoveTempFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace test_support
