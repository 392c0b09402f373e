// The host side of the workbook reader: whatever the reader process prints (the input) is
// decoded or refused with a reason, and the workbook it describes answers every call the
// plug-in makes of it. The reader process itself is replaced by the input, through the
// automation library's one seam to it, RunWorkbookReader.
#include "fuzzing/fuzz_check.h"
#include "platform/automation/automation_server.h"
#include "platform/automation/dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readerOutput;   // what the replaced reader prints for the current input

// Members of the application's object model the plug-in calls.
constexpr DispId kWorkbooks = 0x23C;
constexpr DispId kOpen = 0x783;
constexpr DispId kWorksheets = 0x1EE;
constexpr DispId kCount = 0x76;
constexpr DispId kItem = 0xAA;
constexpr DispId kName = 0x6E;
constexpr DispId kActivate = 0x130;
constexpr DispId kRange = 0xC5;
constexpr DispId kValue2 = 0x56C;
constexpr DispId kQuit = 0x12E;

constexpr int kMaxSheets = 8;
constexpr std::size_t kMaxCells = 16;

bool Member(DispatchDriver& on, DispId id, InvokeKind kind, VariantType type, Variant& out,
            const std::vector<Variant>& args = {}) {
    const bool done = on.InvokeHelper(id, kind, type, &out, args);
    fuzz::Check(done || !on.LastError().empty(), "a failed call without a reason");
    return done;
}

std::wstring Address(unsigned long row, unsigned long column) {
    std::wstring letters;
    for (unsigned long c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (c - 1) % 26));
    return letters + std::to_wstring(row + 1);
}

// Corners of the sheet, and the cells the input names for this sheet (0-based), found naively.
std::vector<std::wstring> CellsToRead(int sheet) {
    std::vector<std::wstring> cells = {L"A1", L"B2", L"I401", L"IV65536", L"A65536"};
    std::istringstream lines(readerOutput);
    std::string line;
    while (std::getline(lines, line) && cells.size() < kMaxCells) {
        unsigned long s = 0, r = 0, c = 0;
        if (std::sscanf(line.c_str(), "cell %lu %lu %lu", &s, &r, &c) == 3 && s == static_cast<unsigned long>(sheet) &&
            r < 65536 && c < 256)
            cells.push_back(Address(r, c));
    }
    return cells;
}

void ReadSheet(DispatchDriver& worksheets, int n) {
    Variant sheet;
    if (!Member(worksheets, kItem, InvokeKind::PropertyGet, VariantType::Dispatch, sheet, {Variant::I4(n)})) return;
    DispatchDriver ws;
    ws.AttachDispatch(sheet.dispatch);
    Variant name;
    fuzz::Check(Member(ws, kName, InvokeKind::PropertyGet, VariantType::Text, name), "a sheet without a name");
    fuzz::Check(ws.InvokeHelper(kActivate, InvokeKind::Method, VariantType::Empty, nullptr), "a sheet that cannot be made active");
    for (const std::wstring& cell : CellsToRead(n - 1)) {
        Variant range;
        fuzz::Check(Member(ws, kRange, InvokeKind::PropertyGet, VariantType::Dispatch, range, {Variant::Text(cell)}),
                    "a cell address refused");
        DispatchDriver r;
        r.AttachDispatch(range.dispatch);
        Variant value;
        fuzz::Check(Member(r, kValue2, InvokeKind::PropertyGet, VariantType::Any, value), "a cell that cannot be read");
        fuzz::Check(value.type == VariantType::Empty || value.type == VariantType::R8 || value.type == VariantType::Text,
                    "a cell value of another type");
    }
}

void ReadWorkbook(DispatchDriver& application) {
    Variant workbooks, workbook, worksheets, count;
    fuzz::Check(Member(application, kWorkbooks, InvokeKind::PropertyGet, VariantType::Dispatch, workbooks), "no Workbooks");
    DispatchDriver books;
    books.AttachDispatch(workbooks.dispatch);
    if (!Member(books, kOpen, InvokeKind::Method, VariantType::Dispatch, workbook, {Variant::Text(L"/fuzz/Morvel.xls")})) return;
    DispatchDriver book;
    book.AttachDispatch(workbook.dispatch);
    fuzz::Check(Member(book, kWorksheets, InvokeKind::PropertyGet, VariantType::Dispatch, worksheets), "no Worksheets");
    DispatchDriver sheets;
    sheets.AttachDispatch(worksheets.dispatch);
    fuzz::Check(Member(sheets, kCount, InvokeKind::PropertyGet, VariantType::I4, count), "no sheet count");
    fuzz::Check(count.integer >= 0, "a negative sheet count");
    for (int n = 1; n <= count.integer && n <= kMaxSheets; ++n) ReadSheet(sheets, n);
    Variant beyond;
    fuzz::Check(!sheets.InvokeHelper(kItem, InvokeKind::PropertyGet, VariantType::Dispatch, &beyond,
                                     {Variant::I4(static_cast<std::int32_t>(count.integer + 1))}),
                "a sheet beyond the count");
}

}  // namespace

namespace automation {

// Stands in for the reader process: it "printed" the input and ended.
bool RunWorkbookReader(const std::wstring&, std::string& output, std::wstring&) {
    output = readerOutput;
    return true;
}

void HandOverToUser(const std::wstring&) {}

}  // namespace automation

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readerOutput.assign(reinterpret_cast<const char*>(data), size);
    DispatchDriver application;
    fuzz::Check(application.CreateDispatch(L"Excel.Application"), "no application object");
    ReadWorkbook(application);
    application.InvokeHelper(kQuit, InvokeKind::Method, VariantType::Empty, nullptr);
    return 0;
}
