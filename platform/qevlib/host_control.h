// The host side of the stand-in: what qevhost (and tests) use to put a drawing into the host,
// play picks, keys and events against the registered plug-in, and collect the transcript.
// The plug-in never includes this header.
#pragma once

#include "platform/qevlib/drawing.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qev {

// One host-visible event. kind: cursor, prompt, error, messageBox, frameworkMessageBox, result,
// dialogOpened, dialogClosed, and notice (the automation stand-in telling the user where a
// workbook handed over to them lies). text is UTF-8; value is used by result/dialogClosed/dialogOpened.
struct TranscriptEvent {
    std::string kind;
    std::string text;
    int value = 0;
};
using TranscriptSink = std::function<void(const TranscriptEvent&)>;

void SetTranscriptSink(TranscriptSink sink);          // empty sink: events are dropped
void EmitTranscript(const TranscriptEvent& event);    // also used by the other stand-ins

// Replaces the whole live drawing (ids kept; later ids continue above the largest one).
// Throws std::invalid_argument, leaving the live drawing as it was, on a duplicate id, a hole
// naming a missing segment, or an element of no drawable kind. A segment listed by two holes
// belongs to the first one for QevHolGetHoleId.
void LoadDrawing(const Drawing& drawing);
// The same for a drawing the caller no longer needs: its elements and notes are given back as
// they go into the host, so that a large drawing is not held twice. On a throw the drawing is
// left with some of them taken.
void LoadDrawing(Drawing&& drawing);
Drawing SnapshotDrawing();
// The live drawing as SnapshotDrawing gives it, without a copy of the whole: everything but the
// segments, their number, and each segment in drawing order (one value, refilled per segment).
Drawing SnapshotDrawingHeader();
std::size_t LiveSegmentCount();
void VisitLiveSegments(const std::function<void(const Segment&)>& visit);
// Empties the live drawing and gives its memory back (ids start afresh, as after ResetHost);
// the plug-in's registration stays.
void ReleaseDrawing();
void ResetHost();                                     // empty drawing, no plug-in state

// The variation mode (platform/qevlib/README.md): answers the interface leaves open given
// otherwise than by default. QEVLIB_VARIATION=1 turns it on for a process; this, for a test,
// before the drawing is loaded. Either way ResetHost starts its sequence of values afresh.
void SetHostVariation(bool on);
bool HostVariationOn();

// What a pick offers the compare function, in this order.
struct PickSpec {
    std::vector<int> segments;      // their elements in chain order
    std::vector<int> elements;
    std::optional<Box> window;      // elements lying wholly inside, drawing order
    bool all = false;
};

bool IsRegistered();
// True while the plug-in has a pick open (an execute callback installed): a command that
// started asks for one, and one that stopped at once does not.
bool IsPickWaiting();
int StartCommand();                  // calls the entry callback; returns its result
// Completes the current pick (event 0): filters candidates through the installed compare
// function, builds the selection, calls the execute callback, and the ready callback after 2.
// Returns the execute callback's result, or -1 when no execute callback is installed.
int CompletePick(const PickSpec& pick);
int SendEvent(int code);             // any other event code, same callback rules

// What the plug-in last set up for a pick, and the hole step arrays it has not yet released.
struct PickSettings {
    int eventMask = 0;
    int object[4] = {0, 0, 0, 0};
    bool hasCompareFunction = false;
};
PickSettings CurrentPickSettings();
int UnreleasedHoleData();

}  // namespace qev
