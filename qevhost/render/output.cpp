// Checks shared by the picture and DXF writers.
#include "qevhost/render/output.h"

#include <cmath>

namespace qevhost {

namespace {

bool Finite(const QevPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Empty when the figure is drawable, else what is wrong with it.
std::string FigureFault(const FigureRecord& f) {
    switch (f.kind) {
    case 1:
        return Finite(f.u.line.start) && Finite(f.u.line.end) ? "" : "a line end is not a finite number";
    case 2:
        if (!Finite(f.u.circle.centre) || !std::isfinite(f.u.circle.radius))
            return "the circle's centre or radius is not a finite number";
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
    for (double size : note.charSize)
        if (!std::isfinite(size) || size < 0) return "the annotation's character size is not a finite size";
    return "";
}

}  // namespace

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
