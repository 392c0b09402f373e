// The drawing file (JSON "qev-drawing", version 1): read into and written from qev::Drawing.
//
// Both directions stream. A valid file is read by the quick reader (drawing_fast_reader.cpp);
// one it refuses is read again here, by the strict reader that gives every message. This one
// takes the text as nlohmann's SAX events and builds a small document for one record at a time
// (an element, a note, a hole, a segment's plain fields), reads it with the same strict field readers as every other file, and then drops it. It reports the
// fault the format's reading order meets first: faults of the text itself, then the header,
// layers and views, the first faulty segment (its fields in order, then its elements and notes),
// the first faulty hole, unknown top-level fields and last the checks across records. The writer
// prints the outer levels directly and only lays out each record as a small fragment.
#include "qevhost/drawing_file.h"

#include "platform/system/atomic_file.h"
#include "qevhost/drawing_fast_reader.h"
#include "qevhost/id_set.h"
#include "qevhost/json_io.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace qevhost {

namespace {

constexpr const char* kFormat = "qev-drawing";
constexpr int kVersion = 1;

// Segments, elements and notes share one id space, as the host hands them out from one counter;
// holes have their own. firstUse names where an id was claimed first, found again only when
// an id comes twice.
class IdSpace {
public:
    explicit IdSpace(std::function<std::string(int)> firstUse) : firstUse_(std::move(firstUse)) {}
    void Claim(int id, const Place& place) {
        if (!set_.Insert(id))
            Refuse(place, "an id not used before (" + firstUse_(id) + " has " + std::to_string(id) + ")");
        largest_ = std::max(largest_, id);
    }
    void AssignIfMissing(int& id, const std::string& path) {
        if (id >= 0) return;
        if (next_ == 0) next_ = largest_ + 1LL;
        if (next_ > std::numeric_limits<int>::max())
            Refuse(path, "an id, as no id above the largest one given is left to assign");
        id = static_cast<int>(next_++);
    }

private:
    std::function<std::string(int)> firstUse_;
    IdSet set_;
    int largest_ = 0;
    long long next_ = 0;
};

// An id checked as a value but not claimed yet: a segment's own id is claimed before those of
// its elements, and its fields may come after its elements in the text.
int ReadOptionalIdValue(ObjectReader& r) {
    const Json* v = r.Optional("id");
    return v ? ReadPositiveInt(*v, r.PathOf("id")) : -1;
}

int ReadOptionalId(ObjectReader& r, IdSpace& ids) {
    int id = ReadOptionalIdValue(r);
    if (id > 0) ids.Claim(id, r.PathOf("id"));
    return id;
}

QevPoint ToQev(qev::Point p) { return {p.x, p.y}; }

QevAttr ReadAttr(const Json& v, const Place& place) {
    if (!v.is_array() || v.size() != 3) Refuse(place, "an attribute triple [colour, line type, 0]");
    return {ReadInt(v[0], place.Item(0)), ReadInt(v[1], place.Item(1)), ReadInt(v[2], place.Item(2))};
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
        // A circle of radius 0 is a degenerate entity real drawings hold; it is kept as it is.
        ObjectReader g(*c, r.PathOf("circle"));
        f.kind = QEV_FIG_CIRCLE;
        f.u.circle.centre = ToQev(ReadPoint(g.Required("centre"), g.PathOf("centre")));
        f.u.circle.radius = ReadNonNegativeNumber(g.Required("radius"), g.PathOf("radius"));
        g.Finish();
    } else if (const Json* a = r.Optional("arc")) {
        ObjectReader g(*a, r.PathOf("arc"));
        f.kind = QEV_FIG_ARC;
        f.u.arc.centre = ToQev(ReadPoint(g.Required("centre"), g.PathOf("centre")));
        f.u.arc.start = ToQev(ReadPoint(g.Required("start"), g.PathOf("start")));
        f.u.arc.end = ToQev(ReadPoint(g.Required("end"), g.PathOf("end")));
        f.u.arc.radius = ReadNonNegativeNumber(g.Required("radius"), g.PathOf("radius"));
        g.Finish();
    } else {
        f.kind = QEV_FIG_POINT;
        f.u.point = ToQev(ReadPoint(r.Required("point"), r.PathOf("point")));
    }
    return f;
}

