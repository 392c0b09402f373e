// The audit's checks, one function a class of error: pitches, head, nut and washer sizes,
// lengths and thread lengths, duplicates, and values that look like inches.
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

// A diameter given twice in a sheet of one row a size (TAP, NUT, WASHER), named at its column A.
template <typename Row, typename Diameter>
void CheckDiameterDuplicates(const wchar_t* sheet, const Row* rows, int count, Diameter diameter, Findings& out) {
    for (int k = 1; k <= count; ++k)
        for (int earlier = 1; earlier < k; ++earlier)
            if (Same(diameter(rows[earlier]), diameter(rows[k]))) {
                out.Add(sheet, 1, k, Size(diameter(rows[k])) + L" 중복 - " + Cell(sheet, 1, earlier) + L" 행에도 있습니다");
                break;
            }
}

void CheckTapDuplicates(const TapMasterRow* taps, int count, Findings& out) {
    CheckDiameterDuplicates(L"TAP", taps, count, [](const TapMasterRow& row) { return row.diameter; }, out);
}

// One dimension against the standard's: "M8 dk 14 - ISO 4762는 13".
void CheckDimension(const wchar_t* sheet, int column, int k, const std::wstring& size, const wchar_t* name,
                    double value, double standard, const wchar_t* standardName, double smallestMetric, Findings& out) {
    if (Same(value, standard)) return;
    out.Add(sheet, column, k, size + L" " + name + L" " + Number(value) + L" - " + standardName + L" " + Number(standard) +
                                  InchNote(LooksLikeInches(value, smallestMetric)));
}

// A hexagon's width across corners e lies between the standard's e min and the sharp corner of
// the standard's s; when the row's own s is off the standard, e is held to that s as well.
struct CornerCheck {
    const wchar_t* sheet;
    int eColumn;
    const wchar_t* eName;      // "대각 폭"
    const wchar_t* sName;      // "폭"
    const wchar_t* standardName;
};

void CheckCornerWidth(const CornerCheck& c, int k, const std::wstring& size, double e, double s, double isoS,
                      double isoEMin, Findings& out) {
    const double eMax = SharpCornerWidth(isoS) + kRounding;
    if (e < isoEMin - kSame || e > eMax) {
        out.Add(c.sheet, c.eColumn, k, size + L" " + c.eName + L" " + Number(e) + L" - " + c.standardName + L" " +
                                           Number(isoEMin) + L" .. " + Number(SharpCornerWidth(isoS)) +
                                           InchNote(LooksLikeInches(e, 3)));
    } else if (!Same(s, isoS)) {
        // e is the standard's, so it is the row's own s that it does not fit.
        if (e < s || e > SharpCornerWidth(s) + kRounding)
            out.Add(c.sheet, c.eColumn, k, size + L" " + c.eName + L" " + Number(e) + L" - " + c.sName + L" " + Number(s) +
                                               L"에 맞지 않습니다 (" + Number(s) + L" .. " + Number(SharpCornerWidth(s)) + L")");
    }
}

// A sheet of one row a stocked length (BOLT, SHCS): per diameter the lengths go up, and a
// diameter and length given twice is a duplicate, both named at the length's column.
template <typename Row, typename Diameter, typename Length>
void CheckLengthOrder(const wchar_t* sheet, int lengthColumn, const Row* rows, int count, Diameter diameter,
                      Length length, Findings& out) {
    std::map<double, int> lastRowOfDiameter;
    for (int k = 1; k <= count; ++k) {
        const double d = diameter(rows[k]), l = length(rows[k]);
        int duplicateOf = 0;
        for (int earlier = 1; earlier < k && duplicateOf == 0; ++earlier)
            if (Same(diameter(rows[earlier]), d) && Same(length(rows[earlier]), l)) duplicateOf = earlier;
        const auto last = lastRowOfDiameter.find(d);
        if (duplicateOf != 0) {
            out.Add(sheet, lengthColumn, k, Size(d, l) + L" 중복 - " + Cell(sheet, lengthColumn, duplicateOf) + L" 행에도 있습니다");
        } else if (last != lastRowOfDiameter.end() && l < length(rows[last->second])) {
            out.Add(sheet, lengthColumn, k, Size(d) + L" 길이 " + Number(l) + L" - 앞 행 " + Cell(sheet, lengthColumn, last->second) +
                                                L"의 " + Number(length(rows[last->second])) + L"보다 짧습니다");
        }
        lastRowOfDiameter[d] = k;
    }
}

