// Runs qev_xls_reader on a workbook and collects what it prints, with a size cap and a deadline,
// so that a damaged file can at worst stop the reader, never the host.
#include "platform/automation/automation_server.h"
#include "platform/system/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace automation {
namespace {

constexpr std::size_t kMaxOutput = 256u << 20;           // far above a full .xls sheet list
constexpr auto kDeadline = std::chrono::seconds(60);

// The reader is installed beside this library.
std::string ReaderPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RunWorkbookReader), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) + "/qev_xls_reader";
}

bool SpawnReader(const std::string& reader, const std::string& path, int out, pid_t& pid, std::wstring& error) {
    std::string program = reader, file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) error = L"cannot start the workbook reader " + platform::FromUtf8(reader) + L": " +
                             platform::FromUtf8(std::strerror(failed));
    return failed == 0;
}

// Reads until end of file, the cap or the deadline; false when the reader had to be stopped.
bool Collect(int in, std::string& output, std::wstring& error) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) { error = L"the workbook reader took too long"; return false; }
        pollfd p{in, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.size() > kMaxOutput) { error = L"the workbook is too large"; return false; }
    }
}

}  // namespace

bool RunWorkbookReader(const std::wstring& path, std::string& output, std::wstring& error) {
    output.clear();
    const std::string reader = ReaderPath();
    if (reader.empty() || access(reader.c_str(), X_OK) != 0) {
        error = L"the workbook reader qev_xls_reader is missing beside libQevAutomation";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = L"cannot start the workbook reader";
        return false;
    }
    pid_t pid = 0;
    const bool started = SpawnReader(reader, platform::ToUtf8(path), fds[1], pid, error);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    const bool complete = Collect(fds[0], output, error);
    close(fds[0]);
    if (!complete) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return complete;
}

}  // namespace automation
