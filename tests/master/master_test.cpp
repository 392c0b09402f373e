// The spreadsheet driver and the master loader against small workbooks made for the tests.
#include "morvel/host/base_folder.h"
#include "morvel/master/master.h"
#include "morvel/master/zarn_excel.h"
#include "platform/automation/automation_server.h"
#include "platform/automation/handover.h"
#include "platform/dialogs/framework.h"
#include "platform/dialogs/session.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvel::BoltMaster;
using morvel::BoltRowCount;
using morvel::TapMaster;
using morvel::TapRowCount;
using morvel::ZarnExcel;
using morvel::NutMaster;
using morvel::NutMasterRow;
using morvel::NutRowCount;
using morvel::ShcsMaster;
using morvel::ShcsMasterRow;
using morvel::ShcsRowCount;
using morvel::WasherMaster;
using morvel::WasherMasterRow;
using morvel::WasherRowCount;

namespace {

// Tests compare these texts whole, behind the kind of box that showed them, so any change of
// wording in the loader has to be made here as well.
const std::string kFileMissing = "[QEV] Morvel.xls 파일이 없습니다.";
const std::string kBoltMissing = "[QEV] BOLT Sheet가 없습니다.";
const std::string kTapMissing = "[QEV] TAP Sheet가 없습니다.";
// Only the beginning: the full path of the workbook follows it in the message.
const std::string kUnreadable = "[QEV] Morvel.xls 파일을 읽을 수 없습니다: ";

std::wstring Fixture(const std::string& name) {
    return platform::FromUtf8(std::string(MASTER_FIXTURES) + "/" + name);
}

// Collects the transcript; the stand-ins report message boxes and hand-overs there.
class Transcript {
public:
    // The sink holds a pointer to this object, so the object must stay where it is until its
    // destructor runs. Use one at a time: a second one would take over the sink, and its end would
    // leave the first without events.
    Transcript() {
        qev::SetTranscriptSink([this](const qev::TranscriptEvent& e) { events_.push_back(e); });
    }
    ~Transcript() { qev::SetTranscriptSink({}); }
    // Gives the texts of one kind in the order in which they were reported.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& e : events_) if (e.kind == kind) out.push_back(e.text);
        return out;
    }
    // Keeps the kind in front of the text, because the two sorts of box come from different
    // callers and a test must tell them apart.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e.kind == "messageBox" || e.kind == "frameworkMessageBox") out.push_back(e.kind + ": " + e.text);
        return out;
    }
    // Forgets the events but leaves the sink in place, so a test with several cases sees just
    // those of the current one.
    void Clear() { events_.clear(); }

private:
    std::vector<qev::TranscriptEvent> events_;
};

// Tables and counts set to values no load produces, to see what a failed load left alone.
constexpr int kOldTapCount = 5;
// Different from the tap count, so that a mix-up of the two counters is noticed.
constexpr int kOldBoltCount = 6;
// Negative figures serve as markers because the loader refuses negative cells. All rows up to the
// capacity are filled, not just the counted ones, so rows beyond the counts can be compared too.
// Row k holds -k, which would also reveal rows that had moved.
void PlantOldTables() {
    for (int k = 1; k <= morvel::kTapCapacity; ++k) TapMaster[k] = {-1.0 * k, -2.0};
    for (int k = 1; k <= morvel::kBoltCapacity; ++k)
        for (double& v : BoltMaster[k].col) v = -1.0 * k;
    TapRowCount = kOldTapCount;
    BoltRowCount = kOldBoltCount;
}
// Checks the count and the diameters of the five counted rows; row 3, for example, must still be
// -3.
void ExpectOldTap() {
    EXPECT_EQ(TapRowCount, kOldTapCount);
    for (int k = 1; k <= kOldTapCount; ++k) EXPECT_EQ(TapMaster[k].diameter, -1.0 * k) << "tap row " << k;
}
// One column stands for the row, since planting gave all nine the same value.
void ExpectOldBolt() {
    EXPECT_EQ(BoltRowCount, kOldBoltCount);
    for (int k = 1; k <= kOldBoltCount; ++k) EXPECT_EQ(BoltMaster[k].col[4], -1.0 * k) << "bolt row " << k;
}

// Fixture rows: bolt row k column c holds base*10 + k*10 + c; tap row k holds (100 + base + k, (base + k) / 8).
void ExpectBoltRows(int count, int base = 0) {
    // A failed assertion leaves just this helper, not the test that called it; it also keeps the
    // loop from comparing rows that were not loaded.
    ASSERT_EQ(BoltRowCount, count);
    // Row 2, column 3 of a fixture with base 0 must be (0 + 2) * 10 + 3 = 23, so a swapped row or
    // column shows in the number itself.
    for (int k = 1; k <= count; ++k)
        for (int c = 1; c <= 9; ++c)
            ASSERT_EQ(BoltMaster[k].col[c - 1], (base + k) * 10.0 + c) << "bolt row " << k << " column " << c;
}
// With base 7 the first row must be 108 and (7 + 1) / 8 = 1. Eighths are exact in binary, so == is
// enough.
void ExpectTapRows(int count, int base = 0) {
    ASSERT_EQ(TapRowCount, count);
    for (int k = 1; k <= count; ++k) {
        ASSERT_EQ(TapMaster[k].diameter, 100.0 + base + k) << "tap row " << k;
        ASSERT_EQ(TapMaster[k].pitch, (base + k) / 8.0) << "tap row " << k;
    }
}