void CheckPreferredLength(const wchar_t* sheet, int column, int k, double d, double l, Findings& out) {
    if (!IsPreferredLength(l))
        out.Add(sheet, column, k, Size(d) + L" 길이 " + Number(l) + L" - ISO 888의 호칭 길이가 아닙니다" +
                                      InchNote(LooksLikeInches(l, 2)));
}

// Columns of a BOLT row: A d, C e, D k, E l, F b, I s.
constexpr int kD = 1, kE = 3, kK = 4, kL = 5, kB = 6, kS = 9;
double Col(const BoltMasterRow& row, int column) { return row.col[column - 1]; }

// A fully threaded bolt is an ISO 4017 screw, any other an ISO 4014 bolt; their heads agree.
const wchar_t* StandardOf(const BoltMasterRow& row) { return Same(Col(row, kB), Col(row, kL)) ? kIso4017 : kIso4014; }

void CheckHead(const BoltMasterRow& row, const HexHeadSize& iso, int k, Findings& out) {
    const std::wstring size = Size(Col(row, kD));
    const wchar_t* standard = StandardOf(row);
    CheckDimension(L"BOLT", kS, k, size, L"폭", Col(row, kS), iso.s, standard, 3, out);
    CheckDimension(L"BOLT", kK, k, size, L"머리 높이", Col(row, kK), iso.k, standard, 1, out);
    const CornerCheck corner{L"BOLT", kE, L"대각 폭", L"폭", standard};
    CheckCornerWidth(corner, k, size, Col(row, kE), Col(row, kS), iso.s, iso.eMin, out);
}

void CheckLength(const BoltMasterRow& row, int k, Findings& out) {
    const double d = Col(row, kD), l = Col(row, kL), b = Col(row, kB);
    CheckPreferredLength(L"BOLT", kL, k, d, l, out);
    const double standardB = StandardThreadLength(d, l);
    if (!Same(b, l) && !Same(b, standardB))
        out.Add(L"BOLT", kB, k, Size(d, l) + L" 나사 길이 " + Number(b) + L" - 전체 길이 " + Number(l) + L" 또는 ISO 888의 b " +
                                    Number(standardB));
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

const wchar_t kIso4762[] = L"ISO 4762는";
const wchar_t kIso4032[] = L"ISO 4032는";
const wchar_t kIso7089[] = L"ISO 7089는";

void CheckNoSize(const wchar_t* sheet, int k, double d, const wchar_t* standard, Findings& out) {
    out.Add(sheet, 1, k, Size(d) + L" - " + standard + L" 점검 표에 없는 지름" + InchNote(LooksLikeInches(d, 1)));
}

// Columns of a SHCS row: A d, B dk, C k, D s, E t, F l, G b.
void CheckShcsRow(const ShcsMasterRow& row, int k, Findings& out) {
    const SocketHeadSize* iso = FindSocketHeadSize(row.d);
    const std::wstring size = Size(row.d);
    if (iso == nullptr) {
        CheckNoSize(L"SHCS", k, row.d, L"ISO 4762", out);
    } else {
        CheckDimension(L"SHCS", 2, k, size, L"dk", row.dk, iso->dk, kIso4762, 3, out);
        CheckDimension(L"SHCS", 3, k, size, L"k", row.k, iso->k, kIso4762, 1, out);
        CheckDimension(L"SHCS", 4, k, size, L"s", row.s, iso->s, kIso4762, 1, out);
        CheckDimension(L"SHCS", 5, k, size, L"t", row.t, iso->t, kIso4762, 0.5, out);
    }
    CheckPreferredLength(L"SHCS", 6, k, row.d, row.l, out);
    // Threaded to the head (b = l), or the standard's b, which then must be shorter than l.
    if (iso == nullptr || Same(row.b, row.l)) return;
    if (!Same(row.b, iso->b))
        out.Add(L"SHCS", 7, k, Size(row.d, row.l) + L" 나사 길이 " + Number(row.b) + L" - 전체 길이 " + Number(row.l) +
                                   L" 또는 ISO 4762의 b " + Number(iso->b));
    else if (row.b > row.l)
        out.Add(L"SHCS", 7, k, Size(row.d, row.l) + L" 나사 길이 " + Number(row.b) + L" - 전체 길이 " + Number(row.l) +
                                   L"보다 깁니다");
}

// Columns of a NUT row: A d, B m, C s, D e.
void CheckNutRow(const NutMasterRow& row, int k, Findings& out) {
    const HexNutSize* iso = FindHexNutSize(row.d);
    if (iso == nullptr) {
        CheckNoSize(L"NUT", k, row.d, L"ISO 4032", out);
        return;
    }
    const std::wstring size = Size(row.d);
    CheckDimension(L"NUT", 2, k, size, L"m", row.m, iso->m, kIso4032, 1, out);
    CheckDimension(L"NUT", 3, k, size, L"s", row.s, iso->s, kIso4032, 3, out);
    const CornerCheck corner{L"NUT", 4, L"e", L"s", kIso4032};
    CheckCornerWidth(corner, k, size, row.e, row.s, iso->s, iso->eMin, out);
}

// Columns of a WASHER row: A d, B d1, C d2, D h.
void CheckWasherRow(const WasherMasterRow& row, int k, Findings& out) {
    const PlainWasherSize* iso = FindPlainWasherSize(row.d);
    if (iso == nullptr) {
        CheckNoSize(L"WASHER", k, row.d, L"ISO 7089", out);
        return;
    }
    const std::wstring size = Size(row.d);
    CheckDimension(L"WASHER", 2, k, size, L"d1", row.d1, iso->d1, kIso7089, 3, out);
    CheckDimension(L"WASHER", 3, k, size, L"d2", row.d2, iso->d2, kIso7089, 3, out);
    CheckDimension(L"WASHER", 4, k, size, L"h", row.h, iso->h, kIso7089, 0.3, out);
}

}  // namespace

