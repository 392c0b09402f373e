// Handing the spreadsheet application to the user off Windows: start the configured viewer on the
// workbook, detached and without a shell, or tell the transcript where the workbook is.
#include "platform/automation/automation_server.h"
#include "platform/automation/handover.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex programLock;
std::vector<std::string> handOverProgram;

void Notice(const std::string& text) {
    qev::EmitTranscript({"notice", text, 0});
}

// The program's own arguments stay as given; the path is one more argument, never parsed by a shell.
int Launch(std::vector<std::string> argv, const std::string& path, pid_t& pid) {
    argv.push_back(path);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own session and no terminal input: the viewer outlives and never steals from the host.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The host may ignore SIGPIPE and SIGXFSZ for itself; the user's program starts with neither ignored.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    const int result = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

namespace qev {

void SetHandOverProgram(const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> guard(programLock);
    handOverProgram = argv;
}

}  // namespace qev

namespace automation {

void HandOverToUser(const std::wstring& workbookPath) {
    try {
        const std::string path = platform::ToUtf8(workbookPath);
        if (path.empty()) {
            Notice("The spreadsheet application was handed over to the user with no workbook open.");
            return;
        }
        std::vector<std::string> program;
        {
            std::lock_guard<std::mutex> guard(programLock);
            program = handOverProgram;
        }
        if (program.empty() || program[0].empty()) {
            Notice("The spreadsheet application was handed over to the user with the workbook " + path);
            return;
        }
        pid_t pid = 0;
        const int failed = Launch(program, path, pid);
        if (failed != 0) {
            Notice("Could not start " + program[0] + " (" + std::strerror(failed) + "); the workbook is " + path);
            return;
        }
        // Reaped in the background so that the detached viewer never lingers as a zombie.
        std::thread([pid] { int status = 0; while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {} }).detach();
        Notice("The workbook " + path + " was handed over to " + program[0]);
    } catch (...) {
        // Reached from a release, which must never fail: the hand-over then goes unannounced.
    }
}

}  // namespace automation
