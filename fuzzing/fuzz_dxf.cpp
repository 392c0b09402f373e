// The DXF export of any drawing that reads: written whole, with finite numbers only, or refused
// with a message and no file; never an abort, and nothing but the file left in its folder.
#include "fuzzing/fuzz_check.h"
#include "fuzzing/fuzz_support.h"
#include "qevhost/drawing_file.h"
#include "qevhost/render/dxf_writer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Each input that parses as a drawing is exported under this one name into an emptied scratch
// folder, then judged first by what the folder holds and then by the file's text. The export and
// the folder count share the name, so a file of another name there is a finding.
const char* const kFileName = "out.dxf";

const fs::path& Folder() { return fuzz::ScratchFolder("dxf"); }

std::size_t FilesInFolder() {
    std::size_t n = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder(), ec)) {
        fuzz::Check(entry.path().filename() == kFileName, "a file left beside the export: " + entry.path().filename().string());
        ++n;
    }
    return n;
}

// Group codes 10-59 carry real numbers: each must read as a finite one.
void CheckNumbers(const std::string& dxf) {
    // Walks the text as pairs of lines, a group code and then its value: in "10\n2.5\n" the code
    // ends at 2, the value at 6, and the next pair starts at 7.
    std::size_t pos = 0;
    while (pos < dxf.size()) {
        const std::size_t codeEnd = dxf.find('\n', pos);
        fuzz::Check(codeEnd != std::string::npos, "the DXF file ends inside a group");
        const std::size_t valueEnd = dxf.find('\n', codeEnd + 1);
        fuzz::Check(valueEnd != std::string::npos, "the DXF file ends before a group's value");
        const long code = std::strtol(dxf.c_str() + pos, nullptr, 10);
        if (code >= 10 && code <= 59) {
            const std::string value = dxf.substr(codeEnd + 1, valueEnd - codeEnd - 1);
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // strtod also accepts "nan" and "inf", so having read something is not enough.
            fuzz::Check(end != value.c_str() && std::isfinite(number),
                        "group " + std::to_string(code) + " holds no finite number: " + value);
        }
        pos = valueEnd + 1;
    }
    // An empty file skips the loop and fails here; the size test also keeps the subtraction from
    // wrapping.
    fuzz::Check(dxf.size() >= 4 && dxf.compare(dxf.size() - 4, 4, "EOF\n") == 0, "the DXF file does not end in EOF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    qev::Drawing drawing;
    std::string error;
    if (!qevhost::ParseDrawing(input, "fuzz.json", drawing, error)) return 0;
    // Without this, a file from an earlier input would be counted as this export's.
    fuzz::EmptyFolder(Folder());
    const fs::path file = Folder() / kFileName;
    // Cleared so that a message found after a refusal can only come from the export.
    error.clear();
    if (!qevhost::WriteDxf(drawing, file.string(), error)) {
        fuzz::Check(!error.empty(), "a refused export without a message");
        fuzz::Check(FilesInFolder() == 0, "a refused export left a file");
        return 0;
    }
    fuzz::Check(FilesInFolder() == 1, "an export reported written left no file");
    CheckNumbers(fuzz::ReadWholeFile(file));
    return 0;
}
