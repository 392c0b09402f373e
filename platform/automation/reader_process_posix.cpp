// Runs qev_xls_reader on a workbook over a socket pair and exchanges its frames, with a size cap
// and a deadline per answer, so that a damaged file can at worst stop the reader, never the host.
#include "platform/automation/automation_server.h"
#include "platform/automation/xls_protocol.h"
#include "platform/system/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace automation {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);   // for one answer
// A sheet's answer takes some tens of microseconds: waiting that long awake beats being woken.
constexpr auto kSpin = std::chrono::microseconds(200);

std::mutex programLock;
std::string readerProgram;

// Readers killed and not yet waited for. Reaped without blocking whenever a reader starts or
// closes, so at most the last one lingers as a zombie until the next workbook; no thread of its
// own, which would make every later shared_ptr count in the host an atomic one.
std::mutex reapLock;
std::vector<pid_t> unreaped;

void ReapEnded() {
    std::lock_guard<std::mutex> guard(reapLock);
    unreaped.erase(std::remove_if(unreaped.begin(), unreaped.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      pid_t got = 0;
                                      while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {}
                                      return got != 0;   // reaped, or not ours to reap any more
                                  }),
                   unreaped.end());
}

void ForgetWhenEnded(pid_t pid) {
    try {
        {
            std::lock_guard<std::mutex> guard(reapLock);
            unreaped.push_back(pid);
        }
        ReapEnded();
    } catch (...) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
}

// The reader is installed beside this library.
std::string InstalledReader() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&StartWorkbookReader), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) + "/qev_xls_reader";
}

std::string ReaderProgram() {
    {
        std::lock_guard<std::mutex> guard(programLock);
        if (!readerProgram.empty()) return readerProgram;
    }
    return InstalledReader();
}

// The reader's stdin and stdout are its end of the socket; stderr goes nowhere.
bool SpawnReader(const std::string& reader, const std::string& path, int end, pid_t& pid, std::wstring& error) {
    std::string program = reader, file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, end, 0);
    posix_spawn_file_actions_adddup2(&actions, end, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) error = L"cannot start the workbook reader " + platform::FromUtf8(reader) + L": " +
                             platform::FromUtf8(std::strerror(failed));
    return failed == 0;
}

class PosixWorkbookReader : public WorkbookReader {
public:
    PosixWorkbookReader(int socket, pid_t pid) : socket_(socket), pid_(pid) {}
    ~PosixWorkbookReader() override {
        // The reader keeps nothing worth a clean end: killed outright, and reaped once it has
        // ended, so that closing a workbook never waits for a process to be torn down.
        close(socket_);
        kill(pid_, SIGKILL);
        ForgetWhenEnded(pid_);
    }

    bool Ask(const std::string& request, std::string& answer, std::wstring& error) override {
        return Send(request, error) && Receive(answer, error);
    }

    // True once the reader closed its end: it exited or crashed.
    bool Ended() const { return ended_; }

    bool Receive(std::string& payload, std::wstring& error) {
        if (stopped_) return Fail(error, L"the workbook reader has stopped");
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        unsigned char header[xlsproto::kFrameHeader];
        std::uint32_t length = 0;
        if (!ReadExactly(reinterpret_cast<char*>(header), sizeof header, deadline, error)) return false;
        if (!xlsproto::FrameLength(header, length)) return Stop(error, L"the workbook is too large");
        payload.resize(length);
        return ReadExactly(payload.data(), length, deadline, error);
    }

private:
    bool Fail(std::wstring& error, const wchar_t* why) {
        error = why;
        return false;
    }
    // After a failure the stream is out of step: nothing more is asked of this reader.
    bool Stop(std::wstring& error, const wchar_t* why) {
        stopped_ = true;
        kill(pid_, SIGKILL);
        return Fail(error, why);
    }

    bool Send(const std::string& frame, std::wstring& error) {
        if (stopped_) return Fail(error, L"the workbook reader has stopped");
        for (std::size_t done = 0; done < frame.size();) {
            // MSG_NOSIGNAL: a reader that died answers with an error, not with SIGPIPE for the host.
            const ssize_t n = send(socket_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Stop(error, L"the workbook reader stopped");
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool ReadExactly(char* into, std::size_t size, std::chrono::steady_clock::time_point deadline,
                     std::wstring& error) {
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = recv(socket_, into + done, size - done, MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                ended_ = true;
                return Stop(error, L"the workbook reader stopped");
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Stop(error, L"the workbook reader stopped");
            if (std::chrono::steady_clock::now() < spinUntil) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Stop(error, L"the workbook reader took too long");
            pollfd p{socket_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return Stop(error, L"the workbook reader stopped");
        }
        return true;
    }

    int socket_;
    pid_t pid_;
    bool stopped_ = false;
    bool ended_ = false;
};

}  // namespace

void SetWorkbookReaderProgram(const std::string& path) {
    std::lock_guard<std::mutex> guard(programLock);
    readerProgram = path;
}

std::unique_ptr<WorkbookReader> StartWorkbookReader(const std::wstring& path, std::string& opening,
                                                    std::wstring& error) {
    ReapEnded();
    opening.clear();
    const std::string reader = ReaderProgram();
    if (reader.empty() || access(reader.c_str(), X_OK) != 0) {
        error = L"the workbook reader qev_xls_reader is missing beside libQevAutomation";
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = L"cannot start the workbook reader";
        return nullptr;
    }
    pid_t pid = 0;
    const bool started = SpawnReader(reader, platform::ToUtf8(path), ends[1], pid, error);
    close(ends[1]);
    if (!started) {
        close(ends[0]);
        return nullptr;
    }
    auto process = std::make_unique<PosixWorkbookReader>(ends[0], pid);
    if (!process->Receive(opening, error)) {
        // FreeXL reads the whole file before the reader answers: a reader gone by then died on it.
        if (process->Ended()) error = L"the workbook is damaged (its reader stopped)";
        return nullptr;
    }
    return process;
}

}  // namespace automation
