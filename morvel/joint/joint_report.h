// The joint check's run over one command: message lines per finding, the summary, the message
// box and markers the extension settings ask for, and the machine-readable report.
#pragma once

#include <string>
#include <vector>

#include "morvel/joint/joint_check.h"

namespace morvel {

// ---- data types ----

struct CheckedHole {
    int row = 0;
    int holeId = -1;
    std::vector<CheckedJoint> joints;
};

// The holes checked so far in this command.
struct JointCheckRun {
    std::vector<CheckedHole> holes;
    int FindingCount() const;
    int FaultyJointCount() const;
    int JointCount() const;
};

// The environment variable naming a file for the report (set by test hosts; a real host leaves it
// unset and nothing is written).
constexpr const wchar_t* kJointReportVariable = L"QEV_JOINT_REPORT";

// ---- free functions ----

// Checks the joints of hole-table row holeRow (after its bolts were placed): one message line per
// finding, a marker around each faulty joint when the settings ask for one.
void CheckHoleJoints(int holeRow, int n, const HoleLayer* db, JointCheckRun& run);
// After the last hole: the summary line (only when something was found), the message box when
// switched on, and the report file when a test host asks for one.
void FinishJointCheck(const JointCheckRun& run);

// The message line of one finding: "구멍 1: " and the finding's text.
std::wstring FindingLine(int holeRow, const Finding& finding);
std::wstring SummaryLine(const JointCheckRun& run);
// The report as JSON text (UTF-8); its schema is in qevhost/README.md.
std::string ReportJson(const JointCheckRun& run);

}  // namespace morvel
