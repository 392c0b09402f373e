// The bolt's size note: its text, the host's annotation record, and writing it along the shank.
#include "morvel/bolt/bolt_note.h"

#include "morvel/geometry/drawing_rules.h"
#include "morvel/settings/settings.h"

#include <cmath>

namespace morvel {

std::wstring BoltNoteText(double M, double E) {
    // Built in one buffer: a note per bolt, and every part but the numbers is short.
    std::wstring text;
    text.reserve(SectionSettings.mComment1Bolt.size() + SectionSettings.mComment2Bolt.size() + 24);
    text += SectionSettings.mComment1Bolt;
    AppendNumber(text, M, 0, 0);
    text += SectionSettings.mComment2Bolt;
    AppendNumber(text, E, 1, 1);
    return text;
}

QevAnnotation BoltNoteRecord(const Point& anchor, const wchar_t* text, double angleDegrees) {
    // Value-initialised: the reserved bytes and the listed zero fields start as 0.
    QevAnnotation record{};
    record.kind = QEV_CMT_NORMAL;
    record.anchorX = anchor.x;
    record.anchorY = anchor.y;
    record.field24 = 0;
    record.text = text;
    record.angle = angleDegrees;
    record.field56 = 0;
    record.field60 = QEV_CMT_FIELD60;
    record.field64 = 0.0;
    record.field72 = QEV_CMT_FIELD72;
    record.field96 = 0;
    record.field100 = QEV_CMT_FIELD100;
    return record;
}

std::wstring DesignationText(const wchar_t* standard, double d, double length) {
    return std::wstring(L"ISO ") + standard + L" M" + FormatNumber(d, 0, 1) + L"\u00D7" + FormatNumber(length, 0, 1);
}

bool WriteBoltNote(const Point& O, double theta, double M, double E) {
    return WriteNoteText(O, theta, E, BoltNoteText(M, E));
}

bool WriteNoteText(const Point& O, double theta, double E, const std::wstring& text) {
    const Point anchor = StepAlong(O, theta, E / 2);
    const int segment = QevSgmCreateSegment(QEV_SGM_ANNOTATION, 0);
    NoteDrawnSegment(segment, true);
    const QevAnnotation record = BoltNoteRecord(anchor, text.c_str(), theta * 180 / Pi());
    const int note = QevCmtCreateNormal(segment, &record);
    const double charSize[3] = {kBoltNoteCharSize, kBoltNoteCharSize, 0.0};
    QevCmtSetCharSize(note, charSize);
    return true;
}

}  // namespace morvel
