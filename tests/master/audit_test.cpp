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
using morvel::TapMasterRow;

namespace {

// The default workbook's tables, loaded once as the plug-in loads them.
struct Tables {
    std::vector<TapMasterRow> taps;     // numbered from 1: taps[0] unused
    std::vector<BoltMasterRow> bolts;

    std::vector<AuditFinding> Audit() const {
        return morvel::AuditTables(taps.data(), static_cast<int>(taps.size()) - 1, bolts.data(),
                                   static_cast<int>(bolts.size()) - 1);
    }
    int TapRow(double d) const {
        for (std::size_t k = 1; k < taps.size(); ++k)
            if (taps[k].diameter == d) return static_cast<int>(k);
        return 0;
    }
    int BoltRow(double d, double l) const {
        for (std::size_t k = 1; k < bolts.size(); ++k)
            if (bolts[k].col[0] == d && bolts[k].col[4] == l) return static_cast<int>(k);
        return 0;
    }
};

class DefaultWorkbook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path base = test_support::MakeTempFolder("morvel_audit");
        fs::create_directories(base / "qev_ap");
        fs::copy_file(fs::path(MORVEL_DATA_DIR) / "Morvel.xls", base / "qev_ap" / "Morvel.xls");
        morvel::HostBaseFolder = platform::FromUtf8(base.string());
        qev::SetHandOverProgram({});
        ASSERT_TRUE(morvel::LoadMaster());
        test_support::RemoveTempFolder(base);
        tables_.taps.assign(morvel::TapMaster, morvel::TapMaster + morvel::TapRowCount + 1);
        tables_.bolts.assign(morvel::BoltMaster, morvel::BoltMaster + morvel::BoltRowCount + 1);
    }
    static Tables tables_;
};
Tables DefaultWorkbook::tables_;

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }

std::string Cells(const std::vector<AuditFinding>& findings) {
    std::string out;
    for (const auto& f : findings) out += Utf8(f.text) + "\n";
    return out;
}

}  // namespace

TEST_F(DefaultWorkbook, TheShippedWorkbookHasNoFinding) {
    ASSERT_GT(tables_.taps.size(), 30u);
    ASSERT_GT(tables_.bolts.size(), 200u);
    const auto findings = tables_.Audit();
    EXPECT_TRUE(findings.empty()) << Cells(findings);
}

TEST_F(DefaultWorkbook, EverySeededErrorIsFoundAtItsCell) {
    using Seed = std::function<std::string(Tables&)>;   // seeds one error, gives the cell to be named
    auto tapCell = [](const char* column, int k) { return std::string("TAP!") + column + std::to_string(k + 1); };
    auto boltCell = [](const char* column, int k) { return std::string("BOLT!") + column + std::to_string(k + 1); };
    const struct { const char* name; Seed seed; const char* says; } cases[] = {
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
             int k = t.BoltRow(16, 100); std::swap(t.bolts[k].col[4], t.bolts[k + 1].col[4]); return boltCell("E", k + 1); },
         "M16 길이 100 - 앞 행 BOLT!E"},
        {"diameter and length twice", [&](Tables& t) {
             int k = t.BoltRow(20, 120); t.bolts[k + 1] = t.bolts[k]; return boltCell("E", k + 1); },
         "M20X120 중복 - BOLT!E"},
        {"thread length neither full nor b", [&](Tables& t) { int k = t.BoltRow(8, 40); t.bolts[k].col[5] = 20; return boltCell("F", k); },
         "M8X40 나사 길이 20 - 전체 길이 40 또는 ISO 888의 b 22"},
        {"diameter in inches", [&](Tables& t) { int k = t.BoltRow(6, 30); t.bolts[k].col[0] = 6.35; return boltCell("A", k); },
         "M6.35 - ISO 4014/4017에 없는 지름 (인치 값으로 보입니다)"},
        {"length in inches", [&](Tables& t) { int k = t.BoltRow(5, 25); t.bolts[k].col[4] = 25.4; return boltCell("E", k); },
         "인치 값으로 보입니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tables seeded = tables_;
        const std::string cell = c.seed(seeded);
        ASSERT_GT(std::stoi(cell.substr(cell.find_first_of("0123456789"))), 1) << "no row to seed in the default workbook";
        const auto findings = seeded.Audit();
        bool found = false;
        for (const auto& f : findings)
            if (Utf8(f.cell) == cell && Utf8(f.text).rfind(cell + ": ", 0) == 0 && Utf8(f.text).find(c.says) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << "expected " << cell << " saying " << c.says << ", found:\n" << Cells(findings);
    }
}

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
    for (int i = 1; i <= 5; ++i) findings.push_back({L"TAP!B" + std::to_wstring(i), L"TAP!B" + std::to_wstring(i) + L": x"});
    EXPECT_EQ(Utf8(morvel::AuditSummary(findings)), "[QEV] Morvel.xls 점검: 5건 - TAP!B1: x; TAP!B2: x; TAP!B3: x; ...");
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
    EXPECT_NEAR(morvel::SharpCornerWidth(16), 18.475, 1e-3);
    EXPECT_TRUE(morvel::IsPreferredLength(65));
    EXPECT_FALSE(morvel::IsPreferredLength(75));
    EXPECT_EQ(morvel::StandardThreadLength(16, 125), 38);
    EXPECT_EQ(morvel::StandardThreadLength(16, 130), 44);
    EXPECT_EQ(morvel::StandardThreadLength(24, 220), 73);
}

// With the audit switched on, the findings of a load go to the host's error line; a clean load
// says nothing there, and the audit never changes the tables or the load's result.
TEST(AuditedLoad, PutsTheSummaryOnTheErrorLine) {
    const struct { const char* name; fs::path workbook; bool findings; } rows[] = {
        {"the shipped workbook", fs::path(MORVEL_DATA_DIR) / "Morvel.xls", false},
        {"a test workbook of made-up sizes", fs::path(MASTER_FIXTURES) / "good.xls", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path base = test_support::MakeTempFolder("morvel_audit");
        fs::create_directories(base / "qev_ap");
        fs::copy_file(row.workbook, base / "qev_ap" / "Morvel.xls");
        morvel::HostBaseFolder = platform::FromUtf8(base.string());
        std::vector<qev::TranscriptEvent> events;
        qev::SetTranscriptSink([&](const qev::TranscriptEvent& e) { events.push_back(e); });
        morvel::MasterLoadOptions options;
        options.audit = true;
        EXPECT_TRUE(morvel::LoadMaster(options));
        qev::SetTranscriptSink({});
        test_support::RemoveTempFolder(base);
        std::vector<std::string> errorLine;
        for (const auto& e : events)
            if (e.kind == "error") errorLine.push_back(e.text);
        if (!row.findings) {
            EXPECT_TRUE(errorLine.empty()) << errorLine[0];
        } else {
            ASSERT_EQ(errorLine.size(), 1u);
            EXPECT_EQ(errorLine[0].rfind("[QEV] Morvel.xls 점검: ", 0), 0u) << errorLine[0];
            EXPECT_NE(errorLine[0].find("TAP!A2: M101 - ISO 261에 없는 지름"), std::string::npos) << errorLine[0];
        }
    }
}
