// The drawing file's schema: its name and version and the keys of each of its objects, numbered
// in the order the format lists them. The readers and the writer take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qevhost::schema {

constexpr const char* kFormatName = "qev-drawing";
constexpr int kFormatVersion = 1;
// The longest string, key or number literal a drawing file may hold, in bytes: far beyond any
// note or layer name, and short enough to be held whole while it is checked.
constexpr std::size_t kLongestText = std::size_t{1} << 20;

constexpr std::uint32_t Bit(int key) { return 1u << key; }

// Segments, elements, notes and holes all call their id this; a segment's kinds are spelt so.
constexpr const char* kIdKey = "id";
constexpr const char* kFigureKind = "figure";
constexpr const char* kAnnotationKind = "annotation";

// Each object: its keys as numbers, their names in that order, and the keys it must have.
struct RootKeys {
    enum Key { kFormat, kVersion, kCurrentLayer, kLayers, kViews, kSegments, kHoles };
    static constexpr std::string_view kNames[] = {"format", "version", "currentLayer", "layers",
                                                  "views", "segments", "holes"};
    static constexpr std::uint32_t kRequired = Bit(kFormat) | Bit(kVersion);
};
struct LayerKeys {
    enum Key { kNumber, kName };
    static constexpr std::string_view kNames[] = {"number", "name"};
    static constexpr std::uint32_t kRequired = Bit(kNumber) | Bit(kName);
};
struct ViewKeys {
    enum Key { kPlan, kSide };
    static constexpr std::string_view kNames[] = {"plan", "side"};
    static constexpr std::uint32_t kRequired = 0;
};
struct SegmentKeys {
    enum Key { kId, kInstance, kLayer, kProjection, kType, kKind, kClosed, kAttributes, kFixedProjection,
               kElements, kNotes };
    static constexpr std::string_view kNames[] = {"id", "instance", "layer", "projection", "type", "kind",
                                                  "closed", "attributes", "fixedProjection", "elements", "notes"};
    static constexpr std::uint32_t kRequired = 0;
};
struct ElementKeys {
    enum Key { kId, kLine, kCircle, kArc, kPoint, kAttr };
    static constexpr std::string_view kNames[] = {"id", "line", "circle", "arc", "point", "attr"};
    static constexpr std::uint32_t kRequired = 0;   // and exactly one figure
    static constexpr std::uint32_t kFigures = Bit(kLine) | Bit(kCircle) | Bit(kArc) | Bit(kPoint);
};
struct LineKeys {
    enum Key { kStart, kEnd };
    static constexpr std::string_view kNames[] = {"start", "end"};
    static constexpr std::uint32_t kRequired = Bit(kStart) | Bit(kEnd);
};
struct CircleKeys {
    enum Key { kCentre, kRadius };
    static constexpr std::string_view kNames[] = {"centre", "radius"};
    static constexpr std::uint32_t kRequired = Bit(kCentre) | Bit(kRadius);
};
struct ArcKeys {
    enum Key { kCentre, kStart, kEnd, kRadius };
    static constexpr std::string_view kNames[] = {"centre", "start", "end", "radius"};
    static constexpr std::uint32_t kRequired = Bit(kCentre) | Bit(kStart) | Bit(kEnd) | Bit(kRadius);
};
struct NoteKeys {
    enum Key { kId, kText, kAnchor, kAngle, kCharSize };
    static constexpr std::string_view kNames[] = {"id", "text", "anchor", "angle", "charSize"};
    static constexpr std::uint32_t kRequired = Bit(kText) | Bit(kAnchor);
};
struct HoleKeys {
    enum Key { kId, kExcluded, kSegments, kSteps };
    static constexpr std::string_view kNames[] = {"id", "excluded", "segments", "steps"};
    static constexpr std::uint32_t kRequired = Bit(kSegments) | Bit(kSteps);
};
struct StepKeys {
    enum Key { kType, kLayer, kDiameter, kThrough, kDepth, kChamfer1, kChamfer2, kEntry, kAttr1, kAttr2 };
    static constexpr std::string_view kNames[] = {"type", "layer", "diameter", "through", "depth",
                                                  "chamfer1", "chamfer2", "entry", "attr1", "attr2"};
    static constexpr std::uint32_t kRequired = Bit(kType) | Bit(kDiameter);
};

// A key's name, by its number.
constexpr const char* Name(RootKeys::Key key) { return RootKeys::kNames[key].data(); }
constexpr const char* Name(LayerKeys::Key key) { return LayerKeys::kNames[key].data(); }
constexpr const char* Name(ViewKeys::Key key) { return ViewKeys::kNames[key].data(); }
constexpr const char* Name(SegmentKeys::Key key) { return SegmentKeys::kNames[key].data(); }
constexpr const char* Name(ElementKeys::Key key) { return ElementKeys::kNames[key].data(); }
constexpr const char* Name(LineKeys::Key key) { return LineKeys::kNames[key].data(); }
constexpr const char* Name(CircleKeys::Key key) { return CircleKeys::kNames[key].data(); }
constexpr const char* Name(ArcKeys::Key key) { return ArcKeys::kNames[key].data(); }
constexpr const char* Name(NoteKeys::Key key) { return NoteKeys::kNames[key].data(); }
constexpr const char* Name(HoleKeys::Key key) { return HoleKeys::kNames[key].data(); }
constexpr const char* Name(StepKeys::Key key) { return StepKeys::kNames[key].data(); }

static_assert(SegmentKeys::kNames[SegmentKeys::kId] == kIdKey && ElementKeys::kNames[ElementKeys::kId] == kIdKey &&
              NoteKeys::kNames[NoteKeys::kId] == kIdKey && HoleKeys::kNames[HoleKeys::kId] == kIdKey);

// The number of key in an object's table of names, or -1 when the object has no such key.
template <std::size_t N>
constexpr int FindKey(const std::string_view (&names)[N], std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == key) return static_cast<int>(i);
    return -1;
}

}  // namespace qevhost::schema
