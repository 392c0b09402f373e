// The host side: loading and snapshotting the drawing, playing picks and events, the transcript.
#include "platform/qevlib/host_control.h"

#include "platform/qevlib/host_state.h"
#include "platform/qevlib/shapes.h"
#include "platform/qevlib/variation.h"

#include <algorithm>
#include <utility>

namespace qev {

namespace {

struct Candidate {
    int element;
    int segment;
    int instance;
};

bool Inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

Box Normalised(Box b) {
    if (b.x0 > b.x1) std::swap(b.x0, b.x1);
    if (b.y0 > b.y1) std::swap(b.y0, b.y1);
    return b;
}

// Candidates in the pick's order; an element offered twice goes to the filter once. Part of the
// pick's walk (Store::BeginWalk).
std::vector<Candidate> Candidates(const PickSpec& pick) {
    Store& store = Host().store;
    std::vector<Candidate> out;
    auto offer = [&](const ElementRec& e) {
        if (store.TakeOnce(e)) out.push_back({e.id, e.segment, store.FindSegment(e.segment)->instance});
    };
    for (int sid : pick.segments)
        if (const SegmentRec* s = store.FindSegment(sid))
            for (const ElementRec* e = store.Head(*s); e; e = store.Next(*e)) offer(*e);
    for (int eid : pick.elements)
        if (const ElementRec* e = store.FindElement(eid)) offer(*e);
    if (pick.window) {
        const Box window = Normalised(*pick.window);
        for (const SegmentRec* s = store.FirstSegment(); s; s = store.NextSegment(*s))
            for (const ElementRec* e = store.Head(*s); e; e = store.Next(*e))
                if (Inside(shapes::Bounds(e->Figure()), window)) offer(*e);
    }
    if (pick.all)
        for (const SegmentRec* s = store.FirstSegment(); s; s = store.NextSegment(*s))
            for (const ElementRec* e = store.Head(*s); e; e = store.Next(*e)) offer(*e);
    return out;
}

// True the first time a segment is met in the pick's walk; taken lists those met. Only a segment
// a filter has deleted or replaced meanwhile is looked for in the list.
bool FirstOfSegment(Store& store, int segment, std::vector<int>& taken) {
    const SegmentRec* s = store.FindSegment(segment);
    const bool first = s ? store.TakeOnce(*s) : std::find(taken.begin(), taken.end(), segment) == taken.end();
    if (first) taken.push_back(segment);
    return first;
}

void EmitResult(int value) { EmitTranscript({"result", "", value}); }

// The execute callback, then the ready callback after a result of 2.
int Dispatch(int code) {
    Session& s = Host().session;
    if (!s.execute) return -1;
    void *s1, *s2, *s3;
    SelectionValues(&s1, &s2, &s3);
    const int result = s.execute(code, s1, s2, s3);
    EmitResult(result);
    if (result == 2 && s.ready) EmitResult(s.ready());
    return result;
}

void ForgetSelection(Session& s) {
    s.selection.clear();
    s.walks.clear();
    ++s.generation;
}

}  // namespace

HostState& Host() {
    // Never destroyed: other stand-ins may still emit transcript events while statics go away.
    static HostState* host = new HostState;
    return *host;
}

void* SelectionTag() {
    static char tag;
    return &tag;
}

void SelectionValues(void** s1, void** s2, void** s3) {
    *s1 = SelectionTag();
    *s2 = reinterpret_cast<void*>(Host().session.generation);
    *s3 = nullptr;
}

void SetTranscriptSink(TranscriptSink sink) { Host().session.sink = std::move(sink); }

void EmitTranscript(const TranscriptEvent& event) {
    if (Host().session.sink) Host().session.sink(event);
}

void LoadDrawing(const Drawing& drawing) {
    Host().store.Load(drawing);
    ForgetSelection(Host().session);
}

void LoadDrawing(Drawing&& drawing) {
    Host().store.Load(std::move(drawing));
    ForgetSelection(Host().session);
}

Drawing SnapshotDrawing() { return Host().store.Snapshot(); }

Drawing SnapshotDrawingHeader() { return Host().store.Header(); }

std::size_t LiveSegmentCount() { return Host().store.SegmentCount(); }

void VisitLiveSegments(const std::function<void(const Segment&)>& visit) { Host().store.VisitSegments(visit); }

void ReleaseDrawing() {
    Host().store = Store{};
    ForgetSelection(Host().session);
}

void ResetHost() {
    HostState& h = Host();
    TranscriptSink sink = std::move(h.session.sink);
    const std::uintptr_t generation = h.session.generation;
    h.store = Store{};
    h.session = Session{};   // unreleased step arrays now show as leaks
    h.session.sink = std::move(sink);
    h.session.generation = generation + 1;
    HostVariation().Set(HostVariation().On());
}

void SetHostVariation(bool on) { HostVariation().Set(on); }

bool HostVariationOn() { return HostVariation().On(); }

bool IsRegistered() { return Host().session.registered; }

bool IsPickWaiting() { return Host().session.execute != nullptr; }

int StartCommand() {
    Session& s = Host().session;
    if (!s.registered || !s.entry) return -1;
    const int result = s.entry();
    EmitResult(result);
    return result;
}

int CompletePick(const PickSpec& pick) {
    Session& s = Host().session;
    if (!s.execute) return -1;
    Store& store = Host().store;
    store.BeginWalk();
    std::vector<PickEntry> selection;
    std::vector<int> taken;
    for (const Candidate& c : Candidates(pick)) {
        const bool accepted = !s.compare || s.compare(c.element, c.instance) != 0;
        // One entry per segment, placed where its first accepted element came.
        if (accepted && FirstOfSegment(store, c.segment, taken)) selection.push_back({c.segment, c.instance});
    }
    ForgetSelection(s);
    s.selection = std::move(selection);
    return Dispatch(0);
}

int SendEvent(int code) { return Dispatch(code); }

PickSettings CurrentPickSettings() {
    const Session& s = Host().session;
    PickSettings p;
    p.eventMask = s.eventMask;
    std::copy(s.object, s.object + 4, p.object);
    p.hasCompareFunction = s.compare != nullptr;
    return p;
}

int UnreleasedHoleData() { return static_cast<int>(Host().session.stepArrays.out.size()); }

}  // namespace qev
