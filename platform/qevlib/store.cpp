// The live drawing: records in pools, chains and the drawing order linked by slot, ids hashed.
#include "platform/qevlib/store.h"

#include "platform/qevlib/shapes.h"
#include "platform/qevlib/variation.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qev {

// ---- records ----

// Only the values the kind names are kept: whatever a caller left in the others is not a figure's.
void ElementRec::SetFigure(const FigureRecord& figure) {
    kind = figure.kind;
    // A kind without a layout of its own reports ten values, so the count is capped at seven,
    // which is what an arc, the largest named figure, needs.
    const std::size_t named = static_cast<std::size_t>(std::min(shapes::NamedValues(kind), 7));
    // Zeroing comes first so that nothing of an earlier figure survives: a circle written over an
    // arc copies three values and the rest read as 0.
    std::fill(std::begin(values), std::end(values), 0.0);
    std::memcpy(values, figure.u.raw, named * sizeof(double));
}

// ---- Pool ----

template <class T>
Slot Pool<T>::Acquire() {
    // Freed slots are reused last in, first out, so a slot number may soon stand for another
    // record. Keep ids, not slots, across a removal.
    if (!free_.empty()) {
        const Slot slot = free_.back();
        free_.pop_back();
        return slot;
    }
    // kNoSlot stands for "no record", so numbering stops before a record could receive that value.
    if (used_ == kNoSlot - 1) throw std::length_error("drawing: too many records");
    // Chunks are separate heap arrays, and growing chunks_ moves their pointers but not the
    // records. References to records therefore stay valid across Acquire, which ChangeProjection
    // needs when it passes one to AddSegment.
    if (used_ % kChunk == 0) chunks_.push_back(std::make_unique<T[]>(kChunk));
    return used_++;
}

// Resetting the record gives up the vectors it owned and lets the slot start from default values
// when it is reused. Whatever is still needed from the record must be copied before this call.
template <class T>
void Pool<T>::Release(Slot slot) {
    (*this)[slot] = T{};
    free_.push_back(slot);
}

// The pool's members are defined in this source file, so the types other sources use have to be
// instantiated here. A new record type needs its own line.
template class Pool<SegmentRec>;
template class Pool<ElementRec>;
template class Pool<NoteRec>;

// ---- IdTable ----

std::size_t IdTable::Home(int id) const {
    // Fibonacci hashing spreads the consecutive ids a run hands out over the whole table.
    const std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
    // The mask replaces a remainder, which works while the table size is a power of two. Grow is
    // called with 16 or a doubled size, and callers make sure the table is not empty.
    return static_cast<std::size_t>(h >> 32) & (entries_.size() - 1);
}

Slot IdTable::Find(int id) const {
    // 0 marks a free hash entry, so looking it up would match an empty place.
    if (id <= 0) return kNoSlot;
    const auto index = static_cast<std::size_t>(id);
    // An empty direct entry settles nothing: the id may have been hashed while the array was still
    // too short for it, so the hash is asked next.
    if (index < direct_.size() && direct_[index] != kNoSlot) return direct_[index];
    return FindHashed(id);
}

// Expects a positive id that is not in the table yet; neither is checked here.
void IdTable::Insert(int id, Slot slot) {
    const auto index = static_cast<std::size_t>(id);
    // The array grows to take an id up to its own size beyond its end: ids a counter hands out
    // always qualify, and a few far ones cannot blow it up.
    if (index < direct_.size() + std::max<std::size_t>(4096, direct_.size())) {
        // Growing by half keeps a run of appended ids from resizing at each step. With 6000
        // places, id 6000 makes the array 9000 long, while id 12000 would be out of reach and go
        // to the hash.
        if (index >= direct_.size()) direct_.resize(std::max(index + 1, direct_.size() * 3 / 2), kNoSlot);
        direct_[index] = slot;
    } else {
        InsertHashed(id, slot);
    }
}

void IdTable::Erase(int id) {
    if (id <= 0) return;
    const auto index = static_cast<std::size_t>(id);
    if (index < direct_.size() && direct_[index] != kNoSlot) {
        direct_[index] = kNoSlot;
        return;
    }
    EraseHashed(id);
}

Slot IdTable::FindHashed(int id) const {
    if (entries_.empty()) return kNoSlot;
    const std::size_t mask = entries_.size() - 1;
    // Linear probing from the home place, wrapping round the end. A free entry ends the search,
    // which is why EraseHashed closes the gap it makes instead of just blanking the entry.
    for (std::size_t i = Home(id);; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (e.id == id) return e.slot;
        if (e.id == 0) return kNoSlot;
    }
}

