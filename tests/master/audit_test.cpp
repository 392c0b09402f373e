// The master audit against the standards: the shipped workbook is clean, and each class of error
// seeded into a copy of its tables is found at the cell it was seeded in.
#include "morvel/host/base_folder.h"
#include "morvel/master/audit.h"
#include "morvel/master/fastener_standards.h"
#include "morvel/master/master.h"
#include "platform/automation/handover.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvel::AuditFinding;
using morvel::BoltMasterRow;
using morvel::NutMasterRow;
using morvel::ShcsMasterRow;
using morvel::TapMasterRow;
using morvel::WasherMasterRow;

namespace {

// The default workbook's tables, loaded once as the plug-in loads them.
struct Tables {
    // Index k is the table's row k and stands on sheet line k + 1, under the heading; the other
    // four vectors count the same way, so size() - 1 is the number of rows in each of them.
    std::vector<TapMasterRow> taps;     // numbered from 1: taps[0] unused
    std::vector<BoltMasterRow> bolts;
    std::vector<ShcsMasterRow> shcs;
    std::vector<NutMasterRow> nuts;
    std::vector<WasherMasterRow> washers;

    // Passes element 0 of each vector with the row count beside it, because the audits also count
    // rows from 1. The vectors must be filled first: an empty one would give a count of -1.
    std::vector<AuditFinding> Audit() const {
        std::vector<AuditFinding> findings = morvel::AuditTables(
            taps.data(), static_cast<int>(taps.size()) - 1, bolts.data(), static_cast<int>(bolts.size()) - 1);
        // Holds bare pointers into the vectors, so it is good only while they are not resized;
        // here it lives no longer than the call. The braces fill it by position: screws, nuts,
        // washers, each with its count.
        const morvel::FastenerTables fasteners{shcs.data(),    static_cast<int>(shcs.size()) - 1,
                                               nuts.data(),    static_cast<int>(nuts.size()) - 1,
                                               washers.data(), static_cast<int>(washers.size()) - 1};
        // Fastener findings go behind the thread and bolt findings in one list, so a test can look
        // for a cell without knowing which of the two audits reports it.
        for (const AuditFinding& f : morvel::AuditFastenerTables(fasteners)) findings.push_back(f);
        return findings;
    }
    // First row of diameter d, or 0 if there is none. Comparing doubles with == works because a
    // size such as 10 or 4.5 is exact in binary. Row 0 is the unused element, so a seed that finds
    // no row changes nothing that is audited, and ExpectEachSeedFound stops on it.
    int TapRow(double d) const {
        for (std::size_t k = 1; k < taps.size(); ++k)
            if (taps[k].diameter == d) return static_cast<int>(k);
        return 0;
    }
    // Needs both figures, as a diameter recurs with many lengths. The col index counts from 0:
    // col[0] is sheet column A, col[4] is E, col[5] is F and col[8] is I, which is how the seeds
    // below pair an index with a letter.
    int BoltRow(double d, double l) const {
        for (std::size_t k = 1; k < bolts.size(); ++k)
            if (bolts[k].col[0] == d && bolts[k].col[4] == l) return static_cast<int>(k);
        return 0;
    }
    // Same search as BoltRow, but on named members: d stands in sheet column A and l in column F.
    int ShcsRow(double d, double l) const {
        for (std::size_t k = 1; k < shcs.size(); ++k)
            if (shcs[k].d == d && shcs[k].l == l) return static_cast<int>(k);
        return 0;
    }
    // Serves nuts and washers alike, since both row types have a member d and the diameter alone
    // picks the row. It is static and takes the vector, so a seed can hand in the table of its own
    // copy.
    template <typename Row>
    static int SizeRow(const std::vector<Row>& rows, double d) {
        for (std::size_t k = 1; k < rows.size(); ++k)
            if (rows[k].d == d) return static_cast<int>(k);
        return 0;
    }
};

// Reads the workbook once for the whole suite and keeps the result in tables_. Tests that alter a
// figure do so in a copy, so the order in which they run does not matter.
class DefaultWorkbook : public ::testing::Test {
protected:
    // googletest calls it once, before the first test of the suite. If the load fails, the
    // assertion returns before the vectors are filled, and the row counts demanded in
    // TheShippedWorkbookHasNoFinding then fail too.
    static void SetUpTestSuite() {
        const fs::path base = test_support::MakeTempFolder("morvel_audit");
        fs::create_directories(base / "qev_ap");
        fs::copy_file(fs::path(MORVEL_DATA_DIR) / "Morvel.xls", base / "qev_ap" / "Morvel.xls");
        // Must be set before LoadMaster, which looks for qev_ap/Morvel.xls under this folder.
        morvel::HostBaseFolder = platform::FromUtf8(base.string());
        qev::SetHandOverProgram({});
        morvel::MasterLoadOptions options;
        // Without this choice the SHCS, NUT and WASHER sheets are not read, and three of the five
        // vectors would get no rows from the workbook.
        options.fasteners = true;
        ASSERT_TRUE(morvel::LoadMaster(options));
        // The folder can go at once: the load has left its figures in the global arrays, and
        // nothing below reads the file again.
        test_support::RemoveTempFolder(base);
        // One element more than the row count is copied, so that the unused element 0 comes along
        // and indices stay equal. With 3 rows, elements 0 to 3 are copied and Audit later passes 4
        // - 1 = 3.
        tables_.taps.assign(morvel::TapMaster, morvel::TapMaster + morvel::TapRowCount + 1);
        tables_.bolts.assign(morvel::BoltMaster, morvel::BoltMaster + morvel::BoltRowCount + 1);
        tables_.shcs.assign(morvel::ShcsMaster, morvel::ShcsMaster + morvel::ShcsRowCount + 1);
        tables_.nuts.assign(morvel::NutMaster, morvel::NutMaster + morvel::NutRowCount + 1);
        tables_.washers.assign(morvel::WasherMaster, morvel::WasherMaster + morvel::WasherRowCount + 1);
    }
    // Shared by all tests of the suite and left unchanged after the load; take a copy before
    // changing a figure.
    static Tables tables_;
};
Tables DefaultWorkbook::tables_;

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }

