// A folder of this process's own under the temporary folder, for writers that take only a path
// (libxlsxwriter, the outputs sent to standard output): made fresh, readable by its owner only,
// removed with everything in it at the end, so that no other user can place a file or link there.
#pragma once

#include <filesystem>
#include <string>

namespace qevhost {

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder (once); false with a message when none can be made.
    bool Make(std::string& error);
    // A path for a file in the folder, once Make has succeeded.
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

// The whole content of a file; false with a message when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace qevhost
