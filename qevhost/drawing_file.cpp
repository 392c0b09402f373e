// The drawing file (JSON "qev-drawing", version 1): read into and written from qev::Drawing.
#include "qevhost/drawing_file.h"

#include "platform/system/atomic_file.h"
#include "qevhost/json_io.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace qevhost {

namespace {

constexpr const char* kFormat = "qev-drawing";
constexpr int kVersion = 1;

[[noreturn]] void Refuse(const std::string& path, const std::string& expected) {
    throw InputError{path, expected};
}

// Segments, elements and notes share one id space, as the host hands them out from one counter;
// holes have their own.
class IdSpace {
public:
    void Claim(int id, const std::string& path) {
        auto [it, fresh] = firstUse_.emplace(id, path);
        if (!fresh) Refuse(path, "an id not used before (" + it->second + " has " + std::to_string(id) + ")");
    }
    bool Contains(int id) const { return firstUse_.count(id) != 0; }
    void AssignIfMissing(int& id, const std::string& path) {
        if (id >= 0) return;
        if (next_ == 0) next_ = firstUse_.empty() ? 1 : firstUse_.rbegin()->first + 1LL;
        if (next_ > std::numeric_limits<int>::max())
            Refuse(path, "an id, as no id above the largest one given is left to assign");
        id = static_cast<int>(next_++);
        firstUse_.emplace(id, "");
    }

private:
    std::map<int, std::string> firstUse_;
    long long next_ = 0;
};

int ReadOptionalId(ObjectReader& r, IdSpace& ids) {
    const Json* v = r.Optional("id");
    if (!v) return -1;
    int id = ReadPositiveInt(*v, r.PathOf("id"));
    ids.Claim(id, r.PathOf("id"));
    return id;
}

QevPoint ToQev(qev::Point p) { return {p.x, p.y}; }

QevAttr ReadAttr(const Json& v, const std::string& path) {
    if (!v.is_array() || v.size() != 3) Refuse(path, "an attribute triple [colour, line type, 0]");
    return {ReadInt(v[0], IndexPath(path, 0)), ReadInt(v[1], IndexPath(path, 1)),
            ReadInt(v[2], IndexPath(path, 2))};
}

double ReadNonNegative(const Json& v, const std::string& path) {
    double d = ReadNumber(v, path);
    if (d < 0) Refuse(path, "a number of at least 0");
    return d;
}

FigureRecord ReadFigure(ObjectReader& r) {
    static const char* const kKinds[] = {"line", "circle", "arc", "point"};
    int present = 0;
    for (const char* kind : kKinds) present += r.Has(kind) ? 1 : 0;
    if (present != 1) Refuse(r.Path(), "exactly one of \"line\", \"circle\", \"arc\", \"point\"");

    FigureRecord f{};
    if (const Json* v = r.Optional("line")) {
        ObjectReader g(*v, r.PathOf("line"));
        f.kind = QEV_FIG_LINE;
        f.u.line.start = ToQev(ReadPoint(g.Required("start"), g.PathOf("start")));
        f.u.line.end = ToQev(ReadPoint(g.Required("end"), g.PathOf("end")));
        g.Finish();
    } else if (const Json* c = r.Optional("circle")) {
        ObjectReader g(*c, r.PathOf("circle"));
        f.kind = QEV_FIG_CIRCLE;
        f.u.circle.centre = ToQev(ReadPoint(g.Required("centre"), g.PathOf("centre")));
        f.u.circle.radius = ReadPositiveNumber(g.Required("radius"), g.PathOf("radius"));
        g.Finish();
    } else if (const Json* a = r.Optional("arc")) {
        ObjectReader g(*a, r.PathOf("arc"));
        f.kind = QEV_FIG_ARC;
        f.u.arc.centre = ToQev(ReadPoint(g.Required("centre"), g.PathOf("centre")));
        f.u.arc.start = ToQev(ReadPoint(g.Required("start"), g.PathOf("start")));
        f.u.arc.end = ToQev(ReadPoint(g.Required("end"), g.PathOf("end")));
        f.u.arc.radius = ReadPositiveNumber(g.Required("radius"), g.PathOf("radius"));
        g.Finish();
    } else {
        f.kind = QEV_FIG_POINT;
        f.u.point = ToQev(ReadPoint(r.Required("point"), r.PathOf("point")));
    }
    return f;
}

qev::Element ReadElement(const Json& v, const std::string& path, IdSpace& ids) {
    ObjectReader r(v, path);
    qev::Element e;
    e.id = ReadOptionalId(r, ids);
    e.figure = ReadFigure(r);
    if (const Json* a = r.Optional("attr")) e.attr = ReadAttr(*a, r.PathOf("attr"));
    r.Finish();
    return e;
}

qev::Note ReadNote(const Json& v, const std::string& path, IdSpace& ids) {
    ObjectReader r(v, path);
    qev::Note n;
    n.id = ReadOptionalId(r, ids);
    n.text = ReadString(r.Required("text"), r.PathOf("text"));
    n.anchor = ReadPoint(r.Required("anchor"), r.PathOf("anchor"));
    if (const Json* a = r.Optional("angle")) n.angle = ReadNumber(*a, r.PathOf("angle"));
    if (const Json* s = r.Optional("charSize")) {
        std::string p = r.PathOf("charSize");
        if (!s->is_array() || s->size() != 3) Refuse(p, "three character sizes [width, height, gap]");
        for (std::size_t i = 0; i < 3; ++i) n.charSize[i] = ReadNumber((*s)[i], IndexPath(p, i));
    }
    r.Finish();
    return n;
}

qev::SegmentKind ReadKind(const Json& v, const std::string& path) {
    if (v.is_string() && v.get<std::string>() == "figure") return qev::SegmentKind::Figure;
    if (v.is_string() && v.get<std::string>() == "annotation") return qev::SegmentKind::Annotation;
    Refuse(path, "\"figure\" or \"annotation\"");
}

qev::Segment ReadSegment(const Json& v, const std::string& path, IdSpace& ids) {
    ObjectReader r(v, path);
    qev::Segment s;
    s.id = ReadOptionalId(r, ids);
    if (const Json* x = r.Optional("instance")) s.instance = ReadInt(*x, r.PathOf("instance"));
    if (const Json* x = r.Optional("layer")) s.layer = ReadInt(*x, r.PathOf("layer"));
    if (const Json* x = r.Optional("projection")) s.projection = ReadInt(*x, r.PathOf("projection"));
    if (const Json* x = r.Optional("type")) s.type = ReadInt(*x, r.PathOf("type"));
    if (const Json* x = r.Optional("kind")) s.kind = ReadKind(*x, r.PathOf("kind"));
    if (const Json* x = r.Optional("closed")) s.closed = ReadBool(*x, r.PathOf("closed"));
    if (const Json* x = r.Optional("attributes")) s.attributes = ReadIntArray(*x, r.PathOf("attributes"));
    if (const Json* x = r.Optional("fixedProjection"))
        s.fixedProjection = ReadBool(*x, r.PathOf("fixedProjection"));
    if (const Json* x = r.Optional("elements")) {
        std::string p = r.PathOf("elements");
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i)
            s.elements.push_back(ReadElement((*x)[i], IndexPath(p, i), ids));
    }
    if (const Json* x = r.Optional("notes")) {
        std::string p = r.PathOf("notes");
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i)
            s.notes.push_back(ReadNote((*x)[i], IndexPath(p, i), ids));
    }
    r.Finish();
    return s;
}

