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

using namespace schema;

// ---- writing ----------------------------------------------------------------------------------

struct WriteError { std::string what; };

// Records are laid out from fragments; the lists around them are streamed.
class DrawingWriter {
public:
    explicit DrawingWriter(JsonStreamWriter& out) : out_(out) {}
    void Write(const DrawingParts& d);

private:
    // Held by reference, so the stream writer must outlive this object. Its failures aren't looked
    // at here; WriteDrawingTo asks once, through Finish, when everything has been sent.
    JsonStreamWriter& out_;
    // The one fragment shared by every helper below. Whoever starts a record clears it, the
    // helpers append to it, and it must be handed to out_ before the next record starts, or the
    // earlier content is lost.
    JsonFragment f_;

    // JSON has no form for NaN or infinity, so each coordinate and measure passes through here.
    // The throw abandons the whole write and is turned into the caller's message in
    // WriteDrawingTo.
    JsonFragment& Number(double v, const std::string& where) {
        if (!std::isfinite(v)) throw WriteError{where + " is not a finite number"};
        return f_.Number(v);
    }
    // A point is a bare two-number array, x first; the point (3, 4) becomes [3, 4].
    void Point(double x, double y, const std::string& where) {
        f_.BeginArray();
        Number(x, where);
        Number(y, where);
        f_.End();
    }
    void Point(QevPoint p, const std::string& where) { Point(p.x, p.y, where); }
    // The three values are told apart by position alone, so their order is part of the file
    // format. They are integers and need no finiteness check.
    void Attr(const QevAttr& a) { f_.BeginArray().Integer(a.colour).Integer(a.lineType).Integer(a.third).End(); }
    // Four numbers by position: both coordinates of the first corner, then both of the second.
    void Box(const qev::Box& b, const std::string& where) {
        f_.BeginArray();
        for (double v : {b.x0, b.y0, b.x1, b.y1}) Number(v, where);
        f_.End();
    }
    // Appends to the open fragment without clearing it, which lets the same helper serve a
    // segment's own member and a list nested inside a hole. An empty vector gives an empty array.
    void Ints(const std::vector<int>& values) {
        f_.BeginArray();
        for (int v : values) f_.Integer(v);
        f_.End();
    }
    // Clears the shared fragment and returns it for a one-value chain such as Scalar().Integer(5).
    // It must not be called while a record is being laid out, since that would wipe the part
    // already there.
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

// Lays out one element as a single list item: its id, one key that names the kind of figure and
// holds its geometry, then the attributes. The caller must have the segment's element array open
// on the stream.
void DrawingWriter::Element(const qev::Element& e, const std::string& segmentWhere) {
    // The place named in a complaint is built only when there is one.
    auto where = [&] { return segmentWhere + " element " + std::to_string(e.id); };
    const FigureRecord& g = e.figure;
    // Looks at all the raw numbers of the union, whatever the kind, only to decide whether the
    // place text is worth building. The check that refuses a value is still the one in Number, on
    // the values that are written.
    bool finite = std::all_of(std::begin(g.u.raw), std::end(g.u.raw), [](double v) { return std::isfinite(v); });
    std::string place = finite ? std::string() : where();
    f_.Clear();
    f_.BeginObject().Key(kIdKey).Integer(e.id);
    // The kind isn't written as a value of its own: which key is present tells it. A new kind
    // needs a case here with its own key.
    switch (g.kind) {
    case QEV_FIG_LINE:
        f_.Key(Name(ElementKeys::kLine)).BeginObject().Key(Name(LineKeys::kStart));
        Point(g.u.line.start, place);
        f_.Key(Name(LineKeys::kEnd));
        Point(g.u.line.end, place);
        f_.End();
        break;
    case QEV_FIG_CIRCLE:
        f_.Key(Name(ElementKeys::kCircle)).BeginObject().Key(Name(CircleKeys::kCentre));
        Point(g.u.circle.centre, place);
        f_.Key(Name(CircleKeys::kRadius));
        Number(g.u.circle.radius, place);
        f_.End();
        break;
    case QEV_FIG_ARC:
        f_.Key(Name(ElementKeys::kArc)).BeginObject().Key(Name(ArcKeys::kCentre));
        Point(g.u.arc.centre, place);
        f_.Key(Name(ArcKeys::kStart));
        Point(g.u.arc.start, place);
        f_.Key(Name(ArcKeys::kEnd));
        Point(g.u.arc.end, place);
        f_.Key(Name(ArcKeys::kRadius));
        Number(g.u.arc.radius, place);
        f_.End();
        break;
    // Unlike the other kinds, a point has no inner object; its coordinates stand directly under
    // the key.
    case QEV_FIG_POINT:
        f_.Key(Name(ElementKeys::kPoint));
        Point(g.u.point, place);
        break;
    default:
        // The fragment is left half built here, which does no harm because this writer object ends
        // with the exception. Items sent to the stream earlier stay sent.
        throw WriteError{where() + " has figure kind " + std::to_string(g.kind) +
                         ", which a drawing file cannot hold (line, circle, arc or point)"};
    }
    f_.Key(Name(ElementKeys::kAttr));
    Attr(e.attr);
    f_.End();
    out_.Item(f_);
}

// Same pattern as Element, but the place text is built for every note, finite or not.
void DrawingWriter::Note(const qev::Note& n, const std::string& segmentWhere) {
    std::string where = segmentWhere + " note " + std::to_string(n.id);
    f_.Clear();
    f_.BeginObject().Key(kIdKey).Integer(n.id).Key(Name(NoteKeys::kText)).String(n.text).Key(Name(NoteKeys::kAnchor));
    Point(n.anchor.x, n.anchor.y, where);
    f_.Key(Name(NoteKeys::kAngle));
    Number(n.angle, where);
    f_.Key(Name(NoteKeys::kCharSize)).BeginArray();
    for (double c : n.charSize) Number(c, where);
    // The first End closes the character size array, the second the note's object.
    f_.End().End();
    out_.Item(f_);
}

// A segment's plain fields alone pass the line width, so a segment is always spread.
void DrawingWriter::Segment(const qev::Segment& s) {
    // Passed down so that a complaint names the whole path, such as "segment 4 element 7 is not a
    // finite number".
    std::string where = "segment " + std::to_string(s.id);
    // Only two kind names exist in the file: whatever isn't Annotation is written as a figure.
    bool annotation = s.kind == qev::SegmentKind::Annotation;
    out_.BeginObject();
    out_.Member(kIdKey, Scalar().Integer(s.id));
    out_.Member(Name(SegmentKeys::kInstance), Scalar().Integer(s.instance));
    out_.Member(Name(SegmentKeys::kLayer), Scalar().Integer(s.layer));
    out_.Member(Name(SegmentKeys::kProjection), Scalar().Integer(s.projection));
    out_.Member(Name(SegmentKeys::kType), Scalar().Integer(s.type));
    out_.Member(Name(SegmentKeys::kKind), Scalar().String(annotation ? kAnnotationKind : kFigureKind));
    out_.Member(Name(SegmentKeys::kClosed), Scalar().Bool(s.closed));
    // Called only to empty the fragment. Ints returns nothing, so it can't be chained inside the
    // Member call as the single values are.
    Scalar();
    Ints(s.attributes);
    out_.Member(Name(SegmentKeys::kAttributes), f_);
    out_.Member(Name(SegmentKeys::kFixedProjection), Scalar().Bool(s.fixedProjection));
    // A figure segment has its elements key even when the list is empty, an annotation segment
    // only when it holds some. So an annotation with two notes and no elements gets just the notes
    // key.
    if (!annotation || !s.elements.empty()) {
        if (s.elements.empty()) {
            out_.Member(Name(SegmentKeys::kElements), Scalar().BeginArray().End());
        } else {
            out_.MemberKey(Name(SegmentKeys::kElements));
            out_.BeginArray();
            for (const qev::Element& e : s.elements) Element(e, where);
            out_.End();
        }
    }
    // The mirror of the rule for elements: notes are always present for an annotation, and for a
    // figure only when there are some.
    if (annotation || !s.notes.empty()) {
        if (s.notes.empty()) {
            out_.Member(Name(SegmentKeys::kNotes), Scalar().BeginArray().End());
        } else {
            out_.MemberKey(Name(SegmentKeys::kNotes));
            out_.BeginArray();
            for (const qev::Note& n : s.notes) Note(n, where);
            out_.End();
        }
    }
    out_.End();
}

// Appends one object to the steps array that HoleValue has open, so it must not clear the
// fragment.
void DrawingWriter::Step(const qev::HoleStepValue& s, const std::string& where) {
    f_.BeginObject().Key(Name(StepKeys::kType)).Integer(s.type).Key(Name(StepKeys::kLayer)).Integer(s.layer);
    f_.Key(Name(StepKeys::kDiameter));
    Number(s.diameter, where);
    // The depth is written for through steps as well, so each step has the same set of keys.
    f_.Key(Name(StepKeys::kThrough)).Bool(s.through).Key(Name(StepKeys::kDepth));
    Number(s.depth, where);
    f_.Key(Name(StepKeys::kChamfer1));
    Number(s.chamfer1, where);
    f_.Key(Name(StepKeys::kChamfer2));
    Number(s.chamfer2, where);
    f_.Key(Name(StepKeys::kEntry)).Integer(s.entry).Key(Name(StepKeys::kAttr1));
    Attr(s.attr1);
    f_.Key(Name(StepKeys::kAttr2));
    Attr(s.attr2);
    f_.End();
}

// A hole is a record of its own: small enough to lay out whole, and one line when it has no steps.
void DrawingWriter::Hole(const qev::Hole& h) {
    // The clearing is kept out of HoleValue because Write also calls that in the middle of a
    // fragment holding the whole drawing.
    f_.Clear();
    HoleValue(h);
    out_.Item(f_);
}

void DrawingWriter::HoleValue(const qev::Hole& h) {
    // Shared by all the hole's steps: a bad number is reported by hole, without saying which step.
    std::string where = "hole " + std::to_string(h.id);
    f_.BeginObject().Key(kIdKey).Integer(h.id).Key(Name(HoleKeys::kExcluded)).Integer(h.excluded);
    f_.Key(Name(HoleKeys::kSegments));
    Ints(h.segments);
    f_.Key(Name(HoleKeys::kSteps)).BeginArray();
    for (const qev::HoleStepValue& s : h.steps) Step(s, where);
    f_.End().End();
}

// Used only for the one-fragment form. Write repeats the same two keys when it streams the layers,
// so a change to a layer's record belongs in both places.
void DrawingWriter::Layers(const qev::Drawing& d) {
    f_.BeginArray();
    for (const auto& [number, name] : d.layerNames)
        f_.BeginObject().Key(Name(LayerKeys::kNumber)).Integer(number).Key(Name(LayerKeys::kName)).String(name).End();
    f_.End();
}

// A view that isn't set is left out rather than written as null. Both callers first check that at
// least one is set, so the object is never empty.
void DrawingWriter::Views(const qev::Drawing& d) {
    f_.BeginObject();
    if (d.views.plan) {
        f_.Key(Name(ViewKeys::kPlan));
        Box(*d.views.plan, "the plan view");
    }
    if (d.views.side) {
        f_.Key(Name(ViewKeys::kSide));
        Box(*d.views.side, "the side view");
    }
    f_.End();
}

// The fields before the lists, as members of the fragment's open object.
void DrawingWriter::Header(const qev::Drawing& d) {
    // The order of keys and the conditions here match the streamed branch of Write, and the two
    // have to change together for both forms to hold the same fields.
    f_.Key(Name(RootKeys::kFormat)).String(kFormatName).Key(Name(RootKeys::kVersion)).Integer(kFormatVersion);
    f_.Key(Name(RootKeys::kCurrentLayer)).Integer(d.currentLayer);
    if (!d.layerNames.empty()) {
        f_.Key(Name(RootKeys::kLayers));
        Layers(d);
    }
    if (d.views.plan || d.views.side) {
        f_.Key(Name(RootKeys::kViews));
        Views(d);
    }
}

// Chooses between two layouts of the same content: one fragment for a drawing without segments,
// otherwise an open root object with its lists streamed record by record.
void DrawingWriter::Write(const DrawingParts& parts) {
    const qev::Drawing& d = parts.header;
    // Decided by the count in the parts, not by the header's own segment list, which may be empty
    // when the segments come from a walk. With a count of 0 the walk isn't called.
    if (parts.segmentCount == 0) {
        // Without segments the drawing is small and may even fit on one line: laid out whole.
        f_.Clear();
        f_.BeginObject();
        Header(d);
        f_.Key(Name(RootKeys::kSegments)).BeginArray().End().Key(Name(RootKeys::kHoles)).BeginArray();
        for (const qev::Hole& h : d.holes) HoleValue(h);
        f_.End().End();
        out_.Document(f_);
        return;
    }
    // A segment never fits on a line, so neither does the drawing around it.
    out_.BeginObject();
    out_.Member(Name(RootKeys::kFormat), Scalar().String(kFormatName));
    out_.Member(Name(RootKeys::kVersion), Scalar().Integer(kFormatVersion));
    out_.Member(Name(RootKeys::kCurrentLayer), Scalar().Integer(d.currentLayer));
    if (!d.layerNames.empty()) {
        // A list of objects, so always spread.
        out_.MemberKey(Name(RootKeys::kLayers));
        out_.BeginArray();
        for (const auto& [number, name] : d.layerNames) {
            f_.Clear();
            f_.BeginObject().Key(Name(LayerKeys::kNumber)).Integer(number);
            f_.Key(Name(LayerKeys::kName)).String(name).End();
            out_.Item(f_);
        }
        out_.End();
    }
    if (d.views.plan || d.views.side) {
        f_.Clear();
        Views(d);
        out_.Member(Name(RootKeys::kViews), f_);
    }
    out_.MemberKey(Name(RootKeys::kSegments));
    out_.BeginArray();
    // A walk, when given, takes the place of the header's segment list. Each segment is written as
    // it is delivered, so they need not all be in memory. A WriteError thrown inside the callback
    // has to pass through the walk to reach WriteDrawingTo.
    if (parts.walk) parts.walk([this](const qev::Segment& s) { Segment(s); });
    else for (const qev::Segment& s : d.segments) Segment(s);
    out_.End();
    if (d.holes.empty()) {
        out_.Member(Name(RootKeys::kHoles), Scalar().BeginArray().End());
    } else {
        out_.MemberKey(Name(RootKeys::kHoles));
        out_.BeginArray();
        for (const qev::Hole& h : d.holes) Hole(h);
        out_.End();
    }
    out_.End();
}

// The boundary where exceptions become a false and a message. Output sent before the failure isn't
// taken back, so false can leave a partial document behind.
bool WriteDrawingTo(const DrawingParts& drawing, JsonStreamWriter& out, std::string& error) {
    try {
        DrawingWriter(out).Write(drawing);
        // An output failure doesn't stop the writing early; it shows up here, after the last
        // record.
        if (out.Finish()) return true;
        error = "the drawing cannot be written: the output failed";
    } catch (const WriteError& e) {
        error = "the drawing cannot be written: " + e.what;
    } catch (const std::exception& e) {
        error = std::string("the drawing cannot be written: ") + e.what();
    }
    return false;
}

// Leaves the walk empty, which makes Write loop over the drawing's own segments.
DrawingParts Whole(const qev::Drawing& drawing) { return DrawingParts{drawing, drawing.segments.size(), {}}; }

}  // namespace

// Formats into a local string and moves it out only on success, so the caller's text is unchanged
// after a failure.
bool FormatDrawing(const qev::Drawing& drawing, std::string& text, std::string& error) {
    std::string out;
    JsonStreamWriter writer(out);
    if (!WriteDrawingTo(Whole(drawing), writer, error)) return false;
    text = std::move(out);
    return true;
}

bool WriteDrawing(const qev::Drawing& drawing, std::ostream& out, std::string& error) {
    return WriteDrawing(Whole(drawing), out, error);
}

// On false the stream may already hold the start of a document, and it is up to the caller to
// discard it.
bool WriteDrawing(const DrawingParts& drawing, std::ostream& out, std::string& error) {
    JsonStreamWriter writer(out);
    return WriteDrawingTo(drawing, writer, error);
}

}  // namespace qevhost
