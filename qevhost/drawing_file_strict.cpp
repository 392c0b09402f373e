// The drawing file's strict reader: every refusal it words names the file, the JSON path and
// what was expected there.
//
// It takes the text as nlohmann's SAX events and builds a small document for one record at a
// time (an element, a note, a hole, a segment's plain fields), reads it with the same strict
// field readers as every other file, and then drops it. It reports the fault the format's
// reading order meets first: faults of the text itself, then the header, layers and views, the
// first faulty segment (its fields in order, then its elements and notes), the first faulty hole,
// unknown top-level fields and last the checks across records.
#include "qevhost/drawing_file_readers.h"

#include "qevhost/drawing_file_schema.h"
#include "qevhost/id_set.h"
#include "qevhost/json_io.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace qevhost {

namespace {

using namespace schema;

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
    const Json* v = r.Optional(kIdKey);
    return v ? ReadPositiveInt(*v, r.PathOf(kIdKey)) : -1;
}

int ReadOptionalId(ObjectReader& r, IdSpace& ids) {
    int id = ReadOptionalIdValue(r);
    if (id > 0) ids.Claim(id, r.PathOf(kIdKey));
    return id;
}

// A field read with read(value, place); one that is not there is refused.
template <typename Read>
auto ReadRequired(ObjectReader& r, const char* key, const Read& read) {
    return read(r.Required(key), r.PathOf(key));
}

// An optional field, read with read(value, place) into out when it is there.
template <typename T, typename Read>
void ReadOptional(ObjectReader& r, const char* key, T& out, const Read& read) {
    if (const Json* x = r.Optional(key)) out = read(*x, r.PathOf(key));
}

QevPoint ToQev(qev::Point p) { return {p.x, p.y}; }

QevAttr ReadAttr(const Json& v, const Place& place) {
    if (!v.is_array() || v.size() != 3) Refuse(place, "an attribute triple [colour, line type, 0]");
    return {ReadInt(v[0], place.Item(0)), ReadInt(v[1], place.Item(1)), ReadInt(v[2], place.Item(2))};
}

FigureRecord ReadFigure(ObjectReader& r) {
    int present = 0;
    for (ElementKeys::Key kind : {ElementKeys::kLine, ElementKeys::kCircle, ElementKeys::kArc, ElementKeys::kPoint})
        present += r.Has(Name(kind)) ? 1 : 0;
    if (present != 1) Refuse(r.Path(), "exactly one of \"line\", \"circle\", \"arc\", \"point\"");

    FigureRecord f{};
    if (const Json* v = r.Optional(Name(ElementKeys::kLine))) {
        ObjectReader g(*v, r.PathOf(Name(ElementKeys::kLine)));
        f.kind = QEV_FIG_LINE;
        f.u.line.start = ToQev(ReadRequired(g, Name(LineKeys::kStart), ReadPoint));
        f.u.line.end = ToQev(ReadRequired(g, Name(LineKeys::kEnd), ReadPoint));
        g.Finish();
    } else if (const Json* c = r.Optional(Name(ElementKeys::kCircle))) {
        // A circle of radius 0 is a degenerate entity real drawings hold; it is kept as it is.
        ObjectReader g(*c, r.PathOf(Name(ElementKeys::kCircle)));
        f.kind = QEV_FIG_CIRCLE;
        f.u.circle.centre = ToQev(ReadRequired(g, Name(CircleKeys::kCentre), ReadPoint));
        f.u.circle.radius = ReadRequired(g, Name(CircleKeys::kRadius), ReadNonNegativeNumber);
        g.Finish();
    } else if (const Json* a = r.Optional(Name(ElementKeys::kArc))) {
        ObjectReader g(*a, r.PathOf(Name(ElementKeys::kArc)));
        f.kind = QEV_FIG_ARC;
        f.u.arc.centre = ToQev(ReadRequired(g, Name(ArcKeys::kCentre), ReadPoint));
        f.u.arc.start = ToQev(ReadRequired(g, Name(ArcKeys::kStart), ReadPoint));
        f.u.arc.end = ToQev(ReadRequired(g, Name(ArcKeys::kEnd), ReadPoint));
        f.u.arc.radius = ReadRequired(g, Name(ArcKeys::kRadius), ReadNonNegativeNumber);
        g.Finish();
    } else {
        f.kind = QEV_FIG_POINT;
        f.u.point = ToQev(ReadRequired(r, Name(ElementKeys::kPoint), ReadPoint));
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
        ReadOptional(r, Name(ElementKeys::kAttr), e.attr, ReadAttr);
    });
}

