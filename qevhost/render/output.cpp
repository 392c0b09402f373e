// Checks shared by the picture and DXF writers.
#include "qevhost/render/output.h"

#include "platform/system/utf.h"

#include <algorithm>
#include <cmath>

namespace qevhost {

namespace {

// Refuses drawings that hold bad numbers or foreign figure kinds, and measures the box around what
// is left to draw. Both jobs walk the segments in the same way, figures first and then notes, and
// share no state. The measuring pass tests nothing itself, so CheckDrawable has to run first, as
// WritePicture does before it frames the drawing. Text is measured by estimate from character
// counts, without loading a font.
constexpr double kPi = 3.14159265358979323846;
// Text box estimate, in text heights (cap heights): the advance of a Latin character and of a
// wide (Hangul, CJK) one in the pictures' font, and the box's height with descenders.
constexpr double kNarrowAdvance = 0.85;
constexpr double kWideAdvance = 1.4;
constexpr double kBoxHeight = 1.4;

// The box means nothing while empty is true. The first point replaces it outright, since growing
// from a zero box would drag the origin into the extent. A NaN in that first point would stick,
// because std::min and std::max keep their first argument when a comparison fails.
struct Extent {
    bool empty = true;
    qev::Box box;
    void Grow(double x, double y) {
        if (empty) {
            box = {x, y, x, y};
            empty = false;
            return;
        }
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
    }
};

double AngleOf(const QevPoint& centre, const QevPoint& p) { return std::atan2(p.y - centre.y, p.x - centre.x); }

// The counter-clockwise sweep from start to end in (0, 2*pi]; equal ends are a full turn.
double SweepOf(double start, double end) {
    // fmod keeps the sign of its first operand, so a sweep across angle zero comes out negative:
    // from 350 to 10 degrees gives -340, and one turn more makes it 20.
    double sweep = std::fmod(end - start, 2 * kPi);
    if (sweep <= 0) sweep += 2 * kPi;
    return sweep;
}

void GrowByArc(const FigureRecord& f, Extent& extent) {
    const auto& arc = f.u.arc;
    extent.Grow(arc.start.x, arc.start.y);
    extent.Grow(arc.end.x, arc.end.y);
    double start = AngleOf(arc.centre, arc.start);
    double sweep = SweepOf(start, AngleOf(arc.centre, arc.end));
    for (int quarter = 0; quarter < 4; ++quarter) {
        double axis = quarter * kPi / 2;
        // An axis direction lies on the arc when it is reached before the end. From 45 to 135
        // degrees the sweep is 90: the axis at 90 is 45 away and counts, the one at 0 is 315 away
        // and does not. An axis exactly at the start measures a full turn and is skipped, but the
        // start point is already in.
        if (SweepOf(start, axis) < sweep)
            extent.Grow(arc.centre.x + arc.radius * std::cos(axis), arc.centre.y + arc.radius * std::sin(axis));
    }
}

void GrowByFigure(const FigureRecord& f, Extent& extent) {
    // The kind selects which union member is valid, so these cases must agree with FigureFault and
    // the painter's switch.
    switch (f.kind) {
    case 1:
        extent.Grow(f.u.line.start.x, f.u.line.start.y);
        extent.Grow(f.u.line.end.x, f.u.line.end.y);
        break;
    case 2:
        extent.Grow(f.u.circle.centre.x - f.u.circle.radius, f.u.circle.centre.y - f.u.circle.radius);
        extent.Grow(f.u.circle.centre.x + f.u.circle.radius, f.u.circle.centre.y + f.u.circle.radius);
        break;
    case 3: GrowByArc(f, extent); break;
    case 9: extent.Grow(f.u.point.x, f.u.point.y); break;
    default: break;
    }
}

// The text's width in text heights, from its characters: from U+0800 on (Hangul, CJK among
// them) a character is wide, every other one narrow.
double TextWidth(const std::string& text) {
    double width = 0;
    // One Hangul syllable and one Latin letter give 1.4 + 0.85 = 2.25 text heights.
    for (const char32_t code : platform::CodePoints(text)) width += code >= 0x800 ? kWideAdvance : kNarrowAdvance;
    return width;
}

void GrowByNote(const qev::Note& note, Extent& extent) {
    double h = NoteHeight(note);
    double halfWidth = TextWidth(note.text) * h / 2, halfHeight = kBoxHeight * h / 2;
    // Turns the four corners about the anchor, counter-clockwise by the angle in degrees. "AB" at
    // height 10 is 17 by 14, so at 90 degrees it reaches 7 to each side and 8.5 up and down.
    double a = note.angle * kPi / 180, c = std::cos(a), s = std::sin(a);
    for (double u : {-halfWidth, halfWidth})
        for (double v : {-halfHeight, halfHeight})
            extent.Grow(note.anchor.x + u * c - v * s, note.anchor.y + u * s + v * c);
}

bool Finite(const QevPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Empty when the figure is drawable, else what is wrong with it.
std::string FigureFault(const FigureRecord& f) {
    switch (f.kind) {
    case 1:
        return Finite(f.u.line.start) && Finite(f.u.line.end) ? "" : "a line end is not a finite number";
    case 2:
        if (!Finite(f.u.circle.centre) || !std::isfinite(f.u.circle.radius))
            return "the circle's centre or radius is not a finite number";
        // A zero radius passes.
        return f.u.circle.radius < 0 ? "the circle's radius is negative" : "";
    case 3:
        if (!Finite(f.u.arc.centre) || !Finite(f.u.arc.start) || !Finite(f.u.arc.end) ||
            !std::isfinite(f.u.arc.radius))
            return "an arc point or its radius is not a finite number";
        return f.u.arc.radius < 0 ? "the arc's radius is negative" : "";
    case 9:
        return Finite(f.u.point) ? "" : "the point is not a finite number";
    default:
        return "figure kind " + std::to_string(f.kind) + " is not a line, circle, arc or point";
    }
}

std::string NoteFault(const qev::Note& note) {
    if (!std::isfinite(note.anchor.x) || !std::isfinite(note.anchor.y) || !std::isfinite(note.angle))
        return "the annotation's anchor or angle is not a finite number";
    // NaN < 0 is false, so the finite test is needed beside the sign test.
    for (double size : note.charSize)
        if (!std::isfinite(size) || size < 0) return "the annotation's character size is not a finite size";
    return "";
}

}  // namespace

// With both sizes zero the height is 0: the note adds just its anchor to the extent, and the
// picture leaves it out.
double NoteHeight(const qev::Note& note) { return note.charSize[1] > 0 ? note.charSize[1] : note.charSize[0]; }

double NoteWidth(const qev::Note& note) { return TextWidth(note.text) * NoteHeight(note); }

std::optional<qev::Box> DrawingExtent(const qev::Drawing& drawing) {
    Extent extent;
    for (const qev::Segment& segment : drawing.segments) {
        for (const qev::Element& element : segment.elements) GrowByFigure(element.figure, extent);
        // An empty text has no width but would still add its box height, so it is skipped.
        for (const qev::Note& note : segment.notes)
            if (!note.text.empty()) GrowByNote(note, extent);
    }
    if (extent.empty) return std::nullopt;
    return extent.box;
}

// Stops at the first fault and leaves error untouched on success. Notes with empty text are
// checked too.
bool CheckDrawable(const qev::Drawing& drawing, std::string& error) {
    for (const qev::Segment& segment : drawing.segments) {
        for (const qev::Element& element : segment.elements) {
            std::string fault = FigureFault(element.figure);
            if (!fault.empty()) {
                error = "segment " + std::to_string(segment.id) + ", element " + std::to_string(element.id) +
                        ": " + fault;
                return false;
            }
        }
        for (const qev::Note& note : segment.notes) {
            std::string fault = NoteFault(note);
            if (!fault.empty()) {
                error = "segment " + std::to_string(segment.id) + ", annotation " + std::to_string(note.id) +
                        ": " + fault;
                return false;
            }
        }
    }
    return true;
}

}  // namespace qevhost