// Puts the text of each finding on its own line for a failure message; the text already begins
// with its cell.
std::string Cells(const std::vector<AuditFinding>& findings) {
    std::string out;
    for (const auto& f : findings) out += Utf8(f.text) + "\n";
    return out;
}

using Seed = std::function<std::string(Tables&)>;   // seeds one error, gives the cell to be named
struct SeededError {
    const char* name;
    Seed seed;
    // Only a part of the finding's text, so a case may stop before a row number it does not know,
    // as in "M10 중복 - TAP!A".
    const char* says;
};

std::string CellOf(const char* sheet, const char* column, int k) {
    return std::string(sheet) + "!" + column + std::to_string(k + 1);
}

// Taking the array by reference lets the compiler deduce N, so cases can be added to a table
// without keeping a count.
template <std::size_t N>
void ExpectEachSeedFound(const SeededError (&cases)[N], const Tables& clean) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one seeded error from showing up in the next.
        Tables seeded = clean;
        const std::string cell = c.seed(seeded);
        ASSERT_GT(std::stoi(cell.substr(cell.find_first_of("0123456789"))), 1) << "no row to seed in the default workbook";
        const auto findings = seeded.Audit();
        bool found = false;
        // One and the same finding must name the cell, start its text with that cell and contain
        // the expected words; rfind with position 0 tests for the prefix. Further findings are
        // allowed, because one wrong figure can break more than one rule.
        for (const auto& f : findings)
            if (Utf8(f.cell) == cell && Utf8(f.text).rfind(cell + ": ", 0) == 0 && Utf8(f.text).find(c.says) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << "expected " << cell << " saying " << c.says << ", found:\n" << Cells(findings);
    }
}

}  // namespace

