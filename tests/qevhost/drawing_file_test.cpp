// The drawing file: round trips keep every number bit for bit; malformed input is refused with
// one message naming the file, the JSON path and what was expected.
#include "qevhost/drawing_file.h"
#include "qevhost/drawing_fast_reader.h"
#include "qevhost/json_io.h"
#include "tests/support/same_drawing.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using test_support::ExpectSameDrawing;

// Uses EXPECT, as googletest's ASSERT macros cannot be used in a function that returns a value.
// After a failed parse the caller goes on with an empty drawing, so tests assert the list sizes
// before they index.
qev::Drawing Parse(const std::string& text) {
    qev::Drawing d;
    std::string error;
    EXPECT_TRUE(qevhost::ParseDrawing(text, "test.json", d, error)) << error;
    return d;
}

std::string Format(const qev::Drawing& d) {
    std::string text, error;
    EXPECT_TRUE(qevhost::FormatDrawing(d, text, error)) << error;
    return text;
}

// Shared by the reading, writing and file tests, which rely on its ids and positions: element 100
// is a line and the first one of the first segment. It holds each element kind, a layer name
// outside ASCII, a box with swapped corners, and numbers that show lost precision: -0.0, the
// smallest subnormal 5e-324, and the double next to 0.3.
const char* const kExample = R"({ "format": "qev-drawing", "version": 1, "currentLayer": 1,
  "layers": [ { "number": 1, "name": "COVER" }, { "number": 88, "name": "볼트" } ],
  "views": { "plan": [0, 0, 80, 60], "side": [100, -20, -100, -5] },
  "segments": [
    { "id": 10, "instance": 1, "layer": 1, "projection": 0, "type": 0, "kind": "figure",
      "closed": true, "attributes": [4, 9], "fixedProjection": true,
      "elements": [
        { "id": 100, "line": { "start": [0, 0], "end": [80, 0.1] }, "attr": [3, 2, 0] },
        { "id": 101, "circle": { "centre": [20, 40], "radius": 4.5 }, "attr": [0, 0, 0] },
        { "id": 102, "arc": { "centre": [0, 0], "start": [5, 0], "end": [0, 5], "radius": 5 } },
        { "id": 103, "point": [-0.0, 5e-324] } ] },
    { "id": 20, "elements": [ { "circle": { "centre": [0.30000000000000004, 1e300], "radius": 7 } } ] },
    { "id": 90, "instance": 2, "layer": 88, "kind": "annotation",
      "notes": [ { "id": 91, "text": "M8X25.0", "anchor": [20, -12.5], "angle": 270.0,
                   "charSize": [3.0, 3.5, 0.25] } ] } ],
  "holes": [
    { "id": 7, "excluded": 1, "segments": [20, 10],
      "steps": [ { "type": 301, "layer": 1, "diameter": 14, "through": false, "depth": 8.6,
                   "chamfer1": 0.5, "chamfer2": 0, "entry": 1,
                   "attr1": [0, 0, 0], "attr2": [2, 1, 0] } ] } ] })";

TEST(DrawingFile, ReadsEveryFieldOfTheFormat) {
    qev::Drawing d = Parse(kExample);
    EXPECT_EQ(d.currentLayer, 1);
    EXPECT_EQ(d.layerNames.at(88), "볼트");
    // Stops the test here if the view is absent, as the next lines dereference it.
    ASSERT_TRUE(d.views.side);
    EXPECT_EQ(d.views.side->x0, -100);   // boxes come back normalised
    EXPECT_EQ(d.views.side->y1, -5);
    ASSERT_EQ(d.segments.size(), 3u);
    const qev::Segment& plate = d.segments[0];
    EXPECT_TRUE(plate.closed);
    EXPECT_TRUE(plate.fixedProjection);
    EXPECT_EQ(plate.attributes, (std::vector<int>{4, 9}));
    ASSERT_EQ(plate.elements.size(), 4u);
    EXPECT_EQ(plate.elements[0].figure.kind, QEV_FIG_LINE);
    // Exact comparison is right here: the reader has to give the double nearest to 0.1, which is
    // also what the compiler makes of the literal. The kind is checked first because it tells
    // which member of u holds the figure.
    EXPECT_EQ(plate.elements[0].figure.u.line.end.y, 0.1);
    EXPECT_EQ(plate.elements[0].attr.colour, 3);
    EXPECT_EQ(plate.elements[1].figure.u.circle.radius, 4.5);
    EXPECT_EQ(plate.elements[2].figure.kind, QEV_FIG_ARC);
    EXPECT_EQ(plate.elements[2].figure.u.arc.end.y, 5);
    EXPECT_EQ(plate.elements[3].figure.kind, QEV_FIG_POINT);
    // -0.0 == 0.0 is true in C++, so a plain comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(plate.elements[3].figure.u.point.x));
    const qev::Segment& note = d.segments[2];
    EXPECT_EQ(note.kind, qev::SegmentKind::Annotation);
    ASSERT_EQ(note.notes.size(), 1u);
    EXPECT_EQ(note.notes[0].text, "M8X25.0");
    EXPECT_EQ(note.notes[0].angle, 270.0);
    EXPECT_EQ(note.notes[0].charSize[1], 3.5);
    ASSERT_EQ(d.holes.size(), 1u);
    EXPECT_EQ(d.holes[0].segments, (std::vector<int>{20, 10}));
    const qev::HoleStepValue& step = d.holes[0].steps[0];
    EXPECT_EQ(step.type, 301);
    EXPECT_EQ(step.depth, 8.6);
    EXPECT_EQ(step.chamfer1, 0.5);
    EXPECT_EQ(step.entry, 1);
    // The triple [2, 1, 0] starts with the colour, then the line type. attr1 is all zeros in the
    // example, so swapping the two triples would fail here.
    EXPECT_EQ(step.attr2.colour, 2);
    EXPECT_EQ(step.attr2.lineType, 1);
}

TEST(DrawingFile, ReadWriteReadKeepsEverythingBitForBit) {
    qev::Drawing first = Parse(kExample);
    std::string text = Format(first);
    qev::Drawing second = Parse(text);
    ExpectSameDrawing(first, second);
    // Formatting the drawing read back must give the same text, so saving a file again without a
    // change does not alter it.
    EXPECT_EQ(Format(second), text);   // writing is stable
}

