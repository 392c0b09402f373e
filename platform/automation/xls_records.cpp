// Reading the Workbook stream out of the compound file, then its sheet list and each sheet's
// number, RK, MULRK and FORMULA records. Every offset is checked against what was read; a chain
// that loops or leaves the file ends the reading.
#include "platform/automation/xls_records.h"

#include <algorithm>
#include <cstring>

namespace xlsrecords {
namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;
constexpr unsigned kStreamEntry = 2;

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBiff8 = 0x0600;

std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

double F64(const std::string& b, std::size_t at) {
    double value = 0;
    std::memcpy(&value, b.data() + at, sizeof value);
    return value;
}

// The compound file's sectors and allocation tables.
class CompoundFile {
public:
    explicit CompoundFile(const std::string& file) : file_(file) {}

    bool Open() {
        if (file_.size() < kHeaderSize || std::memcmp(file_.data(), kSignature, sizeof kSignature) != 0) return false;
        const unsigned shift = U16(file_, 0x1E), miniShift = U16(file_, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) return false;
        sectorSize_ = std::size_t{1} << shift;
        miniSectorSize_ = std::size_t{1} << miniShift;
        miniCutoff_ = U32(file_, 0x38);
        return ReadFat() && ReadChain(fat_, U32(file_, 0x30), sectorSize_, directory_) &&
               ReadChain(fat_, U32(file_, 0x3C), sectorSize_, miniFatBytes_) && ReadMiniStream();
    }

    // The stream named name (ASCII) in the root storage's directory.
    bool Stream(const char* name, std::string& out) const {
        for (std::size_t at = 0; at + kDirectoryEntrySize <= directory_.size(); at += kDirectoryEntrySize) {
            if (static_cast<unsigned char>(directory_[at + 0x42]) != kStreamEntry || !NameIs(at, name)) continue;
            const std::uint32_t start = U32(directory_, at + 0x74), size = U32(directory_, at + 0x78);
            const bool mini = size < miniCutoff_;
            if (!ReadChain(mini ? miniFat_ : fat_, start, mini ? miniSectorSize_ : sectorSize_, out, mini)) return false;
            if (out.size() < size) return false;
            out.resize(size);
            return true;
        }
        return false;
    }

private:
    const std::string& file_;
    std::size_t sectorSize_ = 512, miniSectorSize_ = 64;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_, miniFat_;
    std::string directory_, miniFatBytes_, miniStream_;

    bool Sector(std::uint32_t n, std::size_t& at) const {
        if (n > kLastRegularSector) return false;
        at = (static_cast<std::size_t>(n) + 1) * sectorSize_;
        return at < file_.size();
    }

    // The bytes of one sector; a file cut inside its last sector reads as zeros past its end.
    std::string SectorBytes(std::size_t at) const {
        std::string bytes = file_.substr(at, sectorSize_);
        bytes.resize(sectorSize_, '\0');
        return bytes;
    }