bool ReadNoteItem(const Json& v, const Place& place, std::size_t index, qev::Note& n,
                  std::optional<ItemFault>& fault) {
    return ReadListItem(v, place, index, n, fault, [&](ObjectReader& r) {
        n.text = ReadRequired(r, Name(NoteKeys::kText), ReadString);
        n.anchor = ReadRequired(r, Name(NoteKeys::kAnchor), ReadPoint);
        ReadOptional(r, Name(NoteKeys::kAngle), n.angle, ReadNumber);
        if (const Json* s = r.Optional(Name(NoteKeys::kCharSize))) {
            Place p = r.PathOf(Name(NoteKeys::kCharSize));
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
            ids.Claim(items[k].id, item.Field(kIdKey));
        }
    }
    if (!fault) return;
    if (fault->id > 0) {
        Place item = list.Item(fault->index);
        ids.Claim(fault->id, item.Field(kIdKey));
    }
    throw fault->error;
}

qev::SegmentKind ReadKind(const Json& v, const Place& place) {
    if (v.is_string() && v.get_ref<const std::string&>() == kFigureKind) return qev::SegmentKind::Figure;
    if (v.is_string() && v.get_ref<const std::string&>() == kAnnotationKind) return qev::SegmentKind::Annotation;
    Refuse(place, "\"figure\" or \"annotation\"");
}

// A segment's fields but its elements and notes, which were read one by one into s already.
void ReadSegmentFields(const Json& fields, const Place& place, qev::Segment& s,
                       const std::optional<ItemFault>& elementFault, const std::optional<ItemFault>& noteFault,
                       IdSpace& ids) {
    ObjectReader r(fields, place);
    s.id = ReadOptionalId(r, ids);
    ReadOptional(r, Name(SegmentKeys::kInstance), s.instance, ReadInt);
    ReadOptional(r, Name(SegmentKeys::kLayer), s.layer, ReadInt);
    ReadOptional(r, Name(SegmentKeys::kProjection), s.projection, ReadInt);
    ReadOptional(r, Name(SegmentKeys::kType), s.type, ReadInt);
    ReadOptional(r, Name(SegmentKeys::kKind), s.kind, ReadKind);
    ReadOptional(r, Name(SegmentKeys::kClosed), s.closed, ReadBool);
    ReadOptional(r, Name(SegmentKeys::kAttributes), s.attributes, ReadIntArray);
    ReadOptional(r, Name(SegmentKeys::kFixedProjection), s.fixedProjection, ReadBool);
    if (const Json* x = r.Optional(Name(SegmentKeys::kElements))) {
        Place p = r.PathOf(Name(SegmentKeys::kElements));
        ReadArray(*x, p);   // a stand-in: null when the text had no array there
        ClaimList(s.elements, elementFault, p, ids);
    }
    if (const Json* x = r.Optional(Name(SegmentKeys::kNotes))) {
        Place p = r.PathOf(Name(SegmentKeys::kNotes));
        ReadArray(*x, p);
        ClaimList(s.notes, noteFault, p, ids);
    }
    r.Finish();
}

qev::HoleStepValue ReadStep(const Json& v, const Place& place) {
    ObjectReader r(v, place);
    qev::HoleStepValue s;
    s.type = ReadRequired(r, Name(StepKeys::kType), ReadInt);
    ReadOptional(r, Name(StepKeys::kLayer), s.layer, ReadInt);
    // A step of diameter 0 is a degenerate item the command draws as computed.
    s.diameter = ReadRequired(r, Name(StepKeys::kDiameter), ReadNonNegativeNumber);
    ReadOptional(r, Name(StepKeys::kThrough), s.through, ReadBool);
    ReadOptional(r, Name(StepKeys::kDepth), s.depth, ReadNonNegativeNumber);
    ReadOptional(r, Name(StepKeys::kChamfer1), s.chamfer1, ReadNonNegativeNumber);
    ReadOptional(r, Name(StepKeys::kChamfer2), s.chamfer2, ReadNonNegativeNumber);
    ReadOptional(r, Name(StepKeys::kEntry), s.entry, ReadInt);
    ReadOptional(r, Name(StepKeys::kAttr1), s.attr1, ReadAttr);
    ReadOptional(r, Name(StepKeys::kAttr2), s.attr2, ReadAttr);
    r.Finish();
    return s;
}

qev::Hole ReadHole(const Json& v, const Place& place, IdSpace& holeIds) {
    ObjectReader r(v, place);
    qev::Hole h;
    h.id = ReadOptionalId(r, holeIds);
    ReadOptional(r, Name(HoleKeys::kExcluded), h.excluded, ReadInt);
    h.segments = ReadRequired(r, Name(HoleKeys::kSegments), ReadIntArray);
    if (h.segments.empty()) Refuse(r.PathOf(Name(HoleKeys::kSegments)), "at least one segment id");
    const Json& steps = r.Required(Name(HoleKeys::kSteps));
    Place p = r.PathOf(Name(HoleKeys::kSteps));
    for (std::size_t i = 0; i < ReadArray(steps, p).size(); ++i) h.steps.push_back(ReadStep(steps[i], p.Item(i)));
    r.Finish();
    return h;
}

void ReadHeader(ObjectReader& r) {
    const Json& format = r.Required(Name(RootKeys::kFormat));
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormatName)
        Refuse(r.PathOf(Name(RootKeys::kFormat)), std::string("\"") + kFormatName + "\"");
    const Json& version = r.Required(Name(RootKeys::kVersion));
    if (!version.is_number_integer() || version.get<long long>() != kFormatVersion)
        Refuse(r.PathOf(Name(RootKeys::kVersion)), "version 1");
}

