// The locked .reg file store: path choice, whole-file reads, one-rename changes, damaged copies.
#include "platform/registry/reg_store_posix.h"

#include "platform/system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace platform::regstore {
namespace {

using regtext::Damage;
using regtext::Document;

// A registry holds per-user settings: a new file is the user's alone.
constexpr unsigned kNewFileMode = 0600;
// Temporary names of writers before the writer's pid went into them: FILE.tmp-XXXXXX.
constexpr std::size_t kLegacyUniqueChars = 6;

std::string gFile;
std::string gLastError;
std::set<std::string> gPrinted;  // messages already on stderr for the file in use

// Each message goes to stderr once; LastError gives them all, one a line.
void Report(const std::vector<std::string>& messages) {
    gLastError.clear();
    for (const std::string& message : messages) {
        if (!gLastError.empty()) gLastError += '\n';
        gLastError += message;
        if (gPrinted.insert(message).second) std::fprintf(stderr, "qev registry: %s\n", message.c_str());
    }
}

std::string DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
            base = pw->pw_dir;
        } else {
            return {};
        }
        base += "/.config";
    }
    return base + "/qev/HKCU.reg";
}

std::string CurrentFile() {
    if (gFile.empty()) gFile = DefaultFile();
    return gFile;
}

bool NoFileKnown(const std::string& path) {
    if (!path.empty()) return false;
    Fail("no registry file: neither XDG_CONFIG_HOME nor a home folder is known");
    return true;
}

// 0 when the whole file was read, else the errno that stopped it.
int ReadBytes(const std::string& path, std::string& content) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return 0;
}

std::string DamageMessage(const std::string& path, const Damage& damage) {
    return path + ": line " + std::to_string(damage.line) + ": " + damage.what +
           (damage.keyLine ? "; the key line is kept as it is, and it and its values are ignored until it is fixed"
                           : "; the line is kept as it is and ignored until it is fixed");
}

std::vector<std::string> DamageReport(const std::string& path, const Document& doc) {
    std::vector<std::string> report;
    for (const Damage& damage : doc.damaged) report.push_back(DamageMessage(path, damage));
    return report;
}

// Reads file into doc and its bytes into raw; messages name shown, the path the user gave.
RegResult LoadFile(const std::string& shown, const std::string& file, Document& doc, std::string& raw) {
    const int error = ReadBytes(file, raw);
    if (error != 0 && error != ENOENT) {
        Fail(shown + ": cannot read: " + std::strerror(error));
        return RegResult::Failed;
    }
    regtext::ParseError fault;
    if (!regtext::ParseRegText(raw, doc, fault)) {
        Fail(shown + ": line " + std::to_string(fault.line) + ": " + fault.what +
             "; this is not a .reg file, so it is left as it is: reads fail, and writes are refused since "
             "rewriting it would destroy what it holds");
        return RegResult::Failed;
    }
    if (doc.damaged.empty()) gPrinted.clear();  // a later damage is news again
    else Report(DamageReport(shown, doc));
    return RegResult::Found;
}

