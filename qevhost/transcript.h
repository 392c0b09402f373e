// The session transcript: host-visible events as JSON lines, echoed readably as they happen.
#pragma once

#include "platform/qevlib/host_control.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace qevhost {

// {"kind":"prompt","text":"..."}; result carries "value", dialogOpened "template",
// dialogClosed "result"; a kind this host does not know keeps all three fields.
std::string TranscriptLine(const qev::TranscriptEvent& event);
// "prompt       구멍형상 ..." and the like, for a person watching the run.
std::string ReadableLine(const qev::TranscriptEvent& event);

class Transcript {
public:
    explicit Transcript(std::ostream* echo = nullptr) : echo_(echo) {}
    void Add(const qev::TranscriptEvent& event);
    const std::vector<qev::TranscriptEvent>& Events() const { return events_; }
    std::size_t CountOf(const std::string& kind) const;
    std::string JsonLines() const;   // one line per event, each ending in a newline

private:
    std::ostream* echo_;
    std::vector<qev::TranscriptEvent> events_;
};

}  // namespace qevhost
