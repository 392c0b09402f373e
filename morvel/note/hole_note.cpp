// The note text of a hole's steps, in both styles, with the numbers as the bolt note writes them.
#include "morvel/note/hole_note.h"

#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/number_text.h"
#include "morvel/joint/joint.h"

#include <algorithm>

namespace morvel {
namespace {

// Two decimals and no needless zeros: 8.6, 17.08, 9.
constexpr int kNoteDecimals = 2;

constexpr const wchar_t* kDiameterSymbol = L"\u2300";       // ⌀
constexpr const wchar_t* kDepthSymbol = L"\u21A7";          // ↧
constexpr const wchar_t* kCounterboreSymbol = L"\u2334";    // ⌴
constexpr const wchar_t* kDiameterSign = L"\u00D8";         // Ø, the sign Korean notes use
constexpr const wchar_t* kTimes = L"\u00D7";                // ×

std::wstring Number(double value) { return FormatNumber(value, 0, kNoteDecimals); }

void AppendList(std::vector<NoteStep>& steps, const HoleItemList& list, bool farFace) {
    // The list's items start at index 1, and the count is capped so that a larger one cannot read
    // past the array.
    for (int j = 1; j <= std::min(list.count, kHoleItemCapacity); ++j) steps.push_back(NoteStep{list.items[j], farFace});
}

bool IsTapped(const HoleItem& item) { return HoleFamilyOf(item.type).figure == SectionFigure::Tap; }
// True for through steps of this figure as well, so callers also test for a blind step before
// calling it a counterbore.
bool IsFlatBottomed(const HoleItem& item) { return HoleFamilyOf(item.type).figure == SectionFigure::Plain; }

// The chamfer at the face the step is machined from, and for a through step the one at its far face.
double EntryChamfer(const NoteStep& s) { return s.farFace ? s.item.chamfer2 : s.item.chamfer1; }
// A blind step has no far edge to chamfer; the 0 makes the callers' tests leave the text out.
double ExitChamfer(const NoteStep& s) { return s.item.through != 0 ? s.item.chamfer2 : 0; }

// ---- symbols ----

std::wstring SymbolChamfer(double size) { return L" " + Number(size) + kTimes + L"45\u00B0"; }

// Builds the callout in fixed order: size, depth, chamfers, side. A blind flat-bottomed step of
// diameter 17 and depth 9 with an entry chamfer of 1 gives ⌴⌀17 ↧9 1×45°.
std::wstring SymbolLine(const NoteStep& s) {
    const HoleItem& item = s.item;
    std::wstring line;
    if (IsTapped(item)) line = L"M" + Number(item.diameter);
    else if (IsFlatBottomed(item) && item.through == 0) line = std::wstring(kCounterboreSymbol) + kDiameterSymbol + Number(item.diameter);
    else line = kDiameterSymbol + Number(item.diameter);
    // A through step gets no mark at all in this style; the missing depth is what tells it from a
    // blind one.
    if (item.through == 0) line += L" " + std::wstring(kDepthSymbol) + Number(item.depth);
    if (EntryChamfer(s) > 0) line += SymbolChamfer(EntryChamfer(s));
    if (ExitChamfer(s) > 0) line += SymbolChamfer(ExitChamfer(s)) + L" FAR SIDE";
    if (s.farFace) line += L" FAR SIDE";
    return line;
}

// The drill is the thread diameter less the pitch: M10 with pitch 1.5 gives ⌀8.5. It fits only a
// blind tapped step with a pitch above 0, which HoleNoteLines checks before calling.
std::wstring SymbolTapDrill(const HoleItem& item) {
    return kDiameterSymbol + Number(item.diameter - item.pitch) + L" " + kDepthSymbol +
           Number(TapDrillCylinderDepth(item.depth, item.diameter, item.pitch));
}

// ---- words (KS B 0001 wording: 관통, 깊이, 깊은 자리파기, 탭, 기초구멍; C for a 45° chamfer) ----

std::wstring WordChamfer(double size) { return L" C" + Number(size); }

std::wstring WordLine(const NoteStep& s) {
    const HoleItem& item = s.item;
    // The far face is named at the front of the line here, whereas the symbol style puts it at the
    // end.
    std::wstring line = s.farFace ? L"반대면 " : L"";
    const bool blind = item.through == 0;
    if (IsTapped(item)) {
        line += L"M" + Number(item.diameter) + L" 탭";
        if (!blind) line += L" 관통";
        else {
            line += L" 깊이 " + Number(item.depth);
            // The tap drill stays in brackets on the same line, so this style gives exactly one
            // line per step. With no pitch the drill would come out as wide as the thread, so it
            // is left out.
            if (item.pitch > 0)
                line += std::wstring(L" (기초구멍 ") + kDiameterSign + Number(item.diameter - item.pitch) + L" 깊이 " +
                        Number(TapDrillCylinderDepth(item.depth, item.diameter, item.pitch)) + L")";
        }
    } else {
        line += kDiameterSign + Number(item.diameter);
        // Unlike the symbols, the words state a through hole outright.
        line += blind ? L" 깊이 " + Number(item.depth) : std::wstring(L" 관통");
        if (blind && IsFlatBottomed(item)) line += L" 깊은 자리파기";
    }
    if (EntryChamfer(s) > 0) line += WordChamfer(EntryChamfer(s));
    if (ExitChamfer(s) > 0) line += L" 반대면" + WordChamfer(ExitChamfer(s));
    return line;
}

}  // namespace

// Layers count from 1, so db needs n + 1 entries and db[0] is not read; n of 0 gives no steps. The
// order within a layer is part of the result: BuildHoleChart compares the finished lines in order,
// so changing it changes the notes and can change the lettering.
std::vector<NoteStep> NoteSteps(int n, const HoleLayer* db) {
    std::vector<NoteStep> steps;
    for (int k = 1; k <= n; ++k) {
        AppendList(steps, db[k].up, false);
        AppendList(steps, db[k].thru, false);
        // Only the down list is marked as machined from the far face, which decides both the side
        // named in the note and which chamfer counts as the entry.
        AppendList(steps, db[k].down, true);
    }
    return steps;
}

std::vector<std::wstring> HoleNoteLines(const std::vector<NoteStep>& steps, NoteStyle style) {
    std::vector<std::wstring> lines;
    for (const NoteStep& s : steps) {
        if (style == NoteStyle::Words) {
            lines.push_back(WordLine(s));
            continue;
        }
        lines.push_back(SymbolLine(s));
        // The tap drill takes a line of its own here, so a symbol note can have more lines than
        // steps; code using the lines must not match them to steps by index.
        if (IsTapped(s.item) && s.item.through == 0 && s.item.pitch > 0) lines.push_back(SymbolTapDrill(s.item));
    }
    return lines;
}

std::vector<std::wstring> CountedNoteLines(const std::vector<std::wstring>& lines, int count) {
    // Works on a copy, so the count stays out of the hole's own lines, by which the kinds are
    // grouped.
    std::vector<std::wstring> counted = lines;
    // Only the first line carries the count: four holes with ⌀9 give 4×⌀9. A single hole gets no
    // number, and an empty note stays empty.
    if (count > 1 && !counted.empty()) counted.front() = std::to_wstring(count) + kTimes + counted.front();
    return counted;
}

}  // namespace morvel