// Numbers that only survive with the shortest round-trip output: thirds, neighbours of
// ordinary values, the extremes of the double range.
TEST(DrawingFile, ComputedNumbersReadBackBitExact) {
    // std::nextafter(1.0, 2.0) is 1 + 2^-52, which needs 17 significant digits to come back; with
    // 15 it would print as 1. The value -2.5e-310 is subnormal, and 4 * atan(1) * 1e5 is π ×
    // 100000, a result with no short decimal form.
    const double values[] = {1.0 / 3.0, 4 * std::atan(1.0) * 1e5, std::nextafter(1.0, 2.0),
                             std::nextafter(0.1, 0.0), -2.5e-310, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(), -0.0, 123456789.12345679};
    qev::Drawing d;
    qev::Segment s;
    s.id = 1;
    // Segments, elements and notes share one set of ids, so the counter goes on from the segment's
    // 1: the nine arcs get 2 to 10 and the note 11.
    int id = 2;
    for (double v : values) {
        qev::Element e;
        e.id = id++;
        e.figure.kind = QEV_FIG_ARC;
        // The members are centre, start, end and radius. The radius uses the absolute value
        // because the reader refuses negative ones. Each derived value stays finite even for the
        // largest double, where adding 1e-9 changes nothing; an infinite one could not be written.
        e.figure.u.arc = {{v, -v}, {v / 7, v * 0.5}, {-v / 3, v}, std::fabs(v) + 1e-9};
        s.elements.push_back(e);
    }
    qev::Note n;
    n.id = id++;
    n.text = "M10X40.0";
    n.anchor = {values[0], values[1]};
    n.angle = values[2];
    s.notes.push_back(n);
    d.segments.push_back(s);
    // Reading normalises boxes, so the corners are picked already in order: about 0.1 below the
    // largest double in x, -2.5e-310 below it in y. Swapped corners would come back different and
    // fail the comparison.
    d.views.plan = qev::Box{values[3], values[4], values[5], values[5]};
    ExpectSameDrawing(d, Parse(Format(d)));
}

TEST(DrawingFile, OmittedFieldsTakeTheirDefaultsAndIdsAreAssignedAboveTheLargest) {
    // The largest id given among segments, elements and notes is 50; the element's 40 does not
    // matter. Holes are numbered apart: the only id given is 3, so the first hole gets 4 although
    // it stands before it and although the segments run up to 55.
    qev::Drawing d = Parse(R"({ "format": "qev-drawing", "version": 1, "segments": [
        { "elements": [ { "point": [1, 2] } ] },
        { "id": 50, "elements": [ { "id": 40, "line": { "start": [0, 0], "end": [1, 0] } }, { "point": [3, 4] } ] },
        { "kind": "annotation", "notes": [ { "text": "M6X10.0", "anchor": [0, 0] } ] } ],
      "holes": [ { "segments": [50], "steps": [] }, { "id": 3, "segments": [50], "steps": [
        { "type": 101, "diameter": 6.8 } ] } ] })");
    ASSERT_EQ(d.segments.size(), 3u);
    const qev::Segment& s = d.segments[0];
    EXPECT_EQ(s.instance, 1);
    EXPECT_EQ(s.layer, 0);
    EXPECT_EQ(s.projection, 0);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.kind, qev::SegmentKind::Figure);
    EXPECT_FALSE(s.closed);
    EXPECT_FALSE(s.fixedProjection);
    EXPECT_TRUE(s.attributes.empty());
    EXPECT_EQ(s.elements[0].attr.colour, 0);
    EXPECT_EQ(d.currentLayer, 0);
    // Assigned in document order, above 50, the largest id given.
    EXPECT_EQ(s.id, 51);
    EXPECT_EQ(s.elements[0].id, 52);
    EXPECT_EQ(d.segments[1].elements[1].id, 53);
    EXPECT_EQ(d.segments[2].id, 54);
    const qev::Note& n = d.segments[2].notes[0];
    EXPECT_EQ(n.id, 55);
    EXPECT_EQ(n.angle, 0.0);
    // The default character size is 3.0 in the first place and 0.0 in the last; it is used when
    // charSize is left out altogether.
    EXPECT_EQ(n.charSize[0], 3.0);
    EXPECT_EQ(n.charSize[2], 0.0);
    // Holes count on their own.
    EXPECT_EQ(d.holes[0].id, 4);
    const qev::HoleStepValue& step = d.holes[1].steps[0];
    EXPECT_EQ(step.layer, 0);
    EXPECT_FALSE(step.through);
    EXPECT_EQ(step.depth, 0.0);
    EXPECT_EQ(step.attr1.colour, 0);
}

// One input and the message it must give. The rows serve two purposes: the tests of ParseDrawing
// check path and words, and the tests of the quick reader use the body alone to compare the two
// readers.
struct MalformedRow {
    const char* name;
    std::string body;      // the drawing, or a fragment placed into a segment list
    std::string path;      // the JSON path the message must name ("" for syntax errors)
    std::string expected;  // words that must appear after "expected" or in the syntax error
};

// Pastes the fragment between the brackets unchecked, so a row can put broken JSON there as easily
// as a valid segment. The first object of the fragment is segments[0] in the expected paths.
std::string WithSegments(const std::string& segments) {
    return R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + segments + " ] }";
}

// A valid segment that takes ids 1 and 2. Rows put it in front to move the faulty segment to a
// later index, or to have an id that is already used.
const std::string kLine = R"({ "id": 1, "elements": [ { "id": 2, "line": { "start": [0, 0], "end": [1, 0] } } ] })";

// A drawing whose one segment is a note of this text, or a point whose x is this literal.
std::string WithNote(const std::string& text) {
    // The text goes in as raw JSON, without escaping. A caller that wants an escape has to write
    // it out, and one that passes a raw tab or an invalid UTF-8 byte gets exactly that in the
    // document.
    return WithSegments(R"({ "kind": "annotation", "notes": [ { "text": ")" + text + R"(", "anchor": [0, 0] } ] })");
}
// Takes the spelling of the number rather than a double, so that a row can choose its digits and
// length; y is fixed at 0.
std::string AtPoint(const std::string& x) { return WithSegments(R"({ "elements": [ { "point": [)" + x + ", 0] } ] })"); }

