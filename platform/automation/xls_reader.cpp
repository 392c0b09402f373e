// qev_xls_reader FILE: reads an .xls workbook with FreeXL and prints its sheets and non-empty
// cells for the automation stand-in. It runs as its own process because FreeXL can crash on a
// damaged file; the host then only sees a reader that stopped without its closing line.
#include <freexl.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned int kMaxRows = 65536;   // the .xls format's sheet size
constexpr unsigned int kMaxColumns = 256;

// Texts travel as hex so that no byte of a cell can break the line format.
std::string Hex(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out.empty() ? "-" : out;
}

// _exit: FreeXL leaves allocations behind on some damaged files, and nothing needs tearing down.
[[noreturn]] void Finish(int code) {
    std::fflush(stdout);
    _exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("error usage\n");
        Finish(2);
    }
    const void* handle = nullptr;
    const int opened = freexl_open(argv[1], &handle);
    if (opened != FREEXL_OK) {
        std::printf("error %d\n", opened);
        Finish(1);
    }
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        std::printf("error password\n");
        Finish(1);
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) sheets = 0;
    if (sheets > 0xFFFF) sheets = 0xFFFF;
    std::printf("QEVXLS 1\n");
    for (unsigned int s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK) {
            std::printf("error sheetname\n");
            Finish(1);
        }
        std::printf("sheet %s\n", Hex(name).c_str());
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            continue;
        // One past the reported size as well: cells outside the sheet are refused, never missed.
        const unsigned int lastRow = rows >= kMaxRows ? kMaxRows : rows + 1;
        const unsigned int lastColumn = columns >= kMaxColumns ? kMaxColumns : columns + 1u;
        for (unsigned int r = 0; r < lastRow; ++r) {
            for (unsigned int c = 0; c < lastColumn; ++c) {
                FreeXL_CellValue cell{};
                if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK) continue;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    std::printf("cell %u %u %u n %d\n", s, r, c, cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    std::printf("cell %u %u %u n %a\n", s, r, c, cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE: case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME:
                    std::printf("cell %u %u %u t %s\n", s, r, c, Hex(cell.value.text_value).c_str());
                    break;
                default:
                    break;
                }
            }
        }
    }
    std::printf("end\n");
    Finish(0);
}