// The first faulty element or note of a list. Its id counts as claimed when the fault came
// after the id was read, as reading the records one by one would have claimed it.
struct ItemFault {
    InputError error;
    std::size_t index = 0;
    int id = -1;
};

template <typename Item, typename ReadRest>
bool ReadListItem(const Json& v, const Place& place, std::size_t index, Item& item,
                  std::optional<ItemFault>& fault, const ReadRest& readRest) {
    int id = -1;
    try {
        ObjectReader r(v, place);
        item.id = id = ReadOptionalIdValue(r);
        readRest(r);
        r.Finish();
        return true;
    } catch (InputError& e) {
        fault = ItemFault{std::move(e), index, id};
        return false;
    }
}

bool ReadElementItem(const Json& v, const Place& place, std::size_t index, qev::Element& e,
                     std::optional<ItemFault>& fault) {
    return ReadListItem(v, place, index, e, fault, [&](ObjectReader& r) {
        e.figure = ReadFigure(r);
        if (const Json* a = r.Optional("attr")) e.attr = ReadAttr(*a, r.PathOf("attr"));
    });
}

bool ReadNoteItem(const Json& v, const Place& place, std::size_t index, qev::Note& n,
                  std::optional<ItemFault>& fault) {
    return ReadListItem(v, place, index, n, fault, [&](ObjectReader& r) {
        n.text = ReadString(r.Required("text"), r.PathOf("text"));
        n.anchor = ReadPoint(r.Required("anchor"), r.PathOf("anchor"));
        if (const Json* a = r.Optional("angle")) n.angle = ReadNumber(*a, r.PathOf("angle"));
        if (const Json* s = r.Optional("charSize")) {
            Place p = r.PathOf("charSize");
            if (!s->is_array() || s->size() != 3) Refuse(p, "three character sizes [width, height, gap]");
            for (std::size_t i = 0; i < 3; ++i) n.charSize[i] = ReadNumber((*s)[i], p.Item(i));
        }
    });
}

// Claims the ids of a list read before, in order, then reports its fault if it had one.
template <typename Item>
void ClaimList(const std::vector<Item>& items, const std::optional<ItemFault>& fault, const Place& list,
               IdSpace& ids) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].id > 0) {
            Place item = list.Item(k);
            ids.Claim(items[k].id, item.Field("id"));
        }
    }
    if (!fault) return;
    if (fault->id > 0) {
        Place item = list.Item(fault->index);
        ids.Claim(fault->id, item.Field("id"));
    }
    throw fault->error;
}

qev::SegmentKind ReadKind(const Json& v, const Place& place) {
    if (v.is_string() && v.get_ref<const std::string&>() == "figure") return qev::SegmentKind::Figure;
    if (v.is_string() && v.get_ref<const std::string&>() == "annotation") return qev::SegmentKind::Annotation;
    Refuse(place, "\"figure\" or \"annotation\"");
}

// A segment's fields but its elements and notes, which were read one by one into s already.
void ReadSegmentFields(const Json& fields, const Place& place, qev::Segment& s,
                       const std::optional<ItemFault>& elementFault, const std::optional<ItemFault>& noteFault,
                       IdSpace& ids) {
    ObjectReader r(fields, place);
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
        Place p = r.PathOf("elements");
        ReadArray(*x, p);   // a stand-in: null when the text had no array there
        ClaimList(s.elements, elementFault, p, ids);
    }
    if (const Json* x = r.Optional("notes")) {
        Place p = r.PathOf("notes");
        ReadArray(*x, p);
        ClaimList(s.notes, noteFault, p, ids);
    }
    r.Finish();
}

