// qev_xls_reader FILE: opens an .xls workbook with FreeXL, answers with its sheet names, then
// hands over the cells of each sheet asked for, until its input ends. It runs as its own process
// because FreeXL can crash on a damaged file; the host then only sees a reader that stopped.
// Input and output are one socket (stdin and stdout); the frames are in xls_protocol.h.
#include "platform/automation/xls_protocol.h"
#include "platform/automation/xls_records.h"

#include <freexl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

bool WriteAll(const std::string& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = write(1, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The next request often follows within microseconds: awake for a short while, then asleep.
ssize_t Receive(void* into, std::size_t size) {
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (;;) {
        const ssize_t n = recv(0, into, size, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
        if (errno == EINTR || std::chrono::steady_clock::now() < spinUntil) continue;
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

// 0 at a clean end of input, -1 on a cut or refused frame, else 1 with the payload.
int ReadFrame(std::string& payload) {
    unsigned char header[xlsproto::kFrameHeader];
    std::size_t got = 0;
    std::uint32_t length = 0;
    while (got < sizeof header) {
        const ssize_t n = Receive(header + got, sizeof header - got);
        if (n <= 0) return got == 0 && n == 0 ? 0 : -1;
        got += static_cast<std::size_t>(n);
    }
    // Requests are a few bytes; anything long is not ours.
    if (!xlsproto::FrameLength(header, length) || length > 64) return -1;
    payload.resize(length);
    for (got = 0; got < length;) {
        const ssize_t n = Receive(&payload[got], length - got);
        if (n <= 0) return -1;
        got += static_cast<std::size_t>(n);
    }
    return 1;
}

// _exit: FreeXL leaves allocations behind on some damaged files, and nothing needs tearing down.
[[noreturn]] void Refuse(const char* code, int status) {
    xlsproto::AnswerWriter out;
    out.Refusal(true, code);
    WriteAll(out.Finish());
    _exit(status);
}

// Workbooks larger than this are read by FreeXL alone.
constexpr std::size_t kMaxRecordFile = 256 << 20;

// What the workbook's own records hold for the cells FreeXL gives no number: formulas (no value)
// and dates and times (a text without the fraction of a day). The records of a sheet are used
// only when the sheet lists agree, so that no cell is taken from another sheet.
std::vector<const xlsrecords::RecordSheet*> MatchRecordSheets(const std::vector<xlsrecords::RecordSheet>& read,
                                                               const std::vector<std::string>& names) {
    std::vector<const xlsrecords::RecordSheet*> matched(names.size(), nullptr);
    if (read.size() != names.size()) return matched;
    for (std::size_t s = 0; s < names.size(); ++s)
        if (read[s].name == names[s]) matched[s] = &read[s];
    return matched;
}

// The whole file, or empty when it cannot be read or is too large. No iostreams: their start-up
// alone would cost the reader's start a tenth of a millisecond.
std::string FileBytes(const char* path) {
    std::string file;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || file.size() + static_cast<std::size_t>(n) > kMaxRecordFile) {
            file.clear();
            break;
        }
        if (n == 0) break;
        file.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return file;
}

std::vector<xlsrecords::RecordSheet> ReadRecords(const char* path) {
    std::vector<xlsrecords::RecordSheet> sheets;
    if (!xlsrecords::ReadRecordSheets(FileBytes(path), sheets)) sheets.clear();
    return sheets;
}

// true when the records had a value for the cell FreeXL gave none or a date text.
bool AddRecordCell(xlsproto::AnswerWriter& out, unsigned int row, unsigned int column, const FreeXL_CellValue& cell,
                   const xlsrecords::RecordSheet* records) {
    const bool replaced = cell.type == FREEXL_CELL_NULL || cell.type == FREEXL_CELL_DATE ||
                          cell.type == FREEXL_CELL_DATETIME || cell.type == FREEXL_CELL_TIME;
    if (records == nullptr || !replaced) return false;
    const auto found = records->cells.find(xlsrecords::CellKey(row, column));
    if (found == records->cells.end()) return false;
    if (found->second.isText) out.AddText(row, column, found->second.text.c_str());
    else out.AddNumber(row, column, found->second.number);
    return true;
}

void AddCell(xlsproto::AnswerWriter& out, unsigned int row, unsigned int column, const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        out.AddInteger(row, column, cell.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        out.AddNumber(row, column, cell.value.double_value);
        break;
    case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE: case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME:
        out.AddText(row, column, cell.value.text_value);
        break;
    default:
        break;
    }
}

// The non-empty cells of one sheet, row by row; a sheet FreeXL cannot select has none.
std::string SheetAnswer(const void* handle, unsigned int sheets, std::uint16_t sheet,
                        const std::vector<const xlsrecords::RecordSheet*>& records) {
    xlsproto::AnswerWriter out;
    if (sheet >= sheets) {
        out.Refusal(false, "nosheet");
        return out.Finish();
    }
    out.BeginSheet();
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return out.Finish();
    // One past the reported size as well: cells outside the sheet are refused, never missed.
    const unsigned int lastRow = rows >= xlsproto::kMaxRows ? xlsproto::kMaxRows : rows + 1;
    const unsigned int lastColumn = columns >= xlsproto::kMaxColumns ? xlsproto::kMaxColumns : columns + 1u;
    for (unsigned int r = 0; r < lastRow; ++r) {
        for (unsigned int c = 0; c < lastColumn; ++c) {
            FreeXL_CellValue cell{};
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) == FREEXL_OK &&
                !AddRecordCell(out, r, c, cell, records[sheet]))
                AddCell(out, r, c, cell);
        }
    }
    return out.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) Refuse("usage", 2);
    const void* handle = nullptr;
    const int opened = freexl_open(argv[1], &handle);
    if (opened != FREEXL_OK) Refuse(std::to_string(opened).c_str(), 1);
    // FreeXL 1.0.6 says OK and gives no workbook for some it cannot read (long shared texts).
    if (handle == nullptr) Refuse("nohandle", 1);
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        Refuse("password", 1);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) sheets = 0;
    if (sheets > 0xFFFF) sheets = 0xFFFF;
    xlsproto::AnswerWriter opening;
    opening.BeginOpening();
    std::vector<std::string> names;
    for (unsigned int s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK)
            Refuse("sheetname", 1);
        opening.AddSheetName(name);
        names.emplace_back(name);
    }
    const std::vector<xlsrecords::RecordSheet> read = ReadRecords(argv[1]);
    const std::vector<const xlsrecords::RecordSheet*> records = MatchRecordSheets(read, names);
    if (!WriteAll(opening.Finish())) _exit(1);
    std::string request;
    for (;;) {
        const int got = ReadFrame(request);
        std::uint16_t sheet = 0;
        if (got == 0) _exit(0);
        if (got < 0 || !xlsproto::DecodeSheetRequest(request, sheet)) _exit(3);
        if (!WriteAll(SheetAnswer(handle, sheets, sheet, records))) _exit(1);
    }
}
