// The dispatch calls of ZarnExcel, with the application's dispatch ids and argument lists.
#include "morvel/master/zarn_excel.h"

#include "platform/automation/dispatch_ids.h"
#include "platform/dialogs/framework.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace morvel {
namespace {

using namespace excel_dispid;

// Works down a chain of dispatch objects, each fetched from one before it: application, workbooks,
// workbook, worksheets, worksheet, range. OpenWorkbook has to come first, because it fills the
// chain as far as a current worksheet. Choosing a sheet replaces worksheet, and SelectCell and
// ReadBlock replace range, which ReadCell then reads. Failed cell reads and a busy application are
// kept in flags that nothing here clears, so a caller can check once after reading a whole table.
// HandOver leaves the application to the user, while ShutDown quits it.
constexpr int kLastColumn = 256;

// The open call takes its flags as 16-bit integers 0 and 1; the visibility and user-control puts
// below use Variant::Bool instead.
Variant False() { return Variant::I2(0); }
Variant True() { return Variant::I2(1); }

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The loop indexes both strings by the length of a, so unequal lengths must be ruled out
    // first.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

}  // namespace

double CellNumber(const Variant& value, bool& unreadable) {
    // Written on both paths, so a caller need not initialise the flag. Text or an empty cell is
    // readable and goes through AsDouble.
    unreadable = value.type == VariantType::Array;
    return unreadable ? 0 : value.AsDouble();
}

double CellBlock::Read(int column, int row) {
    // The array counts rows from 1 at firstRow_: with firstRow_ 5, sheet row 7 is At(3, column).
    // Blocks start at column A, so columns need no shift. A default block has no array and takes
    // the null path.
    const Variant* value = values_ ? values_->At(row - firstRow_ + 1, column) : nullptr;
    bool unreadable = value == nullptr;
    const double number = unreadable ? 0 : CellNumber(*value, unreadable);
    if (!unreadable) return number;
    failed_ = true;
    return 0;
}

ZarnExcel::ZarnExcel() = default;

ZarnExcel::~ZarnExcel() {
    // Without a preceding ShutDown, the application is made visible and left to the user instead
    // of staying hidden.
    if (application) HandOver();
}

bool ZarnExcel::Call(DispatchDriver& on, DispId id, InvokeKind kind, VariantType resultType, Variant* result,
                     const std::vector<Variant>& args) {
    if (on.InvokeHelper(id, kind, resultType, result, args)) return true;
    // Asked only after a failure, and a later success does not reset the flag.
    if (on.LastCallBusy()) applicationBusy_ = true;
    return false;
}

// A failed get leaves the target empty rather than holding the object of an earlier call.
bool ZarnExcel::GetProperty(DispatchDriver& from, DispId id, const std::vector<Variant>& args, DispatchDriver& into) {
    Variant result;
    if (!Call(from, id, InvokeKind::PropertyGet, VariantType::Dispatch, &result, args)) {
        into.ReleaseDispatch();
        return false;
    }
    into.AttachDispatch(result.dispatch);
    return true;
}

bool ZarnExcel::OpenWorkbook(const std::wstring& path) {
    // A second open starts a new application, so the earlier one is handed to the user before its
    // driver is replaced.
    if (application) HandOver();
    // Cleared before the early return below, so a failed start cannot show the outcome of an
    // earlier open.
    workbookOpened_ = false;
    openError_.clear();
    application = std::make_unique<DispatchDriver>();
    if (!application->CreateDispatch(L"Excel.Application")) {
        AfxMessageBox(L"Could not start Excel", MB_OK);
        openError_ = application->LastError();
        return false;
    }
    GetProperty(*application, kWorkbooks, {}, workbooks);
    // The application's 14 optional parameters, in its order: update links, read-only, format,
    // password, write-reservation password, ignore read-only recommendation, origin, delimiter,
    // editable, notify, converter, add to recently used list, local, corrupt load.
    const std::vector<Variant> openArgs = {
        Variant::Text(path), Omitted(), False(), Omitted(), Omitted(), Omitted(), Omitted(), Omitted(),
        Omitted(), True(), Omitted(), Omitted(), False(), Omitted(), Omitted()};
    Variant opened;
    workbookOpened_ = Call(workbooks, kOpen, InvokeKind::Method, VariantType::Dispatch, &opened, openArgs);
    if (!workbookOpened_) openError_ = workbooks.LastError();
    // The object returned by the open call serves only to tell success; the workbook used from
    // here on is item 1 of the collection.
    GetProperty(workbooks, kDefaultMember, {Variant::I2(1)}, workbook);
    GetProperty(workbook, kWorksheets, {}, worksheets);
    SelectSheet(1);
    return true;
}

