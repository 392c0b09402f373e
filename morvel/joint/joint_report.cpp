// Reporting the joint check: the host's message line and message box, markers, the report file.
#include "morvel/joint/joint_report.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "morvel/geometry/number_text.h"
#include "morvel/host/qevlib.h"
#include "morvel/settings/extension_settings.h"
#include "platform/system/atomic_file.h"
#include "platform/system/system.h"

namespace morvel {
namespace {

// A marker: a red rectangle, solid, this far outside the joint's outline.
constexpr QevAttr kMarkerAttr{5, 0, 0};
constexpr double kMarkerMargin = 1.0;

// Turns joint coordinates into drawing coordinates: t runs from O along theta, s across it,
// positive to the left of that direction. With theta at 90 degrees, s = 2 and t = 10 give the
// point (O.x - 2, O.y + 10).
Point LocalPoint(const Point& O, double theta, double s, double t) {
    return Point{O.x + t * std::cos(theta) - s * std::sin(theta), O.y + t * std::sin(theta) + s * std::cos(theta)};
}

// The box around head, seat, shank and tap (or around the tapped step alone when there is no bolt).
Box MarkerBox(const Joint& j) {
    Box box;
    // Sizes a joint does not have stay 0 and drop out of the maximum. Head 13, seat 14 and tap 8
    // give 14 / 2 + 1 = 8 to each side of the axis.
    const double half = std::max({j.bolt.headWidth, j.seat.step.diameter, j.tap.nominal}) / 2 + kMarkerMargin;
    // The head and its counterbore lie on the negative side of t = 0, hence the minus sign.
    const double top = -std::max(j.bolt.headHeight, j.seat.step.depth) - kMarkerMargin;
    // The tap drill can reach deeper than the bolt: length 30 against tFace 20 + drill 18 gives 38
    // + 1 = 39.
    const double bottom = std::max(j.bolt.length, j.tap.tFace + j.tap.tapDrillDepth) + kMarkerMargin;
    // The corners are rotated before they enter the box, whose sides stay parallel to the axes, so
    // around a slanted joint the marker is larger than the joint's own outline.
    for (const double s : {-half, half})
        for (const double t : {top, bottom}) GrowBox(box, LocalPoint(j.O, j.theta, s, t));
    return box;
}

void DrawMarker(const Joint& j) {
    const Box b = MarkerBox(j);
    // The first corner is repeated as the fifth point so that the chain closes.
    const Point corners[5] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}, {b.minX, b.minY}};
    QevLyrCreateLayer(ExtensionSettings.mLayerJointCheck);
    QevLyrSetCurrentLayer(ExtensionSettings.mLayerJointCheck);
    DrawChain(corners, 5, kMarkerAttr, true);
}

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }
std::string JsonNumber(double value) { return Utf8(FormatNumber(value, 0, 6)); }

// The plates a joint involves: the seat's, those of the steps passed and the tap's, in order.
std::vector<int> PlatesOf(const Joint& j) {
    // The set drops repeats and sorts by plate number, so the list does not follow the bolt's way
    // through the plates: tap 3, seat 1, passed 2 and 2 give 1, 2, 3.
    std::set<int> plates{j.tap.step.ref.plate};
    // Without a placed bolt the seat was never found, and its plate must not enter the list.
    if (j.placed) plates.insert(j.seat.step.ref.plate);
    for (const JointStep& s : j.passed) plates.insert(s.ref.plate);
    return std::vector<int>(plates.begin(), plates.end());
}

// The parts beside the bolt, for the fastener list: only where the fastener choice put any.
void AppendNutAndWashers(std::string& out, const Joint& j) {
    // Nut and washer records carry no thread size of their own; the bolt's d stands for them.
    const std::string d = JsonNumber(j.bolt.d);
    if (j.nut.row != 0) out += ", \"nut\": {\"standard\": \"ISO 4032\", \"d\": " + d + "}";
    const int washers = (j.headWasher.row != 0 ? 1 : 0) + (j.nutWasher.row != 0 ? 1 : 0);
    if (washers != 0)
        out += ", \"washers\": {\"standard\": \"ISO 7089\", \"d\": " + d + ", \"count\": " + std::to_string(washers) + "}";
}

// Codes, value names and reasons are written without JSON escaping, so they must stay plain
// literals free of quotes and backslashes. A finding's message text is left out.
void AppendJoint(std::string& out, const CheckedJoint& cj) {
    const Joint& j = cj.joint;
    out += "{\"plates\": [";
    const std::vector<int> plates = PlatesOf(j);
    for (std::size_t i = 0; i < plates.size(); ++i) out += (i ? ", " : "") + std::to_string(plates[i]);
    // For a through-bolted joint these fields describe the far plate's clearance, with the bolt's
    // nominal and pitch.
    out += "], \"tapPlate\": " + std::to_string(j.tap.step.ref.plate) + ", \"tap\": {\"D\": " + JsonNumber(j.tap.nominal) +
           ", \"pitch\": " + JsonNumber(j.tap.pitch) + ", \"through\": " + (j.tap.step.through ? "true" : "false") +
           "}, \"bolt\": ";
    // The same condition lets CheckJoint go past its no-bolt rule, so a null bolt comes with a
    // no-bolt finding that gives the reason.
    if (j.placed && j.bolt.row != 0) {
        out += "{\"d\": " + JsonNumber(j.bolt.d) + ", \"L\": " + JsonNumber(j.bolt.length) +
               ", \"row\": " + std::to_string(j.bolt.row) + ", \"seatPlate\": " + std::to_string(j.seat.step.ref.plate) +
               ", \"engaged\": " + JsonNumber(j.engaged) + "}";
        // The bolt object is already closed here: nut and washers become its siblings in the joint
        // object.
        AppendNutAndWashers(out, j);
    } else {
        out += "null";
    }
    out += ", \"findings\": [";
    for (std::size_t i = 0; i < cj.findings.size(); ++i) {
        const Finding& f = cj.findings[i];
        out += std::string(i ? ", " : "") + "{\"code\": \"" + f.code + "\", \"plate\": " + std::to_string(f.plate);
        // The reason is dereferenced, so a rule without one must leave it an empty string, not
        // null.
        if (*f.reason != '\0') out += std::string(", \"reason\": \"") + f.reason + "\"";
        out += ", \"values\": {";
        for (std::size_t k = 0; k < f.values.size(); ++k)
            out += std::string(k ? ", " : "") + "\"" + f.values[k].name + "\": " + JsonNumber(f.values[k].value);
        out += "}}";
    }
    out += "]}";
}

