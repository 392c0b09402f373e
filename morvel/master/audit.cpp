// The audit's checks, one function a class of error: pitches, head sizes, lengths and thread
// lengths, duplicates, and values that look like inches.
#include "morvel/master/audit.h"

#include "morvel/host/qevlib.h"
#include "morvel/master/fastener_standards.h"
#include "morvel/master/zarn_excel.h"

#include <cmath>
#include <cwchar>
#include <map>

namespace morvel {
namespace {

constexpr double kSame = 1e-6;
constexpr double kRounding = 0.01;      // sheet values are given to two decimals
constexpr double kInch = 25.4;
constexpr std::size_t kFindingsOnTheLine = 3;

const wchar_t kIso4014[] = L"ISO 4014는";
const wchar_t kIso4017[] = L"ISO 4017은";

bool Same(double a, double b) { return std::fabs(a - b) < kSame; }

std::wstring Number(double value) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.6g", value);
    return text;
}

std::wstring Cell(const wchar_t* sheet, int column, int tableRow) {
    return std::wstring(sheet) + L"!" + ZarnExcel::ColumnName(column) + std::to_wstring(tableRow + 1);
}

std::wstring Size(double diameter) { return L"M" + Number(diameter); }
std::wstring Size(double diameter, double length) { return Size(diameter) + L"X" + Number(length); }

class Findings {
public:
    void Add(const wchar_t* sheet, int column, int tableRow, const std::wstring& text) {
        const std::wstring cell = Cell(sheet, column, tableRow);
        list_.push_back({cell, cell + L": " + text});
    }
    std::vector<AuditFinding> Take() { return std::move(list_); }

private:
    std::vector<AuditFinding> list_;
};

// A length or diameter entered in inches (a fraction below the smallest metric size) or
// converted from them (a whole number of 1/64 inch that is no whole or half millimetre).
bool LooksLikeInches(double value, double smallestMetric) {
    if (value > 0 && value < smallestMetric) return true;
    const double sixtyFourths = value / kInch * 64;
    const bool inchFraction = std::fabs(sixtyFourths - std::round(sixtyFourths)) * kInch / 64 < 0.006;
    const bool metric = std::fabs(value * 2 - std::round(value * 2)) < kSame;
    return value > 0 && inchFraction && !metric;
}

// A pitch of an inch thread: 25.4 / n for n threads per inch, or n itself.
bool LooksLikeThreadsPerInch(double pitch) {
    if (pitch >= 7 && Same(pitch, std::round(pitch))) return true;
    const double perInch = kInch / pitch;
    return perInch >= 4 && perInch <= 80 && std::fabs(perInch - std::round(perInch)) < 0.02;
}

std::wstring InchNote(bool inches) { return inches ? L" (인치 값으로 보입니다)" : L""; }

std::wstring PitchList(const ThreadPitches& series) {
    std::wstring text;
    if (series.coarse != 0) text = Number(series.coarse) + L" (보통)";
    std::wstring fine;
    for (double p : series.fine) fine += (fine.empty() ? L"" : L", ") + Number(p);
    if (!fine.empty()) text += (text.empty() ? L"" : L" 또는 ") + fine + L" (가는)";
    return text;
}

void CheckTapRow(const TapMasterRow& row, int k, Findings& out) {
    const ThreadPitches* series = FindThreadPitches(row.diameter);
    if (series == nullptr) {
        out.Add(L"TAP", 1, k, Size(row.diameter) + L" - ISO 261에 없는 지름" + InchNote(LooksLikeInches(row.diameter, 1)));
        return;
    }
    bool inSeries = Same(row.pitch, series->coarse);
    for (double p : series->fine) inSeries = inSeries || Same(row.pitch, p);
    if (inSeries) return;
    out.Add(L"TAP", 2, k, Size(row.diameter) + L" 피치 " + Number(row.pitch) + L" - ISO 261은 " + PitchList(*series) +
                              InchNote(LooksLikeThreadsPerInch(row.pitch)));
}

void CheckTapDuplicates(const TapMasterRow* taps, int count, Findings& out) {
    for (int k = 1; k <= count; ++k)
        for (int earlier = 1; earlier < k; ++earlier)
            if (Same(taps[earlier].diameter, taps[k].diameter)) {
                out.Add(L"TAP", 1, k, Size(taps[k].diameter) + L" 중복 - " + Cell(L"TAP", 1, earlier) + L" 행에도 있습니다");
                break;
            }
}

// Columns of a BOLT row: A d, C e, D k, E l, F b, I s.
constexpr int kD = 1, kE = 3, kK = 4, kL = 5, kB = 6, kS = 9;
double Col(const BoltMasterRow& row, int column) { return row.col[column - 1]; }

// A fully threaded bolt is an ISO 4017 screw, any other an ISO 4014 bolt; their heads agree.
const wchar_t* StandardOf(const BoltMasterRow& row) { return Same(Col(row, kB), Col(row, kL)) ? kIso4017 : kIso4014; }

void CheckHead(const BoltMasterRow& row, const HexHeadSize& iso, int k, Findings& out) {
    const std::wstring size = Size(Col(row, kD));
    const std::wstring standard = StandardOf(row);
    if (!Same(Col(row, kS), iso.s))
        out.Add(L"BOLT", kS, k, size + L" 폭 " + Number(Col(row, kS)) + L" - " + standard + L" " + Number(iso.s) +
                                    InchNote(LooksLikeInches(Col(row, kS), 3)));
    if (!Same(Col(row, kK), iso.k))
        out.Add(L"BOLT", kK, k, size + L" 머리 높이 " + Number(Col(row, kK)) + L" - " + standard + L" " + Number(iso.k) +
                                    InchNote(LooksLikeInches(Col(row, kK), 1)));
    const double e = Col(row, kE);
    const double eMax = SharpCornerWidth(iso.s) + kRounding;
    if (e < iso.eMin - kSame || e > eMax) {
        out.Add(L"BOLT", kE, k, size + L" 대각 폭 " + Number(e) + L" - " + standard + L" " + Number(iso.eMin) + L" .. " +
                                    Number(SharpCornerWidth(iso.s)) + InchNote(LooksLikeInches(e, 3)));
    } else if (!Same(Col(row, kS), iso.s)) {
        // e is the standard's, so it is the row's own s that it does not fit.
        const double s = Col(row, kS);
        if (e < s || e > SharpCornerWidth(s) + kRounding)
            out.Add(L"BOLT", kE, k, size + L" 대각 폭 " + Number(e) + L" - 폭 " + Number(s) + L"에 맞지 않습니다 (" + Number(s) +
                                        L" .. " + Number(SharpCornerWidth(s)) + L")");
    }
}

void CheckLength(const BoltMasterRow& row, int k, Findings& out) {
    const double d = Col(row, kD), l = Col(row, kL), b = Col(row, kB);
    if (!IsPreferredLength(l))
        out.Add(L"BOLT", kL, k, Size(d) + L" 길이 " + Number(l) + L" - ISO 888의 호칭 길이가 아닙니다" +
                                    InchNote(LooksLikeInches(l, 2)));
    const double standardB = StandardThreadLength(d, l);
    if (!Same(b, l) && !Same(b, standardB))
        out.Add(L"BOLT", kB, k, Size(d, l) + L" 나사 길이 " + Number(b) + L" - 전체 길이 " + Number(l) + L" 또는 ISO 888의 b " +
                                    Number(standardB));
}

// Per diameter the lengths go up; a diameter and length given twice is a duplicate.
void CheckLengthOrder(const BoltMasterRow* bolts, int count, Findings& out) {
    std::map<double, int> lastRowOfDiameter;
    for (int k = 1; k <= count; ++k) {
        const double d = Col(bolts[k], kD), l = Col(bolts[k], kL);
        int duplicateOf = 0;
        for (int earlier = 1; earlier < k && duplicateOf == 0; ++earlier)
            if (Same(Col(bolts[earlier], kD), d) && Same(Col(bolts[earlier], kL), l)) duplicateOf = earlier;
        const auto last = lastRowOfDiameter.find(d);
        if (duplicateOf != 0) {
            out.Add(L"BOLT", kL, k, Size(d, l) + L" 중복 - " + Cell(L"BOLT", kL, duplicateOf) + L" 행에도 있습니다");
        } else if (last != lastRowOfDiameter.end() && l < Col(bolts[last->second], kL)) {
            out.Add(L"BOLT", kL, k, Size(d) + L" 길이 " + Number(l) + L" - 앞 행 " + Cell(L"BOLT", kL, last->second) + L"의 " +
                                        Number(Col(bolts[last->second], kL)) + L"보다 짧습니다");
        }
        lastRowOfDiameter[d] = k;
    }
}

void CheckBoltRow(const BoltMasterRow& row, int k, Findings& out) {
    const HexHeadSize* iso = FindHexHeadSize(Col(row, kD));
    if (iso == nullptr) {
        out.Add(L"BOLT", kD, k, Size(Col(row, kD)) + L" - ISO 4014/4017에 없는 지름" +
                                    InchNote(LooksLikeInches(Col(row, kD), 1)));
    } else {
        CheckHead(row, *iso, k, out);
    }
    CheckLength(row, k, out);
}

}  // namespace

