// The locked .reg file store: path choice, whole-file reads, one-rename changes, damaged copies.
#include "platform/registry/reg_store_posix.h"

#include "platform/system/atomic_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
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

std::string gFile;
std::string gLastError;
std::set<std::string> gPrinted;  // messages already on stderr for the file in use

// What tells one state of the file from another without reading it. Files replaced whole get a
// new inode; an edit in place changes the size or the times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// The parsed file of the last read, reused while the file on disk is still that file, so that a
// burst of reads (every setting at a command start) opens and parses it once.
struct ReadCache {
    bool valid = false;
    std::string path;
    FileIdentity identity;
    Document doc;
};
ReadCache gCache;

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

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

// The time a read starts, on the clock the kernel stamps file changes with where it has one.
timespec ReadStart() {
    timespec now{};
#if defined(CLOCK_REALTIME_COARSE)
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 2;  // another clock than the stamps': take the read as two seconds earlier
#endif
    return now;
}

// Two edits in place within one tick of the stamping clock (or one step of the file system's
// time resolution) leave the same times behind, so a file changed that late may change again
// unseen. Only a file whose last change lies a whole resolution step before the read's start is
// kept. Stamps with nanoseconds below the microsecond come from a fine resolution; others may be
// whole seconds (or two, on some file systems). A file server stamps with its own clock: one that
// runs behind ours by more than that could still hide two same-size edits in place within one of
// its ticks; files replaced whole (as every writer of this store does) get a new inode anyway.
bool SettledBefore(const FileIdentity& id, const timespec& readStart) {
    const timespec& latest = Before(id.modified, id.changed) ? id.changed : id.modified;
    const bool fine = latest.tv_nsec % 1000 != 0;
    timespec limit = readStart;
    if (fine) {
        limit.tv_nsec -= 1000;
        if (limit.tv_nsec < 0) {
            limit.tv_nsec += 1000000000;
            --limit.tv_sec;
        }
    } else {
        limit.tv_sec -= 2;
    }
    return Before(latest, limit);
}

// ReadBytes' answer for a path that is a FIFO, a device or anything but a regular file.
constexpr int kNotRegularFile = -1;

// 0 when the whole file was read, else the errno that stopped it (or kNotRegularFile); identity
// is the file read. Opened without blocking: a FIFO would otherwise wait for a writer forever.
int ReadBytes(const std::string& path, std::string& content, FileIdentity* identity = nullptr) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : kNotRegularFile;
        close(fd);
        return error;
    }
    if (identity != nullptr) *identity = IdentityOf(st);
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

// What every successful load reports, from the file or the cache alike.
void ReportLoaded(const std::string& shown, const Document& doc) {
    if (doc.damaged.empty()) gPrinted.clear();  // a later damage is news again
    else Report(DamageReport(shown, doc));
}

// Reads file into doc and its bytes into raw; messages name shown, the path the user gave.
// identity, when given, is set to the file read; read tells whether there was a file to read.
RegResult LoadFile(const std::string& shown, const std::string& file, Document& doc, std::string& raw,
                   FileIdentity* identity = nullptr, bool* read = nullptr) {
    const int error = ReadBytes(file, raw, identity);
    if (read != nullptr) *read = error == 0;
    if (error == kNotRegularFile) {
        Fail(shown + ": is not a regular file (a FIFO, a device or a socket), so it is left as it is: reads fail, "
                     "and writes are refused");
        return RegResult::Failed;
    }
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
    ReportLoaded(shown, doc);
    return RegResult::Found;
}

// The cache still holds the file at shown as it is on disk.
bool CacheHolds(const std::string& shown) {
    if (!gCache.valid || gCache.path != shown) return false;
    struct stat st {};
    return stat(shown.c_str(), &st) == 0 && SameIdentity(IdentityOf(st), gCache.identity);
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
    gCache.valid = false;
}

std::string FilePath() { return CurrentFile(); }

RegResult Load(const Document*& doc) {
    doc = nullptr;
    const std::string shown = CurrentFile();
    if (NoFileKnown(shown)) return RegResult::Failed;
    if (CacheHolds(shown)) {
        ReportLoaded(shown, gCache.doc);
        doc = &gCache.doc;
        return RegResult::Found;
    }
    gCache.valid = false;
    const timespec start = ReadStart();
    gCache.doc = Document{};
    std::string raw;
    FileIdentity identity;
    bool read = false;
    const RegResult result = LoadFile(shown, shown, gCache.doc, raw, &identity, &read);
    if (result != RegResult::Found) return result;
    gCache.path = shown;
    gCache.identity = identity;
    // A missing file is cheap to read again and has no identity to compare.
    gCache.valid = read && SettledBefore(identity, start);
    doc = &gCache.doc;
    return result;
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
    // Whatever this change does, the next read looks at the file again.
    gCache.valid = false;
    FileLock lock(file + ".lock");
    if (!lock.Held()) return RegResult::Failed;
    RemoveStaleTemporaries(file);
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
