// ZarnExcel: drives the spreadsheet application through late-bound dispatch calls to open the
// master workbook, pick a worksheet by name, read single cells or a block of them, and finally
// quit or hand it over.
#pragma once

#include "platform/automation/dispatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvel {

// The number a cell's raw value gives the master tables: numbers as they are; empty, text, error
// values and the rest 0. Sets unreadable for a value no cell can hold. Single cells and blocks
// both go through here, so a rule for cells holds for either way of reading.
double CellNumber(const Variant& value, bool& unreadable);

// The values of a block of cells read with one call, addressed by the sheet's own column and
// row numbers.
class CellBlock {
public:
    CellBlock() = default;     // a block that could not be read: every cell fails
    CellBlock(int firstRow, std::shared_ptr<const VariantArray> values)
        : firstRow_(firstRow), values_(std::move(values)) {}

    // The cell's number as CellNumber gives it; 0, and Failed from then on, for a cell outside
    // the block or one that could not be read.
    double Read(int column, int row);
    bool Failed() const { return failed_; }

private:
    int firstRow_ = 1;
    std::shared_ptr<const VariantArray> values_;
    bool failed_ = false;
};

class ZarnExcel {
public:
    ZarnExcel();
    virtual ~ZarnExcel();
    ZarnExcel(const ZarnExcel&) = delete;
    ZarnExcel& operator=(const ZarnExcel&) = delete;

    // True when the application could be created; whether the file opened is WorkbookOpened.
    bool OpenWorkbook(const std::wstring& path);
    // False after an OpenWorkbook whose application refused the file; OpenError says why.
    bool WorkbookOpened() const { return workbookOpened_; }
    const std::wstring& OpenError() const { return openError_; }

    // 1-based number of the last worksheet named so (letter case ignored), 0 when none.
    std::uint16_t FindSheet(const std::wstring& name);
    void SelectSheet(std::uint16_t number);
    void SelectCell(int column, int row);
    // The current cell's raw value as a number: empty, text and anything unreadable give 0.
    double ReadCell();
    // True once a cell could not be selected or read at all (the application stopped answering):
    // its 0 then is no empty cell, and a table read through it is not the sheet's.
    bool CellReadFailed() const { return cellReadFailed_; }
    // Column letters: 1 A, 26 Z, 27 AA, 256 IV; empty outside 1 .. 256.
    static std::wstring ColumnName(int column);

    // The block reads' fewer calls: every worksheet's name is asked once and its object kept,
    // so that finding a sheet costs no call and making it current only its activation.
    void ScanSheets();
    // As FindSheet, over the sheets of the last ScanSheets.
    std::uint16_t ScannedSheet(const std::wstring& name) const;
    void ActivateScannedSheet(std::uint16_t number);
    // Columns 1 .. lastColumn of rows firstRow .. lastRow of the current worksheet, with one
    // range and one value call.
    CellBlock ReadBlock(int lastColumn, int firstRow, int lastRow);

    // True once a call failed because the application stayed busy past the driver's wait.
    bool ApplicationBusy() const { return applicationBusy_; }

    void HandOver();
    void ShutDown();

private:
    struct ScannedWorksheet {
        std::uint16_t number;
        std::wstring name;
        DispatchPtr object;
    };
    template <typename Visit> void VisitSheets(Visit visit);
    bool Call(DispatchDriver& on, DispId id, InvokeKind kind, VariantType resultType, Variant* result,
              const std::vector<Variant>& args = {});
    bool GetProperty(DispatchDriver& from, DispId id, const std::vector<Variant>& args, DispatchDriver& into);

    std::unique_ptr<DispatchDriver> application;
    DispatchDriver workbooks;
    DispatchDriver workbook;
    DispatchDriver worksheets;
    DispatchDriver worksheet;
    DispatchDriver range;
    std::vector<ScannedWorksheet> scanned_;
    bool workbookOpened_ = false;
    bool cellReadFailed_ = false;
    bool applicationBusy_ = false;
    std::wstring openError_;
};

}  // namespace morvel
