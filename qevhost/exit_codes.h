// What qevhost's exit status tells a script, and the one place a failure becomes that status and
// its message. A new way to fail takes one of these codes; a new code is a row here and in README.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace qevhost {

enum class Exit : int {
    Done = 0,       // the command ran, every output asked for was written
    Failed = 1,     // the command reported a failure or did not start, or an output was not written
    Usage = 2,      // the command line itself is wrong
    Refused = 3,    // an input file or an output path was refused; nothing was written
};

struct ExitCodeMeaning {
    Exit code;
    const char* meaning;
};

inline constexpr ExitCodeMeaning kExitCodes[] = {
    {Exit::Done, "done: the command ran and every output asked for was written"},
    {Exit::Failed, "the command reported a failure or did not start (the plug-in not loaded, the master "
                   "workbook missing or unreadable), or an output could not be written"},
    {Exit::Usage, "usage: an unknown subcommand or option, a missing or malformed argument"},
    {Exit::Refused, "input refused: a session or drawing that cannot be read, or an output path that "
                    "names an input or no folder; nothing is written"},
};

// A way the run ended other than Done: the status and the message naming what was wrong.
struct Failure {
    Exit code = Exit::Failed;
    std::string message;
};

inline int StatusOf(Exit code) { return static_cast<int>(code); }

// The table's meaning of an exit status, for the last line of a run that did not end done.
inline const char* MeaningOf(int status) {
    for (const ExitCodeMeaning& row : kExitCodes)
        if (StatusOf(row.code) == status) return row.meaning;
    return "an exit status of no row of the table";
}

// "qevhost: MESSAGE" on errors, and the failure's status.
inline int Report(const Failure& failure, std::ostream& errors) {
    if (!failure.message.empty()) errors << "qevhost: " << failure.message << "\n" << std::flush;
    return StatusOf(failure.code);
}

// The table as --help ends with it, each meaning wrapped at 100 columns.
inline std::string ExitCodesHelp() {
    constexpr std::size_t kWidth = 100;
    const std::string indent = "     ";
    std::string text = "Exit status:\n";
    for (const ExitCodeMeaning& row : kExitCodes) {
        std::string line = "  " + std::to_string(StatusOf(row.code)) + "  ";
        std::istringstream words(row.meaning);
        std::string word;
        bool first = true;
        while (words >> word) {
            if (!first && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line = indent;
                first = true;
            }
            line += (first ? "" : " ") + word;
            first = false;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace qevhost
