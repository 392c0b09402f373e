// Replacing a file whole: readers see its old content or the whole new one, never a part of it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace platform {

// How the new file's permissions are chosen.
struct AtomicWriteOptions {
    // Permissions of a file that did not exist, less the umask.
    unsigned newFileMode = 0666;
    // When this file exists, the new file takes its permissions exactly (umask aside); the
    // target's own when empty and the target exists.
    std::string keepModeOf;
};

// Writes content to a temporary file beside path (path.tmp-PID-XXXXXX, locked by its writer for
// as long as the writer lives, so that a dead writer's leftover can be told), flushes it to disk,
// renames it over path and flushes the folder, so that the rename survives a crash. A symlink at
// path is followed: its target is replaced and the link stays. An existing file the caller may not
// write is refused and left alone, and so is anything there that is not a regular file (a device,
// a FIFO, a socket), which a rename would replace. On failure nothing is left behind and error
// names the file and the cause.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);
bool WriteFileAtomically(const std::string& path, const std::string& content, const AtomicWriteOptions& options,
                         std::string& error);

// Produces a file's content into out; false (with error set) abandons the file.
using ContentWriter = std::function<bool(std::ostream& out, std::string& error)>;
// The same with the content streamed by write, so that a large file never exists as one string.
bool WriteFileAtomically(const std::string& path, const ContentWriter& write, std::string& error);

// The absolute path with every symlink followed, in the folders and in the file itself, also when
// the file or the link's target does not exist yet (then its existing folders are resolved).
std::string ResolvePath(const std::string& path);

// True when path exists and the caller may not write it; why then says so.
bool IsWriteProtected(const std::string& path, std::string& why);

// Removes the temporary files that writers of path, or of path.* files beside it, left behind when
// they died before their rename: only names of the writer's whole pattern, only while no writer
// holds the file's lock, and only when the writer's pid is gone on this machine or the file is
// older than ten minutes (the pid may be another machine's, or reused).
void RemoveStaleTemporaries(const std::string& path);

}  // namespace platform