// The length rows go one past the limit of 1 << 20 = 1048576: a note of 2^20 + 1 letters, and "1."
// followed by 2^20 - 1 zeros, which is 2^20 + 1 characters. The NUL rows build a std::string and
// append '\0', as a C string would end there. In the first of them the document before the NUL has
// 41 characters, hence column 42.
std::vector<MalformedRow> MalformedRows() {
    return {
        {"bad JSON", R"({ "format": "qev-drawing", )", "", "line 1"},
        {"empty file", "", "", "unexpected end of input"},
        {"NaN literal", WithSegments(R"({ "elements": [ { "point": [NaN, 0] } ] })"), "", "syntax error"},
        // Both libraries stop at a NUL byte as at the end of the text: what follows would go unread.
        {"a NUL byte, then the real drawing", std::string(R"({ "format": "qev-drawing", "version": 1 })") + '\0' +
         WithSegments(kLine), "", "line 1, column 42: syntax error while parsing value - unexpected NUL byte; expected end of input"},
        {"a NUL byte at the end", WithSegments(kLine) + '\0', "", "unexpected NUL byte; expected end of input"},
        {"a NUL byte after white space", WithSegments(kLine) + "\n  " + '\0', "", "line 2, column 3: syntax error"},
        {"a note past the longest text", WithNote(std::string((1 << 20) + 1, 'a')), "segments[0].notes[0].text",
         "a text of at most 1048576 bytes"},
        {"a number past the longest text", AtPoint("1." + std::string((1 << 20) - 1, '0')),
         "segments[0].elements[0].point[0]", "a number of at most 1048576 characters"},
        {"a key past the longest text", R"({ "format": "qev-drawing", "version": 1, ")" + std::string((1 << 20) + 1, 'k') +
         R"(": 1 })", "the document", "keys of at most 1048576 bytes"},
        {"document not an object", "[1, 2]", "the document", "an object"},
        {"wrong format", R"({ "format": "qev-session", "version": 1 })", "format", "\"qev-drawing\""},
        {"missing format", R"({ "version": 1 })", "the document", "the field \"format\""},
        {"wrong version", R"({ "format": "qev-drawing", "version": 2 })", "version", "version 1"},
        {"segments not an array", R"({ "format": "qev-drawing", "version": 1, "segments": {} })",
         "segments", "an array"},
        {"id given as text", WithSegments(R"({ "id": "10" })"), "segments[0].id", "an integer"},
        {"fractional id", WithSegments(R"({ "id": 10.5 })"), "segments[0].id", "an integer"},
        {"id out of range", WithSegments(R"({ "id": 3000000000 })"), "segments[0].id", "at most 2147483647"},
        {"zero id", WithSegments(R"({ "id": 0 })"), "segments[0].id", "a positive integer"},
        {"coordinate as text", WithSegments(kLine + R"(, { "id": 3 }, { "elements": [ { "line": { "start": [0, "y"], "end": [1, 0] } } ] })"),
         "segments[2].elements[0].line.start[1]", "a number"},
        {"huge literal", WithSegments(R"({ "elements": [ { "line": { "start": [0, 1e999], "end": [1, 0] } } ] })"),
         "segments[0].elements[0].line.start[1]", "a finite number"},
        {"huge negative literal", WithSegments(R"({ "elements": [ { "circle": { "centre": [0, 0], "radius": -1e400 } } ] })"),
         "segments[0].elements[0].circle.radius", "a finite number"},
        {"point with three coordinates", WithSegments(R"({ "elements": [ { "point": [0, 1, 2] } ] })"),
         "segments[0].elements[0].point", "a point [x, y]"},
        {"missing line end", WithSegments(R"({ "elements": [ { "line": { "start": [0, 0] } } ] })"),
         "segments[0].elements[0].line", "the field \"end\""},
        {"unknown element kind", WithSegments(R"({ "elements": [ { "ellipse": { "centre": [0, 0] } } ] })"),
         "segments[0].elements[0]", "exactly one of \"line\""},
        {"two element kinds", WithSegments(R"({ "elements": [ { "point": [0, 0], "circle": { "centre": [0, 0], "radius": 1 } } ] })"),
         "segments[0].elements[0]", "exactly one of"},
        {"negative radius", WithSegments(R"({ "elements": [ { "circle": { "centre": [0, 0], "radius": -1 } } ] })"),
         "segments[0].elements[0].circle.radius", "a number of at least 0"},
        {"negative arc radius", WithSegments(R"({ "elements": [ { "arc": { "centre": [0, 0], "start": [1, 0], "end": [0, 1], "radius": -1 } } ] })"),
         "segments[0].elements[0].arc.radius", "a number of at least 0"},
        {"short attribute triple", WithSegments(R"({ "elements": [ { "point": [0, 0], "attr": [1, 2] } ] })"),
         "segments[0].elements[0].attr", "an attribute triple"},
        {"unknown segment kind", WithSegments(R"({ "kind": "text" })"), "segments[0].kind",
         "\"figure\" or \"annotation\""},
        {"closed given as 1", WithSegments(R"({ "closed": 1 })"), "segments[0].closed", "true or false"},
        {"misspelt field", WithSegments(R"({ "clsoed": true })"), "segments[0].clsoed", "no such field"},
        {"duplicate key", WithSegments(R"({ "id": 4, "id": 5 })"), "segments[0].id", "each key only once"},
        {"duplicate segment id", WithSegments(kLine + R"(, { "id": 1 })"), "segments[1].id",
         "an id not used before (segments[0].id has 1)"},
        {"element id used by a segment", WithSegments(kLine + R"(, { "id": 8, "elements": [ { "id": 1, "point": [0, 0] } ] })"),
         "segments[1].elements[0].id", "an id not used before"},
        {"note without text", WithSegments(R"({ "kind": "annotation", "notes": [ { "anchor": [0, 0] } ] })"),
         "segments[0].notes[0]", "the field \"text\""},
        {"hole naming a missing segment",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine +
             R"( ], "holes": [ { "segments": [1, 21], "steps": [] } ] })",
         "holes[0].segments[1]", "there is no segment 21"},
        {"duplicate hole id",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine +
             R"( ], "holes": [ { "id": 2, "segments": [1], "steps": [] }, { "id": 2, "segments": [1], "steps": [] } ] })",
         "holes[1].id", "an id not used before"},
        {"step without diameter",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine +
             R"( ], "holes": [ { "segments": [1], "steps": [ { "type": 101 } ] } ] })",
         "holes[0].steps[0]", "the field \"diameter\""},
        {"negative depth",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine +
             R"( ], "holes": [ { "segments": [1], "steps": [ { "type": 101, "diameter": 5, "depth": -2 } ] } ] })",
         "holes[0].steps[0].depth", "at least 0"},
        {"layer named twice",
         R"({ "format": "qev-drawing", "version": 1, "layers": [ { "number": 1, "name": "A" }, { "number": 1, "name": "B" } ] })",
         "layers[1].number", "a layer number not named before"},
        {"side view of three numbers", R"({ "format": "qev-drawing", "version": 1, "views": { "side": [0, 0, 1] } })",
         "views.side", "a box [x0, y0, x1, y1]"},
        {"unknown view", R"({ "format": "qev-drawing", "version": 1, "views": { "front": [0, 0, 1, 1] } })",
         "views.front", "no such field"},
    };
}