qev::HoleStepValue ReadStep(const Json& v, const Place& place) {
    ObjectReader r(v, place);
    qev::HoleStepValue s;
    s.type = ReadInt(r.Required("type"), r.PathOf("type"));
    if (const Json* x = r.Optional("layer")) s.layer = ReadInt(*x, r.PathOf("layer"));
    // A step of diameter 0 is a degenerate item the command draws as computed.
    s.diameter = ReadNonNegativeNumber(r.Required("diameter"), r.PathOf("diameter"));
    if (const Json* x = r.Optional("through")) s.through = ReadBool(*x, r.PathOf("through"));
    if (const Json* x = r.Optional("depth")) s.depth = ReadNonNegativeNumber(*x, r.PathOf("depth"));
    if (const Json* x = r.Optional("chamfer1")) s.chamfer1 = ReadNonNegativeNumber(*x, r.PathOf("chamfer1"));
    if (const Json* x = r.Optional("chamfer2")) s.chamfer2 = ReadNonNegativeNumber(*x, r.PathOf("chamfer2"));
    if (const Json* x = r.Optional("entry")) s.entry = ReadInt(*x, r.PathOf("entry"));
    if (const Json* x = r.Optional("attr1")) s.attr1 = ReadAttr(*x, r.PathOf("attr1"));
    if (const Json* x = r.Optional("attr2")) s.attr2 = ReadAttr(*x, r.PathOf("attr2"));
    r.Finish();
    return s;
}

qev::Hole ReadHole(const Json& v, const Place& place, IdSpace& holeIds) {
    ObjectReader r(v, place);
    qev::Hole h;
    h.id = ReadOptionalId(r, holeIds);
    if (const Json* x = r.Optional("excluded")) h.excluded = ReadInt(*x, r.PathOf("excluded"));
    h.segments = ReadIntArray(r.Required("segments"), r.PathOf("segments"));
    if (h.segments.empty()) Refuse(r.PathOf("segments"), "at least one segment id");
    const Json& steps = r.Required("steps");
    Place p = r.PathOf("steps");
    for (std::size_t i = 0; i < ReadArray(steps, p).size(); ++i) h.steps.push_back(ReadStep(steps[i], p.Item(i)));
    r.Finish();
    return h;
}

void ReadHeader(ObjectReader& r) {
    const Json& format = r.Required("format");
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormat)
        Refuse(r.PathOf("format"), std::string("\"") + kFormat + "\"");
    const Json& version = r.Required("version");
    if (!version.is_number_integer() || version.get<long long>() != kVersion)
        Refuse(r.PathOf("version"), "version 1");
}

