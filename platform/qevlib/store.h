// The live drawing behind the C API; every id is found through a hash table, never by a scan.
#pragma once

#include "platform/qevlib/drawing.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace qev {

// Index of a record in its pool; kNoSlot ends a chain or the drawing order.
using Slot = std::uint32_t;
constexpr Slot kNoSlot = 0xFFFFFFFFu;

struct SegmentRec {
    int id = -1;
    int instance = 1;
    int layer = 0;
    int projection = 0;
    int type = 0;
    SegmentKind kind = SegmentKind::Figure;
    bool closed = false;
    bool fixedProjection = false;
    int count = 0;                         // elements in the chain
    Slot head = kNoSlot, tail = kNoSlot;   // element chain
    Slot before = kNoSlot, after = kNoSlot;   // neighbours in the drawing order
    std::vector<int> attributes;
    std::vector<int> notes;                // note ids, creation order
    std::vector<int> holes;                // holes listing it; the first one owns it
    std::uint32_t walk = 0;                // the last walk that took it (Store::TakeOnce)
};

// A figure kept as its kind and the seven values a line, circle, arc or point uses.
struct ElementRec {
    int id = -1;
    int segment = -1;                      // owner's id
    Slot owner = kNoSlot;                  // owner's slot
    Slot prev = kNoSlot, next = kNoSlot;
    QevAttr attr{0, 0, 0};
    int kind = 0;
    std::uint32_t walk = 0;                // the last walk that took it (Store::TakeOnce)
    double values[7] = {0, 0, 0, 0, 0, 0, 0};

    FigureRecord Figure() const {
        FigureRecord f{};
        f.kind = kind;
        std::memcpy(f.u.raw, values, sizeof values);
        return f;
    }
    void SetFigure(const FigureRecord& figure);
};

struct NoteRec {
    Note note;
    int segment = -1;
};

struct HoleRec {
    int id = -1;
    int excluded = 0;
    std::vector<int> segments;
    std::vector<HoleStepValue> steps;
};

// Records in fixed chunks, so a record never moves while it lives (the C API hands out pointers
// into them); freed slots are reused.
template <class T>
class Pool {
public:
    T& operator[](Slot slot) { return chunks_[slot / kChunk][slot % kChunk]; }
    const T& operator[](Slot slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
    Slot Acquire();
    void Release(Slot slot);
    std::size_t Live() const { return used_ - free_.size(); }

private:
    static constexpr Slot kChunk = 1024;
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::vector<Slot> free_;
    Slot used_ = 0;
};

// Positive ids to slots. Ids handed out by a run's counter, and loaded ones that lie close
// together, index an array directly; far-flung loaded ids go to a hash table (open addressing,
// linear probing, deletion by backward shift, so no tombstones pile up). O(1) either way, and
// allocation only to grow.
class IdTable {
public:
    Slot Find(int id) const;
    void Insert(int id, Slot slot);        // id not yet present
    void Erase(int id);

private:
    struct Entry {
        int id = 0;                        // 0: empty
        Slot slot = kNoSlot;
    };
    std::size_t Home(int id) const;
    void Grow(std::size_t capacity);
    Slot FindHashed(int id) const;
    void InsertHashed(int id, Slot slot);
    void EraseHashed(int id);

    std::vector<Slot> direct_;             // by id; kNoSlot where none
    std::vector<Entry> entries_;           // size a power of two, or empty
    std::size_t count_ = 0;
};

class Store {
public:
    // Throws std::invalid_argument (store unchanged) on duplicate or dangling ids or a figure of
    // no drawable kind.
    void Load(const Drawing& drawing);
    // The same, giving back each segment's elements and notes once they are in the store; on a
    // throw the drawing is left with some of them taken.
    void Load(Drawing&& drawing);
    Drawing Snapshot() const;
    // The snapshot in parts, so that a large drawing need not exist twice: everything but the
    // segments, then each segment in drawing order, built in turn into one value.
    Drawing Header() const;
    void VisitSegments(const std::function<void(const Segment&)>& visit) const;
    std::size_t SegmentCount() const { return segments_.Live(); }

    SegmentRec* FindSegment(int id);
    SegmentRec* FindSegment(const FigureRef& ref);   // instance must match
    ElementRec* FindElement(int id);
    ElementRec* FindElement(const FigureRef& ref);
    NoteRec* FindNote(int id);
    HoleRec* FindHole(int id);

    // Walks: the drawing order, and a segment's chain; nullptr past the end.
    const SegmentRec* FirstSegment() const;
    const SegmentRec* NextSegment(const SegmentRec& s) const;
    const ElementRec* Head(const SegmentRec& s) const;
    const ElementRec* Next(const ElementRec& e) const;
    int IdAt(Slot element) const { return element == kNoSlot ? -1 : elements_[element].id; }

    // Walks that take each element and each segment at most once, without a set of ids: a
    // fresh stamp, then TakeOnce per visit (true the first time in this walk).
    void BeginWalk();
    bool TakeOnce(const ElementRec& e);
    bool TakeOnce(const SegmentRec& s);

    int CreateSegment(SegmentKind kind);
    bool DeleteSegment(int id);
    int ChangeProjection(int id, int plane);
    int Divide(int id, QevPoint p, int parts[2]);

    int AppendFigure(int segment, const FigureRecord& figure);
    int InsertFigure(int element, const FigureRecord& figure);
    int ElementOrder(int element);

    int CreateNote(int segment, const Note& note);

    int CurrentLayer() const { return currentLayer_; }
    void SetCurrentLayer(int layer) { currentLayer_ = layer; layers_.insert(layer); }
    void CreateLayer(int layer) { layers_.insert(layer); }

private:
    int NewId();
    void Load(const Drawing& drawing, Drawing* consumed);
    void SegmentOf(const SegmentRec& record, Segment& segment) const;
    // A new segment record shaped like shape (chain, notes and holes empty), placed before the
    // segment at `place` in the drawing order, or last for kNoSlot.
    Slot AddSegment(const SegmentRec& shape, int id, Slot place);
    void RemoveSegment(Slot slot);         // out of the order and the tables; chain not touched
    Slot AddElement(int id, const FigureRecord& figure, const QevAttr& attr);
    void Link(Slot element, Slot segment, Slot before);   // before: kNoSlot appends
    void ReplaceInHoles(const std::vector<int>& holes, int old, const int* with, int count);

    Pool<SegmentRec> segments_;
    Pool<ElementRec> elements_;
    Pool<NoteRec> notes_;
    IdTable segmentIds_, elementIds_, noteIds_;
    std::unordered_map<int, HoleRec> holes_;
    std::vector<int> holeOrder_;
    Slot first_ = kNoSlot, last_ = kNoSlot;   // the drawing order
    std::vector<Slot> chain_;              // scratch of Divide, kept for its capacity
    std::set<int> layers_;
    std::map<int, std::string> layerNames_;
    Views views_;
    int currentLayer_ = 0;
    std::uint32_t walk_ = 0;               // the current walk's stamp; records start at 0
    long long nextId_ = 1;                 // one id space for everything; never reused
};

}  // namespace qev
