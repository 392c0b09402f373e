// Encoding and decoding of the reader's frames; every read of a payload is checked against its end.
#include "platform/automation/xls_protocol.h"

#include <algorithm>
#include <cstring>

namespace xlsproto {
namespace {

// Both sides of the exchange share the layouts written here, so a change to a writer method needs
// the same change in its decoder. AnswerWriter starts a frame with room left for the payload
// length and the count, appends entries, and fills in both in Finish. The decoders take a payload
// without its length header and walk it with Reader, whose failure sticks, so several reads can be
// made before one check. DecodeSheet also proves the cells ascend by key and then builds the row
// index; FindCell depends on both.
constexpr char kMagic[4] = {'Q', 'E', 'V', 'X'};
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kRefused = 1;
constexpr std::size_t kCellHead = 4;   // row u16, column u8, kind u8

// Byte by byte in a fixed order, so any host writes the same frames; compilers merge these into
// single loads and stores on little-endian machines.
void PutU16(char* at, std::uint16_t v) {
    // Low byte first: 0x1234 is stored as 34 12.
    at[0] = static_cast<char>(v & 0xFF);
    at[1] = static_cast<char>(v >> 8);
}
void PutU32(char* at, std::uint32_t v) {
    PutU16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    PutU16(at + 2, static_cast<std::uint16_t>(v >> 16));
}
void PutU64(char* at, std::uint64_t v) {
    PutU32(at, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    PutU32(at + 4, static_cast<std::uint32_t>(v >> 32));
}
std::uint16_t GetU16(const char* at) {
    // The casts to unsigned char matter where char is signed: a byte of 0xFF would otherwise
    // become -1 and set all the upper bits of the result.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8);
}
std::uint32_t GetU32(const char* at) {
    return static_cast<std::uint32_t>(GetU16(at)) | static_cast<std::uint32_t>(GetU16(at + 2)) << 16;
}
std::uint64_t GetU64(const char* at) {
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return static_cast<std::uint64_t>(GetU32(at)) | static_cast<std::uint64_t>(GetU32(at + 4)) << 32;
}

// A cursor over one payload: each read fails, and stays failed, past the end.
class Reader {
public:
    explicit Reader(const std::string& payload) : at_(payload.data()), end_(payload.data() + payload.size()) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && at_ == end_; }
    std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }

    // The next n bytes, or null (and failed) when fewer are left.
    const char* Take(std::size_t n) {
        // Compares n with the bytes left instead of advancing the pointer first, so a huge
        // announced size cannot form a pointer past the payload.
        if (!Have(n)) return nullptr;
        const char* at = at_;
        at_ += n;
        return at;
    }
    // A failed read gives 0, which is also kOk and a valid count. Callers must therefore check Ok
    // or AtEnd before they trust what they read.
    std::uint8_t U8() {
        const char* at = Take(1);
        return at ? static_cast<std::uint8_t>(*at) : 0;
    }
    std::uint16_t U16() {
        const char* at = Take(2);
        return at ? GetU16(at) : 0;
    }
    std::uint32_t U32() {
        const char* at = Take(4);
        return at ? GetU32(at) : 0;
    }
    double F64() {
        const char* at = Take(8);
        const std::uint64_t bits = at ? GetU64(at) : 0;
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool Text(std::size_t size, std::string& out) {
        if (!Have(size)) return false;
        out.assign(at_, size);
        at_ += size;
        return true;
    }
    bool Magic() {
        if (!Have(sizeof kMagic) || std::memcmp(at_, kMagic, sizeof kMagic) != 0) return ok_ = false;
        at_ += sizeof kMagic;
        return true;
    }

private:
    bool Have(std::size_t n) {
        if (ok_ && Left() >= n) return true;
        ok_ = false;
        return false;
    }
    const char* at_;
    const char* end_;
    bool ok_ = true;
};

// True means the refusal itself was well formed, so callers of the decoders must look at refused
// as well as at the result. Bytes left over after the code make it malformed.
bool DecodeRefusal(Reader& in, bool& refused, std::string& code) {
    refused = true;
    return in.Text(in.U16(), code) && in.AtEnd();
}

bool DecodeCell(Reader& in, Cell& cell, std::vector<std::string>& texts) {
    const char* head = in.Take(kCellHead);
    if (head == nullptr) return false;
    // Row 2, column 5 gives key 2 * 256 + 5 = 517. With a 16-bit row and an 8-bit column, no key
    // can lie outside the grid.
    cell.key = CellKey(GetU16(head), static_cast<unsigned char>(head[2]));
    const auto kind = static_cast<std::uint8_t>(head[3]);
    switch (kind) {
    case static_cast<std::uint8_t>(CellKind::Int):
        cell.kind = CellKind::Int;
        // Going through int32 restores the sign: -1 travels as 0xFFFFFFFF and would otherwise read
        // back as 4294967295.
        cell.number = static_cast<std::int32_t>(in.U32());
        break;
    case static_cast<std::uint8_t>(CellKind::Double):
        cell.kind = CellKind::Double;
        cell.number = in.F64();
        break;
    case static_cast<std::uint8_t>(CellKind::Text):
        cell.kind = CellKind::Text;
        // Taken before the new text is appended, so the size is the index that text is about to
        // get.
        cell.text = static_cast<std::uint32_t>(texts.size());
        texts.emplace_back();
        return in.Text(in.U32(), texts.back());
    default:
        return false;
    }
    return in.Ok();
}

// Needs cells sorted by key, because the last one sets the number of rows and i only moves
// forward. Keys 0, 1 and 517 give three rows and rowStart {0, 2, 2, 3}: row 1 is empty, and the
// extra last entry closes row 2. With no cells, rowStart is {0}.
void IndexRows(SheetAnswer& sheet) {
    const std::uint32_t rows = sheet.cells.empty() ? 0 : sheet.cells.back().key / kMaxColumns + 1;
    sheet.rowStart.assign(rows + 1, 0);
    std::uint32_t i = 0;
    for (std::uint32_t r = 0; r <= rows; ++r) {
        while (i < sheet.cells.size() && sheet.cells[i].key / kMaxColumns < r) ++i;
        sheet.rowStart[r] = i;
    }
}

}  // namespace

bool FrameLength(const unsigned char header[kFrameHeader], std::uint32_t& length) {
    length = GetU32(reinterpret_cast<const char*>(header));
    return length <= kMaxFrame;
}

std::string SheetRequest(std::uint16_t sheet) {
    // The leading 3 is the payload length: one byte of request kind and two of sheet number. Sheet
    // 258 ends in the bytes 2, 1.
    const char frame[] = {3, 0, 0, 0, static_cast<char>(kRequestSheet), static_cast<char>(sheet & 0xFF),
                          static_cast<char>(sheet >> 8)};
    return std::string(frame, sizeof frame);
}

bool DecodeSheetRequest(const std::string& payload, std::uint16_t& sheet) {
    Reader in(payload);
    if (in.U8() != kRequestSheet) return false;
    sheet = in.U16();
    // AtEnd also catches a payload cut inside the sheet number, as it is false after a failed
    // read. The sheet may have been overwritten even when the result is false.
    return in.AtEnd();
}

// The returned pointer holds only until the next Grow, which may move the buffer; write through it
// before adding more.
char* AnswerWriter::Grow(std::size_t n) {
    // Grown by doubling and cut to size in Finish: a cell costs a few stores, not a resize.
    if (used_ + n > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), used_ + n));
    char* at = &bytes_[used_];
    used_ += n;
    return at;
}

// Starts over, dropping any unfinished frame. The first kFrameHeader bytes are skipped for the
// length. The count lands at offset 10 in an opening (4 header, 4 magic, version, status) and at
// offset 5 in a sheet answer.
void AnswerWriter::Begin(bool opening, std::uint8_t status, std::size_t countBytes) {
    bytes_.assign(256, '\0');
    used_ = kFrameHeader;
    if (opening) {
        std::memcpy(Grow(sizeof kMagic), kMagic, sizeof kMagic);
        *Grow(1) = static_cast<char>(kVersion);
    }
    *Grow(1) = static_cast<char>(status);
    // Kept as an offset, not a pointer, because later growth can move the bytes.
    countAt_ = used_;
    countBytes_ = countBytes;
    count_ = 0;
    Grow(countBytes);
}

void AnswerWriter::BeginOpening() { Begin(true, kOk, 2); }

void AnswerWriter::AddSheetName(const char* utf8) {
    // The length prefix has 16 bits, so a longer name is cut at 65535 bytes. A null name is
    // written as an empty one, which keeps the count in step with the sheets.
    const std::size_t size = std::min<std::size_t>(std::strlen(utf8 ? utf8 : ""), 0xFFFF);
    char* at = Grow(2 + size);
    PutU16(at, static_cast<std::uint16_t>(size));
    std::memcpy(at + 2, utf8 ? utf8 : "", size);
    ++count_;
}

void AnswerWriter::BeginSheet() { Begin(false, kOk, 4); }