TEST_F(DefaultWorkbook, TheShippedWorkbookHasNoFinding) {
    // The sizes include the unused element 0, so more than 30 elements means at least 30 rows.
    // Without these limits an empty table would have no findings and the test would pass without
    // checking anything.
    ASSERT_GT(tables_.taps.size(), 30u);
    ASSERT_GT(tables_.bolts.size(), 200u);
    ASSERT_GT(tables_.shcs.size(), 150u);
    ASSERT_GT(tables_.nuts.size(), 15u);
    ASSERT_GT(tables_.washers.size(), 15u);
    const auto findings = tables_.Audit();
    EXPECT_TRUE(findings.empty()) << Cells(findings);
}

TEST_F(DefaultWorkbook, EverySeededErrorIsFoundAtItsCell) {
    auto tapCell = [](const char* column, int k) { return std::string("TAP!") + column + std::to_string(k + 1); };
    auto boltCell = [](const char* column, int k) { return std::string("BOLT!") + column + std::to_string(k + 1); };
    // Worked figures: 25.4 / 20 = 1.27 is the pitch of 20 threads to the inch. The upper limit
    // 20.7846 for M12 is the sharp corner of a hexagon 18 across flats, 18 * 2 / sqrt(3). M8X40
    // may have 40 or 22 of thread, so 20 is neither.
    const SeededError cases[] = {
        {"pitch in neither series", [&](Tables& t) { int k = t.TapRow(10); t.taps[k].pitch = 1.4; return tapCell("B", k); },
         "M10 피치 1.4 - ISO 261은 1.5 (보통) 또는 1.25, 1, 0.75 (가는)"},
        {"diameter of no ISO size", [&](Tables& t) { int k = t.TapRow(12); t.taps[k].diameter = 13; return tapCell("A", k); },
         "M13 - ISO 261에 없는 지름"},
        {"pitch of an inch thread", [&](Tables& t) { int k = t.TapRow(6); t.taps[k].pitch = 25.4 / 20; return tapCell("B", k); },
         "인치 값으로 보입니다"},
        {"tap diameter twice", [&](Tables& t) { int k = t.TapRow(10); t.taps[k + 1] = t.taps[k]; return tapCell("A", k + 1); },
         "M10 중복 - TAP!A"},
        {"width across flats of old DIN", [&](Tables& t) { int k = t.BoltRow(10, 30); t.bolts[k].col[8] = 17; return boltCell("I", k); },
         "M10 폭 17 - ISO 4017은 16"},
        {"head height", [&](Tables& t) { int k = t.BoltRow(8, 50); t.bolts[k].col[3] = 5.5; return boltCell("D", k); },
         "M8 머리 높이 5.5 - ISO 4014는 5.3"},
        {"width across corners", [&](Tables& t) { int k = t.BoltRow(12, 60); t.bolts[k].col[2] = 22; return boltCell("C", k); },
         "M12 대각 폭 22 - ISO 4014는 19.85 .. 20.7846"},
        {"e that does not fit the row's own s",
         [&](Tables& t) { int k = t.BoltRow(10, 80); t.bolts[k].col[8] = 13; return boltCell("C", k); }, "폭 13에 맞지 않습니다"},
        {"length off the series", [&](Tables& t) { int k = t.BoltRow(8, 50); t.bolts[k].col[4] = 52; return boltCell("E", k); },
         "M8 길이 52 - ISO 888의 호칭 길이가 아닙니다"},
        {"lengths going down", [&](Tables& t) {
             // Only the lengths change places, so row k + 1 now holds 100 below a longer one. The
             // finding belongs to the later row, where the order breaks, and its text points back
             // to the row before.
             int k = t.BoltRow(16, 100); std::swap(t.bolts[k].col[4], t.bolts[k + 1].col[4]); return boltCell("E", k + 1); },
         "M16 길이 100 - 앞 행 BOLT!E"},
        {"diameter and length twice", [&](Tables& t) {
             // Row k + 1 is overwritten whole, so diameter and length both repeat. The second of
             // the two rows is reported, and the text names the first.
             int k = t.BoltRow(20, 120); t.bolts[k + 1] = t.bolts[k]; return boltCell("E", k + 1); },
         "M20X120 중복 - BOLT!E"},
        {"thread length neither full nor b", [&](Tables& t) { int k = t.BoltRow(8, 40); t.bolts[k].col[5] = 20; return boltCell("F", k); },
         "M8X40 나사 길이 20 - 전체 길이 40 또는 ISO 888의 b 22"},
        {"diameter in inches", [&](Tables& t) { int k = t.BoltRow(6, 30); t.bolts[k].col[0] = 6.35; return boltCell("A", k); },
         "M6.35 - ISO 4014/4017에 없는 지름 (인치 값으로 보입니다)"},
        {"length in inches", [&](Tables& t) { int k = t.BoltRow(5, 25); t.bolts[k].col[4] = 25.4; return boltCell("E", k); },
         "인치 값으로 보입니다"},
    };
    ExpectEachSeedFound(cases, tables_);
}

