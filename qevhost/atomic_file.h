// Writing a file so that readers see either the old content or the whole new one, never a part.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace qevhost {

// Writes to a temporary file in the same folder, flushes it to disk and renames it over path.
// On failure nothing is left behind and error names the file and the cause.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);
// The same with the content streamed by write(out), so that a large file never exists as one
// string; write returns false (and sets its error) to abandon the file.
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(std::ostream& out, std::string& error)>& write,
                         std::string& error);

}  // namespace qevhost
