// The one live host: the drawing store and the session state the C API and host_control share.
#pragma once

#include "platform/qevlib/host_control.h"
#include "platform/qevlib/intersect.h"
#include "platform/qevlib/store.h"

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

namespace qev {

struct SelectionWalk {
    std::vector<PickEntry> entries;
    std::size_t next = 0;
};

// Step arrays of QevHolGetHoleData. Those out with the plug-in are kept as inverted addresses so
// that the leak checker does not see them as reachable: an array never released shows as a leak.
// Released arrays wait in `spare` for the next reads of as many steps.
struct StepArrays {
    struct Out {
        std::uintptr_t hidden;
        std::size_t capacity;
    };
    struct Spare {
        std::unique_ptr<HoleStep[]> steps;
        std::size_t capacity;
    };
    std::vector<Out> out;                  // a read is freed before the next, so few are out
    std::vector<Spare> spare;
};

struct Session {
    bool registered = false;
    QevEntryFunc entry = nullptr, second = nullptr, third = nullptr;
    void* arg = nullptr;
    QevExecuteFunc execute = nullptr;
    QevReadyFunc ready = nullptr;
    int eventMask = 0;
    int object[4] = {0, 0, 0, 0};
    QevCompareFunc compare = nullptr;
    std::vector<PickEntry> selection;
    std::uintptr_t generation = 1;     // bumped by every new or cleared selection
    std::unordered_map<int, SelectionWalk> walks;
    int nextHandle = 1;
    StepArrays stepArrays;
    IntersectionScratch intersection;      // holds the last QevAriItsSgmSgm answer
    TranscriptSink sink;
};

struct HostState {
    Store store;
    Session session;
};

HostState& Host();
// The opaque values the execute callback receives; QevIddOpenSelIdData checks them.
void* SelectionTag();
void SelectionValues(void** s1, void** s2, void** s3);

}  // namespace qev
