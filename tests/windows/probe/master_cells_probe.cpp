// master_cells_probe.exe WORKBOOK SHEET COLUMNS ROWS: reads columns 1 .. COLUMNS of rows
// 1 .. ROWS of a sheet through "Excel.Application" both ways the loader can, one block and each
// cell on its own, and prints "ROW COLUMN SINGLE BLOCK" a cell (numbers as %.17g), then
// "failed SINGLE BLOCK" (0 or 1). For the wine tests of every variant type a cell may hold.
#include "morvel/master/zarn_excel.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fputs("usage: master_cells_probe.exe WORKBOOK SHEET COLUMNS ROWS\n", stderr);
        return 2;
    }
    const int columns = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    const int rows = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
    morvel::ZarnExcel excel;
    if (!excel.OpenWorkbook(argv[1]) || !excel.WorkbookOpened()) {
        std::fputs("master_cells_probe: the workbook did not open\n", stderr);
        return 1;
    }
    excel.ScanSheets();
    const std::uint16_t sheet = excel.ScannedSheet(argv[2]);
    if (sheet == 0) {
        std::fputs("master_cells_probe: no such sheet\n", stderr);
        return 1;
    }
    excel.ActivateScannedSheet(sheet);
    morvel::CellBlock block = excel.ReadBlock(columns, 1, rows);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            excel.SelectCell(column, row);
            const double single = excel.ReadCell();
            std::printf("%d %d %.17g %.17g\n", row, column, single, block.Read(column, row));
        }
    }
    std::printf("failed %d %d\n", excel.CellReadFailed() ? 1 : 0, block.Failed() ? 1 : 0);
    excel.ShutDown();
    return 0;
}