// Each worksheet in turn becomes the current one; visit(number, name) for those that tell their name.
template <typename Visit>
void ZarnExcel::VisitSheets(Visit visit) {
    // Starts at 0 so that a count call that delivers nothing leads to no visits.
    Variant count = Variant::I4(0);
    Call(worksheets, kCount, InvokeKind::PropertyGet, VariantType::I4, &count);
    // Sheet numbers travel as 16-bit integers, so no later sheet can be addressed.
    const long long last = count.integer < 0x7FFF ? count.integer : 0x7FFF;
    for (long long i = 1; i <= last; ++i) {
        // A sheet that cannot be fetched is skipped but still uses up its number, so the numbers
        // passed to visit remain positions in the workbook.
        if (!GetProperty(worksheets, kItem, {Variant::I2(static_cast<std::int16_t>(i))}, worksheet)) continue;
        Variant sheetName;
        if (Call(worksheet, kName, InvokeKind::PropertyGet, VariantType::Text, &sheetName))
            visit(static_cast<std::uint16_t>(i), sheetName.text);
    }
}

std::uint16_t ZarnExcel::FindSheet(const std::wstring& name) {
    std::uint16_t result = 0;
    // Every match counts, so with several the last one wins.
    VisitSheets([&](std::uint16_t number, const std::wstring& sheetName) {
        if (EqualIgnoringCase(sheetName, name)) result = number;
    });
    // The visit has moved worksheet through the whole workbook and not back to the match, so the
    // number must go to SelectSheet before cells are read.
    return result;
}

void ZarnExcel::ScanSheets() {
    scanned_.clear();
    VisitSheets([&](std::uint16_t number, const std::wstring& sheetName) {
        // Works because VisitSheets has already made worksheet the sheet being visited when it
        // calls back.
        scanned_.push_back({number, sheetName, worksheet.Dispatch()});
    });
}

std::uint16_t ZarnExcel::ScannedSheet(const std::wstring& name) const {
    // The loop runs to the end, so duplicates resolve as in FindSheet: matches at 2 and 5 give 5.
    // Before a scan the list is empty and the result is 0.
    std::uint16_t result = 0;
    for (const ScannedWorksheet& sheet : scanned_)
        if (EqualIgnoringCase(sheet.name, name)) result = sheet.number;
    return result;
}

void ZarnExcel::ActivateScannedSheet(std::uint16_t number) {
    // Released first so that a number not in the scan leaves no current sheet, rather than letting
    // later reads take the previous sheet's cells.
    worksheet.ReleaseDispatch();
    for (const ScannedWorksheet& sheet : scanned_)
        if (sheet.number == number) worksheet.AttachDispatch(sheet.object);
    Call(worksheet, kActivate, InvokeKind::Method, VariantType::Empty, nullptr);
}