void IdTable::InsertHashed(int id, Slot slot) {
    // At most half full, so probes stay short and an empty entry always ends them.
    if ((count_ + 1) * 2 > entries_.size()) Grow(std::max<std::size_t>(16, entries_.size() * 2));
    // Taken after Grow, which changes the size: with 16 places the ninth id gives 18 > 16 and the
    // table becomes 32.
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(id);
    while (entries_[i].id != 0) i = (i + 1) & mask;
    entries_[i] = {id, slot};
    ++count_;
}

void IdTable::EraseHashed(int id) {
    if (entries_.empty()) return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(id);
    while (entries_[i].id != id) {
        if (entries_[i].id == 0) return;
        i = (i + 1) & mask;
    }
    // Backward shift: later entries of the probe run move up unless already at or past home.
    for (std::size_t j = (i + 1) & mask; entries_[j].id != 0; j = (j + 1) & mask) {
        const std::size_t home = Home(entries_[j].id);
        // An entry stays if its home lies after the gap i and no later than j, counted round the
        // table's end. With i = 3 and j = 5, home 4 stays, but home 2 moves to 3, since a probe
        // from 2 would stop at the gap. With i = 14 and j = 1 in 16 places, home 15 stays and home
        // 14 moves.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            entries_[i] = entries_[j];
            i = j;
        }
    }
    entries_[i] = Entry{};
    --count_;
}

void IdTable::Grow(std::size_t capacity) {
    // After the swap entries_ is the empty new table and old holds the entries. They are placed
    // anew because the mask, and so their home, has changed; count_ stays as it is.
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const Entry& e : old) {
        if (e.id == 0) continue;
        std::size_t i = Home(e.id);
        while (entries_[i].id != 0) i = (i + 1) & mask;
        entries_[i] = e;
    }
}

// ---- Store ----

