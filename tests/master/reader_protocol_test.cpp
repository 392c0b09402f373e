// The workbook reader's frames, the cells the stand-in hands over through the dispatch driver, and
// readers that break off: cut answers, lies about sizes, and a reader that dies mid-answer.
#include "platform/automation/automation_server.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/handover.h"
#include "platform/automation/xls_protocol.h"
#include "platform/system/system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using xlsproto::CellKind;

namespace {

// The application's dispatch ids, as the plug-in calls them.
constexpr DispId kWorkbooks = 0x23C;
constexpr DispId kOpen = 0x783;
constexpr DispId kWorksheets = 0x1EE;
constexpr DispId kItem = 0xAA;
constexpr DispId kName = 0x6E;
constexpr DispId kRange = 0xC5;
constexpr DispId kValue2 = 0x56C;

// Strips the header and checks that the length it announces is what follows. The checks are
// EXPECT, since ASSERT cannot be used in a function that returns a value, so a wrong length is
// reported and the payload still comes back.
std::string Payload(const std::string& frame) {
    std::uint32_t length = 0;
    EXPECT_TRUE(xlsproto::FrameLength(reinterpret_cast<const unsigned char*>(frame.data()), length));
    EXPECT_EQ(length + xlsproto::kFrameHeader, frame.size());
    return frame.substr(xlsproto::kFrameHeader);
}

// With == a negative zero that came back as plain zero would pass, because -0.0 == 0.0; comparing
// the bytes keeps the sign bit in the test.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One expected cell. Rows and columns count from zero, so the last cell of the sheet is 65535,
// 255. The number serves both Int and Double rows, since a double holds every 32-bit integer
// exactly; text is null unless the kind is Text.
struct CellRow {
    const char* name;
    std::uint32_t row, column;
    CellKind kind;
    double number;
    const char* text;
};

// Keep the rows in ascending order of row, then column: SheetFrame writes them as they stand here,
// and the decoder refuses cells out of order. The gaps matter too, because
// CellsNotHandedOverAreNotFound looks up 0,3 and 2,0 and expects nothing there.
const CellRow kCells[] = {
    {"first cell", 0, 0, CellKind::Int, 7, nullptr},
    {"negative whole number", 0, 1, CellKind::Int, -2147483647.0 - 1, nullptr},
    {"largest whole number", 0, 2, CellKind::Int, 2147483647, nullptr},
    {"fraction", 0, 5, CellKind::Double, 0.1, nullptr},
    {"negative zero", 1, 0, CellKind::Double, -0.0, nullptr},
    {"huge", 1, 1, CellKind::Double, 1e300, nullptr},
    {"subnormal", 1, 2, CellKind::Double, std::numeric_limits<double>::denorm_min(), nullptr},
    {"Korean text", 3, 0, CellKind::Text, 0, "볼트 M8"},
    {"empty text", 3, 1, CellKind::Text, 0, ""},
    {"four-byte UTF-8", 3, 2, CellKind::Text, 0, "\xF0\x9F\x94\xA9"},
    {"last column of a row", 3, 255, CellKind::Int, 3, nullptr},
    {"last cell of the sheet", 65535, 255, CellKind::Double, -1.5, nullptr},
};

// Writes kCells through the add call that fits each kind. The cast to a 32-bit integer loses
// nothing, as the Int rows hold whole numbers within that range, both of its ends included.
std::string SheetFrame() {
    xlsproto::AnswerWriter out;
    out.BeginSheet();
    for (const CellRow& c : kCells) {
        if (c.kind == CellKind::Int) out.AddInteger(c.row, c.column, static_cast<std::int32_t>(c.number));
        else if (c.kind == CellKind::Double) out.AddNumber(c.row, c.column, c.number);
        else out.AddText(c.row, c.column, c.text);
    }
    return out.Finish();
}

// The names cover plain ASCII, a multi-byte name and an empty one.
// AnOpeningGivesTheSheetNamesOrTheRefusal expects the same three in the same order, so change both
// together.
std::string OpeningFrame() {
    xlsproto::AnswerWriter out;
    out.BeginOpening();
    out.AddSheetName("BOLT");
    out.AddSheetName("값");
    out.AddSheetName("");
    return out.Finish();
}

}  // namespace