std::vector<AuditFinding> AuditTables(const TapMasterRow* taps, int tapCount, const BoltMasterRow* bolts,
                                      int boltCount) {
    Findings out;
    for (int k = 1; k <= tapCount; ++k) CheckTapRow(taps[k], k, out);
    CheckTapDuplicates(taps, tapCount, out);
    for (int k = 1; k <= boltCount; ++k) CheckBoltRow(bolts[k], k, out);
    CheckLengthOrder(L"BOLT", kL, bolts, boltCount, [](const BoltMasterRow& r) { return Col(r, kD); },
                     [](const BoltMasterRow& r) { return Col(r, kL); }, out);
    return out.Take();
}

std::vector<AuditFinding> AuditFastenerTables(const FastenerTables& tables) {
    Findings out;
    for (int k = 1; k <= tables.shcsCount; ++k) CheckShcsRow(tables.shcs[k], k, out);
    CheckLengthOrder(L"SHCS", 6, tables.shcs, tables.shcsCount, [](const ShcsMasterRow& r) { return r.d; },
                     [](const ShcsMasterRow& r) { return r.l; }, out);
    for (int k = 1; k <= tables.nutCount; ++k) CheckNutRow(tables.nuts[k], k, out);
    CheckDiameterDuplicates(L"NUT", tables.nuts, tables.nutCount, [](const NutMasterRow& r) { return r.d; }, out);
    for (int k = 1; k <= tables.washerCount; ++k) CheckWasherRow(tables.washers[k], k, out);
    CheckDiameterDuplicates(L"WASHER", tables.washers, tables.washerCount, [](const WasherMasterRow& r) { return r.d; },
                            out);
    return out.Take();
}

std::vector<AuditFinding> AuditMaster(bool fastenerSheets) {
    std::vector<AuditFinding> findings = AuditTables(TapMaster, TapRowCount, BoltMaster, BoltRowCount);
    if (!fastenerSheets) return findings;
    const FastenerTables tables{ShcsMaster, ShcsRowCount, NutMaster, NutRowCount, WasherMaster, WasherRowCount};
    for (AuditFinding& finding : AuditFastenerTables(tables)) findings.push_back(std::move(finding));
    return findings;
}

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
