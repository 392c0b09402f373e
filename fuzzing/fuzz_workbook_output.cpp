// The host side of the workbook reader: whatever frames the reader process sends (the input) are
// decoded or refused, never half-read, and what decodes is a well-formed workbook that encodes and
// decodes to the same cells.
#include "fuzzing/fuzz_check.h"
#include "platform/automation/xls_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The next frame's payload from the input, as the host's receive loop cuts it; false at the end
// or for a header that announces more than the protocol allows.
bool NextPayload(const std::uint8_t*& data, std::size_t& size, std::string& payload) {
    if (size < xlsproto::kFrameHeader) return false;
    std::uint32_t length = 0;
    if (!xlsproto::FrameLength(data, length)) return false;
    data += xlsproto::kFrameHeader;
    size -= xlsproto::kFrameHeader;
    if (length > size) length = static_cast<std::uint32_t>(size);   // a cut frame: its payload is short
    payload.assign(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return true;
}

void CheckSheet(const xlsproto::SheetAnswer& sheet) {
    if (sheet.refused) return;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
        const xlsproto::Cell& cell = sheet.cells[i];
        fuzz::Check(i == 0 || cell.key > previous, "cells out of order in a decoded sheet");
        previous = cell.key;
        const std::uint32_t row = cell.key / xlsproto::kMaxColumns, column = cell.key % xlsproto::kMaxColumns;
        fuzz::Check(row < xlsproto::kMaxRows, "a decoded cell past the sheet's rows");
        fuzz::Check(cell.kind != xlsproto::CellKind::Text || cell.text < sheet.texts.size(),
                    "a text cell without its text");
        fuzz::Check(xlsproto::FindCell(sheet, row, column) == &cell, "a decoded cell that lookup misses");
    }
}

// What decoded encodes again to an answer that decodes to the same cells.
void CheckRoundTrip(const xlsproto::SheetAnswer& sheet) {
    if (sheet.refused) return;
    xlsproto::AnswerWriter writer;
    writer.BeginSheet();
    for (const xlsproto::Cell& cell : sheet.cells) {
        const std::uint32_t row = cell.key / xlsproto::kMaxColumns, column = cell.key % xlsproto::kMaxColumns;
        switch (cell.kind) {
        case xlsproto::CellKind::Text: writer.AddText(row, column, sheet.texts[cell.text].c_str()); break;
        default: writer.AddNumber(row, column, cell.number); break;
        }
    }
    std::string frame = writer.Finish();
    xlsproto::SheetAnswer again;
    fuzz::Check(xlsproto::DecodeSheet(frame.substr(xlsproto::kFrameHeader), again), "a re-encoded sheet refused");
    fuzz::Check(again.cells.size() == sheet.cells.size(), "a re-encoded sheet lost cells");
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
        const xlsproto::Cell& a = sheet.cells[i];
        const xlsproto::Cell& b = again.cells[i];
        fuzz::Check(a.key == b.key, "a re-encoded cell moved");
        if (a.kind == xlsproto::CellKind::Text) {
            // A text holding NUL ends there when it is handed on as a C string.
            const std::string& t = sheet.texts[a.text];
            fuzz::Check(again.texts[b.text] == t.substr(0, std::strlen(t.c_str())), "a re-encoded text changed");
        } else {
            fuzz::Check(std::memcmp(&a.number, &b.number, sizeof a.number) == 0 || a.number != a.number,
                        "a re-encoded number changed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string payload;
    if (!NextPayload(data, size, payload)) return 0;
    xlsproto::Opening opening;
    if (!xlsproto::DecodeOpening(payload, opening) || opening.refused) return 0;
    while (NextPayload(data, size, payload)) {
        xlsproto::SheetAnswer sheet;
        if (!xlsproto::DecodeSheet(payload, sheet)) return 0;
        CheckSheet(sheet);
        CheckRoundTrip(sheet);
    }
    return 0;
}
