// The drawing file's writer: the outer levels printed straight to the output, each record laid
// out as a small fragment.
#include "qevhost/drawing_file.h"

#include "qevhost/drawing_file_schema.h"
#include "qevhost/json_io.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace qevhost {

namespace {

// ---- writing ----------------------------------------------------------------------------------

struct WriteError { std::string what; };

// Records are laid out from fragments; the lists around them are streamed.
class DrawingWriter {
public:
    explicit DrawingWriter(JsonStreamWriter& out) : out_(out) {}
    void Write(const qev::Drawing& d);

private:
    JsonStreamWriter& out_;
    JsonFragment f_;

    JsonFragment& Number(double v, const std::string& where) {
        if (!std::isfinite(v)) throw WriteError{where + " is not a finite number"};
        return f_.Number(v);
    }
    void Point(double x, double y, const std::string& where) {
        f_.BeginArray();
        Number(x, where);
        Number(y, where);
        f_.End();
    }
    void Point(QevPoint p, const std::string& where) { Point(p.x, p.y, where); }
    void Attr(const QevAttr& a) { f_.BeginArray().Integer(a.colour).Integer(a.lineType).Integer(a.third).End(); }
    void Box(const qev::Box& b, const std::string& where) {
        f_.BeginArray();
        for (double v : {b.x0, b.y0, b.x1, b.y1}) Number(v, where);
        f_.End();
    }
    void Ints(const std::vector<int>& values) {
        f_.BeginArray();
        for (int v : values) f_.Integer(v);
        f_.End();
    }
    JsonFragment& Scalar() {
        f_.Clear();
        return f_;
    }
    void Element(const qev::Element& e, const std::string& segmentWhere);
    void Note(const qev::Note& n, const std::string& segmentWhere);
    void Segment(const qev::Segment& s);
    void Step(const qev::HoleStepValue& s, const std::string& where);
    void Hole(const qev::Hole& h);
    void HoleValue(const qev::Hole& h);
    void Layers(const qev::Drawing& d);
    void Views(const qev::Drawing& d);
    void Header(const qev::Drawing& d);
};

void DrawingWriter::Element(const qev::Element& e, const std::string& segmentWhere) {
    // The place named in a complaint is built only when there is one.
    auto where = [&] { return segmentWhere + " element " + std::to_string(e.id); };
    const FigureRecord& g = e.figure;
    bool finite = std::all_of(std::begin(g.u.raw), std::end(g.u.raw), [](double v) { return std::isfinite(v); });
    std::string place = finite ? std::string() : where();
    f_.Clear();
    f_.BeginObject().Key("id").Integer(e.id);
    switch (g.kind) {
    case QEV_FIG_LINE:
        f_.Key("line").BeginObject().Key("start");
        Point(g.u.line.start, place);
        f_.Key("end");
        Point(g.u.line.end, place);
        f_.End();
        break;
    case QEV_FIG_CIRCLE:
        f_.Key("circle").BeginObject().Key("centre");
        Point(g.u.circle.centre, place);
        f_.Key("radius");
        Number(g.u.circle.radius, place);
        f_.End();
        break;
    case QEV_FIG_ARC:
        f_.Key("arc").BeginObject().Key("centre");
        Point(g.u.arc.centre, place);
        f_.Key("start");
        Point(g.u.arc.start, place);
        f_.Key("end");
        Point(g.u.arc.end, place);
        f_.Key("radius");
        Number(g.u.arc.radius, place);
        f_.End();
        break;
    case QEV_FIG_POINT:
        f_.Key("point");
        Point(g.u.point, place);
        break;
    default:
        throw WriteError{where() + " has figure kind " + std::to_string(g.kind) +
                         ", which a drawing file cannot hold (line, circle, arc or point)"};
    }
    f_.Key("attr");
    Attr(e.attr);
    f_.End();
    out_.Item(f_);
}

void DrawingWriter::Note(const qev::Note& n, const std::string& segmentWhere) {
    std::string where = segmentWhere + " note " + std::to_string(n.id);
    f_.Clear();
    f_.BeginObject().Key("id").Integer(n.id).Key("text").String(n.text).Key("anchor");
    Point(n.anchor.x, n.anchor.y, where);
    f_.Key("angle");
    Number(n.angle, where);
    f_.Key("charSize").BeginArray();
    for (double c : n.charSize) Number(c, where);
    f_.End().End();
    out_.Item(f_);
}

// A segment's plain fields alone pass the line width, so a segment is always spread.
void DrawingWriter::Segment(const qev::Segment& s) {
    std::string where = "segment " + std::to_string(s.id);
    bool annotation = s.kind == qev::SegmentKind::Annotation;
    out_.BeginObject();
    out_.Member("id", Scalar().Integer(s.id));
    out_.Member("instance", Scalar().Integer(s.instance));
    out_.Member("layer", Scalar().Integer(s.layer));
    out_.Member("projection", Scalar().Integer(s.projection));
    out_.Member("type", Scalar().Integer(s.type));
    out_.Member("kind", Scalar().String(annotation ? "annotation" : "figure"));
    out_.Member("closed", Scalar().Bool(s.closed));
    Scalar();
    Ints(s.attributes);
    out_.Member("attributes", f_);
    out_.Member("fixedProjection", Scalar().Bool(s.fixedProjection));
    if (!annotation || !s.elements.empty()) {
        if (s.elements.empty()) {
            out_.Member("elements", Scalar().BeginArray().End());
        } else {
            out_.MemberKey("elements");
            out_.BeginArray();
            for (const qev::Element& e : s.elements) Element(e, where);
            out_.End();
        }
    }
    if (annotation || !s.notes.empty()) {
        if (s.notes.empty()) {
            out_.Member("notes", Scalar().BeginArray().End());
        } else {
            out_.MemberKey("notes");
            out_.BeginArray();
            for (const qev::Note& n : s.notes) Note(n, where);
            out_.End();
        }
    }
    out_.End();
}

void DrawingWriter::Step(const qev::HoleStepValue& s, const std::string& where) {
    f_.BeginObject().Key("type").Integer(s.type).Key("layer").Integer(s.layer).Key("diameter");
    Number(s.diameter, where);
    f_.Key("through").Bool(s.through).Key("depth");
    Number(s.depth, where);
    f_.Key("chamfer1");
    Number(s.chamfer1, where);
    f_.Key("chamfer2");
    Number(s.chamfer2, where);
    f_.Key("entry").Integer(s.entry).Key("attr1");
    Attr(s.attr1);
    f_.Key("attr2");
    Attr(s.attr2);
    f_.End();
}

// A hole is a record of its own: small enough to lay out whole, and one line when it has no steps.
void DrawingWriter::Hole(const qev::Hole& h) {
    f_.Clear();
    HoleValue(h);
    out_.Item(f_);
}

void DrawingWriter::HoleValue(const qev::Hole& h) {
    std::string where = "hole " + std::to_string(h.id);
    f_.BeginObject().Key("id").Integer(h.id).Key("excluded").Integer(h.excluded).Key("segments");
    Ints(h.segments);
    f_.Key("steps").BeginArray();
    for (const qev::HoleStepValue& s : h.steps) Step(s, where);
    f_.End().End();
}

void DrawingWriter::Layers(const qev::Drawing& d) {
    f_.BeginArray();
    for (const auto& [number, name] : d.layerNames)
        f_.BeginObject().Key("number").Integer(number).Key("name").String(name).End();
    f_.End();
}

void DrawingWriter::Views(const qev::Drawing& d) {
    f_.BeginObject();
    if (d.views.plan) {
        f_.Key("plan");
        Box(*d.views.plan, "the plan view");
    }
    if (d.views.side) {
        f_.Key("side");
        Box(*d.views.side, "the side view");
    }
    f_.End();
}

// The fields before the lists, as members of the fragment's open object.
void DrawingWriter::Header(const qev::Drawing& d) {
    f_.Key("format").String(schema::kFormatName).Key("version").Integer(schema::kFormatVersion);
    f_.Key("currentLayer").Integer(d.currentLayer);
    if (!d.layerNames.empty()) {
        f_.Key("layers");
        Layers(d);
    }
    if (d.views.plan || d.views.side) {
        f_.Key("views");
        Views(d);
    }
}

void DrawingWriter::Write(const qev::Drawing& d) {
    if (d.segments.empty()) {
        // Without segments the drawing is small and may even fit on one line: laid out whole.
        f_.Clear();
        f_.BeginObject();
        Header(d);
        f_.Key("segments").BeginArray().End().Key("holes").BeginArray();
        for (const qev::Hole& h : d.holes) HoleValue(h);
        f_.End().End();
        out_.Document(f_);
        return;
    }
    // A segment never fits on a line, so neither does the drawing around it.
    out_.BeginObject();
    out_.Member("format", Scalar().String(schema::kFormatName));
    out_.Member("version", Scalar().Integer(schema::kFormatVersion));
    out_.Member("currentLayer", Scalar().Integer(d.currentLayer));
    if (!d.layerNames.empty()) {
        // A list of objects, so always spread.
        out_.MemberKey("layers");
        out_.BeginArray();
        for (const auto& [number, name] : d.layerNames) {
            f_.Clear();
            f_.BeginObject().Key("number").Integer(number).Key("name").String(name).End();
            out_.Item(f_);
        }
        out_.End();
    }
    if (d.views.plan || d.views.side) {
        f_.Clear();
        Views(d);
        out_.Member("views", f_);
    }
    out_.MemberKey("segments");
    out_.BeginArray();
    for (const qev::Segment& s : d.segments) Segment(s);
    out_.End();
    if (d.holes.empty()) {
        out_.Member("holes", Scalar().BeginArray().End());
    } else {
        out_.MemberKey("holes");
        out_.BeginArray();
        for (const qev::Hole& h : d.holes) Hole(h);
        out_.End();
    }
    out_.End();
}

bool WriteDrawingTo(const qev::Drawing& drawing, JsonStreamWriter& out, std::string& error) {
    try {
        DrawingWriter(out).Write(drawing);
        if (out.Finish()) return true;
        error = "the drawing cannot be written: the output failed";
    } catch (const WriteError& e) {
        error = "the drawing cannot be written: " + e.what;
    } catch (const std::exception& e) {
        error = std::string("the drawing cannot be written: ") + e.what();
    }
    return false;
}

}  // namespace

bool FormatDrawing(const qev::Drawing& drawing, std::string& text, std::string& error) {
    std::string out;
    JsonStreamWriter writer(out);
    if (!WriteDrawingTo(drawing, writer, error)) return false;
    text = std::move(out);
    return true;
}

bool WriteDrawing(const qev::Drawing& drawing, std::ostream& out, std::string& error) {
    JsonStreamWriter writer(out);
    return WriteDrawingTo(drawing, writer, error);
}

}  // namespace qevhost
