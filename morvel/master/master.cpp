// The tap and bolt tables and their loader: each table is read whole, then replaces the old one
// together with its count, so a count never describes rows its table does not hold.
#include "morvel/master/master.h"

#include "morvel/host/base_folder.h"
#include "morvel/host/qevlib.h"
#include "morvel/master/audit.h"
#include "morvel/master/zarn_excel.h"
#include "platform/dialogs/framework.h"
#include "platform/system/system.h"

#include <cmath>
#include <memory>
#include <vector>

namespace morvel {

TapMasterRow TapMaster[kTapCapacity + 1];
BoltMasterRow BoltMaster[kBoltCapacity + 1];
// Per process, like the tables: a count shared with another process would describe rows this
// process never read.
int TapRowCount = 0;
int BoltRowCount = 0;
ShcsMasterRow ShcsMaster[kShcsCapacity + 1];
int ShcsRowCount = 0;
NutMasterRow NutMaster[kNutCapacity + 1];
int NutRowCount = 0;
WasherMasterRow WasherMaster[kWasherCapacity + 1];
int WasherRowCount = 0;
bool FastenerSheetsRead = false;

namespace {

const wchar_t kWorkbookMissing[] = L"[QEV] Morvel.xls 파일이 없습니다.";

std::wstring SheetMissing(const std::wstring& sheetName) {
    return L"[QEV] " + sheetName + L" Sheet가 없습니다.";
}

std::wstring WorkbookUnreadable(const std::wstring& path) {
    return L"[QEV] Morvel.xls 파일을 읽을 수 없습니다: " + path;
}

// An application that kept refusing calls as busy explains whatever failed after it: a sheet it
// would not name is no missing sheet.
std::wstring Failure(const ZarnExcel& excel, const std::wstring& path, const std::wstring& message) {
    if (!excel.ApplicationBusy()) return message;
    return L"[QEV] Excel이 사용 중이어서 Morvel.xls 파일을 읽을 수 없습니다: " + path;
}

// Where a table's cells come from: each cell asked for on its own, or one block per sheet. A cell
// that could not be read gives 0 and marks the source failed.
class SheetCells {
public:
    virtual ~SheetCells() = default;
    virtual double Read(int column, int row) = 0;
    virtual bool Failed() const = 0;
};

class CellByCell : public SheetCells {
public:
    explicit CellByCell(ZarnExcel& excel) : excel_(excel) {}
    double Read(int column, int row) override {
        excel_.SelectCell(column, row);
        return excel_.ReadCell();
    }
    bool Failed() const override { return excel_.CellReadFailed(); }

private:
    ZarnExcel& excel_;
};

// Sheet rows 2 .. capacity + 1, the most a table can take, so the block ends where the table would.
class BlockOfCells : public SheetCells {
public:
    BlockOfCells(ZarnExcel& excel, int columns, int capacity) : block_(excel.ReadBlock(columns, 2, capacity + 1)) {}
    double Read(int column, int row) override { return block_.Read(column, row); }
    bool Failed() const override { return block_.Failed(); }

private:
    CellBlock block_;
};

// Every master cell is a size or a pitch: one that is not finite, or below zero, would reach the
// geometry as a figure that silently vanishes, so the sheet counts as unreadable.
bool IsMasterDimension(double value) { return std::isfinite(value) && value >= 0; }

// The cell's number, from either source; unreadable is set when it is no master dimension.
double ReadDimension(SheetCells& cells, int column, int row, bool& unreadable) {
    const double value = cells.Read(column, row);
    if (!IsMasterDimension(value)) unreadable = true;
    return value;
}

// Row k of a table is sheet row k + 1; the first row with an empty or zero cell ends the table.
// Cells are taken in the order a cell-by-cell read asks for them, so either source ends a table
// at the same cell.
std::vector<BoltMasterRow> ReadBoltRows(SheetCells& cells, bool& unreadable) {
    std::vector<BoltMasterRow> rows;
    for (int k = 1; k <= kBoltCapacity; ++k) {
        BoltMasterRow row;
        for (int column = 1; column <= 9; ++column) {
            row.col[column - 1] = ReadDimension(cells, column, k + 1, unreadable);
            if (unreadable || row.col[column - 1] == 0) return rows;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<TapMasterRow> ReadTapRows(SheetCells& cells, bool& unreadable) {
    std::vector<TapMasterRow> rows;
    for (int k = 1; k <= kTapCapacity; ++k) {
        TapMasterRow row;
        row.diameter = ReadDimension(cells, 1, k + 1, unreadable);
        if (unreadable || row.diameter == 0) return rows;
        row.pitch = ReadDimension(cells, 2, k + 1, unreadable);
        if (unreadable || row.pitch == 0) return rows;
        rows.push_back(row);
    }
    return rows;
}

std::vector<ShcsMasterRow> ReadShcsRows(SheetCells& cells, bool& unreadable) {
    std::vector<ShcsMasterRow> rows;
    for (int k = 1; k <= kShcsCapacity; ++k) {
        ShcsMasterRow row;
        double* const fields[] = {&row.d, &row.dk, &row.k, &row.s, &row.t, &row.l, &row.b};
        for (int column = 1; column <= 7; ++column) {
            *fields[column - 1] = ReadDimension(cells, column, k + 1, unreadable);
            if (unreadable || *fields[column - 1] == 0) return rows;
        }
        rows.push_back(row);
    }
    return rows;
}

// Rows of a table of four dimensions each: the nuts and the washers.
template <typename Row, int Capacity>
std::vector<Row> ReadFourColumnRows(SheetCells& cells, bool& unreadable, double Row::*a, double Row::*b,
                                    double Row::*c, double Row::*d) {
    std::vector<Row> rows;
    for (int k = 1; k <= Capacity; ++k) {
        Row row;
        double Row::*const fields[] = {a, b, c, d};
        for (int column = 1; column <= 4; ++column) {
            row.*fields[column - 1] = ReadDimension(cells, column, k + 1, unreadable);
            if (unreadable || row.*fields[column - 1] == 0) return rows;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<NutMasterRow> ReadNutRows(SheetCells& cells, bool& unreadable) {
    using R = NutMasterRow;
    return ReadFourColumnRows<R, kNutCapacity>(cells, unreadable, &R::d, &R::m, &R::s, &R::e);
}

std::vector<WasherMasterRow> ReadWasherRows(SheetCells& cells, bool& unreadable) {
    using R = WasherMasterRow;
    return ReadFourColumnRows<R, kWasherCapacity>(cells, unreadable, &R::d, &R::d1, &R::d2, &R::h);
}

std::unique_ptr<SheetCells> SheetSource(ZarnExcel& excel, const MasterLoadOptions& options, int columns, int capacity) {
    if (options.blockRead) return std::make_unique<BlockOfCells>(excel, columns, capacity);
    return std::make_unique<CellByCell>(excel);
}

// Finding and selecting a sheet: with block reads from one scan of the sheet names.
std::uint16_t FindMasterSheet(ZarnExcel& excel, const MasterLoadOptions& options, const std::wstring& name) {
    return options.blockRead ? excel.ScannedSheet(name) : excel.FindSheet(name);
}

void SelectMasterSheet(ZarnExcel& excel, const MasterLoadOptions& options, std::uint16_t number) {
    if (options.blockRead) excel.ActivateScannedSheet(number);
    else excel.SelectSheet(number);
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

void StoreShcsRows(const std::vector<ShcsMasterRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) ShcsMaster[k + 1] = rows[k];
    ShcsRowCount = static_cast<int>(rows.size());
}

void StoreNutRows(const std::vector<NutMasterRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) NutMaster[k + 1] = rows[k];
    NutRowCount = static_cast<int>(rows.size());
}

void StoreWasherRows(const std::vector<WasherMasterRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) WasherMaster[k + 1] = rows[k];
    WasherRowCount = static_cast<int>(rows.size());
}

// An application that started but could not read the file has nothing to show the user: it is
// closed, and the message names the file.
bool RefusedFile(ZarnExcel& excel, bool started) {
    if (!started || excel.WorkbookOpened()) return false;
    excel.ShutDown();
    return true;
}

// One sheet into its table, from the cells the options choose. False, after its message, when the
// sheet is missing or a cell could not be read or is no dimension: such a cell is no end of the
// table, so the load fails and the table keeps what it held.
template <typename Row>
bool LoadSheet(ZarnExcel& excel, const MasterLoadOptions& options, const wchar_t* sheetName, int columns,
               int capacity, const std::wstring& path, std::vector<Row> (*read)(SheetCells&, bool&),
               void (*store)(const std::vector<Row>&)) {
    const std::uint16_t sheet = FindMasterSheet(excel, options, sheetName);
    if (sheet == 0) {
        QevDlgMessageBox(Failure(excel, path, SheetMissing(sheetName)).c_str());
        return false;
    }
    SelectMasterSheet(excel, options, sheet);
    bool unreadable = false;
    const std::unique_ptr<SheetCells> cells = SheetSource(excel, options, columns, capacity);
    const std::vector<Row> rows = read(*cells, unreadable);
    if (cells->Failed() || unreadable) {
        QevDlgMessageBox(Failure(excel, path, WorkbookUnreadable(path)).c_str());
        return false;
    }
    store(rows);
    return true;
}

// A fastener sheet that is missing or unreadable switches off only its own feature: its table is
// emptied after LoadSheet's message, and the main tables stay loaded.
void LoadFastenerSheets(ZarnExcel& excel, const MasterLoadOptions& options, const std::wstring& path) {
    if (!LoadSheet(excel, options, L"SHCS", 7, kShcsCapacity, path, ReadShcsRows, StoreShcsRows)) ShcsRowCount = 0;
    if (!LoadSheet(excel, options, L"NUT", 4, kNutCapacity, path, ReadNutRows, StoreNutRows)) NutRowCount = 0;
    if (!LoadSheet(excel, options, L"WASHER", 4, kWasherCapacity, path, ReadWasherRows, StoreWasherRows))
        WasherRowCount = 0;
    FastenerSheetsRead = true;
}

}  // namespace

std::wstring MasterWorkbookPath(const std::wstring& baseFolder) {
    const std::wstring sep(1, platform::PathSeparator());
    return baseFolder + sep + L"qev_ap" + sep + L"Morvel.xls";
}

bool LoadMaster(const MasterLoadOptions& options) { return LoadMasterFrom(MasterWorkbookPath(HostBaseFolder), options); }

bool LoadMasterFrom(const std::wstring& path, const MasterLoadOptions& options) {
    if (!platform::FileExists(path)) {
        QevDlgMessageBox(kWorkbookMissing);
        return false;
    }
    // Every failure below leaves the application to the user with the workbook open, for repair.
    ZarnExcel excel;
    if (RefusedFile(excel, excel.OpenWorkbook(path))) {
        QevDlgMessageBox(Failure(excel, path, WorkbookUnreadable(path)).c_str());
        return false;
    }
    if (options.blockRead) excel.ScanSheets();
    if (!LoadSheet(excel, options, L"BOLT", 9, kBoltCapacity, path, ReadBoltRows, StoreBoltRows)) return false;
    if (!LoadSheet(excel, options, L"TAP", 2, kTapCapacity, path, ReadTapRows, StoreTapRows)) return false;
    if (options.fasteners) LoadFastenerSheets(excel, options, path);
    excel.ShutDown();
    if (options.audit) ShowAuditFindings(AuditMaster(options.fasteners));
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
        AfxMessageBox(Failure(excel, path, WorkbookUnreadable(path)).c_str(), MB_OK);
        return;
    }
    const std::uint16_t sheet = excel.FindSheet(sheetName);
    if (sheet == 0) {
        AfxMessageBox(Failure(excel, path, SheetMissing(sheetName)).c_str(), MB_OK);
        return;
    }
    excel.SelectSheet(sheet);
    excel.HandOver();
    // As the dialog's Cancel button: nothing of the dialog is saved.
    dialog.EndDialog(IDCANCEL);
}

}  // namespace morvel
