/*
 * Creates a randomly named folder under the system's temporary folder and reads files back into
 * memory. folder_ is empty until Make succeeds, and that one field steers the rest: Make returns
 * early when it is set, and the destructor removes the tree only then. Make must come before File,
 * which would otherwise join the name to an empty path.
 */
#include "qevhost/scratch_folder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace qevhost {

namespace fs = std::filesystem;

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

bool ScratchFolder::Make(std::string& error) {
    if (!folder_.empty()) return true;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    // A name taken already (by anyone, as a file or a link) is never used: creation fails then.
    for (int attempt = 0; !ec && attempt < 16 && folder_.empty(); ++attempt) {
        const fs::path candidate = base / ("qevhost-" + std::to_string(random()) + std::to_string(random()));
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            folder_ = candidate;
        }
    }
    if (folder_.empty()) {
        error = "no folder of its own could be made in the temporary folder " + base.string() +
                (ec ? " (" + ec.message() + ")" : "");
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    // Binary mode keeps line endings and control bytes as written. An empty file is no failure:
    // only the failbit of content is set then, so bytes becomes empty and the result is true.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    if (!in || in.bad()) {
        error = path + ": cannot be read back";
        return false;
    }
    bytes = content.str();
    return true;
}

}  // namespace qevhost
