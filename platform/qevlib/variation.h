// The variation mode: where the host interface leaves an answer open, the stand-in answers
// otherwise than by default, so that a plug-in relying on one particular answer fails a test.
#pragma once

#include "morvel/host/qevlib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qev {

// Every varied answer is one the interface allows: -1 stays the only failure, and named values
// keep their meaning. Off by default; QEVLIB_VARIATION=1 in the environment turns it on for the
// process (read once, at first use), SetHostVariation for a test. Set it before a drawing is
// loaded: the instance shift applies at loading and snapshotting.
class Variation {
public:
    // Added to every instance inside the host; the drawing file keeps the plain numbers.
    static constexpr int kInstanceShift = 40;
    // Bytes a varied host writes past the 96 of HoleData, as a host with a longer header would.
    static constexpr std::size_t kLongerHeader = 64;

    bool On() const { return on_; }
    void Set(bool on);            // also starts the sequence of varied values afresh

    int Success();                // a success without a named value: 0, or 1 .. 7
    int Yes();                    // a Boolean-like true: 1, or 2 .. 9
    int IdGap();                  // ids left out before the next one: 0, or 1 .. 12
    int InstanceShift() const { return on_ ? kInstanceShift : 0; }

    // An element's own record: lines as kind 8, arcs as 7, the unnamed bytes garbage.
    void VaryOwnRecord(FigureRecord& record);
    // The bytes of a record (or the longer header's) that the interface does not name.
    void FillUnnamed(FigureRecord& record);
    void FillUnnamed(HoleData& header);
    void FillLongerHeader(HoleData* header);
    void FillUnnamed(HoleStep& step);
    // The previous intersection answer, made unusable, and the new one in reverse order.
    void Poison(std::vector<QevIntersection>& points);
    void VaryOrder(std::vector<QevIntersection>& points);

private:
    std::uint32_t Next();
    void Garbage(void* bytes, std::size_t size);

    bool on_ = false;
    std::uint32_t state_ = 1;
};

// The process's variation.
Variation& HostVariation();

}  // namespace qev