TEST(ReaderFrames, ASheetAnswerGivesBackEveryCellAsWritten) {
    xlsproto::SheetAnswer sheet;
    ASSERT_TRUE(xlsproto::DecodeSheet(Payload(SheetFrame()), sheet));
    ASSERT_FALSE(sheet.refused);
    // The lookups below would not notice a cell that was added by mistake; the count does.
    ASSERT_EQ(sheet.cells.size(), std::size(kCells));
    for (const CellRow& c : kCells) {
        SCOPED_TRACE(c.name);
        const xlsproto::Cell* found = xlsproto::FindCell(sheet, c.row, c.column);
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, c.kind);
        // A cell does not carry its text but a key into sheet.texts; at() throws on a bad key,
        // which fails the test instead of reading past the end.
        if (c.kind == CellKind::Text) EXPECT_EQ(sheet.texts.at(found->text), c.text);
        else EXPECT_TRUE(SameBits(found->number, c.number)) << found->number << " vs " << c.number;
    }
}

TEST(ReaderFrames, CellsNotHandedOverAreNotFound) {
    xlsproto::SheetAnswer sheet;
    ASSERT_TRUE(xlsproto::DecodeSheet(Payload(SheetFrame()), sheet));
    // The last two rows catch a lookup that narrows its key. Row 65536 cut to 16 bits is 0, and (1
    // << 30) * 256 cut to 32 bits is 0 as well, so either would come back as the cell at 0,0,
    // which does exist.
    const struct { const char* name; std::uint32_t row, column; } rows[] = {
        {"gap in a row", 0, 3},         {"right of a row's cells", 1, 3}, {"row with no cells", 2, 0},
        {"before the last cell", 65535, 254}, {"row past the sheet", 65536, 0}, {"far past", 1u << 30, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xlsproto::FindCell(sheet, row.row, row.column), nullptr);
    }
    // The same sheet object is decoded into again while it still holds the cells of the first
    // answer, so this also shows that a decode replaces the old content and does not add to it.
    xlsproto::AnswerWriter out;
    out.BeginSheet();
    ASSERT_TRUE(xlsproto::DecodeSheet(Payload(out.Finish()), sheet));
    EXPECT_TRUE(sheet.cells.empty());
    EXPECT_EQ(xlsproto::FindCell(sheet, 0, 0), nullptr) << "an empty sheet";
}

TEST(ReaderFrames, AnOpeningGivesTheSheetNamesOrTheRefusal) {
    xlsproto::Opening opening;
    ASSERT_TRUE(xlsproto::DecodeOpening(Payload(OpeningFrame()), opening));
    EXPECT_FALSE(opening.refused);
    EXPECT_EQ(opening.sheetNames, (std::vector<std::string>{"BOLT", "값", ""}));

    // The opening is reused on purpose: it holds three names from the decode above, and a refusal
    // must leave none of them behind.
    xlsproto::AnswerWriter out;
    out.Refusal(true, "password");
    ASSERT_TRUE(xlsproto::DecodeOpening(Payload(out.Finish()), opening));
    EXPECT_TRUE(opening.refused);
    EXPECT_EQ(opening.refusal, "password");
    EXPECT_TRUE(opening.sheetNames.empty());
}

