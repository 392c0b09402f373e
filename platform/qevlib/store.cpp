// The live drawing: chains as doubly linked lists of element ids, everything found by id.
#include "platform/qevlib/store.h"

#include "platform/qevlib/shapes.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace qev {

namespace {

[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("drawing: " + what); }

SegmentRec ShapeOf(const Segment& s) {
    SegmentRec r;
    r.id = s.id;
    r.instance = s.instance;
    r.layer = s.layer;
    r.projection = s.projection;
    r.type = s.type;
    r.kind = s.kind;
    r.closed = s.closed;
    r.attributes = s.attributes;
    r.fixedProjection = s.fixedProjection;
    return r;
}

long long LargestId(const Drawing& d) {
    long long largest = 0;
    for (const Segment& s : d.segments) {
        largest = std::max<long long>(largest, s.id);
        for (const Element& e : s.elements) largest = std::max<long long>(largest, e.id);
        for (const Note& n : s.notes) largest = std::max<long long>(largest, n.id);
    }
    for (const Hole& h : d.holes) largest = std::max<long long>(largest, h.id);
    return largest;
}

}  // namespace

int Store::NewId() {
    if (nextId_ > INT_MAX) return -1;
    return static_cast<int>(nextId_++);
}

void Store::Load(const Drawing& drawing) {
    Store fresh;
    fresh.nextId_ = LargestId(drawing) + 1;
    fresh.currentLayer_ = drawing.currentLayer;
    fresh.layers_.insert(drawing.currentLayer);
    fresh.layerNames_ = drawing.layerNames;
    for (const auto& [number, name] : drawing.layerNames) fresh.layers_.insert(number);
    fresh.views_ = drawing.views;
    // Ids left out (not positive) are handed out above the largest one given.
    auto idOf = [&fresh](int id) {
        if (id > 0) return id;
        int assigned = fresh.NewId();
        if (assigned < 0) Refuse("no id left to assign");
        return assigned;
    };
    for (const Segment& s : drawing.segments) {
        const int id = idOf(s.id);
        if (fresh.segments_.count(id)) Refuse("segment id " + std::to_string(id) + " used twice");
        SegmentRec& rec = fresh.AddSegment(ShapeOf(s), id, fresh.order_.end());
        fresh.layers_.insert(s.layer);
        for (const Element& e : s.elements) {
            const int eid = idOf(e.id);
            if (fresh.elements_.count(eid)) Refuse("element id " + std::to_string(eid) + " used twice");
            if (!shapes::IsDrawable(e.figure))
                Refuse("element " + std::to_string(eid) + " is not a line, circle, arc or point");
            ElementRec& er = fresh.elements_[eid];
            er.id = eid;
            er.figure = e.figure;
            er.attr = e.attr;
            fresh.Link(er, rec.id, -1);
        }
        for (const Note& n : s.notes) {
            NoteRec nr{n, rec.id};
            nr.note.id = idOf(n.id);
            if (fresh.notes_.count(nr.note.id)) Refuse("note id " + std::to_string(nr.note.id) + " used twice");
            rec.notes.push_back(nr.note.id);
            fresh.notes_.emplace(nr.note.id, nr);
        }
    }
    for (const Hole& h : drawing.holes) {
        HoleRec hr{idOf(h.id), h.excluded, h.segments, h.steps};
        if (fresh.holes_.count(hr.id)) Refuse("hole id " + std::to_string(hr.id) + " used twice");
        for (int sid : h.segments) {
            SegmentRec* s = fresh.FindSegment(sid);
            if (!s) Refuse("hole " + std::to_string(hr.id) + " names no segment " + std::to_string(sid));
            if (std::find(s->holes.begin(), s->holes.end(), hr.id) == s->holes.end()) s->holes.push_back(hr.id);
        }
        fresh.holeOrder_.push_back(hr.id);
        fresh.holes_.emplace(hr.id, std::move(hr));
    }
    *this = std::move(fresh);
    for (auto it = order_.begin(); it != order_.end(); ++it) segments_.at(*it).place = it;
}

Drawing Store::Snapshot() const {
    Drawing d;
    d.currentLayer = currentLayer_;
    d.layerNames = layerNames_;
    d.views = views_;
    for (int sid : order_) {
        const SegmentRec& r = segments_.at(sid);
        Segment s;
        s.id = r.id;
        s.instance = r.instance;
        s.layer = r.layer;
        s.projection = r.projection;
        s.type = r.type;
        s.kind = r.kind;
        s.closed = r.closed;
        s.attributes = r.attributes;
        s.fixedProjection = r.fixedProjection;
        for (int eid = r.head; eid >= 0; eid = elements_.at(eid).next) {
            const ElementRec& e = elements_.at(eid);
            s.elements.push_back({e.id, e.figure, e.attr});
        }
        for (int nid : r.notes) s.notes.push_back(notes_.at(nid).note);
        d.segments.push_back(std::move(s));
    }
    for (int hid : holeOrder_) {
        const HoleRec& h = holes_.at(hid);
        d.holes.push_back({h.id, h.excluded, h.segments, h.steps});
    }
    return d;
}