TEST_F(DefaultWorkbook, EverySeededErrorInTheFastenerSheetsIsFoundAtItsCell) {
    auto shcs = [](const char* column, int k) { return CellOf("SHCS", column, k); };
    auto nut = [](const char* column, int k) { return CellOf("NUT", column, k); };
    auto washer = [](const char* column, int k) { return CellOf("WASHER", column, k); };
    // Searches the table of the copy passed in, not tables_, so the row found belongs to the
    // tables the seed is about to change.
    auto nutRow = [](const Tables& t, double d) { return Tables::SizeRow(t.nuts, d); };
    auto washerRow = [](const Tables& t, double d) { return Tables::SizeRow(t.washers, d); };
    // Sheet columns follow the members: SHCS A to G is d, dk, k, s, t, l, b; NUT A to D is d, m,
    // s, e; WASHER A to D is d, d1, d2, h. With s set to 13, e may reach 13 * 2 / sqrt(3) =
    // 15.0111, so 17.77 is reported in D although C was changed. 12.7, 9.525 and 15.875 are 1/2,
    // 3/8 and 5/8 inch and bring the inch remark; 14 for dk does not.
    const SeededError cases[] = {
        {"socket head diameter", [&](Tables& t) { int k = t.ShcsRow(8, 20); t.shcs[k].dk = 14; return shcs("B", k); },
         "M8 dk 14 - ISO 4762는 13"},
        {"socket head height", [&](Tables& t) { int k = t.ShcsRow(10, 30); t.shcs[k].k = 9; return shcs("C", k); },
         "M10 k 9 - ISO 4762는 10"},
        {"socket width across flats", [&](Tables& t) { int k = t.ShcsRow(6, 16); t.shcs[k].s = 4; return shcs("D", k); },
         "M6 s 4 - ISO 4762는 5"},
        {"socket depth", [&](Tables& t) { int k = t.ShcsRow(12, 40); t.shcs[k].t = 5; return shcs("E", k); },
         "M12 t 5 - ISO 4762는 6"},
        {"head diameter in inches", [&](Tables& t) { int k = t.ShcsRow(8, 25); t.shcs[k].dk = 12.7; return shcs("B", k); },
         "M8 dk 12.7 - ISO 4762는 13 (인치 값으로 보입니다)"},
        {"diameter of no size in the table", [&](Tables& t) { int k = t.ShcsRow(12, 30); t.shcs[k].d = 14; return shcs("A", k); },
         "M14 - ISO 4762 점검 표에 없는 지름"},
        {"diameter in inches", [&](Tables& t) { int k = t.ShcsRow(6, 20); t.shcs[k].d = 6.35; return shcs("A", k); },
         "M6.35 - ISO 4762 점검 표에 없는 지름 (인치 값으로 보입니다)"},
        {"length off the series", [&](Tables& t) { int k = t.ShcsRow(8, 20); t.shcs[k].l = 22; return shcs("F", k); },
         "M8 길이 22 - ISO 888의 호칭 길이가 아닙니다"},
        {"length in inches", [&](Tables& t) { int k = t.ShcsRow(5, 25); t.shcs[k].l = 25.4; return shcs("F", k); },
         "인치 값으로 보입니다"},
        {"lengths going down", [&](Tables& t) { int k = t.ShcsRow(16, 100); std::swap(t.shcs[k], t.shcs[k + 1]); return shcs("F", k + 1); },
         "M16 길이 100 - 앞 행 SHCS!F"},
        {"diameter and length twice", [&](Tables& t) { int k = t.ShcsRow(20, 50); t.shcs[k + 1] = t.shcs[k]; return shcs("F", k + 1); },
         "M20X50 중복 - SHCS!F"},
        {"thread length neither full nor b", [&](Tables& t) { int k = t.ShcsRow(8, 40); t.shcs[k].b = 20; return shcs("G", k); },
         "M8X40 나사 길이 20 - 전체 길이 40 또는 ISO 4762의 b 28"},
        {"b longer than the screw", [&](Tables& t) { int k = t.ShcsRow(8, 20); t.shcs[k].b = 28; return shcs("G", k); },
         "M8X20 나사 길이 28 - 전체 길이 20보다 깁니다"},
        {"nut height of old DIN", [&](Tables& t) { int k = nutRow(t, 8); t.nuts[k].m = 8; return nut("B", k); },
         "M8 m 8 - ISO 4032는 6.8"},
        {"nut width across flats of old DIN", [&](Tables& t) { int k = nutRow(t, 10); t.nuts[k].s = 17; return nut("C", k); },
         "M10 s 17 - ISO 4032는 16"},
        {"nut width across corners", [&](Tables& t) { int k = nutRow(t, 12); t.nuts[k].e = 21; return nut("D", k); },
         "M12 e 21 - ISO 4032는 20.03 .. 20.7846"},
        {"e that does not fit the nut's own s", [&](Tables& t) { int k = nutRow(t, 10); t.nuts[k].s = 13; return nut("D", k); },
         "M10 e 17.77 - s 13에 맞지 않습니다 (13 .. 15.0111)"},
        {"nut diameter in inches", [&](Tables& t) { int k = nutRow(t, 10); t.nuts[k].d = 9.525; return nut("A", k); },
         "M9.525 - ISO 4032 점검 표에 없는 지름 (인치 값으로 보입니다)"},
        {"nut size twice", [&](Tables& t) { int k = nutRow(t, 16); t.nuts[k + 1] = t.nuts[k]; return nut("A", k + 1); },
         "M16 중복 - NUT!A"},
        {"washer inside diameter", [&](Tables& t) { int k = washerRow(t, 8); t.washers[k].d1 = 8.5; return washer("B", k); },
         "M8 d1 8.5 - ISO 7089는 8.4"},
        {"washer outside diameter", [&](Tables& t) { int k = washerRow(t, 10); t.washers[k].d2 = 21; return washer("C", k); },
         "M10 d2 21 - ISO 7089는 20"},
        {"washer outside diameter in inches", [&](Tables& t) { int k = washerRow(t, 8); t.washers[k].d2 = 15.875; return washer("C", k); },
         "M8 d2 15.875 - ISO 7089는 16 (인치 값으로 보입니다)"},
        {"washer thickness", [&](Tables& t) { int k = washerRow(t, 12); t.washers[k].h = 2; return washer("D", k); },
         "M12 h 2 - ISO 7089는 2.5"},
        {"washer size twice", [&](Tables& t) { int k = washerRow(t, 20); t.washers[k + 1] = t.washers[k]; return washer("A", k + 1); },
         "M20 중복 - WASHER!A"},
    };
    ExpectEachSeedFound(cases, tables_);
}