TEST(DrawingFile, RefusesMalformedInputNamingFilePathAndExpectation) {
    for (const MalformedRow& row : MalformedRows()) {
        SCOPED_TRACE(row.name);
        qev::Drawing d;
        // A value no row contains. Finding it again after the call shows that a refused text
        // leaves the caller's drawing alone instead of half filled.
        d.currentLayer = 42;
        std::string error;
        EXPECT_FALSE(qevhost::ParseDrawing(row.body, "plates.json", d, error));
        EXPECT_EQ(d.currentLayer, 42);   // untouched
        // rfind with position 0 looks at the start alone, so this tests that the message begins
        // with the file name.
        EXPECT_EQ(error.rfind("plates.json: ", 0), 0u) << error;
        if (!row.path.empty()) {
            // The colons on both sides pin the whole path. Without the second one, a row that
            // expects segments[0] would also pass on a message about segments[0].id.
            EXPECT_NE(error.find(": " + row.path + ": expected "), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
        }
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        // The syntax errors come from text with line breaks in it too, and the message must still
        // fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one message, one line: " << error;
    }
}

// A file with several faults names the one reading the format in order meets first: faults of the
// text before any value, the header before the lists, a segment's fields before its elements,
// a segment's own id before its elements' ids wherever the text puts them.
std::vector<MalformedRow> SeveralFaultRows() {
    // In most rows the fault to be named is not the first one in the text. In the row where an
    // element with id 5 stands before its segment's own "id": 5, the segment still claims 5 first,
    // and the element is the one reported. A reader that checks values as they stream past would
    // get such rows wrong.
    return {
        {"wrong format after a bad segment",
         R"({ "version": 1, "segments": [ { "id": "x" } ], "format": "qev-session" })", "format", "\"qev-drawing\""},
        {"a syntax error after a bad value", R"({ "format": "qev-drawing", "version": 1, "segments": [ { "id": "x" } ], )",
         "", "unexpected end of input"},
        {"a repeated key after a bad value",
         WithSegments(R"({ "id": "x" }, { "closed": true, "closed": false })"), "segments[1].closed", "each key only once"},
        {"a segment's field before its elements", WithSegments(R"({ "elements": [ { "point": "p" } ], "layer": "x" })"),
         "segments[0].layer", "an integer"},
        {"a segment's elements before its unknown fields",
         WithSegments(R"({ "clsoed": true, "elements": [ { "point": "p" } ] })"), "segments[0].elements[0].point",
         "a point [x, y]"},
        {"the first faulty element", WithSegments(R"({ "elements": [ { "point": [0, 0] }, { "point": 1 }, { "line": 2 } ] })"),
         "segments[0].elements[1].point", "a point"},
        {"the first faulty segment", WithSegments(R"({ "id": 3 }, { "layer": 1.5 }, { "id": -1 })"), "segments[1].layer",
         "an integer"},
        {"an element's id before its figure", WithSegments(R"({ "elements": [ { "ellipse": 1, "id": 0 } ] })"),
         "segments[0].elements[0].id", "a positive integer"},
        {"a segment's id claimed before its elements' written before it",
         WithSegments(R"({ "elements": [ { "id": 5, "point": [0, 0] } ], "id": 5 })"), "segments[0].elements[0].id",
         "an id not used before (segments[0].id has 5)"},
        {"a faulty element's id still claimed first",
         WithSegments(R"({ "id": 5, "elements": [ { "id": 5, "point": 1 } ] })"), "segments[0].elements[0].id",
         "an id not used before (segments[0].id has 5)"},
        {"an id first used in an earlier segment's element",
         WithSegments(R"({ "id": 1, "elements": [ { "id": 7, "point": [0, 0] } ] }, { "id": 7 })"), "segments[1].id",
         "an id not used before (segments[0].elements[0].id has 7)"},
        {"an id first used by a note",
         WithSegments(R"({ "kind": "annotation", "notes": [ { "id": 4, "text": "M6", "anchor": [0, 0] } ] }, { "id": 4 })"),
         "segments[1].id", "an id not used before (segments[0].notes[0].id has 4)"},
        {"segments before holes",
         R"({ "format": "qev-drawing", "version": 1, "holes": [ { "segments": "x", "steps": [] } ], "segments": [ { "id": "x" } ] })",
         "segments[0].id", "an integer"},
        {"a hole's missing field before its unknown one",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine + R"( ], "holes": [ { "bogus": 1 } ] })",
         "holes[0]", "the field \"segments\""},
        {"a list that is no array", R"({ "format": "qev-drawing", "version": 1, "segments": { "id": 1 } })", "segments",
         "an array"},
        {"a segment that is no object", WithSegments(R"({ "id": 1 }, [ { "id": 2 } ])"), "segments[1]", "an object"},
        {"elements that are no array", WithSegments(R"({ "elements": { "point": [0, 0] } })"), "segments[0].elements",
         "an array"},
        {"unknown top-level field after the lists", R"({ "format": "qev-drawing", "version": 1, "sgements": [] })",
         "sgements", "no such field"},
        {"a NUL byte after a document with a bad value",
         std::string(R"({ "format": "qev-session", "version": 1 })") + '\0' + "{}", "", "unexpected NUL byte"},
    };
}

TEST(DrawingFile, OfSeveralFaultsNamesTheOneMetFirstInReadingOrder) {
    // Same check as for single faults, but here the path carries the meaning: any of the faults
    // would be a reason to refuse, and just one path is right.
    for (const MalformedRow& row : SeveralFaultRows()) {
        SCOPED_TRACE(row.name);
        qev::Drawing d;
        std::string error;
        EXPECT_FALSE(qevhost::ParseDrawing(row.body, "plates.json", d, error));
        if (!row.path.empty()) {
            EXPECT_NE(error.find(": " + row.path + ": expected "), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
        }
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
    }
}

// 80,000 keys in one object once took 38 s to refuse, from a scan of the object per key.
TEST(DrawingFile, AnObjectOfManyKeysIsRefusedAtOnce) {
    std::string keys;
    // Makes "k0": 1, "k1": 1 and so on up to k79999, without a comma in front, so that each row
    // can add its own braces and neighbours.
    for (int i = 0; i < 80000; ++i) keys += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
    struct Row {
        const char* name;
        std::string body;
        std::string path;
        std::string expected;
    };
    // The repeated key is the last of the object, so the search for duplicates has to get through
    // all 80,000 keys. In the other rows each key is unknown, and the message must name the first
    // in the text, k0.
    const Row rows[] = {
        {"a key repeated at the end", WithSegments("{ " + keys + R"(, "k79999": 2 })"), "segments[0].k79999",
         "each key only once"},
        {"unknown keys of a segment", WithSegments("{ " + keys + " }"), "segments[0].k0", "no such field"},
        {"unknown keys of an element", WithSegments(R"({ "elements": [ { "point": [0, 0], )" + keys + " } ] }"),
         "segments[0].elements[0].k0", "no such field"},
        {"unknown keys of the document", R"({ "format": "qev-drawing", "version": 1, )" + keys + " }", "k0",
         "no such field"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::Drawing d;
        std::string error;
        EXPECT_FALSE(qevhost::ParseDrawing(row.body, "plates.json", d, error));
        // The message is cut to 300 characters on failure, so that one that quoted the input would
        // not flood the log.
        EXPECT_NE(error.find(": " + row.path + ": expected " + row.expected), std::string::npos) << error.substr(0, 300);
    }
}

// Degenerate values that real drawings hold: read and written back as they are.
TEST(DrawingFile, ZeroRadiiAndZeroDiametersReadAndWriteBackUnchanged) {
    // Zero is the lowest value the format takes for a radius or a diameter. One radius is written
    // 0 and the other 0.0, and both must read as the same double.
    const std::string text = R"({ "format": "qev-drawing", "version": 1, "segments": [
        { "id": 1, "elements": [ { "id": 2, "circle": { "centre": [20, 40], "radius": 0 } },
                                 { "id": 3, "arc": { "centre": [0, 0], "start": [0, 0], "end": [0, 0], "radius": 0.0 } } ] } ],
      "holes": [ { "id": 1, "segments": [1], "steps": [ { "type": 101, "diameter": 0, "depth": 8 } ] } ] })";
    qev::Drawing d = Parse(text);
    ASSERT_EQ(d.segments.size(), 1u);
    EXPECT_EQ(d.segments[0].elements[0].figure.kind, QEV_FIG_CIRCLE);
    EXPECT_EQ(d.segments[0].elements[0].figure.u.circle.radius, 0.0);
    EXPECT_EQ(d.segments[0].elements[1].figure.u.arc.radius, 0.0);
    EXPECT_EQ(d.holes[0].steps[0].diameter, 0.0);
    std::string written = Format(d);
    // The writer gives whole numbers a fraction: 20 and 40 in the input come out as 20.0 and 40.0.
    // The test looks for the exact text, spacing included, so a change of the writer's layout
    // fails here as well.
    EXPECT_NE(written.find(R"("circle": { "centre": [20.0, 40.0], "radius": 0.0 })"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("diameter": 0.0)"), std::string::npos) << written;
    ExpectSameDrawing(d, Parse(written));

    // The other side of the limit. -1e-300 is far below any tolerance, yet it is refused, so the
    // check has to go by sign and not by closeness to zero.
    const MalformedRow rows[] = {
        {"negative diameter",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ )" + kLine +
             R"( ], "holes": [ { "segments": [1], "steps": [ { "type": 101, "diameter": -0.5 } ] } ] })",
         "holes[0].steps[0].diameter", "a number of at least 0"},
        {"negative radius", WithSegments(R"({ "elements": [ { "circle": { "centre": [0, 0], "radius": -1e-300 } } ] })"),
         "segments[0].elements[0].circle.radius", "a number of at least 0"},
    };
    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.name);
        qev::Drawing refused;
        std::string error;
        EXPECT_FALSE(qevhost::ParseDrawing(row.body, "plates.json", refused, error));
        EXPECT_NE(error.find(": " + row.path + ": expected " + row.expected), std::string::npos) << error;
    }
}

