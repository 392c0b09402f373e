// What differs between the Linux host and the Windows one: where the settings live, how the
// spreadsheet application is handed over, which outputs can be drawn, and who answers message boxes.
#pragma once

#include <string>
#include <vector>

namespace qevhost {

// " (Linux build only)" where pictures cannot be drawn, else empty: appended to the options' help.
std::string PictureNote();
// The settings store for the run: off Windows the .reg file (empty: the default one); on Windows
// the real registry, and a file is refused. False with a message.
bool UseSettingsFile(const std::string& registryFile, std::string& error);
// What path is to the settings store's own files ("the registry file", its lock, a damaged copy),
// or "" when it is none of them, so that no output replaces them.
std::string SettingsFileRole(const std::string& path);
// Where the settings are, for the outputs list.
std::string SettingsLocation();
// The program that gets the workbook when the spreadsheet application is handed over; on
// Windows the application itself stays for the user, so a program is refused.
bool UseHandOverProgram(const std::vector<std::string>& argv, std::string& error);
// Windows: message boxes the plug-in opens go to the transcript and are answered with OK, as a
// session would; elsewhere the dialog stand-in reports them itself.
void WatchMessageBoxes();
// Off Windows: a write to a closed pipe or past the file size limit fails with EPIPE or EFBIG
// and is reported, instead of ending the process before its outputs are written.
void IgnoreWriteSignals();
// The command line as UTF-8 texts: on Windows taken as wide text, so that no name is lost to the
// ANSI code page; elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// True when standard error is a terminal a person watches (for the progress line).
bool StandardErrorIsTerminal();
// Writes bytes to standard output unchanged (binary on Windows too); false with a message.
bool WriteStandardOutput(const std::string& bytes, std::string& error);
// Windows: the host windows of a test mode (environment QEVHOST_WINDOWS=palette or popup), which
// report how the plug-in's modal windows treat them; nothing when it is unset, and nothing
// elsewhere. False with a message for an unknown mode.
bool OpenHostWindows(std::string& error);
// A text value of the settings store, key path under HKEY_CURRENT_USER; false when it is absent or
// cannot be read.
bool ReadUserSettingText(const std::wstring& keyPath, const std::wstring& name, std::wstring& text);
// Sets an environment variable of this process (UTF-8 text), which the plug-in then sees.
bool SetEnvironmentText(const std::string& name, const std::string& value);

}  // namespace qevhost
