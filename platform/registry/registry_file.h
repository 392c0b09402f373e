// Choice of the .reg file that holds HKEY_CURRENT_USER off Windows (the host's --registry FILE).
//
// The file is UTF-8 in the .reg export format: "Windows Registry Editor Version 5.00", then
// [HKEY_CURRENT_USER\...] key lines and "Name"="text" (or @="text") value lines, with \\ and \"
// as the only escapes. Text holding a line break or another control character is stored as
// hex(1): (the same REG_SZ data as UTF-16), since it cannot stand between quotes.
// Keys, values, other types (dword:, hex:, hex(n): with continuation lines), other roots and
// ; comments are kept verbatim. Key and value names compare ignoring (ASCII) case; a write keeps
// the spelling already stored. When a name appears twice, the last one counts, as on import.
//
// Every write takes an exclusive flock on FILE.lock (left beside the file), re-reads the file,
// applies the change and replaces the file by a flushed temporary file and a rename, so readers
// see the old or the new file whole and a concurrent writer never loses a value.
//
// A damaged file (a line that does not parse, a UTF-16 file, a missing header) is never
// rewritten: every read fails with the file and line number (on stderr once and through
// RegistryLastError) and every write is refused, until the user fixes that line. An empty or
// missing file is an empty registry; reads never create the file.
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace platform {

// Every later call of the registry works on this file (a relative path is taken from the current
// folder); the empty path returns to the default, $XDG_CONFIG_HOME/qev/HKCU.reg when that
// variable holds an absolute path, else ~/.config/qev/HKCU.reg. Missing folders are created on
// the first write.
QEV_REGISTRY_API void UseRegistryFile(const std::string& path);
// The file in use (absolute), for messages.
QEV_REGISTRY_API std::string RegistryFilePath();

}  // namespace platform