// The streaming reader. Depths: 0 the document, 1 its members, 2 the items of "segments" and
// "holes", 3 a segment's members, 4 the items of its "elements" and "notes".
class DrawingSax : public StrictSax {
public:
    qev::Drawing drawing;

    DrawingSax()
        : StrictSax(kLongestText),
          ids_([this](int id) { return FirstUseOfId(id); }),
          holeIds_([this](int id) { return FirstUseOfHoleId(id); }) {}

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
        const int key = FindKey(RootKeys::kNames, rootKey_);
        bool list = key == RootKeys::kSegments || key == RootKeys::kHoles;
        if (list || key < 0) {
            StandIn(root_, rootKey_, container, array, list);
            if (list && container && array) outer_ = key == RootKeys::kSegments ? List::Segments : List::Holes;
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
            Place list = doc.Field(Name(RootKeys::kSegments));
            segmentFault_ = InputError{list.Item(segments_ - 1).Path(), "an object"};
            return Skip(container);
        }
        segment_ = qev::Segment();
        segmentFields_ = Json::object();
        elementFault_.reset();
        noteFault_.reset();
        return;
    case 3: {
        const int key = FindKey(SegmentKeys::kNames, segmentKey_);
        bool list = key == SegmentKeys::kElements || key == SegmentKeys::kNotes;
        if (list || key < 0) {
            StandIn(segmentFields_, segmentKey_, container, array, list);
            if (list && container && array) {
                inner_ = key == SegmentKeys::kElements ? List::Elements : List::Notes;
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
        Place list = doc.Field(Name(RootKeys::kHoles));
        try {
            drawing.holes.push_back(ReadHole(value, list.Item(holes_ - 1), holeIds_));
        } catch (InputError& e) {
            holeFault_ = std::move(e);
        }
        return;
    }
    case Target::Element:
    case Target::Note: {
        Place segments = doc.Field(Name(RootKeys::kSegments));
        Place segment = segments.Item(segments_ - 1);
        bool elements = target_ == Target::Element;
        Place list = segment.Field(elements ? Name(SegmentKeys::kElements) : Name(SegmentKeys::kNotes));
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
    Place list = doc.Field(Name(RootKeys::kSegments));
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
        if (s.id == id) return path + "." + kIdKey;
        for (std::size_t k = 0; k < s.elements.size(); ++k)
            if (s.elements[k].id == id) return IndexPath(path + ".elements", k) + "." + kIdKey;
        for (std::size_t k = 0; k < s.notes.size(); ++k)
            if (s.notes[k].id == id) return IndexPath(path + ".notes", k) + "." + kIdKey;
        return "";
    };
    for (std::size_t i = 0; i < drawing.segments.size(); ++i) {
        std::string path = find(drawing.segments[i], IndexPath(Name(RootKeys::kSegments), i));
        if (!path.empty()) return path;
    }
    return find(segment_, IndexPath(Name(RootKeys::kSegments), segments_ - 1));
}

std::string DrawingSax::FirstUseOfHoleId(int id) const {
    for (std::size_t i = 0; i < drawing.holes.size(); ++i)
        if (drawing.holes[i].id == id) return IndexPath(Name(RootKeys::kHoles), i) + "." + kIdKey;
    return "";
}

void DrawingSax::Finish() {
    Place doc;
    if (!rootIsObject_) Refuse(doc, "an object");
    ObjectReader r(root_, doc);
    ReadHeader(r);
    qev::Drawing& d = drawing;
    ReadOptional(r, Name(RootKeys::kCurrentLayer), d.currentLayer, ReadInt);
    if (const Json* x = r.Optional(Name(RootKeys::kLayers))) {
        Place p = r.PathOf(Name(RootKeys::kLayers));
        for (std::size_t i = 0; i < ReadArray(*x, p).size(); ++i) {
            ObjectReader l((*x)[i], p.Item(i));
            int number = ReadRequired(l, Name(LayerKeys::kNumber), ReadInt);
            std::string name = ReadRequired(l, Name(LayerKeys::kName), ReadString);
            l.Finish();
            if (!d.layerNames.emplace(number, name).second)
                Refuse(l.PathOf(Name(LayerKeys::kNumber)), "a layer number not named before");
        }
    }
    if (const Json* x = r.Optional(Name(RootKeys::kViews))) {
        ObjectReader w(*x, r.PathOf(Name(RootKeys::kViews)));
        ReadOptional(w, Name(ViewKeys::kPlan), d.views.plan, ReadBox);
        ReadOptional(w, Name(ViewKeys::kSide), d.views.side, ReadBox);
        w.Finish();
    }
    if (const Json* x = r.Optional(Name(RootKeys::kSegments))) {
        ReadArray(*x, r.PathOf(Name(RootKeys::kSegments)));
        if (segmentFault_) throw *segmentFault_;
    }
    if (const Json* x = r.Optional(Name(RootKeys::kHoles))) {
        ReadArray(*x, r.PathOf(Name(RootKeys::kHoles)));
        if (holeFault_) throw *holeFault_;
    }
    r.Finish();

    std::vector<int> segmentIds;
    segmentIds.reserve(d.segments.size());
    for (std::size_t i = 0; i < d.segments.size(); ++i) {
        qev::Segment& s = d.segments[i];
        std::string p = IndexPath(Name(RootKeys::kSegments), i);
        ids_.AssignIfMissing(s.id, p);
        segmentIds.push_back(s.id);
        for (qev::Element& e : s.elements) ids_.AssignIfMissing(e.id, FieldPath(p, Name(SegmentKeys::kElements)));
        for (qev::Note& n : s.notes) ids_.AssignIfMissing(n.id, FieldPath(p, Name(SegmentKeys::kNotes)));
    }
    std::sort(segmentIds.begin(), segmentIds.end());
    for (std::size_t i = 0; i < d.holes.size(); ++i) {
        qev::Hole& h = d.holes[i];
        std::string p = IndexPath(Name(RootKeys::kHoles), i);
        holeIds_.AssignIfMissing(h.id, p);
        for (std::size_t k = 0; k < h.segments.size(); ++k) {
            if (!std::binary_search(segmentIds.begin(), segmentIds.end(), h.segments[k]))
                Refuse(IndexPath(FieldPath(p, Name(HoleKeys::kSegments)), k),
                       "the id of a segment of this drawing (there is no segment " + std::to_string(h.segments[k]) + ")");
        }
    }
}

// Runs parse(sax) and turns every fault into one message naming the file.
template <typename Parse>
bool ReadDrawingWith(const std::string& fileName, qev::Drawing& drawing, std::string& error, const Parse& parse) {
    DrawingSax sax;
    try {
        std::string afterDocument;
        bool ok = parse(sax, afterDocument);
        if (sax.TextFaulted() || !ok) {
            error = sax.TextFaulted() ? sax.TextFault(fileName) : fileName + ": cannot be read";
            return false;
        }
        if (!afterDocument.empty()) {   // a fault of the text, so before any of the values
            error = afterDocument;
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

}  // namespace

bool ParseDrawingStrictly(const std::string& text, const std::string& fileName, qev::Drawing& drawing,
                          std::string& error) {
    return ReadDrawingWith(fileName, drawing, error, [&](DrawingSax& sax, std::string& afterDocument) {
        if (!Json::sax_parse(text, &sax)) return false;
        afterDocument = NulAfterDocument(fileName, text);
        return true;
    });
}

bool ReadDrawingStrictly(std::istream& in, const std::string& fileName, qev::Drawing& drawing, std::string& error) {
    return ReadDrawingWith(fileName, drawing, error, [&](DrawingSax& sax, std::string& afterDocument) {
        if (!Json::sax_parse(in, &sax) || in.bad()) return false;
        afterDocument = NulAfterDocument(fileName, in);
        return true;
    });
}

}  // namespace qevhost
