// The fastener list as an .xlsx workbook, written by libxlsxwriter into a folder of our own and
// read back, so that the caller commits the file atomically like every other output.
#include "qevhost/fastener_list.h"
#include "qevhost/scratch_folder.h"

#include <xlsxwriter.h>

namespace qevhost {

const char kFastenerForms[] = "Fastener list: CSV; a name ending in .xml: an XML spreadsheet; .xlsx: a workbook";

namespace {

// Every cell of the sheet; false naming the first one libxlsxwriter refused.
bool WriteCells(lxw_workbook* book, const std::vector<FastenerCount>& list, std::string& error) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Fasteners");
    if (sheet == nullptr) {
        error = "the workbook's sheet could not be made";
        return false;
    }
    worksheet_set_column(sheet, 0, 0, AnnotationColumnWidth(list), nullptr);
    worksheet_set_column(sheet, 1, 1, kCountColumnWidth, nullptr);
    lxw_error status = worksheet_write_string(sheet, 0, 0, "annotation", nullptr);
    if (status == LXW_NO_ERROR) status = worksheet_write_string(sheet, 0, 1, "count", nullptr);
    for (std::size_t k = 0; status == LXW_NO_ERROR && k < list.size(); ++k) {
        const auto row = static_cast<lxw_row_t>(k + 1);
        // A string cell is never read as a formula, so "=..." stays the text it is.
        status = worksheet_write_string(sheet, row, 0, CellText(list[k].annotation).c_str(), nullptr);
        if (status == LXW_NO_ERROR) status = worksheet_write_number(sheet, row, 1, list[k].count, nullptr);
        if (status != LXW_NO_ERROR) error = "row " + std::to_string(k + 2) + ": " + lxw_strerror(status);
    }
    if (status != LXW_NO_ERROR && error.empty()) error = std::string("the header: ") + lxw_strerror(status);
    return status == LXW_NO_ERROR;
}

}  // namespace

bool FastenerWorkbook(const std::vector<FastenerCount>& list, std::string& bytes, std::string& error) {
    ScratchFolder folder;
    if (!folder.Make(error)) {
        error = "the fastener workbook: " + error;
        return false;
    }
    const std::string path = folder.File("fasteners.xlsx");
    std::string scratch = folder.File("");
    lxw_workbook_options options = {};
    options.tmpdir = scratch.data();   // libxlsxwriter's own temporary files stay in our folder too
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    if (book == nullptr) {
        error = "the fastener workbook could not be started";
        return false;
    }
    std::string cells;
    const bool written = WriteCells(book, list, cells);
    const lxw_error closed = workbook_close(book);
    if (!written || closed != LXW_NO_ERROR) {
        error = "the fastener workbook could not be made: " + (written ? std::string(lxw_strerror(closed)) : cells);
        return false;
    }
    return ReadWholeFile(path, bytes, error);
}

}  // namespace qevhost
