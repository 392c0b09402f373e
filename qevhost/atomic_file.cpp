// Writing a file so that readers see either the old content or the whole new one, never a part.
#include "qevhost/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qevhost {

namespace {

bool WriteAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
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
        errno_ = errno;
        return false;
    }
    bool Drain() {
        bool ok = Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return ok;
    }
};

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    return WriteFileAtomically(
        path,
        [&content](std::ostream& out, std::string&) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            return true;
        },
        error);
}

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(std::ostream& out, std::string& error)>& write,
                         std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (target.filename().empty() || fs::is_directory(target, ec)) {
        error = path + ": is a folder, not a file name";
        return false;
    }
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // mkstemp gives a name of our own in the same folder, so the rename stays on one file system.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    FdStreamBuf buffer(fd);
    std::ostream out(&buffer);
    std::string writeError;
    bool produced = write(out, writeError);
    out.flush();
    bool ok = produced && out.good() && buffer.Errno() == 0 && ::fsync(fd) == 0;
    int savedErrno = buffer.Errno() != 0 ? buffer.Errno() : errno;
    // mkstemp creates 0600; a result file should have the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(pattern.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        std::remove(pattern.c_str());
        error = !produced ? writeError : path + ": cannot be written (" + std::strerror(savedErrno) + ")";
    }
    return ok;
}

}  // namespace qevhost