qev::HoleStepValue ReadStep(const Json& v, const std::string& path) {
    ObjectReader r(v, path);
    qev::HoleStepValue s;
    s.type = ReadInt(r.Required("type"), r.PathOf("type"));
    if (const Json* x = r.Optional("layer")) s.layer = ReadInt(*x, r.PathOf("layer"));
    s.diameter = ReadPositiveNumber(r.Required("diameter"), r.PathOf("diameter"));
    if (const Json* x = r.Optional("through")) s.through = ReadBool(*x, r.PathOf("through"));
    if (const Json* x = r.Optional("depth")) s.depth = ReadNonNegative(*x, r.PathOf("depth"));
    if (const Json* x = r.Optional("chamfer1")) s.chamfer1 = ReadNonNegative(*x, r.PathOf("chamfer1"));
    if (const Json* x = r.Optional("chamfer2")) s.chamfer2 = ReadNonNegative(*x, r.PathOf("chamfer2"));
    if (const Json* x = r.Optional("entry")) s.entry = ReadInt(*x, r.PathOf("entry"));
    if (const Json* x = r.Optional("attr1")) s.attr1 = ReadAttr(*x, r.PathOf("attr1"));
    if (const Json* x = r.Optional("attr2")) s.attr2 = ReadAttr(*x, r.PathOf("attr2"));
    r.Finish();
    return s;
}