SegmentRec* Store::FindSegment(int id) {
    auto it = segments_.find(id);
    return it == segments_.end() ? nullptr : &it->second;
}

SegmentRec* Store::FindSegment(const FigureRef& ref) {
    SegmentRec* s = FindSegment(ref.id);
    return s && s->instance == ref.instance ? s : nullptr;
}

ElementRec* Store::FindElement(int id) {
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : &it->second;
}

ElementRec* Store::FindElement(const FigureRef& ref) {
    ElementRec* e = FindElement(ref.id);
    return e && segments_.at(e->segment).instance == ref.instance ? e : nullptr;
}

NoteRec* Store::FindNote(int id) {
    auto it = notes_.find(id);
    return it == notes_.end() ? nullptr : &it->second;
}

HoleRec* Store::FindHole(int id) {
    auto it = holes_.find(id);
    return it == holes_.end() ? nullptr : &it->second;
}

SegmentRec& Store::AddSegment(const SegmentRec& shape, int id, std::list<int>::iterator before) {
    SegmentRec& rec = segments_[id];
    rec = shape;
    rec.id = id;
    rec.head = rec.tail = -1;
    rec.count = 0;
    rec.notes.clear();
    rec.holes.clear();
    rec.place = order_.insert(before, id);
    return rec;
}

void Store::Link(ElementRec& e, int segment, int before) {
    SegmentRec& s = segments_.at(segment);
    e.segment = segment;
    if (before < 0) {
        e.prev = s.tail;
        e.next = -1;
        if (s.tail >= 0) elements_.at(s.tail).next = e.id;
        else s.head = e.id;
        s.tail = e.id;
    } else {
        ElementRec& b = elements_.at(before);
        e.prev = b.prev;
        e.next = b.id;
        if (b.prev >= 0) elements_.at(b.prev).next = e.id;
        else s.head = e.id;
        b.prev = e.id;
    }
    ++s.count;
}

void Store::Unlink(int element) {
    ElementRec& e = elements_.at(element);
    SegmentRec& s = segments_.at(e.segment);
    if (e.prev >= 0) elements_.at(e.prev).next = e.next;
    else s.head = e.next;
    if (e.next >= 0) elements_.at(e.next).prev = e.prev;
    else s.tail = e.prev;
    e.prev = e.next = -1;
    --s.count;
}

void Store::ReplaceInHoles(const std::vector<int>& holes, int old, const std::vector<int>& with) {
    for (int hole : holes) {
        HoleRec* h = FindHole(hole);
        if (!h) continue;
        std::vector<int> updated;
        for (int sid : h->segments) {
            if (sid == old) updated.insert(updated.end(), with.begin(), with.end());
            else updated.push_back(sid);
        }
        h->segments = std::move(updated);
        for (int sid : with) segments_.at(sid).holes.push_back(hole);
    }
}

int Store::CreateSegment(SegmentKind kind) {
    const int id = NewId();
    if (id < 0) return -1;
    SegmentRec shape;
    shape.kind = kind;
    shape.layer = currentLayer_;
    AddSegment(shape, id, order_.end());
    return id;
}

bool Store::DeleteSegment(int id) {
    SegmentRec* s = FindSegment(id);
    if (!s) return false;
    for (int eid = s->head; eid >= 0;) {
        const int next = elements_.at(eid).next;
        elements_.erase(eid);
        eid = next;
    }
    for (int nid : s->notes) notes_.erase(nid);
    ReplaceInHoles(s->holes, id, {});
    order_.erase(s->place);
    segments_.erase(id);
    return true;
}

int Store::ChangeProjection(int id, int plane) {
    SegmentRec* old = FindSegment(id);
    if (!old || old->fixedProjection) return -1;
    const int fresh = NewId();
    if (fresh < 0) return -1;
    SegmentRec& rec = AddSegment(*old, fresh, old->place);
    rec.projection = plane;
    // Elements and notes keep their ids and only change owner.
    rec.head = old->head;
    rec.tail = old->tail;
    rec.count = old->count;
    rec.notes = old->notes;
    for (int eid = rec.head; eid >= 0; eid = elements_.at(eid).next) elements_.at(eid).segment = fresh;
    for (int nid : rec.notes) notes_.at(nid).segment = fresh;
    const std::vector<int> holes = old->holes;
    order_.erase(old->place);
    segments_.erase(id);
    ReplaceInHoles(holes, id, {fresh});
    return fresh;
}

