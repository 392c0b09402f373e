// The locked .reg file behind HKEY_CURRENT_USER off Windows: whole-file reads, and changes made
// under one lock with one re-read and one rename.
//
// The path in use is resolved (symlinks followed) at the start of every change, and the lock
// (FILE.lock), the temporary files (FILE.tmp-PID-XXXXXX) and the damaged copies (FILE.damaged-N)
// are named after the resolved file, so a symlinked registry stays a symlink and every writer of
// one file takes one lock. The caller serialises calls within the process.
#pragma once

#include <functional>
#include <string>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace platform::regstore {

// The file every later call works on; "" returns to the default (see registry_file.h).
void UseFile(const std::string& path);
// The file in use, absolute, as given (for messages).
std::string FilePath();

// Reads the file in use without a lock (files are only ever replaced whole). A missing file is an
// empty registry; damaged lines are reported and kept; only a file that is not a .reg file fails.
// doc points at the parsed file until the next call of the store. The parse is kept and used
// again while the file's device, inode, size and change times stay the same and the file had
// settled before it was read (see the .cpp); every change through this store drops it.
RegResult Load(const regtext::Document*& doc);
// Takes the lock, re-reads the file, applies change and, when change returns true, replaces the
// file once. Temporary files of writers that died are removed on the way.
RegResult Change(const std::function<bool(regtext::Document&)>& change);

// What path is to the store, after both are resolved: "the registry file", "the registry file's
// lock", "a damaged copy of the registry file", or "" when it is none of them.
std::string RoleOf(const std::string& path);

// The report of one damaged line of the file in use.
std::string DamageMessage(const regtext::Damage& damage);

// Reports a failure: it becomes the last error, and reaches stderr once.
void Fail(const std::string& message);
// The messages of the last report, one a line.
std::string LastError();

}  // namespace platform::regstore