qev::Hole ReadHole(const Json& v, const std::string& path, IdSpace& holeIds) {
    ObjectReader r(v, path);
    qev::Hole h;
    h.id = ReadOptionalId(r, holeIds);
    if (const Json* x = r.Optional("excluded")) h.excluded = ReadInt(*x, r.PathOf("excluded"));
    h.segments = ReadIntArray(r.Required("segments"), r.PathOf("segments"));
    if (h.segments.empty()) Refuse(r.PathOf("segments"), "at least one segment id");
    const Json& steps = r.Required("steps");
    std::string p = r.PathOf("steps");
    for (std::size_t i = 0; i < ReadArray(steps, p).size(); ++i)
        h.steps.push_back(ReadStep(steps[i], IndexPath(p, i)));
    r.Finish();
    return h;
}

void ReadHeader(ObjectReader& r) {
    const Json& format = r.Required("format");
    if (!format.is_string() || format.get<std::string>() != kFormat)
        Refuse(r.PathOf("format"), std::string("\"") + kFormat + "\"");
    const Json& version = r.Required("version");
    if (!version.is_number_integer() || version.get<long long>() != kVersion)
        Refuse(r.PathOf("version"), "version 1");
}

qev::Drawing ReadDrawing(const Json& doc) {
    ObjectReader r(doc, "");
    ReadHeader(r);
    qev::Drawing d;
    if (const Json* x = r.Optional("currentLayer")) d.currentLayer = ReadInt(*x, r.PathOf("currentLayer"));
    if (const Json* x = r.Optional("layers")) {
        std::string p = r.PathOf("layers");
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i) {
            ObjectReader l((*x)[i], IndexPath(p, i));
            int number = ReadInt(l.Required("number"), l.PathOf("number"));
            std::string name = ReadString(l.Required("name"), l.PathOf("name"));
            l.Finish();
            if (!d.layerNames.emplace(number, name).second)
                Refuse(l.PathOf("number"), "a layer number not named before");
        }
    }
    if (const Json* x = r.Optional("views")) {
        ObjectReader w(*x, r.PathOf("views"));
        if (const Json* b = w.Optional("plan")) d.views.plan = ReadBox(*b, w.PathOf("plan"));
        if (const Json* b = w.Optional("side")) d.views.side = ReadBox(*b, w.PathOf("side"));
        w.Finish();
    }
    IdSpace ids;
    if (const Json* x = r.Optional("segments")) {
        std::string p = r.PathOf("segments");
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i)
            d.segments.push_back(ReadSegment((*x)[i], IndexPath(p, i), ids));
    }
    IdSpace holeIds;
    std::string holesPath = r.PathOf("holes");
    if (const Json* x = r.Optional("holes")) {
        for (std::size_t i = 0; i < ReadArray(*x, holesPath).size(); ++i)
            d.holes.push_back(ReadHole((*x)[i], IndexPath(holesPath, i), holeIds));
    }
    r.Finish();

    std::set<int> segmentIds;
    std::string segmentsPath = r.PathOf("segments");
    for (std::size_t i = 0; i < d.segments.size(); ++i) {
        qev::Segment& s = d.segments[i];
        std::string p = IndexPath(segmentsPath, i);
        ids.AssignIfMissing(s.id, p);
        segmentIds.insert(s.id);
        for (qev::Element& e : s.elements) ids.AssignIfMissing(e.id, FieldPath(p, "elements"));
        for (qev::Note& n : s.notes) ids.AssignIfMissing(n.id, FieldPath(p, "notes"));
    }
    for (std::size_t i = 0; i < d.holes.size(); ++i) {
        qev::Hole& h = d.holes[i];
        holeIds.AssignIfMissing(h.id, IndexPath(holesPath, i));
        for (std::size_t k = 0; k < h.segments.size(); ++k) {
            if (segmentIds.count(h.segments[k]) == 0)
                Refuse(IndexPath(FieldPath(IndexPath(holesPath, i), "segments"), k),
                       "the id of a segment of this drawing (there is no segment " +
                           std::to_string(h.segments[k]) + ")");
        }
    }
    return d;
}