CellBlock ZarnExcel::ReadBlock(int lastColumn, int firstRow, int lastRow) {
    // The two corners span the block: lastColumn 4 with rows 3 to 10 asks for A3 to D10.
    const std::wstring first = ColumnName(1) + std::to_wstring(firstRow);
    const std::wstring last = ColumnName(lastColumn) + std::to_wstring(lastRow);
    Variant values;
    if (!GetProperty(worksheet, kRange, {Variant::Text(first), Variant::Text(last)}, range) ||
        !Call(range, kValue2, InvokeKind::PropertyGet, VariantType::Any, &values)) {
        // The failure is recorded here as well as in the returned block, whose reads all fail, so
        // it is noticed through either object.
        cellReadFailed_ = true;
        return CellBlock();
    }
    // Both end rows belong to the block: 3 to 10 is 8 rows.
    const int rows = lastRow - firstRow + 1;
    // A block of one cell comes back as that cell's value.
    if (values.type != VariantType::Array && rows == 1 && lastColumn == 1) {
        // Wrapped as a 1 by 1 array so that the size check below and CellBlock::Read deal with one
        // shape only.
        VariantArray one;
        one.rows = one.columns = 1;
        one.cells.push_back(std::move(values));
        values = Variant::Array(std::move(one));
    }
    // Anything but the block asked for is no reading of these cells.
    if (values.type != VariantType::Array || !values.array || values.array->rows != rows ||
        values.array->columns != lastColumn) {
        cellReadFailed_ = true;
        return CellBlock();
    }
    return CellBlock(firstRow, values.array);
}

void ZarnExcel::SelectSheet(std::uint16_t number) {
    // A number above 0x7FFF would turn negative as a 16-bit integer; 0 is sent instead, which is
    // no sheet's number as they count from 1.
    const std::int16_t asI2 = number > 0x7FFF ? std::int16_t{0} : static_cast<std::int16_t>(number);
    if (GetProperty(worksheets, kItem, {Variant::I2(asI2)}, worksheet))
        Call(worksheet, kActivate, InvokeKind::Method, VariantType::Empty, nullptr);
}

void ZarnExcel::SelectCell(int column, int row) {
    // At most two letters, eleven characters of row number and the terminator, so 32 is ample.
    wchar_t address[32];
    std::swprintf(address, 32, L"%ls%d", ColumnName(column).c_str(), row);
    if (!GetProperty(worksheet, kRange, {Variant::Text(address), Variant::Text(address)}, range)) cellReadFailed_ = true;
}

double ZarnExcel::ReadCell() {
    Variant value;
    // Reads whatever range was set last. ReadBlock replaces it too, so SelectCell must be called
    // again after a block read.
    bool unreadable = !Call(range, kValue2, InvokeKind::PropertyGet, VariantType::Any, &value);
    const double number = unreadable ? 0 : CellNumber(value, unreadable);
    if (!unreadable) return number;
    cellReadFailed_ = true;
    return 0;
}

std::wstring ZarnExcel::ColumnName(int column) {
    if (column < 1 || column > kLastColumn) return {};
    // Room for two letters and the terminator; the zero fill ends a one-letter name.
    wchar_t letters[3] = {};
    if (column <= 26) {
        letters[0] = static_cast<wchar_t>(L'A' + (column - 1));
    } else {
        // Shifting to a zero base keeps Z at the end of its group: 52 gives 51 / 26 - 1 = 0 and 51
        // % 26 = 25, so AZ; 256 gives 8 and 21, so IV.
        letters[0] = static_cast<wchar_t>(L'A' + ((column - 1) / 26 - 1));
        letters[1] = static_cast<wchar_t>(L'A' + ((column - 1) % 26));
    }
    return letters;
}

void ZarnExcel::HandOver() {
    if (!application) return;
    Call(*application, kVisible, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(true)});
    // Excel under user control keeps running once the program's references are gone, so this has
    // to precede the release.
    Call(*application, kUserControl, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(true)});
    application->ReleaseDispatch();
    // With the pointer empty, a repeated HandOver, a ShutDown or the destructor does nothing more.
    application.reset();
}

void ZarnExcel::ShutDown() {
    if (!application) return;
    Call(*application, kVisible, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(false)});
    Call(*application, kQuit, InvokeKind::Method, VariantType::Empty, nullptr);
    application->ReleaseDispatch();
    // Emptying the pointer also keeps the destructor from trying to hand over an application that
    // was told to quit.
    application.reset();
}

}  // namespace morvel