// A base folder of our own with qev_ap/Morvel.xls in it, as the host installation would have.
class MasterLoad : public ::testing::Test {
protected:
    // Leaves the folder without a workbook: each test installs its own, and the test of the
    // missing file installs none. Old tables are planted last, so whatever earlier tests left in
    // the global arrays is gone.
    void SetUp() override {
        base_ = test_support::MakeTempFolder("morvel_master");
        ASSERT_FALSE(base_.empty());
        fs::create_directories(base_ / "qev_ap");
        morvel::HostBaseFolder = platform::FromUtf8(base_.string());
        qev::SetHandOverProgram({});
        qev::SetAutomationServerAvailable(true);
        PlantOldTables();
    }
    // Runs after a failed assertion as well, so a test that switched the application off cannot
    // spoil the next one.
    void TearDown() override {
        qev::SetAutomationServerAvailable(true);
        test_support::RemoveTempFolder(base_);
    }
    // Overwriting is needed because the cases of one test put their workbooks under the same name,
    // one after another.
    void Install(const fs::path& source) {
        fs::copy_file(source, Workbook(), fs::copy_options::overwrite_existing);
    }
    void InstallFixture(const std::string& name) { Install(fs::path(MASTER_FIXTURES) / name); }
    // Loads the fixture over planted old tables: the load fails with message alone; the bolt table
    // is then the fixture's first newBolts rows (of base boltBase), or the old one for -1, and the
    // tap table stays old.
    void ExpectFailedLoad(const char* file, const std::string& message, int newBolts, int boltBase = 0) {
        // Planted anew for each call, as an earlier case may have replaced the bolt table.
        PlantOldTables();
        transcript_.Clear();
        InstallFixture(file);
        EXPECT_FALSE(morvel::LoadMaster());
        // Equality with a list of one also proves that no second message followed.
        EXPECT_EQ(transcript_.Messages(), std::vector<std::string>{"messageBox: " + message});
        if (newBolts >= 0) ExpectBoltRows(newBolts, boltBase);
        else ExpectOldBolt();
        ExpectOldTap();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // load begins. Binary mode keeps them unchanged.
    void InstallBytes(const std::string& bytes) {
        std::ofstream(Workbook(), std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::path Workbook() const { return base_ / "qev_ap" / "Morvel.xls"; }

    fs::path base_;
    // Constructed before SetUp and destroyed after TearDown, so it also hears what happens in
    // those two.
    Transcript transcript_;
};

// Reads in binary mode, as the damaged variants are cut and changed at exact byte positions.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Numbers only: strtod turns a cell that is no number into 0. The heading is dropped and empty
// lines are skipped, so rows[0] belongs to table row 1.
std::vector<std::vector<double>> ReadCsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline(in, line);   // heading
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<double> row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(std::strtod(cell.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(ColumnName, GivesTheSpreadsheetLettersUpToIV) {
    const struct { const char* name; int column; const wchar_t* letters; } rows[] = {
        {"first", 1, L"A"},          {"last single", 26, L"Z"}, {"first double", 27, L"AA"},
        {"end of A block", 52, L"AZ"}, {"start of B block", 53, L"BA"}, {"last column", 256, L"IV"},
        {"past the last", 257, L""},  {"zero", 0, L""},          {"negative", -3, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ZarnExcel::ColumnName(row.column), row.letters);
    }
}

TEST(ZarnExcelCells, SelectCellReadsTheAddressedCell) {
    // grid.xls: cell (column c, row r) of sheet GRID holds c * 1000 + r.
    Transcript transcript;
    // Declared after the transcript and therefore destroyed before it, so a hand-over made by the
    // destructor would still be recorded.
    ZarnExcel excel;
    // Two separate questions: OpenWorkbook tells whether the application started, WorkbookOpened
    // whether it could read the file.
    ASSERT_TRUE(excel.OpenWorkbook(Fixture("grid.xls")));
    ASSERT_TRUE(excel.WorkbookOpened());
    excel.SelectSheet(excel.FindSheet(L"GRID"));
    // AA3 is column 27, row 3, hence 27 * 1000 + 3 = 27003. Cells outside the used range and
    // impossible addresses both read as 0.
    const struct { const char* name; int column, row; double value; } rows[] = {
        {"A1", 1, 1, 1001},     {"B5", 2, 5, 2005},       {"Z12", 26, 12, 26012},
        {"AA3", 27, 3, 27003},  {"AD1", 30, 1, 30001},
        {"right of the used range", 40, 2, 0}, {"below the used range", 1, 13, 0},
        {"no such column", 0, 2, 0},          {"row 0", 2, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        excel.SelectCell(row.column, row.row);
        EXPECT_EQ(excel.ReadCell(), row.value);
    }
    // Without it the destructor would hand the open workbook over to the user.
    excel.ShutDown();
}

TEST(ZarnExcelCells, NumbersReadAsThemselvesAndTheRestAsZero) {
    Transcript transcript;
    ZarnExcel excel;
    ASSERT_TRUE(excel.OpenWorkbook(Fixture("grid.xls")));
    excel.SelectSheet(excel.FindSheet(L"kinds"));
    // Text and an empty cell give the same 0; the loader takes a 0 as the end of a table. The
    // fractions are exact in binary and can be compared directly.
    const struct { const char* name; int column; double value; } rows[] = {
        {"fraction", 1, 2.5}, {"text", 2, 0}, {"empty", 3, 0}, {"whole number", 4, 7}, {"negative", 5, -0.125},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        excel.SelectCell(row.column, 1);
        EXPECT_EQ(excel.ReadCell(), row.value);
    }
    excel.ShutDown();
}

TEST(ZarnExcelSheets, FindSheetIgnoresCaseAndKeepsTheLastMatch) {
    // sheets.xls: Alpha, bolt, Gamma, BOLT.
    Transcript transcript;
    ZarnExcel excel;
    ASSERT_TRUE(excel.OpenWorkbook(Fixture("sheets.xls")));
    // Sheets are numbered from 1, so 0 is free to mean that none was found. "bolt" is sheet 2 and
    // "BOLT" sheet 4: both match either spelling and the later one wins. "Alph" shows that the
    // whole name must match.
    const struct { const char* name; const wchar_t* sheet; int number; } rows[] = {
        {"two matches, the last counts", L"BOLT", 4}, {"lower case asked", L"bolt", 4},
        {"mixed case", L"gAMMA", 3},                  {"first sheet", L"ALPHA", 1},
        {"missing", L"TAP", 0},                        {"empty name", L"", 0},
        {"prefix only", L"Alph", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(excel.FindSheet(row.sheet), row.number);
    }
    excel.ShutDown();
}

TEST(ZarnExcelLifecycle, DestroyingAHeldApplicationHandsItToTheUser) {
    Transcript transcript;
    qev::SetHandOverProgram({});
    const std::string path = platform::ToUtf8(Fixture("good.xls"));
    {
        // Goes out of scope without ShutDown, which is what makes the destructor hand the workbook
        // over; the notice must name the file.
        ZarnExcel excel;
        ASSERT_TRUE(excel.OpenWorkbook(Fixture("good.xls")));
    }
    const auto notices = transcript.Texts("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(path), std::string::npos) << notices[0];

    transcript.Clear();
    {
        ZarnExcel excel;
        ASSERT_TRUE(excel.OpenWorkbook(Fixture("good.xls")));
        // The only difference from the first block, and enough to prevent the notice.
        excel.ShutDown();
    }
    EXPECT_TRUE(transcript.Texts("notice").empty()) << "a shut-down application is not handed over";
    EXPECT_TRUE(transcript.Messages().empty());
}

TEST(ZarnExcelLifecycle, AnUnreadableFileIsReportedNotHidden) {
    Transcript transcript;
    ZarnExcel excel;
    // True although the file is damaged, so a caller has to ask WorkbookOpened as well.
    EXPECT_TRUE(excel.OpenWorkbook(Fixture("truncated.xls"))) << "the application itself did start";
    EXPECT_FALSE(excel.WorkbookOpened());
    EXPECT_NE(excel.OpenError().find(Fixture("truncated.xls")), std::wstring::npos);
    // With no workbook behind them, searching and reading still return, and give 0.
    EXPECT_EQ(excel.FindSheet(L"BOLT"), 0);
    excel.SelectCell(1, 1);
    EXPECT_EQ(excel.ReadCell(), 0);
    excel.ShutDown();
}

TEST(ZarnExcelLifecycle, WithoutTheApplicationEveryCallDoesNothing) {
    Transcript transcript;
    // Must come before OpenWorkbook, which is where the application gets started.
    qev::SetAutomationServerAvailable(false);
    {
        ZarnExcel excel;
        EXPECT_FALSE(excel.OpenWorkbook(Fixture("good.xls")));
        EXPECT_EQ(excel.FindSheet(L"BOLT"), 0);
        excel.SelectSheet(1);
        excel.SelectCell(1, 2);
        EXPECT_EQ(excel.ReadCell(), 0);
    }
    // The setting is global and this test has no fixture to restore it.
    qev::SetAutomationServerAvailable(true);
    // One message for the failed start and none for the four calls after it.
    EXPECT_EQ(transcript.Messages(), std::vector<std::string>{"frameworkMessageBox: Could not start Excel"});
    EXPECT_TRUE(transcript.Texts("notice").empty());
}

TEST_F(MasterLoad, AGoodWorkbookFillsBothTablesAndQuitsTheApplication) {
    InstallFixture("good.xls");   // sheets Notes, bolt, Tap: names in other cases, not first
    EXPECT_TRUE(morvel::LoadMaster());
    ExpectBoltRows(3);
    ExpectTapRows(3);
    EXPECT_TRUE(transcript_.Messages().empty());
    // A notice would mean that the application was left to the user; after a complete load it has
    // to be shut down.
    EXPECT_TRUE(transcript_.Texts("notice").empty());
}

TEST_F(MasterLoad, AMissingWorkbookChangesNothing) {
    // Nothing was installed, so the folder qev_ap is there but holds no workbook.
    EXPECT_FALSE(morvel::LoadMaster());
    EXPECT_EQ(transcript_.Messages(), std::vector<std::string>{"messageBox: " + kFileMissing});
    ExpectOldBolt();
    ExpectOldTap();
    EXPECT_TRUE(transcript_.Texts("notice").empty()) << "no application was started";
}

TEST_F(MasterLoad, AMissingSheetLeavesTheWorkbookOpenForTheUser) {
    // BOLT is read before TAP. When TAP is missing the bolt rows have therefore already been
    // replaced, while a missing BOLT stops the load before either table changes.
    const struct { const char* name; const char* file; std::string message; bool boltNew; } rows[] = {
        {"no BOLT sheet", "no_bolt.xls", kBoltMissing, false},
        {"no TAP sheet after a good BOLT", "no_tap.xls", kTapMissing, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The bolt rows of no_tap.xls have base 50, so the first cell must be (50 + 1) * 10 + 1 =
        // 511. For the other file -1 asks for the old table and the base is not used.
        ExpectFailedLoad(row.file, row.message, row.boltNew ? 2 : -1, 50);
        const auto notices = transcript_.Texts("notice");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(Workbook().string()), std::string::npos) << notices[0];
    }
}

// FreeXL gives formula cells no value and date-formatted numbers as date texts; both read as the
// numbers the workbook holds, so the tables are good.xls's.
TEST_F(MasterLoad, FormulaResultsAndDateFormattedNumbersReadAsTheirNumbers) {
    for (const char* file : {"formulas.xls", "dates.xls"}) {
        SCOPED_TRACE(file);
        // Without new planting the second file could pass on the tables the first one had filled.
        PlantOldTables();
        transcript_.Clear();
        InstallFixture(file);
        EXPECT_TRUE(morvel::LoadMaster());
        ExpectBoltRows(3);
        ExpectTapRows(3);
        EXPECT_TRUE(transcript_.Messages().empty());
    }
}

TEST_F(MasterLoad, TheFirstEmptyZeroOrTextCellEndsATable) {
    // The counts are the rows before the bad cell: a fault in the third bolt row leaves 2. Any of
    // the columns tried here ends the table, not just the first, and a table of 0 rows still
    // counts as a successful load.
    const struct { const char* name; const char* file; int bolts, taps; } rows[] = {
        {"empty row 2 of BOLT", "bolt_row2_empty.xls", 0, 2},
        {"zero in bolt column A", "bolt_zero_in_A.xls", 2, 3},
        {"zero in bolt column F", "bolt_zero_in_F.xls", 2, 3},
        {"empty bolt column I", "bolt_empty_in_I.xls", 2, 3},
        {"text in bolt column C", "bolt_text_in_C.xls", 2, 3},
        {"empty tap column B", "tap_empty_B.xls", 2, 1},
        {"zero tap column A", "tap_zero_A.xls", 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlantOldTables();
        transcript_.Clear();
        InstallFixture(row.file);
        EXPECT_TRUE(morvel::LoadMaster()) << "both sheets were found";
        ExpectBoltRows(row.bolts);
        ExpectTapRows(row.taps);
        EXPECT_TRUE(transcript_.Messages().empty());
    }
}

TEST_F(MasterLoad, RowsBeyondTheCapacitiesAreIgnoredAndAShorterReloadLowersTheCounts) {
    InstallFixture("big.xls");    // 410 bolt rows, 90 tap rows
    ASSERT_TRUE(morvel::LoadMaster());
    // 410 and 90 rows are more than the arrays take; the counts must stop at the capacities and
    // the rows up to there must be right.
    ExpectBoltRows(morvel::kBoltCapacity);
    ExpectTapRows(morvel::kTapCapacity);

    // Loaded over the large tables without planting, so the counts really have to come down. With
    // base 7 the single bolt row begins with 81 and the tap row is 108 and 1.
    InstallFixture("short.xls");
    ASSERT_TRUE(morvel::LoadMaster());
    ExpectBoltRows(1, 7);
    ExpectTapRows(1, 7);
}

TEST_F(MasterLoad, AnUnreadableWorkbookIsNamedAndChangesNothing) {
    const struct { const char* name; const char* file; } rows[] = {
        {"truncated workbook", "truncated.xls"}, {"a CSV named .xls", "not_a_workbook.xls"}, {"empty file", "empty.xls"},
        {"a file that crashes the reader", "crashes_freexl.xls"},
        {"a workbook FreeXL opens as no workbook (a long text)", "long_text.xls"},
    };
    // No planting between the cases: each load must leave the tables of SetUp alone, so a case
    // that altered them fails at once.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        transcript_.Clear();
        InstallFixture(row.file);
        EXPECT_FALSE(morvel::LoadMaster());
        EXPECT_EQ(transcript_.Messages(), std::vector<std::string>{"messageBox: " + kUnreadable + Workbook().string()});
        ExpectOldBolt();
        ExpectOldTap();
        // In contrast to a missing sheet, where the workbook was read and stays open, there is
        // nothing here to leave to the user.
        EXPECT_TRUE(transcript_.Texts("notice").empty()) << "an application that read nothing is closed";
    }
}

// A cell that no size or pitch can be would make figures vanish: the workbook counts as unreadable
// and the table being read keeps what it held (a bolt sheet read before the tap sheet stays new).
TEST_F(MasterLoad, ANonFiniteOrNegativeCellFailsTheLoad) {
    const struct { const char* name; const char* file; bool boltReplaced; } rows[] = {
        {"NaN in bolt column D", "bolt_nan_in_D.xls", false},
        {"infinity in bolt column A", "bolt_inf_in_A.xls", false},
        {"negative bolt column G", "bolt_negative_in_G.xls", false},
        {"infinite pitch", "tap_inf_pitch.xls", true},
        {"minus infinity in tap column A", "tap_minus_inf_A.xls", true},
        {"NaN pitch", "tap_nan_pitch.xls", true},
    };
    for (const auto& row : rows) {
        // Bolts are read first, so a bad tap cell comes after the four bolt rows of those fixtures
        // have been taken over; a bad bolt cell leaves both tables old.
        SCOPED_TRACE(row.name);
        ExpectFailedLoad(row.file, kUnreadable + Workbook().string(), row.boltReplaced ? 4 : -1);
    }
}

TEST_F(MasterLoad, DamagedBytesNeverCrashAndAFailedLoadKeepsTheOldTables) {
    // Each variant flips one byte or cuts the file; whatever still reads must keep the invariants.
    const std::string good = ReadBytes(fs::path(MASTER_FIXTURES) / "good.xls");
    std::vector<std::string> variants;
    // XOR with a value other than 0 is certain to change the byte. The step of 41 spreads the
    // damage over the whole file without trying each byte.
    for (std::size_t at = 0; at < good.size(); at += 41) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        variants.push_back(bytes);
    }
    // Starts at length 0, so the empty file is among the variants.
    for (std::size_t size = 0; size < good.size(); size += 509) variants.push_back(good.substr(0, size));
    variants.push_back(ReadBytes(fs::path(MASTER_FIXTURES) / "crashes_freexl.xls"));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE("variant " + std::to_string(i));
        PlantOldTables();
        InstallBytes(variants[i]);
        // Damage may hit a part that does not matter, or alter a figure, so a load that succeeds
        // is only held to the capacities.
        if (morvel::LoadMaster()) {
            EXPECT_LE(BoltRowCount, morvel::kBoltCapacity);
            EXPECT_LE(TapRowCount, morvel::kTapCapacity);
        } else if (TapRowCount == kOldTapCount && BoltRowCount != kOldBoltCount) {
            // An old tap count beside a new bolt count means that the load got through BOLT and
            // failed at TAP.
            EXPECT_LE(BoltRowCount, morvel::kBoltCapacity) << "only a missing TAP sheet reloads one table";
        } else {
            // Any other failure must have left both tables as planted.
            ExpectOldBolt();
            ExpectOldTap();
        }
    }
}

TEST_F(MasterLoad, WithoutTheApplicationTheSheetMessageFollows) {
    InstallFixture("good.xls");
    qev::SetAutomationServerAvailable(false);
    EXPECT_FALSE(morvel::LoadMaster());
    // Order matters: the failed start is reported first, and the search for BOLT then finds no
    // sheet and gives the second message. The file is not called unreadable.
    EXPECT_EQ(transcript_.Messages(),
              (std::vector<std::string>{"frameworkMessageBox: Could not start Excel", "messageBox: " + kBoltMissing}));
    ExpectOldBolt();
    ExpectOldTap();
}

TEST_F(MasterLoad, TheDefaultWorkbookReadsBackEqualToItsCsvFiles) {
    Install(fs::path(MORVEL_DATA_DIR) / "Morvel.xls");
    ASSERT_TRUE(morvel::LoadMaster());
    const auto bolts = ReadCsv(std::string(MORVEL_DATA_DIR) + "/bolt.csv");
    const auto taps = ReadCsv(std::string(MORVEL_DATA_DIR) + "/tap.csv");
    ASSERT_EQ(BoltRowCount, static_cast<int>(bolts.size()));
    ASSERT_EQ(TapRowCount, static_cast<int>(taps.size()));
    // CSV rows count from 0 and table rows from 1, hence k + 1 on the table's side.
    for (std::size_t k = 0; k < bolts.size(); ++k) {
        // Checked before the inner loop, which reads nine cells of the row.
        ASSERT_EQ(bolts[k].size(), 9u);
        for (int c = 0; c < 9; ++c) ASSERT_EQ(BoltMaster[k + 1].col[c], bolts[k][c]) << "bolt row " << k + 1;
    }
    for (std::size_t k = 0; k < taps.size(); ++k) {
        ASSERT_EQ(TapMaster[k + 1].diameter, taps[k][0]) << "tap row " << k + 1;
        ASSERT_EQ(TapMaster[k + 1].pitch, taps[k][1]) << "tap row " << k + 1;
    }
}

TEST_F(MasterLoad, TheFastenerSheetsReadOnlyWhenAskedForAndEqualToTheirCsvFiles) {
    Install(fs::path(MORVEL_DATA_DIR) / "Morvel.xls");
    // The counts are global and may still hold the result of an earlier test, so they are cleared
    // to show that the plain load leaves them alone.
    ShcsRowCount = NutRowCount = WasherRowCount = 0;
    ASSERT_TRUE(morvel::LoadMaster());
    EXPECT_EQ(ShcsRowCount + NutRowCount + WasherRowCount, 0) << "not read without the fastener choice";
    morvel::MasterLoadOptions options;
    options.fasteners = true;
    ASSERT_TRUE(morvel::LoadMaster(options));
    EXPECT_TRUE(transcript_.Messages().empty());
    const auto shcs = ReadCsv(std::string(MORVEL_DATA_DIR) + "/shcs.csv");
    const auto nuts = ReadCsv(std::string(MORVEL_DATA_DIR) + "/nut.csv");
    const auto washers = ReadCsv(std::string(MORVEL_DATA_DIR) + "/washer.csv");
    ASSERT_EQ(ShcsRowCount, static_cast<int>(shcs.size()));
    ASSERT_EQ(NutRowCount, static_cast<int>(nuts.size()));
    ASSERT_EQ(WasherRowCount, static_cast<int>(washers.size()));
    for (std::size_t k = 0; k < shcs.size(); ++k) {
        const ShcsMasterRow& r = ShcsMaster[k + 1];
        // The members are listed in the order of the CSV columns; a new member has to go in at the
        // same place in both.
        EXPECT_EQ((std::vector<double>{r.d, r.dk, r.k, r.s, r.t, r.l, r.b}), shcs[k]) << "SHCS row " << k + 1;
    }
    for (std::size_t k = 0; k < nuts.size(); ++k) {
        const NutMasterRow& r = NutMaster[k + 1];
        EXPECT_EQ((std::vector<double>{r.d, r.m, r.s, r.e}), nuts[k]) << "NUT row " << k + 1;
    }
    for (std::size_t k = 0; k < washers.size(); ++k) {
        const WasherMasterRow& r = WasherMaster[k + 1];
        EXPECT_EQ((std::vector<double>{r.d, r.d1, r.d2, r.h}), washers[k]) << "WASHER row " << k + 1;
    }
}

TEST_F(MasterLoad, AMissingFastenerSheetSwitchesOnlyItselfOffWithOneMessage) {
    InstallFixture("good.xls");   // BOLT and TAP only
    // Set to 5 so that a sheet which is skipped without resetting its count shows up in the sum.
    ShcsRowCount = NutRowCount = WasherRowCount = 5;
    morvel::MasterLoadOptions options;
    options.fasteners = true;
    // True in spite of the three messages: BOLT and TAP decide the result, and each missing
    // fastener sheet merely ends with a count of 0.
    EXPECT_TRUE(morvel::LoadMaster(options));
    ExpectBoltRows(3);
    ExpectTapRows(3);
    EXPECT_EQ(ShcsRowCount + NutRowCount + WasherRowCount, 0);
    EXPECT_EQ(transcript_.Messages(), (std::vector<std::string>{"messageBox: [QEV] SHCS Sheet가 없습니다.",
                                                                "messageBox: [QEV] NUT Sheet가 없습니다.",
                                                                "messageBox: [QEV] WASHER Sheet가 없습니다."}));
}

TEST(MasterPath, IsTheBaseFolderThenQevApMorvelXls) {
    // The separator comes from the platform, so the test does not assume a slash or a backslash.
    const std::wstring sep(1, platform::PathSeparator());
    EXPECT_EQ(morvel::MasterWorkbookPath(L"base"), L"base" + sep + L"qev_ap" + sep + L"Morvel.xls");
}

namespace {

constexpr UINT kButtonsDialog = 950;
constexpr int kOpenButton = 1001;

// A dialog whose one button opens the master at a sheet, as the settings dialog's buttons do.
class MasterButtonDlg : public CDialog {
public:
    // Passes on only the number of the template, which AddButtonsDialog must have registered
    // before DoModal is called.
    explicit MasterButtonDlg(std::wstring sheet) : CDialog(kButtonsDialog), sheet_(std::move(sheet)) {}

protected:
    // TRUE says that the command was dealt with; any other id, such as OK, is answered with FALSE.
    BOOL OnCommand(UINT id) override {
        if (id != kOpenButton) return FALSE;
        // Gets the dialog itself because it closes it as cancelled when the sheet is found, and
        // leaves it open otherwise.
        morvel::OpenMasterSheet(*this, sheet_);
        return TRUE;
    }

private:
    std::wstring sheet_;
};

void AddButtonsDialog() {
    DialogTemplate t;
    t.id = kButtonsDialog;
    t.caption = L"Master";
    t.cx = 120;
    t.cy = 60;
    ControlTemplate open;
    open.id = kOpenButton;
    open.kind = ControlKind::PushButton;
    open.caption = L"Master Open";
    open.cx = 50;
    open.cy = 14;
    // Takes over the size of the first button; id, kind, caption and y are then replaced, and y =
    // 30 puts it below the other.
    ControlTemplate ok = open;
    ok.id = IDOK;
    ok.kind = ControlKind::DefPushButton;
    ok.caption = L"OK";
    ok.y = 30;
    t.controls = {open, ok};
    AddDialogTemplate(t);
}

}  // namespace

// The button path finds the workbook from the executable's folder, as the plug-in does: the
// build's <build>/qev_ap/Morvel.xls beside <build>/bin.
TEST(OpenMasterSheet, OpensTheSheetForTheUserAndClosesTheDialogAsCancel) {
    const std::wstring workbook =
        morvel::MasterWorkbookPath(morvel::BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator()));
    // The workbook belongs to the build tree, so without it the test is skipped rather than
    // failed.
    if (!platform::FileExists(workbook)) GTEST_SKIP() << "no workbook at " << platform::ToUtf8(workbook);
    AddButtonsDialog();
    qev::SetHandOverProgram({});
    // The result shows which path was taken: IDCANCEL when the button closed the dialog, IDOK when
    // the sheet was missing and the dialog stayed open for the second click.
    const struct { const char* name; const wchar_t* sheet; INT_PTR result; std::vector<std::string> messages; } rows[] = {
        {"Master Open", L"BOLT", IDCANCEL, {}},
        {"Tap Master Open", L"TAP", IDCANCEL, {}},
        {"a sheet the workbook lacks", L"NOSUCH", IDOK, {"frameworkMessageBox: [QEV] NOSUCH Sheet가 없습니다."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Transcript transcript;
        // In the two cancelled cases the OK click is left in the queue, and it must not reach the
        // next dialog.
        ClearDialogActions();
        // The OK click is only taken by a dialog that stayed open.
        QueueDialogActions({{"click", kOpenButton, ""}, {"click", IDOK, ""}});
        MasterButtonDlg dialog(row.sheet);
        EXPECT_EQ(dialog.DoModal(), row.result);
        ClearDialogActions();
        EXPECT_EQ(transcript.Messages(), row.messages);
        // Either way the user is left with the workbook open.
        const auto notices = transcript.Texts("notice");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(platform::ToUtf8(workbook)), std::string::npos) << notices[0];
    }
}

// A reader that stops answering in the middle of a sheet makes its cells fail, not read as empty:
// the load fails with the file's message and that table keeps what it held.
TEST_F(MasterLoad, AReaderThatStopsMidSheetFailsTheLoadInsteadOfCuttingTheTable) {
    const struct { const char* name; const char* mode; bool boltReplaced; } rows[] = {
        {"dies answering the bolt sheet", "cut-sheet", false},
        {"dies answering the tap sheet", "dies-on-second-sheet", true},
    };
    // From here on the fake program reads the workbook, and the file holds just the word that
    // tells it how to misbehave.
    automation::SetWorkbookReaderProgram(FAKE_XLS_READER);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlantOldTables();
        transcript_.Clear();
        InstallBytes(std::string(row.mode) + "\n");
        EXPECT_FALSE(morvel::LoadMaster());
        EXPECT_EQ(transcript_.Messages(),
                  std::vector<std::string>{"messageBox: [QEV] Morvel.xls 파일을 읽을 수 없습니다: " + Workbook().string()});
        if (row.boltReplaced) {
            EXPECT_EQ(BoltRowCount, 1);   // the fake's bolt sheet: one row
        } else {
            ExpectOldBolt();
        }
        // Half an answer for TAP must not count as a short table, so the planted rows and their
        // count remain.
        ExpectOldTap();
    }
    // Back to the default reader; the setting is global and the fixture does not reset it.
    automation::SetWorkbookReaderProgram({});
}

namespace {

// What one load left: its result, both tables whole (rows past the counts included), and every
// transcript event.
struct LoadOutcome {
    // What LoadMaster returned; a failed load is compared just as closely as a good one.
    bool loaded = false;
    int tapCount = 0, boltCount = 0;
    // Flattened row by row, two figures for a tap and nine for a bolt, so that two loads can be
    // compared with one ==.
    std::vector<double> taps, bolts;
    std::vector<std::string> events;
};

// Copies the global tables, so it has to be called before the next load or planting changes them.
LoadOutcome Outcome(bool loaded, const std::vector<qev::TranscriptEvent>& events) {
    LoadOutcome out;
    out.loaded = loaded;
    out.tapCount = TapRowCount;
    out.boltCount = BoltRowCount;
    for (int k = 1; k <= morvel::kTapCapacity; ++k) {
        out.taps.push_back(TapMaster[k].diameter);
        out.taps.push_back(TapMaster[k].pitch);
    }
    for (int k = 1; k <= morvel::kBoltCapacity; ++k)
        for (double v : BoltMaster[k].col) out.bolts.push_back(v);
    for (const auto& e : events) out.events.push_back(e.kind + ": " + e.text);
    return out;
}

}  // namespace

// Block reads must be invisible: every workbook of the tests gives the same tables, counts,
// messages and hand-over as the cell-by-cell reads.
TEST_F(MasterLoad, BlockReadsGiveWhatCellByCellReadsGiveForEveryWorkbook) {
    // Most entries are fixture files. The others set up a case instead: "default" is the shipped
    // workbook, "missing" installs nothing, "reader ..." starts the fake reader in that mode, and
    // "no application" installs good.xls with the server switched off.
    const std::vector<std::string> books = {
        "good.xls",           "no_bolt.xls",         "no_tap.xls",        "bolt_row2_empty.xls",
        "bolt_zero_in_A.xls", "bolt_zero_in_F.xls",  "bolt_empty_in_I.xls", "bolt_text_in_C.xls",
        "tap_empty_B.xls",    "tap_zero_A.xls",      "capacity.xls",      "big.xls",
        "short.xls",          "truncated.xls",       "not_a_workbook.xls", "empty.xls",
        "crashes_freexl.xls", "sheets.xls",          "default",           "missing",
        "reader cut-sheet",   "reader dies-on-second-sheet", "no application",
    };
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        // Indexed by the choice itself: 0 holds the cell-by-cell load, 1 the block load.
        LoadOutcome outcomes[2];
        for (bool block : {false, true}) {
            std::vector<qev::TranscriptEvent> events;
            qev::SetTranscriptSink([&](const qev::TranscriptEvent& e) { events.push_back(e); });
            // Needed for "missing", where the file of the previous book would otherwise still be
            // there; remove does not mind if there is none.
            fs::remove(Workbook());
            if (book == "default") Install(fs::path(MORVEL_DATA_DIR) / "Morvel.xls");
            else if (book.rfind("reader ", 0) == 0) InstallBytes(book.substr(7) + "\n");
            else if (book == "no application") InstallFixture("good.xls");
            else if (book != "missing") InstallFixture(book);
            // Set for each load in both directions, so the previous book has no influence.
            qev::SetAutomationServerAvailable(book != "no application");
            automation::SetWorkbookReaderProgram(book.rfind("reader ", 0) == 0 ? FAKE_XLS_READER : "");
            // The same markers before both loads, so rows that neither load writes compare equal,
            // and a row written by only one of them shows.
            PlantOldTables();
            morvel::MasterLoadOptions options;
            options.blockRead = block;
            const bool loaded = morvel::LoadMaster(options);
            // Takes the sink off before events goes out of scope. The fixture's own transcript
            // lost its place to this sink and records nothing here.
            qev::SetTranscriptSink({});
            automation::SetWorkbookReaderProgram({});
            qev::SetAutomationServerAvailable(true);
            outcomes[block] = Outcome(loaded, events);
        }
        EXPECT_EQ(outcomes[1].loaded, outcomes[0].loaded);
        EXPECT_EQ(outcomes[1].tapCount, outcomes[0].tapCount);
        EXPECT_EQ(outcomes[1].boltCount, outcomes[0].boltCount);
        EXPECT_EQ(outcomes[1].taps, outcomes[0].taps);
        EXPECT_EQ(outcomes[1].bolts, outcomes[0].bolts);
        // Compares kinds, texts and order, so a message that comes at a different moment counts as
        // a difference too.
        EXPECT_EQ(outcomes[1].events, outcomes[0].events);
    }
}

TEST(ZarnExcelBlocks, ABlockReadsEveryCellAsASingleCellReadWould) {
    // grid.xls: GRID cell (column c, row r) holds c * 1000 + r; KINDS row 1: 2.5, text, empty, 7, -0.125.
    Transcript transcript;
    ZarnExcel excel;
    ASSERT_TRUE(excel.OpenWorkbook(Fixture("grid.xls")));
    // Collects the sheet names first; ScannedSheet and ActivateScannedSheet below work with the
    // numbers from this scan.
    excel.ScanSheets();
    ASSERT_EQ(excel.ScannedSheet(L"grid"), 1);
    ASSERT_EQ(excel.ScannedSheet(L"KINDS"), 2);
    EXPECT_EQ(excel.ScannedSheet(L"none"), 0);
    excel.ActivateScannedSheet(1);
    // Thirty columns, rows 2 to 14, of the activated sheet. Rows 13 and 14 lie below the used
    // range and must read as 0 without counting as failures.
    morvel::CellBlock grid = excel.ReadBlock(30, 2, 14);   // past the used rows 1 .. 12
    for (int row = 2; row <= 14; ++row)
        for (int column = 1; column <= 30; ++column)
            ASSERT_EQ(grid.Read(column, row), row <= 12 ? column * 1000.0 + row : 0) << column << "," << row;
    // Has to be asked before the next read, which makes the block report a failure.
    EXPECT_FALSE(grid.Failed());
    EXPECT_EQ(grid.Read(31, 2), 0) << "outside the block";
    EXPECT_TRUE(grid.Failed()) << "a cell outside the block is no empty cell";

    excel.ActivateScannedSheet(2);
    morvel::CellBlock kinds = excel.ReadBlock(5, 1, 1);
    const double expected[] = {2.5, 0, 0, 7, -0.125};
    for (int column = 1; column <= 5; ++column) EXPECT_EQ(kinds.Read(column, 1), expected[column - 1]) << column;
    EXPECT_FALSE(kinds.Failed());
    // The cell read outside the first block was that block's failure alone; the application object
    // does not count it.
    EXPECT_FALSE(excel.CellReadFailed());
    excel.ShutDown();

    // After the application is gone a block cannot be read at all.
    morvel::CellBlock gone = excel.ReadBlock(2, 2, 3);
    // The value alone looks like an empty cell; only Failed tells that nothing was read, so a
    // caller has to ask before trusting a 0.
    EXPECT_EQ(gone.Read(1, 2), 0);
    EXPECT_TRUE(gone.Failed());
    // Here the whole block could not be fetched, and so the application object reports the failure
    // as well.
    EXPECT_TRUE(excel.CellReadFailed());
}