// ---- writing ----------------------------------------------------------------------------------

struct WriteError { std::string what; };

Json Number(double v, const std::string& where) {
    if (!std::isfinite(v)) throw WriteError{where + " is not a finite number"};
    return Json(v);
}

Json PointJson(double x, double y, const std::string& where) {
    return Json::array({Number(x, where), Number(y, where)});
}
Json PointJson(QevPoint p, const std::string& where) { return PointJson(p.x, p.y, where); }

Json AttrJson(const QevAttr& a) { return Json::array({a.colour, a.lineType, a.third}); }

Json BoxJson(const qev::Box& b, const std::string& where) {
    return Json::array({Number(b.x0, where), Number(b.y0, where), Number(b.x1, where), Number(b.y1, where)});
}

Json ElementJson(const qev::Element& e, const std::string& where) {
    Json j = Json::object();
    j["id"] = e.id;
    const FigureRecord& f = e.figure;
    switch (f.kind) {
    case QEV_FIG_LINE:
        j["line"] = {{"start", PointJson(f.u.line.start, where)}, {"end", PointJson(f.u.line.end, where)}};
        break;
    case QEV_FIG_CIRCLE:
        j["circle"] = {{"centre", PointJson(f.u.circle.centre, where)},
                       {"radius", Number(f.u.circle.radius, where)}};
        break;
    case QEV_FIG_ARC:
        j["arc"] = {{"centre", PointJson(f.u.arc.centre, where)}, {"start", PointJson(f.u.arc.start, where)},
                    {"end", PointJson(f.u.arc.end, where)}, {"radius", Number(f.u.arc.radius, where)}};
        break;
    case QEV_FIG_POINT:
        j["point"] = PointJson(f.u.point, where);
        break;
    default:
        throw WriteError{where + " has figure kind " + std::to_string(f.kind) +
                         ", which a drawing file cannot hold (line, circle, arc or point)"};
    }
    j["attr"] = AttrJson(e.attr);
    return j;
}

Json NoteJson(const qev::Note& n, const std::string& where) {
    Json j = Json::object();
    j["id"] = n.id;
    j["text"] = n.text;
    j["anchor"] = PointJson(n.anchor.x, n.anchor.y, where);
    j["angle"] = Number(n.angle, where);
    j["charSize"] = Json::array({Number(n.charSize[0], where), Number(n.charSize[1], where),
                                 Number(n.charSize[2], where)});
    return j;
}