// A screw threaded to the head is as good as one with the standard's b; a nut's e may lie
// anywhere between e min and the sharp corner.
TEST_F(DefaultWorkbook, BothThreadLengthsOfAScrewAndAnyConsistentNutWidthPass) {
    Tables t = tables_;
    // 40 equals the length, so the screw is threaded to the head; the seeded 20 on the same row
    // fails.
    t.shcs[t.ShcsRow(8, 40)].b = 40;
    // 28 is the standard's b for M8 and still fits a length of 30; on the length of 20 used above
    // it is an error.
    t.shcs[t.ShcsRow(8, 30)].b = 28;
    // Just under 15.0111, the sharp corner of a nut 13 across flats.
    t.nuts[Tables::SizeRow(t.nuts, 8)].e = 15;
    const auto findings = t.Audit();
    EXPECT_TRUE(findings.empty()) << Cells(findings);
}

// Counterpart of the seeded errors: for M10 a pitch of 1.4 is refused, yet 1.25 is in the fine
// series and must raise nothing.
TEST_F(DefaultWorkbook, FineAndCoarsePitchesAndBothThreadLengthsPass) {
    Tables t = tables_;
    t.taps[t.TapRow(10)].pitch = 1.25;     // fine
    t.taps[t.TapRow(12)].pitch = 1.5;      // fine
    t.bolts[t.BoltRow(8, 40)].col[5] = 40; // fully threaded instead of b
    const auto findings = t.Audit();
    EXPECT_TRUE(findings.empty()) << Cells(findings);
}

