// Encoding and decoding of the reader's frames; every read of a payload is checked against its end.
#include "platform/automation/xls_protocol.h"

#include <algorithm>
#include <cstring>

namespace xlsproto {
namespace {

constexpr char kMagic[4] = {'Q', 'E', 'V', 'X'};
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kRefused = 1;
constexpr std::size_t kCellHead = 4;   // row u16, column u8, kind u8

void PutU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A cursor over one payload: each read fails, and stays failed, past the end.
class Reader {
public:
    explicit Reader(const std::string& payload) : at_(payload.data()), end_(payload.data() + payload.size()) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && at_ == end_; }
    std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }

    std::uint64_t Unsigned(int bytes) {
        if (!Have(static_cast<std::size_t>(bytes))) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(at_[i])) << (8 * i);
        at_ += bytes;
        return v;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    double F64() {
        const std::uint64_t bits = Unsigned(8);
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

bool DecodeRefusal(Reader& in, bool& refused, std::string& code) {
    refused = true;
    return in.Text(in.U16(), code) && in.AtEnd();
}

bool DecodeCell(Reader& in, Cell& cell, std::vector<std::string>& texts) {
    const std::uint32_t row = in.U16();
    const std::uint32_t column = in.U8();
    const std::uint8_t kind = in.U8();
    cell.key = CellKey(row, column);
    switch (kind) {
    case static_cast<std::uint8_t>(CellKind::Int):
        cell.kind = CellKind::Int;
        cell.number = static_cast<std::int32_t>(in.U32());
        break;
    case static_cast<std::uint8_t>(CellKind::Double):
        cell.kind = CellKind::Double;
        cell.number = in.F64();
        break;
    case static_cast<std::uint8_t>(CellKind::Text):
        cell.kind = CellKind::Text;
        cell.text = static_cast<std::uint32_t>(texts.size());
        texts.emplace_back();
        return in.Text(in.U32(), texts.back());
    default:
        return false;
    }
    return in.Ok();
}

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
    length = 0;
    for (std::size_t i = 0; i < kFrameHeader; ++i) length |= static_cast<std::uint32_t>(header[i]) << (8 * i);
    return length <= kMaxFrame;
}

std::string SheetRequest(std::uint16_t sheet) {
    const char frame[] = {3, 0, 0, 0, static_cast<char>(kRequestSheet), static_cast<char>(sheet & 0xFF),
                          static_cast<char>(sheet >> 8)};
    return std::string(frame, sizeof frame);
}

bool DecodeSheetRequest(const std::string& payload, std::uint16_t& sheet) {
    Reader in(payload);
    if (in.U8() != kRequestSheet) return false;
    sheet = in.U16();
    return in.AtEnd();
}

void AnswerWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void AnswerWriter::U32(std::uint32_t v) {
    char b[4];
    PutU32(b, v);
    Bytes(b, 4);
}

void AnswerWriter::Begin(bool opening, std::uint8_t status) {
    bytes_.assign(kFrameHeader, '\0');
    if (opening) {
        Bytes(kMagic, sizeof kMagic);
        U8(kVersion);
    }
    U8(status);
    countAt_ = bytes_.size();
    count_ = 0;
}

void AnswerWriter::BeginOpening() {
    Begin(true, kOk);
    U16(0);
}

void AnswerWriter::AddSheetName(const char* utf8) {
    const std::size_t size = std::min<std::size_t>(std::strlen(utf8 ? utf8 : ""), 0xFFFF);
    U16(static_cast<std::uint16_t>(size));
    Bytes(utf8 ? utf8 : "", size);
    ++count_;
    bytes_[countAt_] = static_cast<char>(count_ & 0xFF);
    bytes_[countAt_ + 1] = static_cast<char>((count_ >> 8) & 0xFF);
}

void AnswerWriter::BeginSheet() {
    Begin(false, kOk);
    U32(0);
}

void AnswerWriter::CellHead(std::uint32_t row, std::uint32_t column, CellKind kind) {
    U16(static_cast<std::uint16_t>(row));
    U8(static_cast<std::uint8_t>(column));
    U8(static_cast<std::uint8_t>(kind));
    PutU32(&bytes_[countAt_], ++count_);
}

void AnswerWriter::AddNumber(std::uint32_t row, std::uint32_t column, double value) {
    CellHead(row, column, CellKind::Double);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

void AnswerWriter::AddInteger(std::uint32_t row, std::uint32_t column, std::int32_t value) {
    CellHead(row, column, CellKind::Int);
    U32(static_cast<std::uint32_t>(value));
}

void AnswerWriter::AddText(std::uint32_t row, std::uint32_t column, const char* utf8) {
    CellHead(row, column, CellKind::Text);
    const std::size_t size = std::strlen(utf8 ? utf8 : "");
    U32(static_cast<std::uint32_t>(size));
    Bytes(utf8 ? utf8 : "", size);
}

void AnswerWriter::Refusal(bool opening, const char* code) {
    Begin(opening, kRefused);
    const std::size_t size = std::min<std::size_t>(std::strlen(code), 0xFFFF);
    U16(static_cast<std::uint16_t>(size));
    Bytes(code, size);
}

std::string AnswerWriter::Finish() {
    PutU32(&bytes_[0], static_cast<std::uint32_t>(bytes_.size() - kFrameHeader));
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
    return in.AtEnd();
}

bool DecodeSheet(const std::string& payload, SheetAnswer& out) {
    out = SheetAnswer();
    Reader in(payload);
    const std::uint8_t status = in.U8();
    if (status == kRefused) return DecodeRefusal(in, out.refused, out.refusal);
    if (status != kOk) return false;
    const std::uint32_t count = in.U32();
    // Every cell takes at least its head and four bytes: a count past that is a lie, not a size.
    if (!in.Ok() || count > in.Left() / (kCellHead + 4)) return false;
    out.cells.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!DecodeCell(in, out.cells[i], out.texts)) return false;
        if (i > 0 && out.cells[i].key <= out.cells[i - 1].key) return false;
    }
    if (!in.AtEnd()) return false;
    IndexRows(out);
    return true;
}

const Cell* FindCell(const SheetAnswer& sheet, std::uint32_t row, std::uint32_t column) {
    if (row + 1 >= sheet.rowStart.size()) return nullptr;
    const std::uint32_t key = CellKey(row, column);
    // A row holds at most 256 cells; the master's hold nine, so a scan beats a search.
    for (std::uint32_t i = sheet.rowStart[row]; i < sheet.rowStart[row + 1]; ++i)
        if (sheet.cells[i].key >= key) return sheet.cells[i].key == key ? &sheet.cells[i] : nullptr;
    return nullptr;
}

}  // namespace xlsproto