// Does not check order or range: row and column are narrowed to 16 and 8 bits, and cells must be
// added by ascending row, then column, or DecodeSheet rejects the whole answer.
char* AnswerWriter::AddCell(std::uint32_t row, std::uint32_t column, CellKind kind, std::size_t valueBytes) {
    char* at = Grow(kCellHead + valueBytes);
    PutU16(at, static_cast<std::uint16_t>(row));
    at[2] = static_cast<char>(column);
    at[3] = static_cast<char>(kind);
    ++count_;
    return at + kCellHead;
}

void AnswerWriter::AddNumber(std::uint32_t row, std::uint32_t column, double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern, so the value arrives exactly, with no rounding through text.
    std::memcpy(&bits, &value, sizeof bits);
    PutU64(AddCell(row, column, CellKind::Double, 8), bits);
}

void AnswerWriter::AddInteger(std::uint32_t row, std::uint32_t column, std::int32_t value) {
    PutU32(AddCell(row, column, CellKind::Int, 4), static_cast<std::uint32_t>(value));
}

void AnswerWriter::AddText(std::uint32_t row, std::uint32_t column, const char* utf8) {
    const std::size_t size = std::strlen(utf8 ? utf8 : "");
    char* at = AddCell(row, column, CellKind::Text, 4 + size);
    PutU32(at, static_cast<std::uint32_t>(size));
    std::memcpy(at + 4, utf8 ? utf8 : "", size);
}

void AnswerWriter::Refusal(bool opening, const char* code) {
    // Zero count bytes: a refusal carries no count, and Finish then patches only the length.
    Begin(opening, kRefused, 0);
    const std::size_t size = std::min<std::size_t>(std::strlen(code), 0xFFFF);
    char* at = Grow(2 + size);
    PutU16(at, static_cast<std::uint16_t>(size));
    std::memcpy(at + 2, code, size);
}

std::string AnswerWriter::Finish() {
    if (used_ < kFrameHeader) return {};   // nothing begun
    bytes_.resize(used_);
    used_ = 0;
    // The length leaves out the header itself: an opening without sheets is 12 bytes long and
    // announces 8.
    PutU32(&bytes_[0], static_cast<std::uint32_t>(bytes_.size() - kFrameHeader));
    if (countBytes_ == 2) PutU16(&bytes_[countAt_], static_cast<std::uint16_t>(count_));
    if (countBytes_ == 4) PutU32(&bytes_[countAt_], count_);
    std::string frame;
    frame.swap(bytes_);
    return frame;
}

bool DecodeOpening(const std::string& payload, Opening& out) {
    out = Opening();
    Reader in(payload);
    if (!in.Magic() || in.U8() != kVersion) return false;
    const std::uint8_t status = in.U8();
    if (status == kRefused) return DecodeRefusal(in, out.refused, out.refusal);
    if (status != kOk) return false;
    const std::uint16_t count = in.U16();
    out.sheetNames.resize(count);
    for (std::string& name : out.sheetNames)
        if (!in.Text(in.U16(), name)) return false;
    // A payload cut before the status or count reads those as 0 and gets this far, where the
    // sticky failure rejects it.
    return in.AtEnd();
}

bool DecodeSheet(const std::string& payload, SheetAnswer& out) {
    out = SheetAnswer();
    Reader in(payload);
    const std::uint8_t status = in.U8();
    if (status == kRefused) return DecodeRefusal(in, out.refused, out.refusal);
    if (status != kOk) return false;
    const std::uint32_t count = in.U32();
    // Every cell takes at least its head and four bytes, and a sheet holds no more than its grid:
    // a count past either is a lie, not a size to allocate for.
    if (!in.Ok() || count > in.Left() / (kCellHead + 4) || count > kMaxRows * kMaxColumns) return false;
    out.cells.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!DecodeCell(in, out.cells[i], out.texts)) return false;
        // Equal keys are refused too, so each position holds at most one cell and FindCell may
        // stop at the first key that is not smaller.
        if (i > 0 && out.cells[i].key <= out.cells[i - 1].key) return false;
    }
    if (!in.AtEnd()) return false;
    IndexRows(out);
    return true;
}

const Cell* FindCell(const SheetAnswer& sheet, std::uint32_t row, std::uint32_t column) {
    // Covers rows past the last cell, and also a refused answer, whose rowStart is empty.
    if (row + 1 >= sheet.rowStart.size()) return nullptr;
    const std::uint32_t key = CellKey(row, column);
    // A row holds at most 256 cells; the master's hold nine, so a scan beats a search.
    for (std::uint32_t i = sheet.rowStart[row]; i < sheet.rowStart[row + 1]; ++i)
        if (sheet.cells[i].key >= key) return sheet.cells[i].key == key ? &sheet.cells[i] : nullptr;
    return nullptr;
}

}  // namespace xlsproto
