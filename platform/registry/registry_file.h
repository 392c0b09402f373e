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
// applies the change and replaces the file by a flushed temporary file (FILE.tmp-PID-XXXXXX) and
// a rename, so readers see the old or the new file whole and a concurrent writer never loses a
// value; WriteTextValues saves all its values in one such write. A writer killed before its
// rename leaves its temporary file; the next write removes it once that process is gone.
// FILE is resolved (symlinks followed) at every write before the lock and temporary names are
// chosen: a symlinked file stays a symlink and its target is replaced. A file the user may not
// write is refused with a message naming it, and nothing changes.
//
// A rewrite keeps every line that is not a value it changed (blank lines, lone CR lines, comments,
// damaged lines) byte for byte where it stood; a new value goes after the key's last line.
//
// A line that does not parse is reported with the file and its line number (on stderr once per
// distinct message, and through RegistryLastError) and kept verbatim where it stands; every
// well-formed key and value still reads and writes. A value whose own line is damaged fails to
// read (an older line of that name does not stand in for it); a write of it adds a line after the
// damaged one. Values under a damaged key line belong to no key. Before a file with damaged lines
// is first rewritten, a copy of it as it was goes to FILE.damaged-N (the next free N; one copy
// serves while the same lines stay damaged), and without that copy the write is refused.
// A file that is not a .reg file at all (no header, UTF-16, NUL bytes) is never rewritten: every
// read fails and every write is refused. An empty or missing file is an empty registry; reads
// never create the file.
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
// What path is to the registry, both resolved: "the registry file", "the registry file's lock",
// "a damaged copy of the registry file", or "" when it is none of them (so that no output of a
// program replaces them).
QEV_REGISTRY_API std::string RegistryFileRole(const std::string& path);
// How many times a key was opened (OpenUserKey, CreateUserKey, ReadTextValuesWithDefaults) in this
// process: a test counts a load's round trips with it.
QEV_REGISTRY_API unsigned long RegistryKeyOpens();

}  // namespace platform
