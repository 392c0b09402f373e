// The tap and bolt tables and their loader: each table is read whole, then replaces the old one
// together with its count, so a count never describes rows its table does not hold.
#include "morvel/master/master.h"

#include "morvel/host/base_folder.h"
#include "morvel/host/qevlib.h"
#include "morvel/master/zarn_excel.h"
#include "platform/dialogs/framework.h"
#include "platform/system/system.h"

#include <vector>

namespace morvel {

TapMasterRow TapMaster[kTapCapacity + 1];
BoltMasterRow BoltMaster[kBoltCapacity + 1];
// Per process, like the tables: a count shared with another process would describe rows this
// process never read.
int TapRowCount = 0;
int BoltRowCount = 0;

namespace {

const wchar_t kWorkbookMissing[] = L"[QEV] Morvel.xls 파일이 없습니다.";

std::wstring SheetMissing(const std::wstring& sheetName) {
    return L"[QEV] " + sheetName + L" Sheet가 없습니다.";
}

std::wstring WorkbookUnreadable(const std::wstring& path) {
    return L"[QEV] Morvel.xls 파일을 읽을 수 없습니다: " + path;
}

// Row k of a table is sheet row k + 1; the first row with an empty or zero cell ends the table.
std::vector<BoltMasterRow> ReadBoltRows(ZarnExcel& excel) {
    std::vector<BoltMasterRow> rows;
    for (int k = 1; k <= kBoltCapacity; ++k) {
        BoltMasterRow row;
        for (int column = 1; column <= 9; ++column) {
            excel.SelectCell(column, k + 1);
            row.col[column - 1] = excel.ReadCell();
            if (row.col[column - 1] == 0) return rows;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<TapMasterRow> ReadTapRows(ZarnExcel& excel) {
    std::vector<TapMasterRow> rows;
    for (int k = 1; k <= kTapCapacity; ++k) {
        TapMasterRow row;
        excel.SelectCell(1, k + 1);
        row.diameter = excel.ReadCell();
        if (row.diameter == 0) return rows;
        excel.SelectCell(2, k + 1);
        row.pitch = excel.ReadCell();
        if (row.pitch == 0) return rows;
        rows.push_back(row);
    }
    return rows;
}

// Rows past the new count keep what an earlier load left; they are never read.
void StoreBoltRows(const std::vector<BoltMasterRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) BoltMaster[k + 1] = rows[k];
    BoltRowCount = static_cast<int>(rows.size());
}

void StoreTapRows(const std::vector<TapMasterRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) TapMaster[k + 1] = rows[k];
    TapRowCount = static_cast<int>(rows.size());
}

// An application that started but could not read the file has nothing to show the user: it is
// closed, and the message names the file.
bool RefusedFile(ZarnExcel& excel, bool started) {
    if (!started || excel.WorkbookOpened()) return false;
    excel.ShutDown();
    return true;
}

// One sheet into its table. False, after its message, when the sheet is missing or a cell could
// not be read: a cell the application could not read at all is no end of the table, so the load
// fails and the table keeps what it held.
template <typename Row>
bool LoadSheet(ZarnExcel& excel, const wchar_t* sheetName, const std::wstring& path,
               std::vector<Row> (*read)(ZarnExcel&), void (*store)(const std::vector<Row>&)) {
    const std::uint16_t sheet = excel.FindSheet(sheetName);
    if (sheet == 0) {
        QevDlgMessageBox(SheetMissing(sheetName).c_str());
        return false;
    }
    excel.SelectSheet(sheet);
    const std::vector<Row> rows = read(excel);
    if (excel.CellReadFailed()) {
        QevDlgMessageBox(WorkbookUnreadable(path).c_str());
        return false;
    }
    store(rows);
    return true;
}

}  // namespace

std::wstring MasterWorkbookPath(const std::wstring& baseFolder) {
    const std::wstring sep(1, platform::PathSeparator());
    return baseFolder + sep + L"qev_ap" + sep + L"Morvel.xls";
}

bool LoadMaster() {
    const std::wstring path = MasterWorkbookPath(HostBaseFolder);
    if (!platform::FileExists(path)) {
        QevDlgMessageBox(kWorkbookMissing);
        return false;
    }
    // Every failure below leaves the application to the user with the workbook open, for repair.
    ZarnExcel excel;
    if (RefusedFile(excel, excel.OpenWorkbook(path))) {
        QevDlgMessageBox(WorkbookUnreadable(path).c_str());
        return false;
    }
    if (!LoadSheet(excel, L"BOLT", path, ReadBoltRows, StoreBoltRows)) return false;
    if (!LoadSheet(excel, L"TAP", path, ReadTapRows, StoreTapRows)) return false;
    excel.ShutDown();
    return true;
}

void OpenMasterSheet(CDialog& dialog, const std::wstring& sheetName) {
    const std::wstring path =
        MasterWorkbookPath(BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator()));
    if (!platform::FileExists(path)) {
        AfxMessageBox(kWorkbookMissing, MB_OK);
        return;
    }
    ZarnExcel excel;
    if (RefusedFile(excel, excel.OpenWorkbook(path))) {
        AfxMessageBox(WorkbookUnreadable(path).c_str(), MB_OK);
        return;
    }
    const std::uint16_t sheet = excel.FindSheet(sheetName);
    if (sheet == 0) {
        AfxMessageBox(SheetMissing(sheetName).c_str(), MB_OK);
        return;
    }
    excel.SelectSheet(sheet);
    excel.HandOver();
    // As the dialog's Cancel button: nothing of the dialog is saved.
    dialog.EndDialog(IDCANCEL);
}

}  // namespace morvel
