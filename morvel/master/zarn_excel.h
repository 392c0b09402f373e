// ZarnExcel: drives the spreadsheet application through late-bound dispatch calls to open the
// master workbook, pick a worksheet by name, read single cells and finally quit or hand it over.
#pragma once

#include "platform/automation/dispatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvel {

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

    void HandOver();
    void ShutDown();

private:
    std::unique_ptr<DispatchDriver> application;
    DispatchDriver workbooks;
    DispatchDriver workbook;
    DispatchDriver worksheets;
    DispatchDriver worksheet;
    DispatchDriver range;
    bool workbookOpened_ = false;
    bool cellReadFailed_ = false;
    std::wstring openError_;
};

}  // namespace morvel
