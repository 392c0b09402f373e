// The two drawing readers side by side: the quick one must take exactly the texts the strict one
// takes, into the same drawing, from a text in memory and from a stream alike.
#pragma once

#include "fuzzing/fuzz_check.h"
#include "qevhost/drawing_fast_reader.h"
#include "qevhost/drawing_file.h"
#include "qevhost/drawing_file_readers.h"

#include <sstream>
#include <string>

namespace fuzz {

inline std::string WrittenDrawing(const qev::Drawing& drawing, const char* what) {
    std::string text, error;
    Check(qevhost::FormatDrawing(drawing, text, error), std::string(what) + " does not write: " + error);
    return text;
}

// Both readers' verdict on input, checked to agree; on true, drawing is what both read.
inline bool ReadersAgree(const std::string& input, qev::Drawing& drawing) {
    std::string strictError, streamError;
    qev::Drawing strict, fast, fastStream, strictStream;
    const bool strictOk = qevhost::ParseDrawingStrictly(input, "fuzz.json", strict, strictError);
    std::istringstream in(input), again(input);
    const bool fastOk = qevhost::FastParseDrawing(input, fast);
    const bool fastStreamOk = qevhost::FastReadDrawing(in, fastStream);
    const bool strictStreamOk = qevhost::ReadDrawingStrictly(again, "fuzz.json", strictStream, streamError);
    Check(fastOk == strictOk, strictOk ? "the quick reader refuses a drawing the strict reader reads"
                                       : "the quick reader reads a drawing the strict reader refuses: " + strictError);
    Check(fastStreamOk == strictOk, "the quick reader decides a stream otherwise than its text");
    Check(strictStreamOk == strictOk, "the strict reader decides a stream otherwise than its text");
    if (!strictOk) {
        Check(!strictError.empty(), "a refused drawing without a message");
        Check(streamError == strictError, "the strict reader words a stream's refusal otherwise: " + streamError);
        return false;
    }
    const std::string text = WrittenDrawing(strict, "the strict reader's drawing");
    Check(WrittenDrawing(fast, "the quick reader's drawing") == text, "the two readers read different drawings");
    Check(WrittenDrawing(fastStream, "the quick reader's drawing of a stream") == text,
          "the quick reader reads a stream otherwise than its text");
    Check(WrittenDrawing(strictStream, "the strict reader's drawing of a stream") == text,
          "the strict reader reads a stream otherwise than its text");
    drawing = std::move(strict);
    return true;
}

}  // namespace fuzz