bool IsOneOf(const std::string& key, std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// The streaming reader. Depths: 0 the document, 1 its members, 2 the items of "segments" and
// "holes", 3 a segment's members, 4 the items of its "elements" and "notes".
class DrawingSax : public StrictSax {
public:
    qev::Drawing drawing;

    DrawingSax()
        : ids_([this](int id) { return FirstUseOfId(id); }), holeIds_([this](int id) { return FirstUseOfHoleId(id); }) {}

    // After the text parsed without fault: the top level in reading order, then the checks
    // across records. Throws InputError.
    void Finish();

private:
    enum class Target { RootMember, SegmentField, Element, Note, Hole };
    enum class List { None, Segments, Holes, Elements, Notes };

    ValueBuilder builder_;
    Target target_ = Target::RootMember;
    bool skipping_ = false;       // inside a value nothing more is read from
    std::size_t skipDepth_ = 0;   // the depth the skipped container was opened at
    bool rootIsObject_ = false;
    Json root_ = Json::object();  // the document's members, lists as stand-ins
    std::string rootKey_, segmentKey_;
    List outer_ = List::None, inner_ = List::None;
    std::size_t segments_ = 0, holes_ = 0, items_ = 0;   // items begun in the current lists
    std::optional<InputError> segmentFault_, holeFault_;
    qev::Segment segment_;
    Json segmentFields_;
    std::optional<ItemFault> elementFault_, noteFault_;
    IdSpace ids_, holeIds_;

    void OnScalar(Json&& value) override;
    void OnOpen(bool array) override;
    void OnKey(const std::string& key) override;
    void OnClose() override;
    void Route(bool container, bool array, Json* scalar);
    void Skip(bool container);
    void StandIn(Json& object, const std::string& key, bool container, bool array, bool list);
    void Build(Target target, bool container, bool array, Json* scalar);
    void Deliver();
    void FinishSegment();
    std::string FirstUseOfId(int id) const;
    std::string FirstUseOfHoleId(int id) const;
};

void DrawingSax::OnScalar(Json&& value) {
    if (skipping_) return;
    if (builder_.Building()) return builder_.Scalar(std::move(value));
    Route(false, false, &value);
}

void DrawingSax::OnOpen(bool array) {
    if (skipping_) return;
    if (builder_.Building()) return builder_.Open(array);
    Route(true, array, nullptr);
}

void DrawingSax::OnKey(const std::string& key) {
    if (skipping_) return;
    if (builder_.Building()) return builder_.Key(key);
    if (Depth() == 1) rootKey_ = key;
    if (Depth() == 3) segmentKey_ = key;
}

void DrawingSax::OnClose() {
    if (skipping_) {
        if (Depth() == skipDepth_) skipping_ = false;
        return;
    }
    if (builder_.Building()) {
        builder_.Close();
        if (!builder_.Building()) Deliver();
        return;
    }
    if (Depth() == 1) outer_ = List::None;
    if (Depth() == 2) FinishSegment();
    if (Depth() == 3) inner_ = List::None;
}

void DrawingSax::Skip(bool container) {
    if (!container) return;
    skipping_ = true;
    skipDepth_ = Depth();
}

// A list is read item by item; what stands in its place is an empty array, or null when the
// text has no array there (its reader then says so). Unknown fields stand in as null: only their
// names are reported.
void DrawingSax::StandIn(Json& object, const std::string& key, bool container, bool array, bool list) {
    AppendMember(object, key, list && container && array ? Json::array() : Json());
    if (!(list && container && array)) Skip(container);
}

void DrawingSax::Route(bool container, bool array, Json* scalar) {
    switch (Depth()) {
    case 0:
        rootIsObject_ = container && !array;
        if (!rootIsObject_) Skip(container);
        return;
    case 1: {
        bool list = IsOneOf(rootKey_, {"segments", "holes"});
        if (list || !IsOneOf(rootKey_, {"format", "version", "currentLayer", "layers", "views"})) {
            StandIn(root_, rootKey_, container, array, list);
            if (list && container && array) outer_ = rootKey_ == "segments" ? List::Segments : List::Holes;
            return;
        }
        return Build(Target::RootMember, container, array, scalar);
    }
    case 2:
        if (outer_ == List::Holes) {
            ++holes_;
            if (holeFault_) return Skip(container);
            return Build(Target::Hole, container, array, scalar);
        }
        ++segments_;
        if (segmentFault_) return Skip(container);
        if (!container || array) {
            Place doc;
            Place list = doc.Field("segments");
            segmentFault_ = InputError{list.Item(segments_ - 1).Path(), "an object"};
            return Skip(container);
        }
        segment_ = qev::Segment();
        segmentFields_ = Json::object();
        elementFault_.reset();
        noteFault_.reset();
        return;
    case 3: {
        bool list = IsOneOf(segmentKey_, {"elements", "notes"});
        if (list || !IsOneOf(segmentKey_, {"id", "instance", "layer", "projection", "type", "kind", "closed",
                                           "attributes", "fixedProjection"})) {
            StandIn(segmentFields_, segmentKey_, container, array, list);
            if (list && container && array) {
                inner_ = segmentKey_ == "elements" ? List::Elements : List::Notes;
                items_ = 0;
            }
            return;
        }
        return Build(Target::SegmentField, container, array, scalar);
    }
    default: {   // 4
        ++items_;
        bool elements = inner_ == List::Elements;
        if (elements ? elementFault_.has_value() : noteFault_.has_value()) return Skip(container);
        return Build(elements ? Target::Element : Target::Note, container, array, scalar);
    }
    }
}

void DrawingSax::Build(Target target, bool container, bool array, Json* scalar) {
    target_ = target;
    if (container) return builder_.Open(array);
    builder_.Scalar(std::move(*scalar));
    Deliver();
}

void DrawingSax::Deliver() {
    Json& value = builder_.Value();
    Place doc;
    switch (target_) {
    case Target::RootMember:
        AppendMember(root_, rootKey_, std::move(value));
        return;
    case Target::SegmentField:
        AppendMember(segmentFields_, segmentKey_, std::move(value));
        return;
    case Target::Hole: {
        Place list = doc.Field("holes");
        try {
            drawing.holes.push_back(ReadHole(value, list.Item(holes_ - 1), holeIds_));
        } catch (InputError& e) {
            holeFault_ = std::move(e);
        }
        return;
    }
    case Target::Element:
    case Target::Note: {
        Place segments = doc.Field("segments");
        Place segment = segments.Item(segments_ - 1);
        bool elements = target_ == Target::Element;
        Place list = segment.Field(elements ? "elements" : "notes");
        Place item = list.Item(items_ - 1);
        if (elements) {
            qev::Element e;
            if (ReadElementItem(value, item, items_ - 1, e, elementFault_)) segment_.elements.push_back(e);
        } else {
            qev::Note n;
            if (ReadNoteItem(value, item, items_ - 1, n, noteFault_)) segment_.notes.push_back(std::move(n));
        }
        return;
    }
    }
}

void DrawingSax::FinishSegment() {
    if (segmentFault_) return;
    Place doc;
    Place list = doc.Field("segments");
    try {
        ReadSegmentFields(segmentFields_, list.Item(segments_ - 1), segment_, elementFault_, noteFault_, ids_);
        drawing.segments.push_back(std::move(segment_));
    } catch (InputError& e) {
        segmentFault_ = std::move(e);
    }
}

// Ids are claimed in reading order: each segment's own, its elements', its notes'; the segment
// being finished comes last.
std::string DrawingSax::FirstUseOfId(int id) const {
    auto find = [id](const qev::Segment& s, const std::string& path) -> std::string {
        if (s.id == id) return path + ".id";
        for (std::size_t k = 0; k < s.elements.size(); ++k)
            if (s.elements[k].id == id) return IndexPath(path + ".elements", k) + ".id";
        for (std::size_t k = 0; k < s.notes.size(); ++k)
            if (s.notes[k].id == id) return IndexPath(path + ".notes", k) + ".id";
        return "";
    };
    for (std::size_t i = 0; i < drawing.segments.size(); ++i) {
        std::string path = find(drawing.segments[i], IndexPath("segments", i));
        if (!path.empty()) return path;
    }
    return find(segment_, IndexPath("segments", segments_ - 1));
}

std::string DrawingSax::FirstUseOfHoleId(int id) const {
    for (std::size_t i = 0; i < drawing.holes.size(); ++i)
        if (drawing.holes[i].id == id) return IndexPath("holes", i) + ".id";
    return "";
}

void DrawingSax::Finish() {
    Place doc;
    if (!rootIsObject_) Refuse(doc, "an object");
    ObjectReader r(root_, doc);
    ReadHeader(r);
    qev::Drawing& d = drawing;
    if (const Json* x = r.Optional("currentLayer")) d.currentLayer = ReadInt(*x, r.PathOf("currentLayer"));
    if (const Json* x = r.Optional("layers")) {
        Place p = r.PathOf("layers");
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i) {
            ObjectReader l((*x)[i], p.Item(i));
            int number = ReadInt(l.Required("number"), l.PathOf("number"));
            std::string name = ReadString(l.Required("name"), l.PathOf("name"));
            l.Finish();
            if (!d.layerNames.emplace(number, name).second) Refuse(l.PathOf("number"), "a layer number not named before");
        }
    }
    if (const Json* x = r.Optional("views")) {
        ObjectReader w(*x, r.PathOf("views"));
        if (const Json* b = w.Optional("plan")) d.views.plan = ReadBox(*b, w.PathOf("plan"));
        if (const Json* b = w.Optional("side")) d.views.side = ReadBox(*b, w.PathOf("side"));
        w.Finish();
    }
    if (const Json* x = r.Optional("segments")) {
        ReadArray(*x, r.PathOf("segments"));
        if (segmentFault_) throw *segmentFault_;
    }
    if (const Json* x = r.Optional("holes")) {
        ReadArray(*x, r.PathOf("holes"));
        if (holeFault_) throw *holeFault_;
    }
    r.Finish();

    std::vector<int> segmentIds;
    segmentIds.reserve(d.segments.size());
    for (std::size_t i = 0; i < d.segments.size(); ++i) {
        qev::Segment& s = d.segments[i];
        std::string p = IndexPath("segments", i);
        ids_.AssignIfMissing(s.id, p);
        segmentIds.push_back(s.id);
        for (qev::Element& e : s.elements) ids_.AssignIfMissing(e.id, FieldPath(p, "elements"));
        for (qev::Note& n : s.notes) ids_.AssignIfMissing(n.id, FieldPath(p, "notes"));
    }
    std::sort(segmentIds.begin(), segmentIds.end());
    for (std::size_t i = 0; i < d.holes.size(); ++i) {
        qev::Hole& h = d.holes[i];
        std::string p = IndexPath("holes", i);
        holeIds_.AssignIfMissing(h.id, p);
        for (std::size_t k = 0; k < h.segments.size(); ++k) {
            if (!std::binary_search(segmentIds.begin(), segmentIds.end(), h.segments[k]))
                Refuse(IndexPath(FieldPath(p, "segments"), k),
                       "the id of a segment of this drawing (there is no segment " + std::to_string(h.segments[k]) + ")");
        }
    }
}

