// The tap and bolt tables and their loader: each table is read whole, then replaces the old one
// together with its count, so a count never describes rows its table does not hold.
#include "morvel/master/master.h"

#include "morvel/host/base_folder.h"
#include "morvel/host/qevlib.h"
#include "morvel/master/zarn_excel.h"
#include "platform/dialogs/framework.h"
#include "platform/system/system.h"

#include <cmath>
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

// Every master cell is a size or a pitch: one that is not finite, or below zero, would reach the
// geometry as a figure that silently vanishes, so the sheet counts as unreadable.
bool IsMasterDimension(double value) { return std::isfinite(value) && value >= 0; }

// The cell's number; unreadable is set when it is no master dimension.
double ReadDimension(ZarnExcel& excel, int column, int row, bool& unreadable) {
    excel.SelectCell(column, row);
    const double value = excel.ReadCell();
    if (!IsMasterDimension(value)) unreadable = true;
    return value;
}

// Row k of a table is sheet row k + 1; the first row with an empty or zero cell ends the table.
std::vector<BoltMasterRow> ReadBoltRows(ZarnExcel& excel, bool& unreadable) {
    std::vector<BoltMasterRow> rows;
    for (int k = 1; k <= kBoltCapacity; ++k) {
        BoltMasterRow row;
        for (int column = 1; column <= 9; ++column) {
            row.col[column - 1] = ReadDimension(excel, column, k + 1, unreadable);
            if (unreadable || row.col[column - 1] == 0) return rows;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<TapMasterRow> ReadTapRows(ZarnExcel& excel, bool& unreadable) {
    std::vector<TapMasterRow> rows;
    for (int k = 1; k <= kTapCapacity; ++k) {
        TapMasterRow row;
        row.diameter = ReadDimension(excel, 1, k + 1, unreadable);
        if (unreadable || row.diameter == 0) return rows;
        row.pitch = ReadDimension(excel, 2, k + 1, unreadable);
        if (unreadable || row.pitch == 0) return rows;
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
    const std::uint16_t boltSheet = excel.FindSheet(L"BOLT");
    if (boltSheet == 0) {
        QevDlgMessageBox(SheetMissing(L"BOLT").c_str());
        return false;
    }
    excel.SelectSheet(boltSheet);
    // A cell the application could not read at all, or no dimension, is no end of the table: the
    // load fails and the table keeps what it held.
    bool unreadable = false;
    const std::vector<BoltMasterRow> boltRows = ReadBoltRows(excel, unreadable);
    if (excel.CellReadFailed() || unreadable) {
        QevDlgMessageBox(WorkbookUnreadable(path).c_str());
        return false;
    }
    StoreBoltRows(boltRows);

    const std::uint16_t tapSheet = excel.FindSheet(L"TAP");
    if (tapSheet == 0) {
        QevDlgMessageBox(SheetMissing(L"TAP").c_str());
        return false;
    }
    excel.SelectSheet(tapSheet);
    const std::vector<TapMasterRow> tapRows = ReadTapRows(excel, unreadable);
    if (excel.CellReadFailed() || unreadable) {
        QevDlgMessageBox(WorkbookUnreadable(path).c_str());
        return false;
    }
    StoreTapRows(tapRows);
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
