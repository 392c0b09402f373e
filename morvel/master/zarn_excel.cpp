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

constexpr int kLastColumn = 256;

Variant False() { return Variant::I2(0); }
Variant True() { return Variant::I2(1); }

// A failed get leaves the target empty rather than holding the object of an earlier call.
bool GetObject(DispatchDriver& from, DispId id, const std::vector<Variant>& args, DispatchDriver& into) {
    Variant result;
    if (!from.InvokeHelper(id, InvokeKind::PropertyGet, VariantType::Dispatch, &result, args)) {
        into.ReleaseDispatch();
        return false;
    }
    into.AttachDispatch(result.dispatch);
    return true;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

}  // namespace

ZarnExcel::ZarnExcel() = default;

ZarnExcel::~ZarnExcel() {
    if (application) HandOver();
}

bool ZarnExcel::OpenWorkbook(const std::wstring& path) {
    if (application) HandOver();
    workbookOpened_ = false;
    openError_.clear();
    application = std::make_unique<DispatchDriver>();
    if (!application->CreateDispatch(L"Excel.Application")) {
        AfxMessageBox(L"Could not start Excel", MB_OK);
        openError_ = application->LastError();
        return false;
    }
    GetObject(*application, kWorkbooks, {}, workbooks);
    // The application's 14 optional parameters, in its order: update links, read-only, format,
    // password, write-reservation password, ignore read-only recommendation, origin, delimiter,
    // editable, notify, converter, add to recently used list, local, corrupt load.
    const std::vector<Variant> openArgs = {
        Variant::Text(path), Omitted(), False(), Omitted(), Omitted(), Omitted(), Omitted(), Omitted(),
        Omitted(), True(), Omitted(), Omitted(), False(), Omitted(), Omitted()};
    Variant opened;
    workbookOpened_ = workbooks.InvokeHelper(kOpen, InvokeKind::Method, VariantType::Dispatch, &opened, openArgs);
    if (!workbookOpened_) openError_ = workbooks.LastError();
    GetObject(workbooks, kDefaultMember, {Variant::I2(1)}, workbook);
    GetObject(workbook, kWorksheets, {}, worksheets);
    SelectSheet(1);
    return true;
}

std::uint16_t ZarnExcel::FindSheet(const std::wstring& name) {
    Variant count = Variant::I4(0);
    worksheets.InvokeHelper(kCount, InvokeKind::PropertyGet, VariantType::I4, &count);
    std::uint16_t result = 0;
    // Sheet numbers travel as 16-bit integers, so no later sheet can be addressed.
    const long long last = count.integer < 0x7FFF ? count.integer : 0x7FFF;
    for (long long i = 1; i <= last; ++i) {
        if (!GetObject(worksheets, kItem, {Variant::I2(static_cast<std::int16_t>(i))}, worksheet)) continue;
        Variant sheetName;
        // Every match counts, so with several the last one wins.
        if (worksheet.InvokeHelper(kName, InvokeKind::PropertyGet, VariantType::Text, &sheetName) &&
            EqualIgnoringCase(sheetName.text, name))
            result = static_cast<std::uint16_t>(i);
    }
    return result;
}

void ZarnExcel::SelectSheet(std::uint16_t number) {
    const std::int16_t asI2 = number > 0x7FFF ? std::int16_t{0} : static_cast<std::int16_t>(number);
    if (GetObject(worksheets, kItem, {Variant::I2(asI2)}, worksheet))
        worksheet.InvokeHelper(kActivate, InvokeKind::Method, VariantType::Empty, nullptr);
}

void ZarnExcel::SelectCell(int column, int row) {
    wchar_t address[32];
    std::swprintf(address, 32, L"%ls%d", ColumnName(column).c_str(), row);
    if (!GetObject(worksheet, kRange, {Variant::Text(address), Variant::Text(address)}, range)) cellReadFailed_ = true;
}

double ZarnExcel::ReadCell() {
    Variant value;
    if (!range.InvokeHelper(kValue2, InvokeKind::PropertyGet, VariantType::Any, &value)) {
        cellReadFailed_ = true;
        return 0;
    }
    return value.AsDouble();
}

std::wstring ZarnExcel::ColumnName(int column) {
    if (column < 1 || column > kLastColumn) return {};
    wchar_t letters[3] = {};
    if (column <= 26) {
        letters[0] = static_cast<wchar_t>(L'A' + (column - 1));
    } else {
        letters[0] = static_cast<wchar_t>(L'A' + ((column - 1) / 26 - 1));
        letters[1] = static_cast<wchar_t>(L'A' + ((column - 1) % 26));
    }
    return letters;
}

void ZarnExcel::HandOver() {
    if (!application) return;
    application->InvokeHelper(kVisible, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(true)});
    application->InvokeHelper(kUserControl, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(true)});
    application->ReleaseDispatch();
    application.reset();
}

void ZarnExcel::ShutDown() {
    if (!application) return;
    application->InvokeHelper(kVisible, InvokeKind::PropertyPut, VariantType::Empty, nullptr, {Variant::Bool(false)});
    application->InvokeHelper(kQuit, InvokeKind::Method, VariantType::Empty, nullptr);
    application->ReleaseDispatch();
    application.reset();
}

}  // namespace morvel