Json SegmentJson(const qev::Segment& s) {
    std::string where = "segment " + std::to_string(s.id);
    bool annotation = s.kind == qev::SegmentKind::Annotation;
    Json j = Json::object();
    j["id"] = s.id;
    j["instance"] = s.instance;
    j["layer"] = s.layer;
    j["projection"] = s.projection;
    j["type"] = s.type;
    j["kind"] = annotation ? "annotation" : "figure";
    j["closed"] = s.closed;
    j["attributes"] = s.attributes;
    j["fixedProjection"] = s.fixedProjection;
    if (!annotation || !s.elements.empty()) {
        Json elements = Json::array();
        for (const qev::Element& e : s.elements)
            elements.push_back(ElementJson(e, where + " element " + std::to_string(e.id)));
        j["elements"] = std::move(elements);
    }
    if (annotation || !s.notes.empty()) {
        Json notes = Json::array();
        for (const qev::Note& n : s.notes) notes.push_back(NoteJson(n, where + " note " + std::to_string(n.id)));
        j["notes"] = std::move(notes);
    }
    return j;
}

Json StepJson(const qev::HoleStepValue& s, const std::string& where) {
    Json j = Json::object();
    j["type"] = s.type;
    j["layer"] = s.layer;
    j["diameter"] = Number(s.diameter, where);
    j["through"] = s.through;
    j["depth"] = Number(s.depth, where);
    j["chamfer1"] = Number(s.chamfer1, where);
    j["chamfer2"] = Number(s.chamfer2, where);
    j["entry"] = s.entry;
    j["attr1"] = AttrJson(s.attr1);
    j["attr2"] = AttrJson(s.attr2);
    return j;
}

Json DrawingJson(const qev::Drawing& d) {
    Json j = Json::object();
    j["format"] = kFormat;
    j["version"] = kVersion;
    j["currentLayer"] = d.currentLayer;
    if (!d.layerNames.empty()) {
        Json layers = Json::array();
        for (const auto& [number, name] : d.layerNames) layers.push_back({{"number", number}, {"name", name}});
        j["layers"] = std::move(layers);
    }
    if (d.views.plan || d.views.side) {
        Json views = Json::object();
        if (d.views.plan) views["plan"] = BoxJson(*d.views.plan, "the plan view");
        if (d.views.side) views["side"] = BoxJson(*d.views.side, "the side view");
        j["views"] = std::move(views);
    }
    Json segments = Json::array();
    for (const qev::Segment& s : d.segments) segments.push_back(SegmentJson(s));
    j["segments"] = std::move(segments);
    Json holes = Json::array();
    for (const qev::Hole& h : d.holes) {
        std::string where = "hole " + std::to_string(h.id);
        Json steps = Json::array();
        for (const qev::HoleStepValue& s : h.steps) steps.push_back(StepJson(s, where));
        Json hole = Json::object();
        hole["id"] = h.id;
        hole["excluded"] = h.excluded;
        hole["segments"] = h.segments;
        hole["steps"] = std::move(steps);
        holes.push_back(std::move(hole));
    }
    j["holes"] = std::move(holes);
    return j;
}

}  // namespace

bool ParseDrawing(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                  std::string& error) {
    return ReadJsonDocument(text, fileName, error, [&](const Json& doc) { drawing = ReadDrawing(doc); });
}

bool ReadDrawingFile(const std::string& path, qev::Drawing& drawing, std::string& error) {
    std::string text;
    return ReadTextFile(path, text, error) && ParseDrawing(text, path, drawing, error);
}

bool FormatDrawing(const qev::Drawing& drawing, std::string& text, std::string& error) {
    try {
        text = FormatJson(DrawingJson(drawing));
        return true;
    } catch (const WriteError& e) {
        error = "the drawing cannot be written: " + e.what;
    } catch (const std::exception& e) {
        error = std::string("the drawing cannot be written: ") + e.what();
    }
    return false;
}

bool WriteDrawingFile(const std::string& path, const qev::Drawing& drawing, std::string& error) {
    std::string text;
    if (!FormatDrawing(drawing, text, error)) {
        error = path + ": " + error;
        return false;
    }
    return platform::WriteFileAtomically(path, text, error);
}

}  // namespace qevhost