int Store::Divide(int id, QevPoint p, int parts[2]) {
    SegmentRec* s = FindSegment(id);
    if (!s) return -1;
    std::vector<int> chain;
    for (int eid = s->head; eid >= 0; eid = elements_.at(eid).next) chain.push_back(eid);
    const std::size_t n = chain.size();
    // The first element of the chain that p lies on decides; at a shared vertex that is the
    // element ending there, so the vertex is cut without splitting an element.
    std::size_t cut = 0;          // elements [0, cut) go to the first part
    bool split = false;           // element `cut` is split at p
    bool found = false;
    for (std::size_t i = 0; i < n && !found; ++i) {
        switch (shapes::Locate(elements_.at(chain[i]).figure, p)) {
        case shapes::Where::Off: continue;
        case shapes::Where::AtStart:
            if (i == 0) return -1;
            cut = i;
            break;
        case shapes::Where::AtEnd:
            if (i + 1 == n) return -1;
            cut = i + 1;
            break;
        case shapes::Where::Inside:
            cut = i;
            split = true;
            break;
        }
        found = true;
    }
    if (!found) return -1;
    int ids[4] = {NewId(), NewId(), split ? NewId() : 0, split ? NewId() : 0};
    if (ids[0] < 0 || ids[1] < 0 || ids[2] < 0 || ids[3] < 0) return -1;

    SegmentRec shape = *s;
    shape.closed = false;   // a cut chain is open
    const std::list<int>::iterator place = s->place;
    const std::vector<int> holes = s->holes;
    std::vector<int> first(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<int> second(chain.begin() + static_cast<std::ptrdiff_t>(cut) + (split ? 1 : 0), chain.end());
    if (split) {
        // The cut element is replaced by two fresh elements carrying its attributes.
        const ElementRec& whole = elements_.at(chain[cut]);
        ElementRec a = whole, b = whole;
        shapes::SplitAt(whole.figure, p, &a.figure, &b.figure);
        a.id = ids[2];
        b.id = ids[3];
        elements_.erase(chain[cut]);
        elements_.emplace(a.id, a);
        elements_.emplace(b.id, b);
        first.push_back(a.id);
        second.insert(second.begin(), b.id);
    }
    AddSegment(shape, ids[0], place);
    AddSegment(shape, ids[1], place);
    for (int eid : first) Link(elements_.at(eid), ids[0], -1);
    for (int eid : second) Link(elements_.at(eid), ids[1], -1);
    order_.erase(place);
    segments_.erase(id);
    ReplaceInHoles(holes, id, {ids[0], ids[1]});
    parts[0] = ids[0];
    parts[1] = ids[1];
    return 0;
}

int Store::AppendFigure(int segment, const FigureRecord& figure) {
    SegmentRec* s = FindSegment(segment);
    if (!s || s->kind != SegmentKind::Figure || !shapes::IsDrawable(figure)) return -1;
    const int id = NewId();
    if (id < 0) return -1;
    ElementRec& e = elements_[id];
    e.id = id;
    e.figure = figure;
    Link(e, segment, -1);
    return id;
}

int Store::InsertFigure(int element, const FigureRecord& figure) {
    ElementRec* at = FindElement(element);
    if (!at || !shapes::IsDrawable(figure)) return -1;
    const int segment = at->segment;
    const int id = NewId();
    if (id < 0) return -1;
    ElementRec& e = elements_[id];
    e.id = id;
    e.figure = figure;
    Link(e, segment, element);
    return id;
}

std::vector<const ElementRec*> Store::Chain(int segment) {
    std::vector<const ElementRec*> chain;
    SegmentRec* s = FindSegment(segment);
    if (!s) return chain;
    chain.reserve(static_cast<std::size_t>(s->count));
    for (int eid = s->head; eid >= 0;) {
        const ElementRec& e = elements_.at(eid);
        chain.push_back(&e);
        eid = e.next;
    }
    return chain;
}

int Store::ElementOrder(int element) {
    ElementRec* e = FindElement(element);
    if (!e) return -1;
    int order = 1;
    for (int eid = e->prev; eid >= 0; eid = elements_.at(eid).prev) ++order;
    return order;
}

int Store::CreateNote(int segment, const Note& note) {
    SegmentRec* s = FindSegment(segment);
    if (!s || s->kind != SegmentKind::Annotation) return -1;
    const int id = NewId();
    if (id < 0) return -1;
    NoteRec rec{note, segment};
    rec.note.id = id;
    notes_.emplace(id, rec);
    s->notes.push_back(id);
    return id;
}

}  // namespace qev
