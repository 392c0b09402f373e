// fake_xls_reader FILE: stands in for qev_xls_reader and misbehaves as the first word of FILE
// says, so that the tests see how the automation stand-in takes a reader that breaks its frames.
#include "platform/automation/xls_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {

void WriteAll(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

std::string Opening() {
    xlsproto::AnswerWriter out;
    out.BeginOpening();
    out.AddSheetName("BOLT");
    out.AddSheetName("TAP");
    return out.Finish();
}

// Sheet s holds s * 100 + c in row 2 (0-based row 1), columns A to I.
std::string Sheet(std::uint16_t s) {
    xlsproto::AnswerWriter out;
    out.BeginSheet();
    for (std::uint32_t c = 0; c < 9; ++c) out.AddInteger(1, c, static_cast<std::int32_t>(s * 100 + c + 1));
    return out.Finish();
}

// Waits for one request; false when the host closed first.
bool AwaitRequest(std::uint16_t& sheet) {
    char frame[7];
    std::size_t got = 0;
    while (got < sizeof frame) {
        const ssize_t n = read(0, frame + got, sizeof frame - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return xlsproto::DecodeSheetRequest(std::string(frame + 4, 3), sheet);
}

std::string Half(const std::string& frame) { return frame.substr(0, frame.size() / 2); }

}  // namespace

int main(int argc, char** argv) {
    std::string mode;
    if (argc == 2) std::ifstream(argv[1]) >> mode;
    std::uint16_t sheet = 0;
    if (mode == "exit-at-once") _exit(0);
    if (mode == "cut-opening") { WriteAll(Half(Opening())); _exit(0); }
    if (mode == "crash-in-opening") { WriteAll(Half(Opening())); _exit(139); }
    if (mode == "bad-magic") {
        std::string frame = Opening();
        frame[4] = 'X';
        WriteAll(frame);
        _exit(0);
    }
    if (mode == "too-large") {
        const std::uint32_t n = xlsproto::kMaxFrame + 1;
        WriteAll(std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                             static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)});
        _exit(0);
    }
    WriteAll(Opening());
    if (mode == "cut-sheet") {
        if (AwaitRequest(sheet)) WriteAll(Half(Sheet(sheet)));
        _exit(0);
    }
    if (mode == "out-of-order") {
        if (AwaitRequest(sheet)) {
            xlsproto::AnswerWriter out;
            out.BeginSheet();
            out.AddInteger(1, 1, 2);
            out.AddInteger(1, 0, 1);
            WriteAll(out.Finish());
        }
        _exit(0);
    }
    if (mode == "dies-on-second-sheet") {
        if (AwaitRequest(sheet)) WriteAll(Sheet(sheet));
        if (AwaitRequest(sheet)) WriteAll(Half(Sheet(sheet)));
        _exit(0);
    }
    // "well": answers every request in full.
    while (AwaitRequest(sheet)) WriteAll(Sheet(sheet));
    _exit(0);
}