    bool ReadFat() {
        std::vector<std::uint32_t> fatSectors;
        const std::uint32_t fatCount = U32(file_, 0x2C);
        for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) fatSectors.push_back(U32(file_, 0x4C + 4 * i));
        std::uint32_t difat = U32(file_, 0x44);
        const std::size_t perSector = sectorSize_ / 4 - 1;
        for (std::uint32_t hops = 0; difat <= kLastRegularSector; ++hops) {
            std::size_t at = 0;
            if (hops > file_.size() / sectorSize_ || !Sector(difat, at)) return false;
            const std::string bytes = SectorBytes(at);
            for (std::size_t i = 0; i < perSector; ++i) fatSectors.push_back(U32(bytes, 4 * i));
            difat = U32(bytes, 4 * perSector);
        }
        if (fatCount > fatSectors.size()) return false;
        for (std::uint32_t i = 0; i < fatCount; ++i) {
            std::size_t at = 0;
            if (!Sector(fatSectors[i], at)) return false;
            const std::string bytes = SectorBytes(at);
            for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4) fat_.push_back(U32(bytes, k));
        }
        return true;
    }

    bool ReadMiniStream() {
        for (std::size_t k = 0; k + 4 <= miniFatBytes_.size(); k += 4) miniFat_.push_back(U32(miniFatBytes_, k));
        if (directory_.size() < kDirectoryEntrySize) return false;
        // The root entry's chain holds the mini stream.
        return U32(directory_, 0x74) == kEndOfChain || ReadChain(fat_, U32(directory_, 0x74), sectorSize_, miniStream_);
    }

    bool ReadChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t size, std::string& out,
                   bool mini = false) const {
        out.clear();
        // A chain longer than the sectors there are loops: it ends before it outgrows the file.
        const std::size_t sectors = mini ? miniStream_.size() / size : file_.size() / sectorSize_;
        for (std::uint32_t n = start, hops = 0; n != kEndOfChain; n = table[n], ++hops) {
            if (n >= table.size() || hops > sectors) return false;
            if (mini) {
                const std::size_t at = static_cast<std::size_t>(n) * size;
                if (at + size > miniStream_.size()) return false;
                out.append(miniStream_, at, size);
            } else {
                std::size_t at = 0;
                if (!Sector(n, at)) return false;
                out += SectorBytes(at);
            }
        }
        return true;
    }

    bool NameIs(std::size_t entry, const char* name) const {
        const std::size_t length = U16(directory_, entry + 0x40);
        if (length != 2 * (std::strlen(name) + 1)) return false;
        for (std::size_t i = 0; name[i] != 0; ++i)
            if (U16(directory_, entry + 2 * i) != static_cast<unsigned char>(name[i])) return false;
        return true;
    }
};

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// count characters from data[at] on, one byte each (Latin-1) or UTF-16; false when they do not fit.
bool ReadChars(const std::string& data, std::size_t at, std::size_t count, bool wide, std::string& out) {
    out.clear();
    if (at + count * (wide ? 2 : 1) > data.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = wide ? U16(data, at + 2 * i) : static_cast<unsigned char>(data[at + i]);
        if (wide && c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = U16(data, at + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return true;
}

struct Record {
    std::uint16_t type = 0;
    std::string data;
};

// The record at stream[at]; at moves past it. False at the stream's end or a cut record.
bool NextRecord(const std::string& stream, std::size_t& at, Record& record) {
    if (at + 4 > stream.size()) return false;
    record.type = U16(stream, at);
    const std::size_t length = U16(stream, at + 2);
    if (at + 4 + length > stream.size()) return false;
    record.data.assign(stream, at + 4, length);
    at += 4 + length;
    return true;
}

double RkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

// Whether each cell format (XF) of the workbook, by XF index, shows numbers in the General format.
using XfFormats = std::vector<bool>;
constexpr std::uint16_t kBuiltInGeneral = 0;

// A number in the General format is one FreeXL hands over as a number itself: not kept, so that
// the usual workbook costs the reader's start next to nothing.
void PutNumber(RecordSheet& sheet, const XfFormats& formats, std::uint16_t xf, std::uint32_t row,
               std::uint32_t column, double value) {
    if (xf < formats.size() && formats[xf]) return;
    RecordCell cell;
    cell.number = value;
    sheet.cells[CellKey(row, column)] = cell;
}

// A formula's cached result: a number, or a text in the STRING record that follows it.
void ReadFormula(const std::string& stream, std::size_t& at, const Record& r, RecordSheet& sheet) {
    if (r.data.size() < 14) return;
    const std::uint32_t row = U16(r.data, 0), column = U16(r.data, 2);
    if (U16(r.data, 12) != 0xFFFF) {
        RecordCell cell;
        cell.number = F64(r.data, 6);
        sheet.cells[CellKey(row, column)] = cell;
        return;
    }
    if (static_cast<unsigned char>(r.data[6]) != 0) return;   // a boolean, an error or nothing
    std::size_t next = at;
    Record text;
    if (!NextRecord(stream, next, text) || text.type != kString || text.data.size() < 3) return;
    RecordCell cell;
    cell.isText = true;
    if (!ReadChars(text.data, 3, U16(text.data, 0), (text.data[2] & 1) != 0, cell.text)) return;
    sheet.cells[CellKey(row, column)] = cell;
    at = next;
}

// The cells of the sheet whose BOF is at stream[at], up to its EOF.
bool ReadSheet(const std::string& stream, std::size_t at, const XfFormats& formats, RecordSheet& sheet) {
    Record r;
    if (!NextRecord(stream, at, r) || r.type != kBof || r.data.size() < 2 || U16(r.data, 0) != kBiff8) return false;
    while (NextRecord(stream, at, r) && r.type != kEof) {
        if (r.type == kNumber && r.data.size() >= 14) {
            PutNumber(sheet, formats, U16(r.data, 4), U16(r.data, 0), U16(r.data, 2), F64(r.data, 6));
        } else if (r.type == kRk && r.data.size() >= 10) {
            PutNumber(sheet, formats, U16(r.data, 4), U16(r.data, 0), U16(r.data, 2), RkValue(U32(r.data, 6)));
        } else if (r.type == kMulRk && r.data.size() >= 6) {
            const std::uint32_t row = U16(r.data, 0), first = U16(r.data, 2);
            for (std::size_t k = 0; 4 + 6 * k + 6 <= r.data.size() - 2; ++k)
                PutNumber(sheet, formats, U16(r.data, 4 + 6 * k), row, first + static_cast<std::uint32_t>(k),
                          RkValue(U32(r.data, 4 + 6 * k + 2)));
        } else if (r.type == kFormula) {
            ReadFormula(stream, at, r, sheet);
        }
    }
    return true;
}

}  // namespace

bool ReadRecordSheets(const std::string& file, std::vector<RecordSheet>& sheets) {
    sheets.clear();
    CompoundFile compound(file);
    std::string stream;
    if (!compound.Open() || !compound.Stream("Workbook", stream)) return false;
    std::size_t at = 0;
    Record r;
    if (!NextRecord(stream, at, r) || r.type != kBof || r.data.size() < 2 || U16(r.data, 0) != kBiff8) return false;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint16_t> general = {kBuiltInGeneral};   // number formats that read "General"
    XfFormats formats;
    while (NextRecord(stream, at, r) && r.type != kEof) {
        std::string text;
        if (r.type == kFormat && r.data.size() >= 5 &&
            ReadChars(r.data, 5, U16(r.data, 2), (r.data[4] & 1) != 0, text) && text == "General")
            general.push_back(U16(r.data, 0));
        if (r.type == kXf && r.data.size() >= 4)
            formats.push_back(std::find(general.begin(), general.end(), U16(r.data, 2)) != general.end());
        if (r.type != kBoundSheet || r.data.size() < 8) continue;
        RecordSheet sheet;
        if (!ReadChars(r.data, 8, static_cast<unsigned char>(r.data[6]), (r.data[7] & 1) != 0, sheet.name)) {
            sheets.clear();
            return false;
        }
        starts.push_back(U32(r.data, 0));
        sheets.push_back(std::move(sheet));
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // A chart or macro sheet has no cells of ours; a damaged offset leaves its sheet empty.
        if (starts[i] < stream.size()) ReadSheet(stream, starts[i], formats, sheets[i]);
    }
    return true;
}

}  // namespace xlsrecords
