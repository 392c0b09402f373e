// POSIX backend of the atomic file write: mkstemp beside the target, fsync, rename, fsync of the folder.
#include "platform/system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <exception>
#include <filesystem>
#include <streambuf>
#include <string_view>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Symlink hops before a loop is assumed, as the kernel's own limit.
constexpr int kMaxSymlinkHops = 40;
// The unique part mkstemp writes: "XXXXXX".
constexpr std::size_t kUniqueChars = 6;
constexpr std::string_view kTempMark = ".tmp-";
// A temporary whose writer's pid names a live process here is a dead writer's only when it is
// this old: the pid may have been reused.
constexpr std::time_t kStaleAgeSeconds = 10 * 60;

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? path : (cwd / path).string();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool WriteAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A buffered stream onto a file descriptor that keeps the errno of the first failed write.
class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd), buffer_(1 << 16) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    int Errno() const { return errno_; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Large pieces go straight out rather than through the buffer.
        if (n < static_cast<std::streamsize>(buffer_.size())) return std::streambuf::xsputn(s, n);
        if (!Drain() || !Write(s, static_cast<std::size_t>(n))) return 0;
        return n;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    int fd_;
    std::vector<char> buffer_;
    int errno_ = 0;

    bool Write(const char* data, std::size_t size) {
        if (errno_ != 0) return false;
        if (WriteAll(fd_, data, size)) return true;
        errno_ = errno != 0 ? errno : EIO;
        return false;
    }
    bool Drain() {
        const bool ok = Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return ok;
    }
};

// Streams write's content into fd; false with errno-style saved code, or with produced false.
bool WriteContent(int fd, const ContentWriter& write, bool& produced, std::string& writeError, int& saved) {
    FdStreamBuf buffer(fd);
    std::ostream out(&buffer);
    // A writer that throws abandons the file like one that refuses: the temporary must still go.
    try {
        produced = write(out, writeError);
        out.flush();
    } catch (const std::exception& e) {
        produced = false;
        writeError = std::string("the content could not be produced: ") + e.what();
    }
    if (produced && out.good() && buffer.Errno() == 0) return true;
    // 0 when the content itself was refused: only a failed write has a cause of its own.
    saved = buffer.Errno() != 0 || !produced ? buffer.Errno() : EIO;
    return false;
}

bool WriteFileWith(const std::string& path, const ContentWriter& write, const AtomicWriteOptions& options,
                   std::string& error);

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The permissions the new file takes: those of an existing model file, else the default.
mode_t ModeFor(const std::string& resolved, const AtomicWriteOptions& options) {
    struct stat st {};
    const std::string& model = options.keepModeOf.empty() ? resolved : options.keepModeOf;
    if (::stat(model.c_str(), &st) == 0) return st.st_mode & 07777;
    return static_cast<mode_t>(options.newFileMode) & ~CurrentUmask() & 07777;
}

// A rename is durable only once its folder is on disk too.
void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

// The writer's pid of a temporary name "<base>[.more].tmp-PID-XXXXXX", or 0 when name is none.
pid_t TemporaryWriter(const std::string& name, const std::string& base) {
    if (name.compare(0, base.size(), base) != 0) return 0;
    const std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark < base.size()) return 0;
    if (mark > base.size() && name[base.size()] != '.') return 0;
    const std::size_t digits = mark + kTempMark.size();
    const std::size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || name.size() != dash + 1 + kUniqueChars) return 0;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
    }
    long pid = 0;
    for (std::size_t i = digits; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > INT_MAX / 10) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary at full when no writer holds its lock: a writer locks its temporary for
// as long as it lives, on whatever machine it runs. Its pid then only tells how soon: a pid gone
// here at once, else (another machine's, or reused) once the file is old.
void RemoveIfAbandoned(const std::string& full, pid_t writer) {
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        (ProcessIsGone(writer) || std::time(nullptr) - st.st_mtime > kStaleAgeSeconds))
        ::unlink(full.c_str());
    ::close(fd);
}

// What an existing path is when it is neither missing nor a regular file, else empty.
std::string SpecialKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::string ResolvePath(const std::string& path) {
    std::string current = Absolute(path);
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        char buffer[PATH_MAX];
        if (::realpath(current.c_str(), buffer)) return buffer;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link whose target does not exist yet: follow it by hand.
            const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
            if (n <= 0) break;
            const std::string target(buffer, static_cast<std::size_t>(n));
            current = target[0] == '/' ? target : Join(FolderOf(current), target);
            continue;
        }
        const std::string name = NameOf(current);
        if (name.empty() || name == "." || name == ".." || FolderOf(current) == current) break;
        return Join(ResolvePath(FolderOf(current)), name);
    }
    return fs::path(current).lexically_normal().string();
}

bool IsWriteProtected(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (::access(path.c_str(), W_OK) == 0) return false;
    why = std::strerror(errno);
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    return WriteFileAtomically(path, content, AtomicWriteOptions{}, error);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, const AtomicWriteOptions& options,
                         std::string& error) {
    return WriteFileWith(
        path,
        [&content](std::ostream& out, std::string&) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            return true;
        },
        options, error);
}

bool WriteFileAtomically(const std::string& path, const ContentWriter& write, std::string& error) {
    return WriteFileWith(path, write, AtomicWriteOptions{}, error);
}

namespace {

bool WriteFileWith(const std::string& path, const ContentWriter& write, const AtomicWriteOptions& options,
                   std::string& error) {
    const std::string resolved = ResolvePath(path);
    struct stat st {};
    if (path.empty() || NameOf(path).empty() || (::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        error = path + ": is a folder, not a file name";
        return false;
    }
    // Renaming over a device or a FIFO would put a regular file in its place.
    if (const std::string kind = SpecialKind(resolved); !kind.empty()) {
        error = path + ": is " + kind + ", not a regular file; it is left as it is and nothing is written";
        return false;
    }
    std::string why;
    if (IsWriteProtected(resolved, why)) {
        error = path + ": may not be written (" + why + "); it is left as it is";
        return false;
    }
    const std::string folder = FolderOf(resolved);
    std::string temporary = resolved + std::string(kTempMark) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    // Held until the descriptor closes, so that clean-up never takes a live writer's file.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    bool produced = true;
    std::string writeError;
    int saved = 0;
    bool ok = ::fchmod(fd, ModeFor(resolved, options)) == 0;
    if (!ok) saved = errno;
    if (ok) ok = WriteContent(fd, write, produced, writeError, saved);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        saved = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temporary.c_str(), resolved.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        if (produced) error = path + ": cannot be written (" + std::strerror(saved) + ")";
        else if (saved != 0) error = writeError + " (" + std::strerror(saved) + ")";
        else error = writeError;
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string base = NameOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = TemporaryWriter(name, base);
        if (writer > 0) RemoveIfAbandoned(Join(folder, name), writer);
    }
    ::closedir(dir);
}

}  // namespace platform