// Deep nesting is refused early, in time and memory proportional to the input.
TEST(DrawingFile, RefusesNestingFarBeyondTheFormat) {
    // The brackets are balanced, so apart from the depth the text is well-formed JSON. A reader
    // that recursed once per level without a limit could run out of stack on 200,000 of them.
    const std::size_t depth = 200000;
    std::string text = R"({ "format": "qev-drawing", "version": 1, "segments": )" + std::string(depth, '[') +
                       std::string(depth, ']') + "}";
    qev::Drawing d;
    std::string error;
    EXPECT_FALSE(qevhost::ParseDrawing(text, "plates.json", d, error));
    // Just the start of the path is compared, as it goes on with one [0] per level down to where
    // the reader gave up. The limit itself, 64 levels, is checked in the words that follow it.
    EXPECT_EQ(error.rfind("plates.json: segments[0][0]", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find("expected at most 64 levels of nesting"), std::string::npos) << error.substr(0, 200);
}

// Gives each test its own temporary folder, removed afterwards. The tests count the files in it,
// so nothing else may be written there.
class DrawingFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::MakeTempFolder("qevhost_drawing");
        // A fatal failure in SetUp makes googletest skip the test body. Without it the tests would
        // join their file names to an empty path and write into the working directory.
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { test_support::RemoveTempFolder(folder_); }
    // Counts the direct entries of the folder, so a temporary file left beside the result shows up
    // as a second one.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    // Returns the whole content, so that a test can compare a file before and after without
    // parsing it.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder_;
};

TEST_F(DrawingFileOnDisk, WritesAtomicallyAndReadsBack) {
    qev::Drawing d = Parse(kExample);
    std::string path = (folder_ / "result.json").string();
    std::string error;
    ASSERT_TRUE(qevhost::WriteDrawingFile(path, d, error)) << error;
    // The second write meets an existing file, the case where a rename or a leftover temporary
    // could go wrong. One entry afterwards means it was replaced in place.
    ASSERT_TRUE(qevhost::WriteDrawingFile(path, d, error)) << error;   // replaces the old one
    EXPECT_EQ(FilesInFolder(), 1u);                                       // no temporary left
    qev::Drawing back;
    ASSERT_TRUE(qevhost::ReadDrawingFile(path, back, error)) << error;
    ExpectSameDrawing(d, back);
}

TEST_F(DrawingFileOnDisk, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    std::string path = (folder_ / "result.json").string();
    std::string error;
    ASSERT_TRUE(qevhost::WriteDrawingFile(path, Parse(kExample), error)) << error;
    // Taken once, before three writes that fail in different ways. The comparison at the end
    // covers all three: bytes unchanged and still one file in the folder.
    std::string before = Slurp(path);

    qev::Drawing broken = Parse(kExample);
    // JSON has no spelling for NaN, so the writer has to refuse the drawing. The message names the
    // element by its id, 100, since a drawing in memory has no JSON path to quote.
    broken.segments[0].elements[0].figure.u.line.end.x = std::nan("");
    EXPECT_FALSE(qevhost::WriteDrawingFile(path, broken, error));
    EXPECT_NE(error.find("not a finite number"), std::string::npos) << error;
    EXPECT_NE(error.find("element 100"), std::string::npos) << error;

    qev::Drawing odd = Parse(kExample);
    // The kind is a plain number, so it can hold a value the format has no element for. The writer
    // must report it instead of leaving the element out.
    odd.segments[0].elements[0].figure.kind = 5;
    EXPECT_FALSE(qevhost::WriteDrawingFile(path, odd, error));
    EXPECT_NE(error.find("figure kind 5"), std::string::npos) << error;

    // Here the drawing is fine and the folder for it does not exist, so the failure comes from the
    // file system. The message must carry the path, as the caller has nothing else to tell which
    // file was meant.
    EXPECT_FALSE(qevhost::WriteDrawingFile((folder_ / "missing" / "r.json").string(), Parse(kExample), error));
    EXPECT_NE(error.find("missing/r.json"), std::string::npos) << error;

    EXPECT_EQ(Slurp(path), before);
    EXPECT_EQ(FilesInFolder(), 1u);
}