// A reader that dies mid-answer leaves a cut payload: no cut may decode, whatever it ends in.
TEST(ReaderFrames, EveryCutAnswerIsRefused) {
    const struct { const char* name; std::string payload; bool opening; } rows[] = {
        {"opening", Payload(OpeningFrame()), true},
        {"sheet", Payload(SheetFrame()), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Runs from the empty payload up to one byte short of the whole one. The whole payload is
        // left out because it is valid and would decode.
        for (std::size_t size = 0; size < row.payload.size(); ++size) {
            const std::string cut = row.payload.substr(0, size);
            // Fresh results for each cut, so that nothing from an earlier size can influence the
            // next.
            xlsproto::Opening opening;
            xlsproto::SheetAnswer sheet;
            EXPECT_FALSE(row.opening ? xlsproto::DecodeOpening(cut, opening) : xlsproto::DecodeSheet(cut, sheet))
                << "cut at " << size << " of " << row.payload.size();
        }
    }
}

TEST(ReaderFrames, MalformedSheetAnswersAreRefused) {
    // Status 0, a count, then cells: row u16, column u8, kind u8, value.
    const auto cells = [](std::uint32_t count, const std::string& body) {
        // The status byte comes first; the loop then appends the count with its low byte first, so
        // a count of 2 becomes 02 00 00 00. The count is passed apart from the body so that the
        // two can disagree.
        std::string p(1, '\0');
        for (int i = 0; i < 4; ++i) p += static_cast<char>((count >> (8 * i)) & 0xFF);
        return p + body;
    };
    // The length is given because the bytes contain zeros: built from the bare literal, the string
    // would end before its first byte. The two cells differ only in the column byte, 0 against 1,
    // so A1 followed by B1 is the valid order.
    const std::string intA1("\x00\x00\x00\x01\x07\x00\x00\x00", 8);
    const std::string intB1("\x00\x00\x01\x01\x07\x00\x00\x00", 8);
    // Each row built by cells() spoils one thing. In the text row the announced length is 65535
    // while only the three bytes of "abc" follow.
    const struct { const char* name; std::string payload; } rows[] = {
        {"cells out of order", cells(2, intB1 + intA1)},
        {"one cell twice", cells(2, intA1 + intA1)},
        {"unknown kind", cells(1, std::string("\x00\x00\x00\x09\x07\x00\x00\x00", 8))},
        {"count past the cells", cells(3, intA1 + intB1)},
        {"count past any payload", cells(0xFFFFFFFFu, intA1)},
        {"a byte left over", cells(1, intA1 + "x")},
        {"text longer than the payload", cells(1, std::string("\x00\x00\x00\x03\xFF\xFF\x00\x00", 8) + "abc")},
        {"unknown status", std::string("\x07", 1)},
        {"empty payload", std::string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        xlsproto::SheetAnswer sheet;
        EXPECT_FALSE(xlsproto::DecodeSheet(row.payload, sheet));
    }
    // Without this check the table above could pass for the wrong reason, for example if the
    // helper built payloads that no decoder would take.
    xlsproto::SheetAnswer sheet;
    EXPECT_TRUE(xlsproto::DecodeSheet(cells(2, intA1 + intB1), sheet)) << "the well-formed answer they vary";
}

TEST(ReaderFrames, FramesPastTheCapAndOddRequestsAreRefused) {
    const auto header = [](std::uint32_t n) {
        // Lays out the length with its low byte first; each cast keeps the lowest eight bits of
        // the shifted value, so 0x1234 becomes 34 12 00 00.
        return std::vector<unsigned char>{static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    };
    std::uint32_t length = 0;
    // The cap itself is still allowed and one more is not, which pins the comparison at its edge.
    EXPECT_TRUE(xlsproto::FrameLength(header(xlsproto::kMaxFrame).data(), length));
    EXPECT_EQ(length, xlsproto::kMaxFrame);
    EXPECT_FALSE(xlsproto::FrameLength(header(xlsproto::kMaxFrame + 1).data(), length));
    EXPECT_FALSE(xlsproto::FrameLength(header(0xFFFFFFFFu).data(), length));

    std::uint16_t sheet = 0;
    // The two bytes of 0x1234 differ, so swapping them would show up as 0x3412. A valid request is
    // three bytes, the letter and a 16-bit number; the refused ones below are one short, one over,
    // and the right size with another letter.
    EXPECT_TRUE(xlsproto::DecodeSheetRequest(Payload(xlsproto::SheetRequest(0x1234)), sheet));
    EXPECT_EQ(sheet, 0x1234);
    EXPECT_FALSE(xlsproto::DecodeSheetRequest(std::string("S\x01", 2), sheet)) << "cut";
    EXPECT_FALSE(xlsproto::DecodeSheetRequest(std::string("S\x01\x00\x00", 4), sheet)) << "too long";
    EXPECT_FALSE(xlsproto::DecodeSheetRequest(std::string("Q\x01\x00", 3), sheet)) << "unknown request";
}

namespace {

// The object model reached as the plug-in reaches it: by dispatch ids through the driver.
class Workbook {
public:
    // False, with the reason in Error(), when the application or the file does not open.
    bool Open(const std::wstring& path) {
        if (!application_.CreateDispatch(L"Excel.Application")) return Failed(application_);
        // One result serves every step, so each object is attached to its driver before the next
        // call overwrites it. The order is fixed: workbooks come from the application, the
        // workbook from them, its worksheets from the workbook. After a failure the later drivers
        // stay unattached, so go on only when this returned true.
        Variant result;
        if (!application_.InvokeHelper(kWorkbooks, InvokeKind::PropertyGet, VariantType::Dispatch, &result))
            return Failed(application_);
        workbooks_.AttachDispatch(result.dispatch);
        if (!workbooks_.InvokeHelper(kOpen, InvokeKind::Method, VariantType::Dispatch, &result, {Variant::Text(path)}))
            return Failed(workbooks_);
        workbook_.AttachDispatch(result.dispatch);
        if (!workbook_.InvokeHelper(kWorksheets, InvokeKind::PropertyGet, VariantType::Dispatch, &result))
            return Failed(workbook_);
        worksheets_.AttachDispatch(result.dispatch);
        return true;
    }
    // Numbers count from 1. SheetName, Read and RangeOf all work on the sheet chosen last; when
    // the call fails, the sheet chosen before stays in place. The number travels as 16 bits, so
    // keep it within that range.
    bool SelectSheet(int number) {
        Variant result;
        if (!worksheets_.InvokeHelper(kItem, InvokeKind::PropertyGet, VariantType::Dispatch, &result,
                                      {Variant::I2(static_cast<std::int16_t>(number))}))
            return Failed(worksheets_);
        worksheet_.AttachDispatch(result.dispatch);
        return true;
    }
    // A failed call is not recorded in Error(); it shows only in the name that comes back.
    std::wstring SheetName() {
        Variant name;
        worksheet_.InvokeHelper(kName, InvokeKind::PropertyGet, VariantType::Text, &name);
        return name.text;
    }
    // The cell's Value2 as the application gives it; false when Range or Value2 failed.
    bool Read(const std::wstring& address, Variant& value) {
        // The address is passed as both corners, which makes a range of one cell; RangeOf passes
        // it once. A bad address may be refused by Range or only by Value2, so each step keeps the
        // error of the driver that failed.
        Variant range;
        if (!worksheet_.InvokeHelper(kRange, InvokeKind::PropertyGet, VariantType::Dispatch, &range,
                                     {Variant::Text(address), Variant::Text(address)}))
            return Failed(worksheet_);
        DispatchDriver cell;
        cell.AttachDispatch(range.dispatch);
        // Asking for Any leaves the type to the application, which is how the tests can tell an
        // empty cell from a number or a text.
        if (!cell.InvokeHelper(kValue2, InvokeKind::PropertyGet, VariantType::Any, &value)) return Failed(cell);
        return true;
    }
    // The range object of one cell, to be read later.
    DispatchPtr RangeOf(const std::wstring& address) {
        // There is no success flag here: a failure is recorded in Error() and the caller has to
        // check the pointer for null. The caller owns what it gets, and the range stays in use for
        // as long as that pointer is held.
        Variant range;
        if (!worksheet_.InvokeHelper(kRange, InvokeKind::PropertyGet, VariantType::Dispatch, &range,
                                     {Variant::Text(address)}))
            Failed(worksheet_);
        return range.dispatch;
    }
    const std::wstring& Error() const { return error_; }

private:
    // Returns false so that a caller can record the error and leave in one statement. The text
    // stays until the next failure, since a later success does not clear it; read Error() only
    // after a call that failed.
    bool Failed(const DispatchDriver& driver) {
        error_ = driver.LastError();
        return false;
    }
    // Members are destroyed in reverse order of declaration, so the sheet, the workbook and the
    // collections are let go before the application. Keep the application first.
    DispatchDriver application_, workbooks_, workbook_, worksheets_, worksheet_;
    std::wstring error_;
};

std::wstring Fixture(const std::string& name) {
    return platform::FromUtf8(std::string(MASTER_FIXTURES) + "/" + name);
}

}  // namespace

// cells.xls, sheet 값: A1 "볼트 M8", B1 "" (stored as blank), D1 42, E1 -7, F1 0.1, G1 1e300, H1 2147483647,
// A2 a date (2024-05-17, day 45429), A3 "탭 ✓ 🔩", C5 5; C1 and the rest empty.
TEST(WorkbookCells, ValuesComeBackAsTheWorkbookHoldsThem) {
    qev::SetHandOverProgram({});
    Workbook book;
    ASSERT_TRUE(book.Open(Fixture("cells.xls"))) << platform::ToUtf8(book.Error());
    ASSERT_TRUE(book.SelectSheet(1));
    EXPECT_EQ(book.SheetName(), L"값");
    const struct { const char* name; const wchar_t* address; VariantType type; double number; const wchar_t* text; } rows[] = {
        {"Korean text", L"A1", VariantType::Text, 0, L"볼트 M8"},
        {"text written empty, a blank cell in the file", L"B1", VariantType::Empty, 0, L""},
        {"empty cell inside the used range", L"C1", VariantType::Empty, 0, L""},
        {"whole number", L"D1", VariantType::R8, 42, L""},
        {"negative whole number", L"E1", VariantType::R8, -7, L""},
        {"fraction", L"F1", VariantType::R8, 0.1, L""},
        {"huge", L"G1", VariantType::R8, 1e300, L""},
        {"past the 30-bit integers", L"H1", VariantType::R8, 2147483647, L""},
        {"date, as the number it is", L"A2", VariantType::R8, 45429, L""},
        {"text past the basic plane", L"A3", VariantType::Text, 0, L"탭 ✓ \U0001F529"},
        {"lower-case address", L"c5", VariantType::R8, 5, L""},
        {"right of the used range", L"Z1", VariantType::Empty, 0, L""},
        {"below the used range", L"A100", VariantType::Empty, 0, L""},
        {"last cell of the sheet", L"IV65536", VariantType::Empty, 0, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as a type that no row expects, so a read that reported success without storing
        // anything would fail the type check.
        Variant value = Variant::I4(-1);
        ASSERT_TRUE(book.Read(row.address, value)) << platform::ToUtf8(book.Error());
        EXPECT_EQ(value.type, row.type);
        if (row.type == VariantType::R8) {
            EXPECT_EQ(value.real, row.number);
        } else if (row.type == VariantType::Text) {
            EXPECT_EQ(value.text, row.text);
        }
    }
    ASSERT_TRUE(book.SelectSheet(2));
    Variant value;
    ASSERT_TRUE(book.Read(L"A1", value));
    EXPECT_EQ(value.real, 1) << "a second sheet, asked for after the first";
    ASSERT_TRUE(book.SelectSheet(1));
    ASSERT_TRUE(book.Read(L"D1", value));
    EXPECT_EQ(value.real, 42) << "back to the first sheet";
}

// Ranges are reused once nobody holds them: one still held keeps its own cell.
TEST(WorkbookCells, EveryRangeHeldKeepsItsCell) {
    qev::SetHandOverProgram({});
    Workbook book;
    ASSERT_TRUE(book.Open(Fixture("grid.xls"))) << platform::ToUtf8(book.Error());
    ASSERT_TRUE(book.SelectSheet(1));   // GRID: column c, row r holds c * 1000 + r
    // Holding these pointers is what keeps the twelve ranges from being reused while others come
    // and go.
    std::vector<DispatchPtr> held;
    for (int row = 1; row <= 12; ++row) {
        held.push_back(book.RangeOf(L"B" + std::to_wstring(row)));
        ASSERT_NE(held.back(), nullptr) << platform::ToUtf8(book.Error());
        Variant passing;
        ASSERT_TRUE(book.Read(L"C" + std::to_wstring(row), passing));   // a range made and let go between
        EXPECT_EQ(passing.real, 3000 + row);
    }
    // Read only after all the ranges were made. Had the range for B1 been reused for C12, it would
    // give 3012 here and not 2001.
    for (int row = 1; row <= 12; ++row) {
        SCOPED_TRACE(row);
        DispatchDriver cell;
        cell.AttachDispatch(held[static_cast<std::size_t>(row - 1)]);
        Variant value;
        ASSERT_TRUE(cell.InvokeHelper(kValue2, InvokeKind::PropertyGet, VariantType::Any, &value));
        EXPECT_EQ(value.real, 2000 + row);
    }
}

TEST(WorkbookCells, AddressesOutsideTheSheetAreRefused) {
    qev::SetHandOverProgram({});
    Workbook book;
    ASSERT_TRUE(book.Open(Fixture("cells.xls"))) << platform::ToUtf8(book.Error());
    ASSERT_TRUE(book.SelectSheet(1));
    // The first and third rows are one step past the edge: IW is column 9 * 26 + 23 = 257 of 256,
    // and 65537 is one row too many.
    const struct { const char* name; const wchar_t* address; } rows[] = {
        {"column past IV", L"IW1"},     {"row 0", L"A0"},        {"row past the sheet", L"A65537"},
        {"digits first", L"1A"},        {"empty", L""},          {"four letters", L"AAAA1"},
        {"no row", L"B"},               {"a range of cells", L"A1:B2"}, {"non-ASCII letter", L"É1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Variant value = Variant::I4(-1);
        EXPECT_FALSE(book.Read(row.address, value));
        EXPECT_EQ(value.type, VariantType::I4) << "a failed read leaves the result alone";
        EXPECT_FALSE(book.Error().empty());
    }
}

namespace {

// Each test runs the fake reader, told by the "workbook" file what to do; the real one after.
class BrokenReader : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown. The reader
    // program is set before the body opens its first workbook.
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("morvel_reader");
        ASSERT_FALSE(folder_.empty());
        qev::SetHandOverProgram({});
        automation::SetWorkbookReaderProgram(FAKE_XLS_READER);
    }
    void TearDown() override {
        // The setting outlives the fixture, so it is put back; otherwise later tests in this
        // process would open real workbooks with the fake reader.
        automation::SetWorkbookReaderProgram({});
        test_support::RemoveTempFolder(folder_);
    }
    std::wstring Script(const std::string& mode) {
        const fs::path path = folder_ / (mode + ".xls");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a reader can open it. For "cut-sheet" this gives cut-sheet.xls holding
        // that one word.
        std::ofstream(path) << mode << "\n";
        return platform::FromUtf8(path.string());
    }
    fs::path folder_;
};

}  // namespace

TEST_F(BrokenReader, AReaderThatBreaksItsOpeningFailsTheOpen) {
    // Only the answer over the cap has a reason of its own; the other four ways of breaking off
    // share one message.
    const struct { const char* name; const char* mode; const wchar_t* reason; } rows[] = {
        {"exits without a word", "exit-at-once", L"the workbook is damaged (its reader stopped)"},
        {"dies halfway through", "cut-opening", L"the workbook is damaged (its reader stopped)"},
        {"crashes halfway through", "crash-in-opening", L"the workbook is damaged (its reader stopped)"},
        {"answers something else", "bad-magic", L"the workbook is damaged (its reader stopped)"},
        {"announces more than the cap", "too-large", L"the workbook is too large"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring path = Script(row.mode);
        Workbook book;
        EXPECT_FALSE(book.Open(path));
        // Compared as a whole, path included, so a change to the wording has to be made here as
        // well.
        EXPECT_EQ(book.Error(), L"cannot open the workbook " + path + L": " + row.reason);
    }
}

TEST_F(BrokenReader, AReaderThatBreaksASheetFailsItsRangesAndAsksNoMore) {
    const struct { const char* name; const char* mode; const wchar_t* reason; } rows[] = {
        {"dies mid-answer", "cut-sheet", L"the workbook reader stopped"},
        {"answers cells out of order", "out-of-order", L"the workbook reader answered out of turn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Workbook book;
        // The opening must succeed here, because these modes break only when a sheet's cells are
        // asked for. That is also why SelectSheet still succeeds and the failure first appears in
        // Read.
        ASSERT_TRUE(book.Open(Script(row.mode))) << platform::ToUtf8(book.Error());
        ASSERT_TRUE(book.SelectSheet(1));
        Variant value = Variant::I4(-1);
        EXPECT_FALSE(book.Read(L"A2", value));
        EXPECT_EQ(value.type, VariantType::I4);
        EXPECT_NE(book.Error().find(L"cannot read the sheet BOLT of the workbook "), std::wstring::npos)
            << platform::ToUtf8(book.Error());
        EXPECT_NE(book.Error().find(row.reason), std::wstring::npos) << platform::ToUtf8(book.Error());
        // Selecting needs no cells, so it works even now; the read then fails with the reason the
        // first sheet left behind.
        ASSERT_TRUE(book.SelectSheet(2));
        EXPECT_FALSE(book.Read(L"A2", value)) << "the other sheet is not asked of a broken reader";
        EXPECT_NE(book.Error().find(row.reason), std::wstring::npos) << platform::ToUtf8(book.Error());
    }
}

TEST_F(BrokenReader, ASheetReadBeforeTheReaderDiedStaysReadable) {
    Workbook book;
    ASSERT_TRUE(book.Open(Script("dies-on-second-sheet"))) << platform::ToUtf8(book.Error());
    ASSERT_TRUE(book.SelectSheet(1));
    Variant value;
    ASSERT_TRUE(book.Read(L"C2", value)) << platform::ToUtf8(book.Error());
    EXPECT_EQ(value.real, 3);
    ASSERT_TRUE(book.SelectSheet(2));
    EXPECT_FALSE(book.Read(L"C2", value));
    EXPECT_NE(book.Error().find(L"the sheet TAP"), std::wstring::npos) << platform::ToUtf8(book.Error());
    ASSERT_TRUE(book.SelectSheet(1));
    // I2 was not read before the reader died, so its value shows that the first read of a sheet
    // keeps all its cells and not just the one asked for.
    ASSERT_TRUE(book.Read(L"I2", value)) << platform::ToUtf8(book.Error());
    EXPECT_EQ(value.real, 9);
}

TEST_F(BrokenReader, AWellBehavedReaderServesEverySheet) {
    Workbook book;
    ASSERT_TRUE(book.Open(Script("well"))) << platform::ToUtf8(book.Error());
    for (int sheet = 1; sheet <= 2; ++sheet) {
        SCOPED_TRACE(sheet);
        ASSERT_TRUE(book.SelectSheet(sheet));
        for (int column = 1; column <= 9; ++column) {
            Variant value;
            // Builds A2 to I2 for columns 1 to 9. The expected value encodes both sheet and
            // column: C2 on the second sheet gives (2 - 1) * 100 + 3 = 103, so a mixed-up sheet
            // cannot pass.
            const std::wstring address = std::wstring(1, static_cast<wchar_t>(L'A' + column - 1)) + L"2";
            ASSERT_TRUE(book.Read(address, value)) << platform::ToUtf8(book.Error());
            EXPECT_EQ(value.real, (sheet - 1) * 100 + column);
        }
    }
}

namespace {

// Children of this process named qev_xls_reader, running or ended and not yet reaped.
struct ReaderChildren {
    int running = 0, unreaped = 0;
};

// False without /proc to count processes with.
bool CountReaderChildren(ReaderChildren& count) {
    if (!fs::exists("/proc/self/stat")) return false;
    // The loop below only adds, so counts from an earlier call are cleared first.
    count = ReaderChildren();
    const std::string parent = std::to_string(getpid());
    std::error_code ignored;
    // With the error code, a /proc that cannot be listed gives an empty loop and not an exception.
    // Entries that are not processes, and processes that ended since the listing, have no stat to
    // open and are skipped by the failed read.
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        std::ifstream in(entry.path() / "stat");
        std::string pid, name, state, ppid;
        // The stat line starts with pid, name in parentheses, state and parent pid. Splitting at
        // spaces is enough because the reader's name has none; at 14 characters it also fits the
        // 15 that Linux keeps of a process name.
        if (!(in >> pid >> name >> state >> ppid) || ppid != parent || name != "(qev_xls_reader)") continue;
        // State Z is a zombie, ended but not reaped; any other state counts as running.
        ++(state == "Z" ? count.unreaped : count.running);
    }
    return true;
}

// A killed reader takes a moment to end: waits up to five seconds for none to be running.
ReaderChildren ReaderChildrenAfterAWhile() {
    ReaderChildren count;
    CountReaderChildren(count);
    // Waits only for running readers: a zombie stays until it is reaped, so waiting for it here
    // would not help. If time runs out, the count comes back with readers still running and the
    // caller's check fails.
    for (int i = 0; i < 500 && count.running > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CountReaderChildren(count);
    }
    return count;
}

}  // namespace

// Every reader ends with its workbook, whether the application quit, was released or read nothing;
// each is reaped by the next one, so that only the last can wait as a zombie.
TEST(WorkbookReaders, EndWithTheirWorkbooksAndAreReapedByTheNext) {
    ReaderChildren count;
    if (!CountReaderChildren(count)) GTEST_SKIP() << "no /proc to count processes with";
    qev::SetHandOverProgram({});
    {
        Workbook held;
        ASSERT_TRUE(held.Open(Fixture("cells.xls"))) << platform::ToUtf8(held.Error());
        ASSERT_TRUE(held.SelectSheet(1));
        Variant value;
        ASSERT_TRUE(held.Read(L"D1", value));
        ASSERT_TRUE(CountReaderChildren(count));
        // At least one and not exactly one, which leaves room for a reader of an earlier test that
        // is still ending.
        EXPECT_GE(count.running, 1) << "the reader stays while the workbook is open";
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        {
            // The block ends the workbook before the children are counted.
            Workbook book;
            ASSERT_TRUE(book.Open(Fixture("grid.xls"))) << platform::ToUtf8(book.Error());
            ASSERT_TRUE(book.SelectSheet(1 + round % 2));
            Variant value;
            ASSERT_TRUE(book.Read(L"A1", value));
        }
        count = ReaderChildrenAfterAWhile();
        EXPECT_EQ(count.running, 0);
        // If readers were not reaped by their successors, the zombies would pile up with each
        // round and pass this limit by the second.
        EXPECT_LE(count.unreaped, 1);
    }
    // This workbook is still alive when the children are counted, so its reader must have been
    // ended by the failed open itself and not by the destructor.
    Workbook refused;
    EXPECT_FALSE(refused.Open(Fixture("truncated.xls")));
    count = ReaderChildrenAfterAWhile();
    EXPECT_EQ(count.running, 0);
    EXPECT_LE(count.unreaped, 1);
}