std::vector<AuditFinding> AuditTables(const TapMasterRow* taps, int tapCount, const BoltMasterRow* bolts,
                                      int boltCount) {
    Findings out;
    for (int k = 1; k <= tapCount; ++k) CheckTapRow(taps[k], k, out);
    CheckTapDuplicates(taps, tapCount, out);
    for (int k = 1; k <= boltCount; ++k) CheckBoltRow(bolts[k], k, out);
    CheckLengthOrder(bolts, boltCount, out);
    return out.Take();
}

std::vector<AuditFinding> AuditMaster() { return AuditTables(TapMaster, TapRowCount, BoltMaster, BoltRowCount); }

std::wstring AuditSummary(const std::vector<AuditFinding>& findings) {
    if (findings.empty()) return {};
    std::wstring line = L"[QEV] Morvel.xls 점검: " + std::to_wstring(findings.size()) + L"건 - ";
    for (std::size_t i = 0; i < findings.size() && i < kFindingsOnTheLine; ++i)
        line += (i == 0 ? L"" : L"; ") + findings[i].text;
    if (findings.size() > kFindingsOnTheLine) line += L"; ...";
    return line;
}

void ShowAuditFindings(const std::vector<AuditFinding>& findings) {
    if (!findings.empty()) QevMsgPutErrorMessage(AuditSummary(findings).c_str());
}

}  // namespace morvel
