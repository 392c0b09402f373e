// The session reader: any text is read or refused with a message, and every action read can be
// described for the transcript.
#include "fuzzing/fuzz_check.h"
#include "qevhost/session_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    qevhost::Session session;
    std::string error;
    if (!qevhost::ParseSession(input, "fuzz.session.json", "/fuzz", session, error)) {
        fuzz::Check(!error.empty(), "a refused session without a message");
        return 0;
    }
    fuzz::Check(!session.drawingPath.empty(), "a session read without its drawing");
    for (const qevhost::SessionAction& action : session.actions) {
        fuzz::Check(!qevhost::DescribeAction(action).empty(), "an action without a description");
    }
    return 0;
}