// Only when a test host named a file; a report that cannot be written says so on the message line.
void WriteReportFile(const JointCheckRun& run) {
    const std::wstring path = platform::EnvironmentText(kJointReportVariable);
    if (path.empty()) return;
    std::string error;
    if (!platform::WriteFileAtomically(Utf8(path), ReportJson(run), error))
        QevMsgPutMessage((L"[QEV] 접합부 검사 보고서를 쓸 수 없습니다: " + platform::FromUtf8(error)).c_str());
}

}  // namespace

int JointCheckRun::JointCount() const {
    int count = 0;
    for (const CheckedHole& h : holes) count += static_cast<int>(h.joints.size());
    return count;
}

// Counts a joint once however many findings it has: joints with 0, 2 and 1 findings make 2 faulty
// joints but 3 findings.
int JointCheckRun::FaultyJointCount() const {
    int count = 0;
    for (const CheckedHole& h : holes)
        for (const CheckedJoint& j : h.joints) count += j.findings.empty() ? 0 : 1;
    return count;
}

int JointCheckRun::FindingCount() const {
    int count = 0;
    for (const CheckedHole& h : holes)
        for (const CheckedJoint& j : h.joints) count += static_cast<int>(j.findings.size());
    return count;
}

std::wstring FindingLine(int holeRow, const Finding& finding) {
    return L"구멍 " + std::to_wstring(holeRow) + L": " + finding.text;
}

std::wstring SummaryLine(const JointCheckRun& run) {
    std::wstring line = L"[QEV] 접합부 검사: 볼트 접합부 " + std::to_wstring(run.JointCount()) + L"개";
    if (run.FindingCount() == 0) return line + L", 문제 없음";
    return line + L" 중 " + std::to_wstring(run.FaultyJointCount()) + L"개에 문제 " +
           std::to_wstring(run.FindingCount()) + L"건";
}

// Appends one hole to the run on each call, so call it once per hole and before FinishJointCheck,
// which reads the totals.
void CheckHoleJoints(int holeRow, int n, const HoleLayer* db, JointCheckRun& run) {
    CheckedHole hole;
    hole.row = holeRow;
    // The hole table is used from index 1; a row outside its range keeps -1 instead of reading
    // past the table.
    hole.holeId = holeRow >= 1 && holeRow <= kHoleCapacity ? HoleTable[holeRow].holeId : -1;
    for (const Joint& joint : BuildJoints(holeRow, n, db)) {
        // The joint is copied into the record, so the loop's own joint can still be drawn below.
        CheckedJoint checked{joint, CheckJoint(joint, ExtensionSettings.mJointEngagementFactor)};
        for (const Finding& f : checked.findings) QevMsgPutMessage(FindingLine(holeRow, f).c_str());
        if (!checked.findings.empty() && ExtensionSettings.IsJointCheckMarker) DrawMarker(joint);
        // Moved only after the messages and the marker test have read the findings.
        hole.joints.push_back(std::move(checked));
    }
    // A hole without joints is recorded too and appears in the report with an empty list.
    run.holes.push_back(std::move(hole));
}

// The three outputs have different conditions: the message line needs a finding, the box needs
// only a joint and so also reports a good result, and the report file does not depend on the
// counts.
void FinishJointCheck(const JointCheckRun& run) {
    const std::wstring summary = SummaryLine(run);
    if (run.FindingCount() != 0) QevMsgPutMessage(summary.c_str());
    if (ExtensionSettings.IsJointCheckMessageBox && run.JointCount() != 0) QevDlgMessageBox(summary.c_str());
    WriteReportFile(run);
}

std::string ReportJson(const JointCheckRun& run) {
    std::string out = "{\"format\": \"morvel-joint-check\", \"version\": 1, \"holes\": [";
    for (std::size_t i = 0; i < run.holes.size(); ++i) {
        const CheckedHole& h = run.holes[i];
        out += std::string(i ? ",\n  " : "\n  ") + "{\"row\": " + std::to_string(h.row) +
               ", \"holeId\": " + std::to_string(h.holeId) + ", \"joints\": [";
        for (std::size_t k = 0; k < h.joints.size(); ++k) {
            if (k) out += ", ";
            AppendJoint(out, h.joints[k]);
        }
        out += "]}";
    }
    // With no holes the array closes on the same line; otherwise the bracket goes on its own line
    // after the last hole.
    out += run.holes.empty() ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace morvel