// The file is read as a stream: the same drawing and the same complaints as from its text.
TEST_F(DrawingFileOnDisk, AFileReadsAsItsTextDoes) {
    const std::string bad = WithSegments(kLine + R"(, { "id": 3, "elements": [ { "point": [0, "y"] } ] })");
    // One file per outcome: valid, a wrong value, a text cut off after 60 characters, and a NUL
    // byte with a second document after it. std::string(1, '\0') gives a length explicitly; a
    // literal would add nothing.
    const std::pair<const char*, std::string> files[] = {{"good.json", kExample},
                                                          {"bad.json", bad},
                                                          {"cut.json", bad.substr(0, 60)},
                                                          {"nul.json", kExample + ("\n\n" + std::string(1, '\0')) + kExample}};
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        std::string path = (folder_ / name).string();
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before it is read. Binary mode keeps the bytes as they are in text.
        std::ofstream(path, std::ios::binary) << text;
        qev::Drawing fromFile, fromText;
        std::string fileError, textError;
        bool fileOk = qevhost::ReadDrawingFile(path, fromFile, fileError);
        // The path is handed over as the name, so both messages begin alike and can be compared as
        // whole strings, line and column included.
        bool textOk = qevhost::ParseDrawing(text, path, fromText, textError);
        EXPECT_EQ(fileOk, textOk);
        EXPECT_EQ(fileError, textError);
        if (fileOk) ExpectSameDrawing(fromFile, fromText);
    }
}

TEST_F(DrawingFileOnDisk, AMissingFileOrAFolderIsNamedInTheMessage) {
    qev::Drawing d;
    std::string error;
    EXPECT_FALSE(qevhost::ReadDrawingFile((folder_ / "nope.json").string(), d, error));
    EXPECT_NE(error.find("nope.json"), std::string::npos) << error;
    // The folder exists, so a message that it cannot be found would mislead; the text has to say
    // that it is a folder.
    EXPECT_FALSE(qevhost::ReadDrawingFile(folder_.string(), d, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

}  // namespace

namespace fastread {

// The quick reader must accept exactly what the strict reader accepts, into the same drawing:
// the strict reader gives the messages only after the quick one refused.
void ExpectReadersAgree(const std::string& text) {
    // Reads one text three times: by the quick reader from memory, by the strict one, and by the
    // quick one from a stream. The strict result is the measure, so a caller states no expected
    // outcome and may pass valid and invalid text alike. The ASSERTs leave this function but not
    // the caller's loop, which goes on with its next row.
    qev::Drawing fast, strict;
    std::string error;
    const bool fastOk = qevhost::FastParseDrawing(text, fast);
    const bool strictOk = qevhost::ParseDrawingStrictly(text, "t.json", strict, error);
    // The message says which way the two differ: either a valid file was refused, or the strict
    // reader's complaint is shown about a text the quick one let through.
    ASSERT_EQ(fastOk, strictOk) << (strictOk ? "the quick reader refused a valid file" : error) << "\n"
                                << text.substr(0, 400);
    // Drawings are compared only after acceptance; what a refused text leaves in them is not part
    // of the agreement.
    if (fastOk) ExpectSameDrawing(fast, strict);
    qev::Drawing fastStream;
    std::istringstream in(text);
    // The stream is a separate case because the text then arrives in chunks, and a number or a
    // string may be split between two of them.
    ASSERT_EQ(qevhost::FastReadDrawing(in, fastStream), strictOk) << "read from a stream";
    if (strictOk) ExpectSameDrawing(fastStream, strict);
}

// Binary mode, as corpus files may hold any bytes and a translated line end would test a different
// text.
std::string ReadCorpusFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DrawingFastReader, RefusesWhatTheStrictReaderRefuses) {
    std::vector<MalformedRow> rows = MalformedRows();
    // The temporary vector lives as long as the loop over it, so moving the rows out of it is
    // fine. Both tables are used, since a text with several faults can make a reader stop at a
    // different place.
    for (MalformedRow& row : SeveralFaultRows()) rows.push_back(std::move(row));
    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectReadersAgree(row.body);
    }
}

// Where the two libraries differ on their own, the quick reader follows nlohmann.
TEST(DrawingFastReader, FollowsTheStrictReaderWhereTheLibrariesDiffer) {
    const std::string point = R"({ "format": "qev-drawing", "version": 1, "segments": [ { "elements": [ { "point": )";
    // Takes the whole value of the point, brackets included, unlike AtPoint, which takes just the
    // x. That leaves the rows free to choose both coordinates.
    auto atPoint = [&](const std::string& value) { return point + value + " } ] } ] }"; };
    auto withNote = WithNote;
    std::string escapedA;
    for (int i = 0; i < (1 << 20); ++i) escapedA += "\\u0041";
    // The rows carry no expected result: a row passes when both readers accept into equal drawings
    // or both refuse. Several come in pairs on the two sides of a limit, such as ...3157e308, the
    // largest double, and ...3159e308, which overflows.
    const struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"the example", kExample},
        {"minus zero as an integer", atPoint("[-0, -0.0]")},
        {"integers beyond 64 bits", atPoint("[18446744073709551616, -9223372036854775809]")},
        {"the largest integers of 64 bits", atPoint("[18446744073709551615, -9223372036854775808]")},
        {"underflow to zero and a subnormal", atPoint("[1e-400, 4.9e-324]")},
        {"the largest double", atPoint("[1.7976931348623157e308, -1.7976931348623157e308]")},
        {"beyond the largest double", atPoint("[1.7976931348623159e308, 0]")},
        {"a long mantissa", atPoint("[0.1000000000000000055511151231257827021181583404541015625, 3]")},
        {"an exponent on a fraction", atPoint("[0.001e310, 1E-2]")},
        {"a leading zero", atPoint("[01, 0]")},
        {"an id beyond 64 bits", WithSegments(R"({ "id": 99999999999999999999 })")},
        {"an id of minus zero", WithSegments(R"({ "id": -0 })")},
        {"version 1.0", R"({ "format": "qev-drawing", "version": 1.0 })"},
        {"version 1e0", R"({ "format": "qev-drawing", "version": 1e0 })"},
        {"a byte order mark", "\xEF\xBB\xBF" + WithSegments(kLine)},
        {"half a byte order mark", "\xEF\xBB" + WithSegments(kLine)},
        {"a NUL byte after the document", WithSegments(kLine) + std::string(1, '\0') + "x"},
        {"a NUL byte at the end", WithSegments(kLine) + std::string(1, '\0')},
        {"text after the document", WithSegments(kLine) + " {}"},
        {"a trailing comma", WithSegments(kLine + ",")},
        {"a comment", WithSegments(kLine) + " // done"},
        {"an escaped NUL in a note", withNote("a\\u0000b")},
        {"a surrogate pair", withNote("\\uD83D\\uDE00")},
        {"a lone high surrogate", withNote("\\uD83D")},
        {"a lone low surrogate", withNote("\\uDE00")},
        {"a surrogate in UTF-8", withNote("\xED\xA0\x80")},
        {"an overlong NUL", withNote("\xC0\x80")},
        {"an overlong slash", withNote("\xE0\x80\xAF")},
        {"a byte never in UTF-8", withNote("\xFF")},
        {"a cut sequence", withNote("\xE2\x82")},
        {"beyond U+10FFFF", withNote("\xF4\x90\x80\x80")},
        {"valid UTF-8", withNote("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"a raw tab in a string", withNote("a\tb")},
        {"every escape", withNote("\\\" \\\\ \\/ \\b \\f \\n \\r \\t")},
        {"an unknown escape", withNote("\\x41")},
        {"ids that run out", WithSegments(R"({ "id": 2147483647 }, { })")},
        {"ids assigned up to the last", WithSegments(R"({ "id": 2147483646 }, { })")},
        {"a hole naming an assigned id",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ { "id": 4 }, { } ],
             "holes": [ { "segments": [5], "steps": [] }, { "id": 1, "segments": [4], "steps": [] } ] })"},
        {"an empty segment list of holes", R"({ "format": "qev-drawing", "version": 1, "holes": [ { "segments": [], "steps": [] } ] })"},
        {"layers and views", R"({ "format": "qev-drawing", "version": 1, "layers": [ { "name": "A", "number": -3 } ],
                                  "views": { "side": [5, 5, -5, 1e2] } })"},
        {"a layer without a name", R"({ "format": "qev-drawing", "version": 1, "layers": [ { "number": 1 } ] })"},
        {"a null where an object goes", R"({ "format": "qev-drawing", "version": 1, "views": null })"},
        {"an arc with its fields out of order",
         WithSegments(R"({ "elements": [ { "attr": [1, 2, 3], "arc": { "radius": 2, "end": [0, 1], "centre": [0, 0], "start": [1, 0] }, "id": 9 } ] })")},
        {"a radius that is a point", WithSegments(R"({ "elements": [ { "circle": { "centre": [0, 0], "radius": [1] } } ] })")},
        {"a step of every field",
         R"({ "format": "qev-drawing", "version": 1, "segments": [ { "id": 1 } ], "holes": [ { "id": 3, "excluded": -1, "segments": [1],
             "steps": [ { "attr2": [1, 2, 3], "entry": 2, "chamfer2": 0.5, "chamfer1": 0, "depth": 3, "through": true,
                          "diameter": 4, "layer": 7, "type": 101, "attr1": [4, 5, 6] } ] } ] })"},
        {"a step attribute of four", R"({ "format": "qev-drawing", "version": 1, "segments": [ { "id": 1 } ],
             "holes": [ { "segments": [1], "steps": [ { "type": 1, "diameter": 4, "attr1": [4, 5, 6, 7] } ] } ] })"},
        {"segment fields of every kind", WithSegments(R"({ "fixedProjection": false, "attributes": [], "closed": true,
             "kind": "figure", "type": -2, "projection": 3, "layer": 4, "instance": 0, "id": 6, "notes": [], "elements": [] })")},
        // RapidJSON stops at these; the quick reader reads them on as nlohmann does.
        {"zero with an exponent past the double range", atPoint("[0e309, 0]")},
        {"zero with a fraction and a long exponent", atPoint("[-0.000e99999999999, 1]")},
        {"309 digits, then e-300", atPoint("[" + std::string(309, '9') + "e-300, 0]")},
        {"309 digits, a fraction, then e-300", atPoint("[-" + std::string(309, '9') + ".5e-300, 0]")},
        {"the largest double, every digit written", atPoint("[17976931348623157" + std::string(292, '0') + ", 0]")},
        {"such numbers in every kind of place",
         R"({ "format": "qev-drawing", "version": 1, "views": { "plan": [0e309, 0, 1, 1] },
             "segments": [ { "id": 1, "kind": "annotation",
               "notes": [ { "text": "x", "anchor": [0E+400, 1], "angle": )" + std::string(320, '1') + R"(e-300,
                            "charSize": [1, 0.0e999, 3] } ] } ],
             "holes": [ { "segments": [1], "steps": [ { "type": 1, "diameter": 0e310, "depth": 0e311 } ] } ] })"},
        {"such a number as an id", WithSegments(R"({ "id": 0e309 })")},
        {"such a number as a layer", WithSegments(R"({ "layer": )" + std::string(309, '9') + "e-300 }")},
        {"such a number that is infinite", atPoint("[" + std::string(400, '9') + ", 0]")},
        {"such a number, then a sign", atPoint("[0e309-1, 0]")},
        {"such a number, then a point", atPoint("[0e309.5, 0]")},
        {"such a number as the document", "0e309"},
        {"such a number in an unknown field", WithSegments(R"({ "colour": 0e309 })")},
        {"the longest text", withNote(std::string(1 << 20, 'a'))},
        {"a byte past the longest text", withNote(std::string((1 << 20) + 1, 'a'))},
        {"the longest text spelt in six times as many bytes", withNote(escapedA)},
        {"the longest number", AtPoint("1." + std::string((1 << 20) - 2, '0'))},
        {"a digit past the longest number", AtPoint("1." + std::string((1 << 20) - 1, '0'))},
        {"charSize of two", withNote("x").replace(withNote("x").find("\"anchor\""), 0, R"("charSize": [1, 2], )")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectReadersAgree(row.text);
    }
}