namespace {

[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("drawing: " + what); }

SegmentRec ShapeOf(const Segment& s) {
    SegmentRec r;
    // Instances inside the store carry the host's shift; SegmentOf takes it off again on the way
    // out.
    r.instance = s.instance + HostVariation().InstanceShift();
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
    // Wider than int because Load adds 1 to the result, which must not overflow when an id is
    // INT_MAX. Starting from 0 leaves out ids that are not positive.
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
    // A varied host leaves gaps: ids are only ids, never counted on to be dense.
    nextId_ += HostVariation().IdGap();
    // With nextId_ at 10 and a gap of 2 the answer is 12 and the counter moves to 13. One counter
    // serves segments, elements, notes and holes; -1 means the range of int is used up.
    if (nextId_ > INT_MAX) return -1;
    return static_cast<int>(nextId_++);
}

void Store::Load(const Drawing& drawing) { Load(drawing, nullptr); }

// The drawing goes in twice, once to be read and once to be emptied segment by segment, so that
// its elements and notes are not held twice for long.
void Store::Load(Drawing&& drawing) { Load(drawing, &drawing); }

void Store::Load(const Drawing& drawing, Drawing* consumed) {
    // The content is built in a separate store and moved in by the last statement, so an exception
    // on the way leaves this store as it was.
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
    for (std::size_t i = 0; i < drawing.segments.size(); ++i) {
        const Segment& s = drawing.segments[i];
        const int id = idOf(s.id);
        // Segments, elements, notes and holes are looked up in tables of their own, so a number
        // may occur once in each kind but not twice in one.
        if (fresh.segmentIds_.Find(id) != kNoSlot) Refuse("segment id " + std::to_string(id) + " used twice");
        const Slot rec = fresh.AddSegment(ShapeOf(s), id, kNoSlot);
        fresh.layers_.insert(s.layer);
        for (const Element& e : s.elements) {
            const int eid = idOf(e.id);
            if (fresh.elementIds_.Find(eid) != kNoSlot) Refuse("element id " + std::to_string(eid) + " used twice");
            if (!shapes::IsDrawable(e.figure))
                Refuse("element " + std::to_string(eid) + " is not a line, circle, arc or point");
            fresh.Link(fresh.AddElement(eid, e.figure, e.attr), rec, kNoSlot);
        }
        for (const Note& n : s.notes) {
            const int nid = idOf(n.id);
            if (fresh.noteIds_.Find(nid) != kNoSlot) Refuse("note id " + std::to_string(nid) + " used twice");
            const Slot slot = fresh.notes_.Acquire();
            fresh.notes_[slot] = NoteRec{n, id};
            fresh.notes_[slot].note.id = nid;
            fresh.noteIds_.Insert(nid, slot);
            fresh.segments_[rec].notes.push_back(nid);
        }
        // What the store holds now need not be held twice.
        if (consumed) {
            // Swapping with a temporary gives the memory back, which clear() need not do. The
            // segment entry itself has to stay, because the loop runs over the same drawing.
            std::vector<Element>().swap(consumed->segments[i].elements);
            std::vector<Note>().swap(consumed->segments[i].notes);
        }
    }
    // Holes name segments by id, so they can be resolved only after the segments are in.
    for (const Hole& h : drawing.holes) {
        HoleRec hr{idOf(h.id), h.excluded, h.segments, h.steps};
        if (fresh.holes_.count(hr.id)) Refuse("hole id " + std::to_string(hr.id) + " used twice");
        for (int sid : h.segments) {
            SegmentRec* s = fresh.FindSegment(sid);
            if (!s) Refuse("hole " + std::to_string(hr.id) + " names no segment " + std::to_string(sid));
            // A hole that names a segment twice is entered once here. ReplaceInHoles goes through
            // this list and would otherwise add the hole twice to a replacement segment.
            if (std::find(s->holes.begin(), s->holes.end(), hr.id) == s->holes.end()) s->holes.push_back(hr.id);
        }
        fresh.holeOrder_.push_back(hr.id);
        fresh.holes_.emplace(hr.id, std::move(hr));
    }
    *this = std::move(fresh);
}

Drawing Store::Header() const {
    Drawing d;
    d.currentLayer = currentLayer_;
    d.layerNames = layerNames_;
    d.views = views_;
    d.holes.reserve(holeOrder_.size());
    // Going by holeOrder_ returns the holes in the order they were loaded, whatever order the map
    // keeps.
    for (int hid : holeOrder_) {
        const HoleRec& h = holes_.at(hid);
        d.holes.push_back({h.id, h.excluded, h.segments, h.steps});
    }
    return d;
}

void Store::SegmentOf(const SegmentRec& r, Segment& s) const {
    s.id = r.id;
    s.instance = r.instance - HostVariation().InstanceShift();
    s.layer = r.layer;
    s.projection = r.projection;
    s.type = r.type;
    s.kind = r.kind;
    s.closed = r.closed;
    s.attributes = r.attributes;
    s.fixedProjection = r.fixedProjection;
    // Clearing keeps the vector's buffer, which helps VisitSegments, where one Segment serves the
    // full walk.
    s.elements.clear();
    s.elements.reserve(static_cast<std::size_t>(r.count));
    for (const ElementRec* e = Head(r); e; e = Next(*e)) s.elements.push_back({e->id, e->Figure(), e->attr});
    s.notes.clear();
    for (int nid : r.notes) s.notes.push_back(notes_[noteIds_.Find(nid)].note);
}

void Store::VisitSegments(const std::function<void(const Segment&)>& visit) const {
    Segment s;
    for (const SegmentRec* r = FirstSegment(); r; r = NextSegment(*r)) {
        SegmentOf(*r, s);
        // s is overwritten for the next record, so a visitor must copy what it wants to keep. r is
        // read again after the call, so the visitor must not remove that segment.
        visit(s);
    }
}

Drawing Store::Snapshot() const {
    Drawing d = Header();
    d.segments.reserve(segments_.Live());
    for (const SegmentRec* r = FirstSegment(); r; r = NextSegment(*r)) {
        Segment s;
        SegmentOf(*r, s);
        d.segments.push_back(std::move(s));
    }
    return d;
}

SegmentRec* Store::FindSegment(int id) {
    const Slot slot = segmentIds_.Find(id);
    return slot == kNoSlot ? nullptr : &segments_[slot];
}

SegmentRec* Store::FindSegment(const FigureRef& ref) {
    SegmentRec* s = FindSegment(ref.id);
    // The comparison is with the stored instance, shift included, so a reference must carry the
    // shifted value too.
    return s && s->instance == ref.instance ? s : nullptr;
}

ElementRec* Store::FindElement(int id) {
    const Slot slot = elementIds_.Find(id);
    return slot == kNoSlot ? nullptr : &elements_[slot];
}

ElementRec* Store::FindElement(const FigureRef& ref) {
    ElementRec* e = FindElement(ref.id);
    // An element has no instance of its own and answers to that of its segment, so owner must be
    // right whenever an element moves.
    return e && segments_[e->owner].instance == ref.instance ? e : nullptr;
}

NoteRec* Store::FindNote(int id) {
    const Slot slot = noteIds_.Find(id);
    return slot == kNoSlot ? nullptr : &notes_[slot];
}

HoleRec* Store::FindHole(int id) {
    auto it = holes_.find(id);
    return it == holes_.end() ? nullptr : &it->second;
}

const SegmentRec* Store::FirstSegment() const { return first_ == kNoSlot ? nullptr : &segments_[first_]; }

const SegmentRec* Store::NextSegment(const SegmentRec& s) const {
    return s.after == kNoSlot ? nullptr : &segments_[s.after];
}

const ElementRec* Store::Head(const SegmentRec& s) const { return s.head == kNoSlot ? nullptr : &elements_[s.head]; }

const ElementRec* Store::Next(const ElementRec& e) const { return e.next == kNoSlot ? nullptr : &elements_[e.next]; }

void Store::BeginWalk() {
    // One increment makes the stamps of earlier walks stale. 0 is left out as a stamp because new
    // records start with it and must count as not yet taken.
    if (++walk_ != 0) return;
    // The stamp wrapped: clear the old stamps so that none can match a new one.
    for (Slot s = first_; s != kNoSlot; s = segments_[s].after) {
        segments_[s].walk = 0;
        for (Slot e = segments_[s].head; e != kNoSlot; e = elements_[e].next) elements_[e].walk = 0;
    }
    walk_ = 1;
}

// Records live in the store's own pools, so the stamp may be written through a const view.
bool Store::TakeOnce(const ElementRec& e) {
    if (e.walk == walk_) return false;
    const_cast<ElementRec&>(e).walk = walk_;
    return true;
}

bool Store::TakeOnce(const SegmentRec& s) {
    if (s.walk == walk_) return false;
    const_cast<SegmentRec&>(s).walk = walk_;
    return true;
}

Slot Store::AddSegment(const SegmentRec& shape, int id, Slot place) {
    const Slot slot = segments_.Acquire();
    SegmentRec& rec = segments_[slot];
    // Copying the shape also copies its chain, notes and holes, so these are reset below;
    // otherwise two segments would claim the same elements. The caller attaches them afterwards.
    rec = shape;
    rec.id = id;
    rec.count = 0;
    rec.head = rec.tail = kNoSlot;
    rec.notes.clear();
    rec.holes.clear();
    rec.walk = 0;
    // Without a place the segment goes to the end of the drawing order, otherwise directly before
    // place. Adding B at C in A, C reads A as the predecessor first, then points A.after and
    // C.before to B.
    const Slot before = place == kNoSlot ? last_ : segments_[place].before;
    rec.before = before;
    rec.after = place;
    (before == kNoSlot ? first_ : segments_[before].after) = slot;
    (place == kNoSlot ? last_ : segments_[place].before) = slot;
    segmentIds_.Insert(id, slot);
    return slot;
}

void Store::RemoveSegment(Slot slot) {
    // Unlinks and frees the segment record but leaves its elements alone, so the caller must have
    // released them or given them to another segment.
    SegmentRec& rec = segments_[slot];
    (rec.before == kNoSlot ? first_ : segments_[rec.before].after) = rec.after;
    (rec.after == kNoSlot ? last_ : segments_[rec.after].before) = rec.before;
    // Release resets the record, id included, so the id has to be erased first.
    segmentIds_.Erase(rec.id);
    segments_.Release(slot);
}

Slot Store::AddElement(int id, const FigureRecord& figure, const QevAttr& attr) {
    // The new element belongs to no chain yet. Link has to follow, as it sets the owner that
    // FindElement reads for a reference.
    const Slot slot = elements_.Acquire();
    ElementRec& e = elements_[slot];
    e.id = id;
    e.attr = attr;
    e.walk = 0;
    e.SetFigure(figure);
    elementIds_.Insert(id, slot);
    return slot;
}

void Store::Link(Slot element, Slot segment, Slot before) {
    SegmentRec& s = segments_[segment];
    ElementRec& e = elements_[element];
    e.segment = s.id;
    e.owner = segment;
    // Without before, the element becomes the new tail; otherwise it goes directly in front of
    // before. An empty neighbour slot means the segment's head has to be set instead of a next
    // link.
    if (before == kNoSlot) {
        e.prev = s.tail;
        e.next = kNoSlot;
        (s.tail == kNoSlot ? s.head : elements_[s.tail].next) = element;
        s.tail = element;
    } else {
        ElementRec& b = elements_[before];
        e.prev = b.prev;
        e.next = before;
        (b.prev == kNoSlot ? s.head : elements_[b.prev].next) = element;
        b.prev = element;
    }
    ++s.count;
}

void Store::ReplaceInHoles(const std::vector<int>& holes, int old, const int* with, int count) {
    // Puts the replacements where the old id stood: {3, 5, 8} with 5 replaced by 11 and 12 becomes
    // {3, 11, 12, 8}. holes must be a list of the caller's own, not that of a replacement segment,
    // which grows in this loop.
    for (int hole : holes) {
        HoleRec* h = FindHole(hole);
        if (!h) continue;
        std::vector<int> updated;
        for (int sid : h->segments) {
            if (sid == old) updated.insert(updated.end(), with, with + count);
            else updated.push_back(sid);
        }
        h->segments = std::move(updated);
        // The replacements are looked up without a null check, so they must be in the store before
        // this call.
        for (int i = 0; i < count; ++i) FindSegment(with[i])->holes.push_back(hole);
    }
}

int Store::CreateSegment(SegmentKind kind) {
    const int id = NewId();
    if (id < 0) return -1;
    SegmentRec shape;
    shape.kind = kind;
    shape.layer = currentLayer_;
    shape.instance += HostVariation().InstanceShift();
    AddSegment(shape, id, kNoSlot);
    return id;
}

bool Store::DeleteSegment(int id) {
    const Slot slot = segmentIds_.Find(id);
    if (slot == kNoSlot) return false;
    SegmentRec& s = segments_[slot];
    for (Slot e = s.head; e != kNoSlot;) {
        // Read before Release, which resets the record and its links.
        const Slot next = elements_[e].next;
        elementIds_.Erase(elements_[e].id);
        elements_.Release(e);
        e = next;
    }
    for (int nid : s.notes) {
        // The slot is found through the id, so the id can be erased only after this.
        notes_.Release(noteIds_.Find(nid));
        noteIds_.Erase(nid);
    }
    if (!s.holes.empty()) {
        const std::vector<int> holes = s.holes;
        // A count of 0 takes the segment out of the holes' lists; the holes themselves stay, even
        // with nothing left to cut.
        ReplaceInHoles(holes, id, nullptr, 0);
    }
    RemoveSegment(slot);
    return true;
}

int Store::ChangeProjection(int id, int plane) {
    const Slot oldSlot = segmentIds_.Find(id);
    if (oldSlot == kNoSlot || segments_[oldSlot].fixedProjection) return -1;
    const int fresh = NewId();
    if (fresh < 0) return -1;
    // Placed directly before the old segment, which is removed below, so the new one ends up at
    // the same position in the drawing order.
    const Slot slot = AddSegment(segments_[oldSlot], fresh, oldSlot);
    SegmentRec& old = segments_[oldSlot];
    SegmentRec& rec = segments_[slot];
    rec.projection = plane;
    // Elements and notes keep their ids and only change owner.
    rec.head = old.head;
    rec.tail = old.tail;
    rec.count = old.count;
    rec.notes = std::move(old.notes);
    // The links between the elements stay as they are, since the chain is handed over as one
    // piece; just the back references to the segment change.
    for (Slot e = rec.head; e != kNoSlot; e = elements_[e].next) {
        elements_[e].segment = fresh;
        elements_[e].owner = slot;
    }
    for (int nid : rec.notes) notes_[noteIds_.Find(nid)].segment = fresh;
    // Taken out before RemoveSegment destroys the record. The list is needed once more to put the
    // new id into the holes.
    const std::vector<int> holes = std::move(old.holes);
    RemoveSegment(oldSlot);
    const int with[1] = {fresh};
    ReplaceInHoles(holes, id, with, 1);
    return fresh;
}

int Store::Divide(int id, QevPoint p, int parts[2]) {
    const Slot slot = segmentIds_.Find(id);
    if (slot == kNoSlot) return -1;
    chain_.clear();
    // The order is noted down first because Link overwrites prev and next, so the old chain cannot
    // be followed while its elements are being moved.
    for (Slot e = segments_[slot].head; e != kNoSlot; e = elements_[e].next) chain_.push_back(e);
    const std::size_t n = chain_.size();
    // The first element of the chain that p lies on decides; at a shared vertex that is the
    // element ending there, so the vertex is cut without splitting an element.
    std::size_t cut = 0;          // elements [0, cut) go to the first part
    bool split = false;           // element `cut` is split at p
    bool found = false;
    // With three elements and p at the end of the first, cut is 1 and the parts get one and two
    // elements. With p inside the second, cut is also 1, but that element is split and both parts
    // get a half.
    for (std::size_t i = 0; i < n && !found; ++i) {
        switch (shapes::Locate(elements_[chain_[i]].Figure(), p)) {
        // continue goes on with the for loop and so skips setting found.
        case shapes::Where::Off: continue;
        case shapes::Where::AtStart:
            // p is where the chain begins, so the first part would be empty; the end of the last
            // element is refused for the same reason.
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
    if (nextId_ + (split ? 4 : 2) - 1 > INT_MAX) return -1;
    const int ids[4] = {NewId(), NewId(), split ? NewId() : 0, split ? NewId() : 0};

    SegmentRec shape = segments_[slot];
    shape.closed = false;   // a cut chain is open
    const std::vector<int> holes = std::move(segments_[slot].holes);
    Slot halves[2] = {kNoSlot, kNoSlot};
    if (split) {
        // The cut element is replaced by two fresh elements carrying its attributes.
        const ElementRec whole = elements_[chain_[cut]];
        FigureRecord a, b;
        shapes::SplitAt(whole.Figure(), p, &a, &b);
        elementIds_.Erase(whole.id);
        // whole is a copy because this resets the record. The freed slot is the next one handed
        // out, so chain_[cut] soon names the first half, and the loops below leave that index out.
        elements_.Release(chain_[cut]);
        halves[0] = AddElement(ids[2], a, whole.attr);
        halves[1] = AddElement(ids[3], b, whole.attr);
    }
    const Slot first = AddSegment(shape, ids[0], slot);
    // Also placed before the old segment and thus after the first part, so the parts follow each
    // other where the old segment stood.
    const Slot second = AddSegment(shape, ids[1], slot);
    for (std::size_t i = 0; i < cut; ++i) Link(chain_[i], first, kNoSlot);
    if (split) {
        Link(halves[0], first, kNoSlot);
        Link(halves[1], second, kNoSlot);
    }
    // Starts past the split element, whose second half is already at the head of the second part.
    for (std::size_t i = cut + (split ? 1 : 0); i < n; ++i) Link(chain_[i], second, kNoSlot);
    RemoveSegment(slot);
    ReplaceInHoles(holes, id, ids, 2);
    parts[0] = ids[0];
    parts[1] = ids[1];
    return 0;
}

int Store::AppendFigure(int segment, const FigureRecord& figure) {
    const Slot slot = segmentIds_.Find(segment);
    // Checked before an id is drawn, so a refused call uses none up.
    if (slot == kNoSlot || segments_[slot].kind != SegmentKind::Figure || !shapes::IsDrawable(figure)) return -1;
    const int id = NewId();
    if (id < 0) return -1;
    Link(AddElement(id, figure, QevAttr{0, 0, 0}), slot, kNoSlot);
    return id;
}

int Store::InsertFigure(int element, const FigureRecord& figure) {
    const Slot at = elementIds_.Find(element);
    if (at == kNoSlot || !shapes::IsDrawable(figure)) return -1;
    const int id = NewId();
    if (id < 0) return -1;
    // The new element joins the chain of the given one, directly before it.
    const Slot owner = elements_[at].owner;
    Link(AddElement(id, figure, QevAttr{0, 0, 0}), owner, at);
    return id;
}

int Store::ElementOrder(int element) {
    const Slot slot = elementIds_.Find(element);
    if (slot == kNoSlot) return -1;
    // Counts from 1 by walking back to the head, so the cost grows with the position in the chain.
    int order = 1;
    for (Slot e = elements_[slot].prev; e != kNoSlot; e = elements_[e].prev) ++order;
    return order;
}

int Store::CreateNote(int segment, const Note& note) {
    SegmentRec* s = FindSegment(segment);
    if (!s || s->kind != SegmentKind::Annotation) return -1;
    const int id = NewId();
    if (id < 0) return -1;
    const Slot slot = notes_.Acquire();
    NoteRec& rec = notes_[slot];
    rec.note = note;
    // Replaces the id that came with the caller's note, which is ignored.
    rec.note.id = id;
    rec.segment = segment;
    noteIds_.Insert(id, slot);
    s->notes.push_back(id);
    return id;
}

}  // namespace qev
