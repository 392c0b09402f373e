// The drawing reader and writer: any text is read or refused with a message, by both readers
// alike, and what is read writes out, reads back and writes out again to the same text; loading
// it into the host and taking it out again changes nothing either.
#include "fuzzing/drawing_readers.h"
#include "platform/qevlib/host_control.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

const char* const kFile = "fuzz.json";

std::string Written(const qev::Drawing& drawing, const char* what) { return fuzz::WrittenDrawing(drawing, what); }

// The host refuses some drawings the file can hold (duplicate ids, a hole naming a missing
// segment); one it takes comes out as it went in.
void CheckHostRoundTrip(const qev::Drawing& drawing, const std::string& text) {
    qev::ResetHost();
    try {
        qev::LoadDrawing(drawing);
    } catch (const std::invalid_argument&) {
        return;
    }
    fuzz::Check(Written(qev::SnapshotDrawing(), "the host's snapshot") == text,
                "the host's snapshot differs from the drawing loaded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    qev::Drawing first;
    std::string error;
    const bool read = qevhost::ParseDrawing(input, kFile, first, error);
    qev::Drawing agreed;
    fuzz::Check(fuzz::ReadersAgree(input, agreed) == read, "the front door decides otherwise than the readers");
    if (!read) {
        fuzz::Check(!error.empty(), "a refused drawing without a message");
        return 0;
    }
    const std::string text = Written(first, "a drawing read");
    qev::Drawing second;
    fuzz::Check(qevhost::ParseDrawing(text, kFile, second, error), "the written drawing does not read back: " + error);
    fuzz::Check(Written(second, "the drawing read back") == text, "the drawing read back writes out differently");
    CheckHostRoundTrip(first, text);
    return 0;
}
