// The reader process's own reading of a workbook's records (formula results, the numbers behind
// dates): any bytes give sheets or a refusal, never a read outside the file, and every name and
// text comes out as UTF-8.
#include "fuzzing/fuzz_check.h"
#include "platform/automation/xls_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::vector<xlsrecords::RecordSheet> sheets;
    if (!xlsrecords::ReadRecordSheets(file, sheets)) {
        fuzz::Check(sheets.empty(), "a refusal left sheets behind");
        return 0;
    }
    for (const xlsrecords::RecordSheet& sheet : sheets) {
        fuzz::Check(IsUtf8(sheet.name), "a sheet name that is not UTF-8");
        for (const auto& entry : sheet.cells)
            fuzz::Check(!entry.second.isText || IsUtf8(entry.second.text), "a text that is not UTF-8");
    }
    return 0;
}
