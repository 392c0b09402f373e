// Writing a file so that readers see either the old content or the whole new one, never a part.
#pragma once

#include <string>

namespace qevhost {

// Writes to a temporary file in the same folder, flushes it to disk and renames it over path.
// On failure nothing is left behind and error names the file and the cause.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace qevhost
