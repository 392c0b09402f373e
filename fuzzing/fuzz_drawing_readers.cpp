// The two drawing readers alone, compared on every input: the same verdict, the same drawing,
// the same message from a text and a stream. Faster than fuzz_drawing, so it goes deeper into
// the syntax.
#include "fuzzing/drawing_readers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qev::Drawing drawing;
    fuzz::ReadersAgree(std::string(reinterpret_cast<const char*>(data), size), drawing);
    return 0;
}
