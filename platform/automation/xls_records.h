// The cell values FreeXL does not hand over, read from the workbook's own BIFF8 records: the
// cached results of formulas (FreeXL gives such cells no value) and the numbers behind dates and
// times (FreeXL gives them as date texts, without their fraction of a day).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace xlsrecords {

struct RecordCell {
    bool isText = false;
    double number = 0;
    std::string text;       // UTF-8, for a formula whose result is a text
};

// One worksheet's formula results and its numbers that are not in the General format (those
// FreeXL may give as dates or times), keyed by CellKey(row, column).
struct RecordSheet {
    std::string name;       // UTF-8
    std::unordered_map<std::uint32_t, RecordCell> cells;
};

inline std::uint32_t CellKey(std::uint32_t row, std::uint32_t column) { return row << 16 | (column & 0xFFFF); }

// The sheets of a BIFF8 workbook (an OLE compound file with a Workbook stream), in the order of
// its sheet list. False, with nothing in sheets, for anything else or a file damaged where this
// reading needs it: the caller then keeps to what FreeXL gives.
bool ReadRecordSheets(const std::string& file, std::vector<RecordSheet>& sheets);

}  // namespace xlsrecords