// Runs parse(sax) and turns every fault into one message naming the file.
template <typename Parse>
bool ReadDrawingWith(const std::string& fileName, qev::Drawing& drawing, std::string& error, const Parse& parse) {
    DrawingSax sax;
    try {
        bool ok = parse(sax);
        if (sax.TextFaulted() || !ok) {
            error = sax.TextFaulted() ? sax.TextFault(fileName) : fileName + ": cannot be read";
            return false;
        }
        sax.Finish();
    } catch (const InputError& e) {
        error = FormatInputError(fileName, e);
        return false;
    } catch (const std::exception& e) {
        error = fileName + ": cannot be read: " + e.what();
        return false;
    }
    drawing = std::move(sax.drawing);
    return true;
}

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
    f_.Key("format").String(kFormat).Key("version").Integer(kVersion).Key("currentLayer").Integer(d.currentLayer);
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
    out_.Member("format", Scalar().String(kFormat));
    out_.Member("version", Scalar().Integer(kVersion));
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

bool ParseDrawingStrictly(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                          std::string& error) {
    return ReadDrawingWith(fileName, drawing, error, [&](DrawingSax& sax) { return Json::sax_parse(text, &sax); });
}

bool ParseDrawing(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                  std::string& error) {
    // A refused file is rare; reading it again strictly costs time only on the way to its message.
    if (FastParseDrawing(text, drawing)) return true;
    return ParseDrawingStrictly(text, fileName, drawing, error);
}

bool ReadDrawingFile(const std::string& path, qev::Drawing& drawing, std::string& error) {
    if (!CheckReadableFile(path, error)) return false;
    {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (in && FastReadDrawing(in, drawing)) return true;
    }
    std::vector<char> buffer(1 << 20);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(Utf8Path(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened for reading";
        return false;
    }
    return ReadDrawingWith(path, drawing, error, [&](DrawingSax& sax) {
        bool ok = Json::sax_parse(in, &sax);
        return ok && !in.bad();
    });
}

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

bool WriteDrawingFile(const std::string& path, const qev::Drawing& drawing, std::string& error) {
    return platform::WriteFileAtomically(
        path,
        [&](std::ostream& out, std::string& writeError) {
            if (WriteDrawing(drawing, out, writeError)) return true;
            writeError = path + ": " + writeError;
            return false;
        },
        error);
}

}  // namespace qevhost