TEST(AuditSummary, CountsTheFindingsAndShowsTheFirstThree) {
    std::vector<AuditFinding> findings;
    // The cells are invented; the summary works on the list alone and looks at no table.
    for (int i = 1; i <= 5; ++i) findings.push_back({L"TAP!B" + std::to_wstring(i), L"TAP!B" + std::to_wstring(i) + L": x"});
    // The number counts all five findings, while only the first three are written out and "..."
    // stands for the others.
    EXPECT_EQ(Utf8(morvel::AuditSummary(findings)), "[QEV] Morvel.xls 점검: 5건 - TAP!B1: x; TAP!B2: x; TAP!B3: x; ...");
    // No findings give an empty text rather than a count of 0.
    EXPECT_EQ(morvel::AuditSummary({}), L"");
}

// The standards' own figures, from ISO 261, ISO 4014/4017 and ISO 888 as printed.
TEST(FastenerStandards, HoldTheStandardsFigures) {
    ASSERT_NE(morvel::FindThreadPitches(8), nullptr);
    EXPECT_EQ(morvel::FindThreadPitches(8)->coarse, 1.25);
    EXPECT_EQ(morvel::FindThreadPitches(4.5)->coarse, 0.75);
    EXPECT_EQ(morvel::FindThreadPitches(64)->coarse, 6);
    EXPECT_EQ(morvel::FindThreadPitches(13), nullptr);
    ASSERT_NE(morvel::FindHexHeadSize(22), nullptr);
    EXPECT_EQ(morvel::FindHexHeadSize(22)->s, 34);
    EXPECT_EQ(morvel::FindHexHeadSize(30)->k, 18.7);
    // 16 * 2 / sqrt(3) = 18.4752, which no short decimal matches exactly, hence the tolerance; the
    // tabulated figures can be compared with ==.
    EXPECT_NEAR(morvel::SharpCornerWidth(16), 18.475, 1e-3);
    EXPECT_TRUE(morvel::IsPreferredLength(65));
    EXPECT_FALSE(morvel::IsPreferredLength(75));
    // The three lengths fall into three bands: up to 125 the thread is 2d + 6 = 38, above that up
    // to 200 it is 2d + 12 = 44, and beyond 200 it is 2d + 25, which for d = 24 gives 73.
    EXPECT_EQ(morvel::StandardThreadLength(16, 125), 38);
    EXPECT_EQ(morvel::StandardThreadLength(16, 130), 44);
    EXPECT_EQ(morvel::StandardThreadLength(24, 220), 73);
}