// A stream is read in chunks of 1 MiB: a number RapidJSON stops at may begin in one and end in
// the next, or end where a chunk does.
TEST(DrawingFastReader, ReadsNumbersRapidJsonStopsAtAcrossTheStreamsChunks) {
    // The chunk size has to match the one the stream reader uses. With another value the test
    // would still pass, but the numbers would no longer lie on a boundary.
    const std::size_t chunk = std::size_t{1} << 20;
    const std::string number = std::string(309, '9') + "e-300";
    // The number has 309 + 5 = 314 characters. The five cases put the boundary right before it,
    // after its first digit, among the nines, before its last character and right after it.
    for (std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{200}, number.size() - 1, number.size()}) {
        SCOPED_TRACE("the first chunk holds " + std::to_string(before) + " bytes of the number");
        std::string text = WithSegments(R"({ "kind": "annotation", "notes": [ { "text": "", "anchor": [0, 0] } ] }, )" +
                                        std::string(R"({ "elements": [ { "point": [)") + number + ", 0] } ] }");
        // Pads the note, which stands in front of the number, so that the number moves to offset
        // chunk - before. If it starts at p, the padding is chunk - before - p letters; for before
        // = 0 that ends at p + (chunk - p) = chunk. The 9 is the length of "text": " with its
        // opening quote. The padding stays under 1 << 20 bytes, so the note itself is within the
        // limit.
        text.insert(text.find(R"("text": ")") + 9, std::string(chunk - before - text.find(number), 'p'));
        // Guards the arithmetic above: if WithSegments or the fragment changes, this fails instead
        // of the test quietly missing the boundary.
        ASSERT_EQ(text.find(number), chunk - before);
        ExpectReadersAgree(text);
    }
}

