// The session transcript: host-visible events as JSON lines, echoed readably as they happen.
#include "qevhost/transcript.h"

#include "qevhost/json_io.h"

#include <algorithm>

namespace qevhost {

namespace {

// The kinds whose whole content is the text. TranscriptLine and ReadableLine both ask here, so a
// kind added to the list loses its value field in the JSON and its number in the readable line
// together.
bool IsTextKind(const std::string& kind) {
    return kind == "cursor" || kind == "prompt" || kind == "error" || kind == "messageBox" ||
           kind == "frameworkMessageBox";
}

}  // namespace

std::string TranscriptLine(const qev::TranscriptEvent& event) {
    Json j = Json::object();
    j["kind"] = event.kind;
    if (IsTextKind(event.kind)) {
        j["text"] = event.text;
    } else if (event.kind == "result") {
        j["value"] = event.value;
    } else if (event.kind == "dialogOpened") {
        j["template"] = event.value;
    } else if (event.kind == "dialogClosed") {
        j["result"] = event.value;
    } else {
        // An unlisted kind is written with both fields, so nothing of the event is lost when a new
        // kind turns up.
        j["text"] = event.text;
        j["value"] = event.value;
    }
    // Texts come from the plug-in's wide strings; a stray invalid byte must not stop the run.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Builds two spaces, a padded label and the detail. The labels of message boxes and dialogs are
// reworded for the reader, so a search by kind has to use the event or the JSON line.
std::string ReadableLine(const qev::TranscriptEvent& event) {
    std::string label;
    std::string detail;
    if (IsTextKind(event.kind)) {
        label = event.kind == "messageBox" ? "message box"
                : event.kind == "frameworkMessageBox" ? "framework box"
                                                      : event.kind;
        detail = event.text;
    } else if (event.kind == "result") {
        label = "result";
        detail = std::to_string(event.value);
    } else if (event.kind == "dialogOpened") {
        label = "dialog";
        detail = "opened, template " + std::to_string(event.value);
    } else if (event.kind == "dialogClosed") {
        label = "dialog";
        detail = "closed with " + std::to_string(event.value);
    } else {
        label = event.kind;
        // The number always follows in brackets: text "abc" with value 5 gives "abc (5)", an empty
        // text gives "(5)" without a leading space.
        detail = event.text + (event.text.empty() ? "" : " ") + "(" + std::to_string(event.value) + ")";
    }
    // Pads to 14 characters so that the details line up: "prompt" gets eight spaces, "framework
    // box" one. The max keeps resize from cutting a longer label.
    label.resize(std::max<std::size_t>(label.size(), 14), ' ');
    return "  " + label + detail;
}

void Transcript::Add(const qev::TranscriptEvent& event) {
    events_.push_back(event);
    // Flushed with each event, so that the person watching sees the last event even if the run
    // stops or hangs right after it. A null echo_ means the events are only stored.
    if (echo_) *echo_ << ReadableLine(event) << '\n' << std::flush;
}

std::size_t Transcript::CountOf(const std::string& kind) const {
    // Compares the host's own kind names, so "messageBox" counts and the readable "message box"
    // finds nothing.
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
        [&](const qev::TranscriptEvent& e) { return e.kind == kind; }));
}

std::string Transcript::JsonLines() const {
    std::string out;
    for (const qev::TranscriptEvent& e : events_) out += TranscriptLine(e) + "\n";
    return out;
}

}  // namespace qevhost
