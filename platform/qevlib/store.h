// The live drawing behind the C API; every id is found through a hash map, never by a scan.
#pragma once

#include "platform/qevlib/drawing.h"

#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace qev {

struct SegmentRec {
    int id = -1;
    int instance = 1;
    int layer = 0;
    int projection = 0;
    int type = 0;
    SegmentKind kind = SegmentKind::Figure;
    bool closed = false;
    std::vector<int> attributes;
    bool fixedProjection = false;
    int head = -1, tail = -1, count = 0;   // element chain
    std::vector<int> notes;                // note ids, creation order
    std::vector<int> holes;                // holes listing it; the first one owns it
    std::list<int>::iterator place;        // position in the drawing order
};

struct ElementRec {
    int id = -1;
    int segment = -1;
    FigureRecord figure{};
    QevAttr attr{0, 0, 0};
    int prev = -1, next = -1;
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

class Store {
public:
    // Throws std::invalid_argument (store unchanged) on duplicate or dangling ids or a figure of
    // no drawable kind.
    void Load(const Drawing& drawing);
    Drawing Snapshot() const;

    SegmentRec* FindSegment(int id);
    SegmentRec* FindSegment(const FigureRef& ref);   // instance must match
    ElementRec* FindElement(int id);
    ElementRec* FindElement(const FigureRef& ref);
    NoteRec* FindNote(int id);
    HoleRec* FindHole(int id);
    const std::list<int>& DrawingOrder() const { return order_; }

    int CreateSegment(SegmentKind kind);
    bool DeleteSegment(int id);
    int ChangeProjection(int id, int plane);
    int Divide(int id, QevPoint p, int parts[2]);

    int AppendFigure(int segment, const FigureRecord& figure);
    int InsertFigure(int element, const FigureRecord& figure);
    std::vector<const ElementRec*> Chain(int segment);
    int ElementOrder(int element);

    int CreateNote(int segment, const Note& note);

    int CurrentLayer() const { return currentLayer_; }
    void SetCurrentLayer(int layer) { currentLayer_ = layer; layers_.insert(layer); }
    void CreateLayer(int layer) { layers_.insert(layer); }

private:
    int NewId();
    SegmentRec& AddSegment(const SegmentRec& shape, int id, std::list<int>::iterator before);
    void Link(ElementRec& e, int segment, int before);
    void ReplaceInHoles(const std::vector<int>& holes, int old, const std::vector<int>& with);
    void Unlink(int element);

    std::unordered_map<int, SegmentRec> segments_;
    std::unordered_map<int, ElementRec> elements_;
    std::unordered_map<int, NoteRec> notes_;
    std::unordered_map<int, HoleRec> holes_;
    std::list<int> order_;                 // segments, drawing order
    std::vector<int> holeOrder_;
    std::set<int> layers_;
    std::map<int, std::string> layerNames_;
    Views views_;
    int currentLayer_ = 0;
    long long nextId_ = 1;                 // one id space for everything; never reused
};

}  // namespace qev