bool MakeFolders(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = file.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!MakeFolders(folder)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool IsLegacyTemporary(const std::string& name, const std::string& base) {
    const std::string mark = base + ".tmp-";
    if (name.size() != mark.size() + kLegacyUniqueChars || name.compare(0, mark.size(), mark) != 0) return false;
    for (std::size_t i = mark.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Writers before the pid went into the name also held this lock while their temporary existed,
// so under the lock such a file can only be a dead writer's.
void RemoveLegacyTemporaries(const std::string& file) {
    const std::string folder = FolderOf(file);
    const std::string base = file.substr(file.rfind('/') + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsLegacyTemporary(name, base)) continue;
        const std::string full = folder + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(full.c_str());
    }
    closedir(dir);
}

bool WriteReplacing(const std::string& path, const std::string& data, const std::string& modeFrom,
                    std::string& error) {
    AtomicWriteOptions options;
    options.newFileMode = kNewFileMode;
    options.keepModeOf = modeFrom;
    return WriteFileAtomically(path, data, options, error);
}

// The damaged lines survive every rewrite, but the rest of the file may have been misread around
// them, so a copy of the file as it was goes beside it first. One copy serves while the same
// lines stay damaged (across processes too): an existing FILE.damaged-N with these damaged lines,
// else the next free N. copy names it; false (reported) when none could be kept.
bool KeepDamagedCopy(const std::string& shown, const std::string& file, const std::string& raw,
                     const Document& doc, std::string& copy) {
    const auto damaged = regtext::DamagedLines(doc);
    for (int n = 1;; ++n) {
        copy = file + ".damaged-" + std::to_string(n);
        struct stat st {};
        if (lstat(copy.c_str(), &st) == 0) {
            std::string old;
            Document oldDoc;
            regtext::ParseError ignored;
            if (S_ISREG(st.st_mode) && ReadBytes(copy, old) == 0 && regtext::ParseRegText(old, oldDoc, ignored) &&
                regtext::DamagedLines(oldDoc) == damaged)
                return true;
            continue;
        }
        const int missing = errno;
        std::string why = std::strerror(missing);
        if (missing == ENOENT && WriteReplacing(copy, raw, file, why)) return true;
        Fail(shown + ": it has damaged lines and no copy of it could be kept in " + copy + " (" + why +
             "); it is left as it is and the write is refused");
        return false;
    }
}

// raw is the file as it was read, for the copy a damaged file gets first.
RegResult Rewrite(const std::string& shown, const std::string& file, const std::string& raw, const Document& doc) {
    std::string why;
    if (IsWriteProtected(file, why)) {
        Fail(shown + (shown == file ? "" : " (" + file + ")") + ": the registry file may not be written (" + why +
             "); it is left as it is and the write is refused");
        return RegResult::Failed;
    }
    std::string copy;
    if (!doc.damaged.empty() && !KeepDamagedCopy(shown, file, raw, doc, copy)) return RegResult::Failed;
    if (!WriteReplacing(file, regtext::WriteRegText(doc), file, why)) {
        Fail(why);
        return RegResult::Failed;
    }
    if (!copy.empty()) {
        std::vector<std::string> report = DamageReport(shown, doc);
        report.push_back(shown + ": a copy of the file as it was before its first rewrite is kept in " + copy +
                         "; the damaged lines stay in the file as they were");
        Report(report);
    }
    return RegResult::Found;
}

// An exclusive flock on FILE.lock, released by the destructor (or by the kernel when the process dies).
class FileLock {
public:
    explicit FileLock(const std::string& lockPath) {
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            Fail(lockPath + ": cannot open the lock file: " + std::strerror(errno));
            return;
        }
        int locked;
        while ((locked = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) Fail(lockPath + ": cannot lock: " + std::strerror(errno));
        held_ = locked == 0;
    }
    ~FileLock() {
        if (fd_ >= 0) close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

void UseFile(const std::string& path) {
    gFile = path;
    if (!gFile.empty() && gFile[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size())) gFile = std::string(cwd.data()) + "/" + gFile;
    }
    gPrinted.clear();
}

std::string FilePath() { return CurrentFile(); }

RegResult Load(Document& doc) {
    const std::string shown = CurrentFile();
    if (NoFileKnown(shown)) return RegResult::Failed;
    std::string raw;
    return LoadFile(shown, shown, doc, raw);
}

RegResult Change(const std::function<bool(Document&)>& change) {
    const std::string shown = CurrentFile();
    if (NoFileKnown(shown)) return RegResult::Failed;
    // Resolved once, so the lock, the temporary and the target all belong to the same real file.
    const std::string file = ResolvePath(shown);
    if (!MakeFolders(file)) {
        Fail(shown + ": cannot create its folder: " + std::strerror(errno));
        return RegResult::Failed;
    }
    FileLock lock(file + ".lock");
    if (!lock.Held()) return RegResult::Failed;
    RemoveStaleTemporaries(file);
    RemoveLegacyTemporaries(file);
    Document doc;
    std::string raw;
    RegResult result = LoadFile(shown, file, doc, raw);
    if (result == RegResult::Found && change(doc)) result = Rewrite(shown, file, raw, doc);
    return result;
}

std::string RoleOf(const std::string& path) {
    const std::string shown = CurrentFile();
    if (shown.empty() || path.empty()) return "";
    const std::string file = ResolvePath(shown);
    const std::string candidate = ResolvePath(path);
    if (candidate == file) return "the registry file";
    if (candidate == file + ".lock") return "the registry file's lock";
    const std::string copy = file + ".damaged-";
    if (candidate.size() > copy.size() && candidate.compare(0, copy.size(), copy) == 0 &&
        candidate.find_first_not_of("0123456789", copy.size()) == std::string::npos)
        return "a damaged copy of the registry file";
    return "";
}

std::string DamageMessage(const Damage& damage) { return DamageMessage(CurrentFile(), damage); }

void Fail(const std::string& message) { Report({message}); }

std::string LastError() { return gLastError; }

}  // namespace platform::regstore
