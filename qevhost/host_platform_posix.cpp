// The Linux host's settings file, hand-over program and pictures.
#include "qevhost/host_platform.h"

#include <cstdlib>

#include "platform/automation/handover.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qevhost {

// Answers the host's platform questions on Linux, mostly by passing them to the platform library's
// registry file and hand-over calls. Functions with nothing to do here succeed or stay empty, so
// callers need no platform switch of their own.
std::string PictureNote() { return {}; }

bool UseSettingsFile(const std::string& registryFile, std::string&) {
    if (!registryFile.empty()) platform::UseRegistryFile(registryFile);
    return true;
}

std::string SettingsFileRole(const std::string& path) { return platform::RegistryFileRole(path); }

std::string SettingsLocation() { return platform::RegistryFilePath(); }

bool ReadUserSettingText(const std::wstring& keyPath, const std::wstring& name, std::wstring& text) {
    platform::UserKey key;
    // The value is read only once the key has opened.
    return platform::OpenUserKey(keyPath, key) == platform::RegResult::Found &&
           platform::ReadTextValue(key, name, text) == platform::RegResult::Found;
}

bool UseHandOverProgram(const std::vector<std::string>& argv, std::string&) {
    if (!argv.empty()) qev::SetHandOverProgram(argv);
    return true;
}

void WatchMessageBoxes() {}

void IgnoreWriteSignals() {
    // With the signal ignored, write returns -1 and sets errno, which WriteStandardOutput turns
    // into its message.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool WriteStandardOutput(const std::string& bytes, std::string& error) {
    // Text still in stdio's buffer goes first, since write bypasses that buffer and would overtake
    // it.
    std::fflush(stdout);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("standard output: ") + std::strerror(errno);
            return false;
        }
        // A pipe may take part of the bytes: after 4 of 10, the next write starts at offset 4 with
        // 6 left.
        done += static_cast<std::size_t>(n);
    }
    return true;
}
bool OpenHostWindows(std::string&) { return true; }

bool SetEnvironmentText(const std::string& name, const std::string& value) {
    // The 1 lets the new value replace one that is already set.
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace qevhost
