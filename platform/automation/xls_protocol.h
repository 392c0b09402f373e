// The wire format between the automation stand-in and its reader process qev_xls_reader: framed,
// little-endian binary requests and answers, encoded and decoded without streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsproto {

// One cell as the reader hands it over. Whole numbers and others travel apart (4 or 8 bytes) but
// read back alike; texts are UTF-8 (dates and times come as text too).
enum class CellKind : std::uint8_t { Int = 1, Double = 2, Text = 3 };

struct Cell {
    std::uint32_t key = 0;   // row * 256 + column, both 0-based
    CellKind kind = CellKind::Double;
    std::uint32_t text = 0;  // Text: its index in the answer's texts
    double number = 0;       // Int and Double
};

// The first answer of a reader: the workbook's sheet names in order, or why it refused the file
// (a FreeXL error code as decimal text, "password", "sheetname" or "usage").
struct Opening {
    bool refused = false;
    std::string refusal;
    std::vector<std::string> sheetNames;
};

// The answer to a sheet request: the sheet's non-empty cells by ascending key, or a refusal.
struct SheetAnswer {
    bool refused = false;
    std::string refusal;
    std::vector<Cell> cells;
    std::vector<std::string> texts;
    // Filled by the decoder: the cells of row r are cells[rowStart[r]] up to cells[rowStart[r + 1]];
    // rows past the last cell's have none.
    std::vector<std::uint32_t> rowStart;
};

constexpr std::size_t kFrameHeader = 4;             // the payload's length, u32
constexpr std::uint32_t kMaxFrame = 256u << 20;     // far above a full .xls sheet
constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kRequestSheet = 'S';
constexpr std::uint32_t kMaxRows = 65536;           // the .xls format's sheet size
constexpr std::uint32_t kMaxColumns = 256;

inline std::uint32_t CellKey(std::uint32_t row, std::uint32_t column) { return row * kMaxColumns + column; }

// The payload length a frame header announces; false when it is past kMaxFrame.
bool FrameLength(const unsigned char header[kFrameHeader], std::uint32_t& length);

// Requests, framed.
std::string SheetRequest(std::uint16_t sheet);
// False for anything but a well-formed sheet request payload.
bool DecodeSheetRequest(const std::string& payload, std::uint16_t& sheet);

// Answers are built into one frame: begin, add, then Finish patches in the length.
class AnswerWriter {
public:
    void BeginOpening();
    void AddSheetName(const char* utf8);
    void BeginSheet();
    void AddNumber(std::uint32_t row, std::uint32_t column, double value);
    void AddInteger(std::uint32_t row, std::uint32_t column, std::int32_t value);
    void AddText(std::uint32_t row, std::uint32_t column, const char* utf8);
    // A refusal as the whole answer (opening or sheet), with its code.
    void Refusal(bool opening, const char* code);
    // The finished frame; the writer is then empty again.
    std::string Finish();

private:
    void Begin(bool opening, std::uint8_t status, std::size_t countBytes);
    char* Grow(std::size_t n);   // n more bytes at the end, to be written
    char* AddCell(std::uint32_t row, std::uint32_t column, CellKind kind, std::size_t valueBytes);

    std::string bytes_;
    std::size_t used_ = 0;         // bytes of bytes_ written so far
    std::size_t countAt_ = 0;      // where the sheet or cell count goes, written by Finish
    std::size_t countBytes_ = 0;
    std::uint32_t count_ = 0;
};

// Payload decoders; false for a malformed payload (cut short, out of order, past the sheet).
bool DecodeOpening(const std::string& payload, Opening& out);
bool DecodeSheet(const std::string& payload, SheetAnswer& out);

// The cell at a 0-based row and column of a decoded answer, or null.
const Cell* FindCell(const SheetAnswer& sheet, std::uint32_t row, std::uint32_t column);

}  // namespace xlsproto