// ISO 4762, ISO 4032 and ISO 7089 as printed.
TEST(FastenerStandards, HoldTheSocketHeadNutAndWasherFigures) {
    const morvel::SocketHeadSize* m8 = morvel::FindSocketHeadSize(8);
    ASSERT_NE(m8, nullptr);
    // Comparing the row as one vector makes a failure print all five figures together.
    EXPECT_EQ(std::vector<double>({m8->dk, m8->k, m8->s, m8->t, m8->b}), std::vector<double>({13, 8, 6, 4, 28}));
    EXPECT_EQ(morvel::FindSocketHeadSize(30)->b, 72);
    EXPECT_EQ(morvel::FindSocketHeadSize(30)->t, 15.5);
    const morvel::HexNutSize* nut = morvel::FindHexNutSize(20);
    ASSERT_NE(nut, nullptr);
    EXPECT_EQ(std::vector<double>({nut->m, nut->s, nut->eMin}), std::vector<double>({18, 30, 32.95}));
    const morvel::PlainWasherSize* washer = morvel::FindPlainWasherSize(10);
    ASSERT_NE(washer, nullptr);
    EXPECT_EQ(std::vector<double>({washer->d1, washer->d2, washer->h}), std::vector<double>({10.5, 20, 2}));
}

// With the audit switched on, the findings of a load go to the host's error line; a clean load
// says nothing there, and the audit never changes the tables or the load's result.
TEST(AuditedLoad, PutsTheSummaryOnTheErrorLine) {
    const struct { const char* name; fs::path workbook; bool fasteners; bool findings; } rows[] = {
        {"the shipped workbook", fs::path(MORVEL_DATA_DIR) / "Morvel.xls", false, false},
        {"the shipped workbook with its fastener sheets", fs::path(MORVEL_DATA_DIR) / "Morvel.xls", true, false},
        {"a test workbook of made-up sizes", fs::path(MASTER_FIXTURES) / "good.xls", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a folder of its own, since copy_file without an overwrite option fails on
        // an existing file.
        const fs::path base = test_support::MakeTempFolder("morvel_audit");
        fs::create_directories(base / "qev_ap");
        fs::copy_file(row.workbook, base / "qev_ap" / "Morvel.xls");
        morvel::HostBaseFolder = platform::FromUtf8(base.string());
        std::vector<qev::TranscriptEvent> events;
        // The sink refers to events, which ends with this pass of the loop, so it has to be taken
        // off again before then.
        qev::SetTranscriptSink([&](const qev::TranscriptEvent& e) { events.push_back(e); });
        morvel::MasterLoadOptions options;
        options.audit = true;
        options.fasteners = row.fasteners;
        // Findings do not fail a load: the made-up workbook returns true as well.
        EXPECT_TRUE(morvel::LoadMaster(options));
        qev::SetTranscriptSink({});
        test_support::RemoveTempFolder(base);
        std::vector<std::string> errorLine;
        for (const auto& e : events)
            if (e.kind == "error") errorLine.push_back(e.text);
        if (!row.findings) {
            // The streamed text is evaluated only when the expectation fails, so errorLine[0] is
            // not touched while the list is empty.
            EXPECT_TRUE(errorLine.empty()) << errorLine[0];
        } else {
            // One line carries the whole summary however many findings there are; the assertion
            // also guards the index 0 below.
            ASSERT_EQ(errorLine.size(), 1u);
            EXPECT_EQ(errorLine[0].rfind("[QEV] Morvel.xls 점검: ", 0), 0u) << errorLine[0];
            EXPECT_NE(errorLine[0].find("TAP!A2: M101 - ISO 261에 없는 지름"), std::string::npos) << errorLine[0];
        }
    }
}