// A text made as it is read: head, then a run of one byte, then tail; it counts what it served.
class GeneratedText : public std::streambuf {
public:
    // The run is 64 bits wide because it is meant to be longer than 2^32, and it costs no memory:
    // the letters are made in underflow, 64 KiB at a time.
    GeneratedText(std::string head, std::uint64_t run, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), run_(run) {}
    // Counts bytes handed to the stream in whole chunks, so it can be up to one chunk more than
    // the reader has looked at.
    std::uint64_t Served() const { return served_; }

private:
    std::string head_, tail_;
    std::uint64_t run_, served_ = 0;
    char chunk_[1 << 16];

    // The stream calls this when its buffer is used up. Each byte is found from its position in
    // the whole text: below head_.size() in the head, then run_ times the letter a, then the tail.
    // Past the end n stays 0, and eof is returned.
    int_type underflow() override {
        std::size_t n = 0;
        for (; n < sizeof chunk_; ++n) {
            const std::uint64_t at = served_ + n;
            if (at < head_.size()) chunk_[n] = head_[at];
            else if (at < head_.size() + run_) chunk_[n] = 'a';
            else if (at < head_.size() + run_ + tail_.size()) chunk_[n] = tail_[at - head_.size() - run_];
            else break;
        }
        if (n == 0) return traits_type::eof();
        served_ += n;
        // Hands the fresh chunk to the stream with the read position at its start. The first
        // character is returned but not consumed, as underflow requires.
        setg(chunk_, chunk_, chunk_ + n);
        // to_int_type maps the character to a value that cannot be taken for eof, which a plain
        // conversion of a negative char could be.
        return traits_type::to_int_type(chunk_[0]);
    }
};

// A note of 2^32 + 5 bytes is no note of 5 bytes: the quick reader refuses it after about the
// longest text the format takes, holding no more than that.
TEST(DrawingFastReader, RefusesANoteOfFourGibibytesAfterItsFirstMebibytes) {
    const std::string note = WithNote("");
    // The first pair of adjacent quotes in the document is the empty note text; adding 1 gives the
    // place between them, where the run goes in.
    const std::size_t at = note.find(R"("")") + 1;
    // 2^32 + 5 cut to 32 bits is 5, so a reader that kept the length in 32 bits would take this
    // for a short, valid note.
    GeneratedText text(note.substr(0, at), (std::uint64_t{1} << 32) + 5, note.substr(at));
    std::istream in(&text);
    qev::Drawing d;
    EXPECT_FALSE(qevhost::FastReadDrawing(in, d));
    // The refusal must come from the limit of 1 MiB and not from reaching the end. 8 MiB leaves
    // room for chunks read ahead and is still 512 times less than the 4 GiB on offer.
    EXPECT_LT(text.Served(), std::uint64_t{8} << 20);
}

// The fuzz corpus, and each of its files cut, with a byte dropped, doubled or changed: the two
// readers accept and refuse alike, and read alike what they accept.
TEST(DrawingFastReader, ReadsTheFuzzCorpusAndItsMutationsAsTheStrictReaderDoes) {
    // A fixed seed makes a failure repeatable. The generator runs on from file to file, so the
    // positions also depend on the order in which the folder lists its files.
    std::mt19937 random(13);
    // Characters that change the structure or a number, a byte that starts a surrogate in UTF-8,
    // and NUL. This is an array of char and not a string, so sizeof counts 15 entries with no
    // terminator added.
    const char changes[] = {'"', ',', ':', '[', ']', '{', '}', '0', '-', '.', 'e', ' ', '\\', '\xED', '\0'};
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(QEVHOST_FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = ReadCorpusFile(entry.path());
        ++files;
        ExpectReadersAgree(text);
        // An empty file has no position to change, and text.size() - 1 would wrap round to the
        // largest value. The file itself has been compared above.
        for (int k = 0; k < 300 && !text.empty(); ++k) {
            std::string mutated = text;
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            // The four kinds take turns: cut, drop a byte, repeat a piece of 1 to 23 bytes, change
            // a byte. For the last kind k is 3, 7, 11 and so on, and as 4 and 15 have no common
            // factor, k % 15 reaches all 15 entries of changes.
            switch (k % 4) {
            case 0: mutated.resize(at); break;
            case 1: mutated.erase(at, 1); break;
            case 2: mutated.insert(at, text.substr(at, std::min<std::size_t>(text.size() - at, 1 + k % 23))); break;
            default: mutated[at] = changes[static_cast<std::size_t>(k) % sizeof changes]; break;
            }
            // Gives the mutation number and the position, which together with the file name are
            // enough to rebuild the failing text.
            SCOPED_TRACE("mutation " + std::to_string(k) + " at " + std::to_string(at));
            ExpectReadersAgree(mutated);
        }
    }
    // A wrong or empty folder would otherwise pass without comparing anything.
    EXPECT_GT(files, 0u);
}

// Doubles of every magnitude, printed as the writer prints them and as other programs might, read
// to the same bits by both readers.
TEST(DrawingFastReader, ReadsRandomDoublesToTheBitsTheStrictReaderReads) {
    std::mt19937_64 random(7);
    std::string coordinates;
    for (int i = 0; i < 3000; ++i) {
        double v = 0;
        do {
            // Random bits rather than a random value: each exponent is equally likely, so very
            // large, very small and subnormal numbers all turn up. A uniform distribution over the
            // values would give almost nothing but huge ones.
            const std::uint64_t bits = random();
            // Copies the bits into a double. The loop draws again for the patterns that mean
            // infinity or NaN, which JSON cannot express.
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        if (!coordinates.empty()) coordinates += ", ";
        char buffer[64];
        // Three spellings in turn: the project's own writer, 17 significant digits, which are
        // enough to identify a double, and 26 digits, more than needed, so that the reader must
        // round a long mantissa correctly. The longest of them has 33 characters and fits the
        // buffer.
        switch (i % 3) {
        case 0: qevhost::AppendNumber(v, coordinates); break;
        case 1: std::snprintf(buffer, sizeof buffer, "%.17g", v); coordinates += buffer; break;
        default: std::snprintf(buffer, sizeof buffer, "%.25e", v); coordinates += buffer; break;
        }
    }
    ExpectReadersAgree(WithSegments(R"({ "attributes": [], "elements": [ { "point": [0, 0] } ] })"));
    std::string elements;
    std::size_t start = 0;
    // Cuts the list back into pairs. The piece from start to the second comma still has its first
    // comma, so it goes into the brackets as it is, x and y with the spelling they were given.
    while (start < coordinates.size()) {
        std::size_t comma = coordinates.find(", ", start);
        std::size_t second = comma == std::string::npos ? std::string::npos : coordinates.find(", ", comma + 2);
        if (second == std::string::npos) break;
        if (!elements.empty()) elements += ", ";
        elements += R"({ "point": [)" + coordinates.substr(start, second - start) + "] }";
        start = second + 2;
    }
    // The elements have no ids, so both readers also have to assign the same ones in document
    // order for the drawings to agree.
    ExpectReadersAgree(WithSegments(R"({ "elements": [ )" + elements + " ] }"));
}

}  // namespace fastread
