// Pictures and DXF export of drawings built in code.
#include "platform/system/atomic_file.h"
#include "qevhost/render/dxf_writer.h"
#include "qevhost/render/font_fallback.h"
#include "qevhost/render/output.h"
#include "qevhost/render/picture.h"
#include "qevhost/render/style.h"
#include "tests/support/temp_folder.h"

#include <cairo.h>
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qev::Box;
using qev::Drawing;

// Absolute, in drawing units. It absorbs the rounding of computed corners such as 10 cos 330.
constexpr double kTolerance = 1e-6;

// The braces zero the whole record first, so fields that a figure kind does not use hold no stray
// values. The other builders below do the same.
FigureRecord Line(double x0, double y0, double x1, double y1) {
    FigureRecord f{};
    f.kind = 1;
    f.u.line.start = {x0, y0};
    f.u.line.end = {x1, y1};
    return f;
}

FigureRecord Circle(double cx, double cy, double r) {
    FigureRecord f{};
    f.kind = 2;
    f.u.circle.centre = {cx, cy};
    f.u.circle.radius = r;
    return f;
}

// Counter-clockwise from (cx + r cos a0, ...) to (cx + r cos a1, ...), angles in degrees.
FigureRecord Arc(double cx, double cy, double r, double a0, double a1) {
    // atan(1) is a quarter of pi, so this is pi / 180. Arc(0, 0, 10, 0, 90) then starts at (10, 0)
    // and ends at (0, 10), up to rounding.
    const double rad = std::atan(1.0) * 4 / 180;
    FigureRecord f{};
    f.kind = 3;
    f.u.arc.centre = {cx, cy};
    // The record keeps two end points and a radius but no angles. Swapping start and end therefore
    // gives the rest of the circle, not the same arc.
    f.u.arc.start = {cx + r * std::cos(a0 * rad), cy + r * std::sin(a0 * rad)};
    f.u.arc.end = {cx + r * std::cos(a1 * rad), cy + r * std::sin(a1 * rad)};
    f.u.arc.radius = r;
    return f;
}

// Besides being a figure of its own, a point serves several tests as a way to stretch the
// drawing's extent without adding a line.
FigureRecord Point(double x, double y) {
    FigureRecord f{};
    f.kind = 9;
    f.u.point = {x, y};
    return f;
}

// Appends a figure segment of the given figures, all with one attribute triple.
qev::Segment& AddSegment(Drawing& d, int layer, std::initializer_list<FigureRecord> figures,
                         QevAttr attr = {0, 0, 0}) {
    qev::Segment segment;
    // Ids follow from the position: the first segment is 10 with elements 1000, 1001 and so on,
    // the second is 11 with elements from 1100. The tests of error messages spell these numbers
    // out, so a change here breaks their expected words.
    segment.id = static_cast<int>(d.segments.size()) + 10;
    segment.layer = layer;
    int element = segment.id * 100;
    for (const FigureRecord& f : figures) {
        qev::Element e;
        e.id = element++;
        e.figure = f;
        e.attr = attr;
        segment.elements.push_back(e);
    }
    d.segments.push_back(segment);
    // The caller may go on filling the segment through this reference, but should do so before
    // adding another segment to the drawing.
    return d.segments.back();
}

// Numbers its segment and note by the same scheme as AddSegment, so a note in the second segment
// is 1100. The character size keeps the default of qev::Note; tests that need another set it
// afterwards on the last note of the last segment.
void AddNote(Drawing& d, int layer, const std::string& text, double x, double y, double angle) {
    qev::Segment segment;
    segment.id = static_cast<int>(d.segments.size()) + 10;
    segment.layer = layer;
    segment.kind = qev::SegmentKind::Annotation;
    qev::Note note;
    note.id = segment.id * 100;
    note.text = text;
    note.anchor = {x, y};
    note.angle = angle;
    segment.notes.push_back(note);
    d.segments.push_back(segment);
}

// Owns a folder for the life of the object, so a test's files go away even when an ASSERT leaves
// the test early.
class TempFolder {
public:
    TempFolder() : path_(test_support::MakeTempFolder("render_test").string()) {}
    ~TempFolder() { test_support::RemoveTempFolder(path_); }
    // An empty name gives the folder itself with a trailing slash, which some tests use as a path
    // that cannot be a file.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Lists bare names of direct entries, subfolders included. The order is whatever the file
    // system gives, so the tests compare a list of at most one name, or only the number of names.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line ends and PNG bytes as they are on disk. A file that cannot be opened
    // reads as an empty string, so a missing file shows up as a failed comparison and not as an
    // error here.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A decoded PNG, with pixel access in drawing coordinates through the frame it was drawn with.
class Image {
public:
    // When loading fails, cairo returns a surface in an error state and not a null pointer. The
    // destructor can therefore release it in either case, but a test must check Ok() before it
    // reads pixels.
    explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Image() { cairo_surface_destroy(surface_); }
    // A copy would hold the same surface pointer, and both destructors would release it.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface_); }
    int Height() const { return cairo_image_surface_get_height(surface_); }

    // Does no range check: x and y must lie inside the picture, with row 0 at the top.
    qevhost::Rgb Pixel(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        // The stride is in bytes and may be larger than 4 * width, so rows must be stepped by it.
        int stride = cairo_image_surface_get_stride(surface_);
        // Reads a pixel as one 32-bit word in the machine's byte order, with red in bits 16 to 23,
        // green in 8 to 15 and blue in 0 to 7. This holds for cairo's formats of four bytes a
        // pixel, and the shifts work on either byte order.
        uint32_t value = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF)};
    }
    // The pixel at a drawing point.
    qevhost::Rgb At(const qevhost::PictureFrame& frame, double x, double y) const {
        int px = static_cast<int>((x - frame.window.x0) * frame.scale);
        int py = static_cast<int>((frame.window.y1 - y) * frame.scale);
        return Pixel(px, py);
    }
    // Whether any pixel within radius pixels of a drawing point is near the colour.
    bool Near(const qevhost::PictureFrame& frame, double x, double y, const qevhost::Rgb& colour,
              int radius = 2) const {
        // Drawing y grows upwards and picture rows grow downwards, so rows count from window.y1.
        // For the fixture's frame, about -5..105 wide at 10.9 pixels a unit, the point (50, 0)
        // falls near column 600, row 600.
        int cx = static_cast<int>((x - frame.window.x0) * frame.scale);
        int cy = static_cast<int>((frame.window.y1 - y) * frame.scale);
        for (int py = cy - radius; py <= cy + radius; ++py)
            for (int px = cx - radius; px <= cx + radius; ++px)
                if (px >= 0 && py >= 0 && px < Width() && py < Height() && Close(Pixel(px, py), colour))
                    return true;
        // Pixels beyond the border were skipped before Pixel was called, so a point at or outside
        // the edge of the picture is allowed and simply finds nothing there.
        return false;
    }
    // Looks at the whole picture, which suits a claim that a colour is absent: no position has to
    // be guessed.
    bool Contains(const qevhost::Rgb& colour) const {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Close(Pixel(x, y), colour)) return true;
        return false;
    }
    static bool Close(const qevhost::Rgb& a, const qevhost::Rgb& b) {
        // Antialiasing blends strokes with the background, so up to 40 a channel is allowed. kRed
        // and kGreen differ by 195 in red and 255 in green, so no pixel can be close to both.
        return std::abs(a.red - b.red) <= 40 && std::abs(a.green - b.green) <= 40 && std::abs(a.blue - b.blue) <= 40;
    }

private:
    cairo_surface_t* surface_;
};

// Compares corner by corner, so a box with its corners swapped does not count as equal.
void ExpectBox(const Box& actual, const Box& expected) {
    EXPECT_NEAR(actual.x0, expected.x0, kTolerance);
    EXPECT_NEAR(actual.y0, expected.y0, kTolerance);
    EXPECT_NEAR(actual.x1, expected.x1, kTolerance);
    EXPECT_NEAR(actual.y1, expected.y1, kTolerance);
}

const qevhost::Rgb kRed{255, 0, 0};      // host colour 5
const qevhost::Rgb kGreen{60, 255, 80};  // host colour 2

// ---------------------------------------------------------------------------------------------
// Framing

TEST(FramePicture, FitsTheExtentWithAMarginAndTheLongSide) {
    struct Row {
        const char* name;
        std::vector<FigureRecord> figures;
        Box extent;   // before the margin
    };
    // An arc's box takes in its end points and those of the four axis extremes that it passes.
    // From 90 to 0 it passes 180 and 270 and ends on 0, which gives the full -10..10. From 330 to
    // 30 it passes 0 alone, so x runs from 10 cos 30 = 8.66 to 10 and y from -5 to 5.
    const std::vector<Row> rows = {
        {"line", {Line(0, 0, 100, 50)}, {0, 0, 100, 50}},
        {"circle", {Circle(10, 20, 5)}, {5, 15, 15, 25}},
        {"quarter arc keeps to its end points", {Arc(0, 0, 10, 0, 90)}, {0, 0, 10, 10}},
        {"three-quarter arc reaches three extremes", {Arc(0, 0, 10, 90, 0)}, {-10, -10, 10, 10}},
        {"arc across the 0-degree axis", {Arc(0, 0, 10, 330, 30)}, {8.660254037844387, -5, 10, 5}},
        {"tall figure", {Line(0, 0, 0, 200), Point(40, 0)}, {0, 0, 40, 200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Drawing d;
        qev::Segment& s = AddSegment(d, 1, {});
        for (const FigureRecord& f : row.figures) s.elements.push_back({1, f, {0, 0, 0}});
        qevhost::PictureFrame frame = qevhost::FramePicture(d, std::nullopt);
        double w = row.extent.x1 - row.extent.x0, h = row.extent.y1 - row.extent.y0;
        // The margin is 5 percent of the longer side and is added at both ends of both axes. The
        // 100 x 50 line gets 5 and becomes 110 x 60; the 40 x 200 figure gets 10 and becomes 60 x
        // 220.
        double margin = 0.05 * std::max(w, h);
        w += 2 * margin;
        h += 2 * margin;
        int longSide = qevhost::kPictureLongSide;
        // The longer side takes the full pixel length and the other is rounded in proportion: 110
        // x 60 gives 1200 x 655 from 654.5, and 60 x 220 gives 327 x 1200 from 327.3. A square
        // takes the first branch and gets the full length both ways.
        int expectW = w >= h ? longSide : static_cast<int>(std::lround(longSide * w / h));
        int expectH = w >= h ? static_cast<int>(std::lround(longSide * h / w)) : longSide;
        EXPECT_EQ(frame.width, expectW);
        EXPECT_EQ(frame.height, expectH);
        // The extent and its margin are inside the window, centred.
        EXPECT_NEAR((frame.window.x0 + frame.window.x1) / 2, (row.extent.x0 + row.extent.x1) / 2, kTolerance);
        EXPECT_NEAR((frame.window.y0 + frame.window.y1) / 2, (row.extent.y0 + row.extent.y1) / 2, kTolerance);
        // Ties the window to the rounded pixel width, so a position computed from the window and
        // the scale lands on the right column.
        EXPECT_NEAR(frame.window.x1 - frame.window.x0, frame.width / frame.scale, kTolerance);
        // Rounding the short side down must not cut into the margin. With 327 pixels for 60 units
        // the scale can be at most 5.45, a little under 1200 / 220, and the long side then gets
        // the slack. The window is centred, so testing the low edges covers the high ones.
        EXPECT_LE(frame.window.x0, row.extent.x0 - margin + kTolerance);
        EXPECT_LE(frame.window.y0, row.extent.y0 - margin + kTolerance);
        // The other bound: rounding may widen the window a little, but by no more than 1 percent
        // of the long side.
        EXPECT_NEAR(std::min(frame.window.x1 - frame.window.x0, frame.window.y1 - frame.window.y0),
                    std::min(w, h), 0.01 * std::max(w, h));
    }
}

TEST(FramePicture, ViewWindowReplacesTheExtentAndDegenerateDrawingsGetASize) {
    Drawing d;
    // A square drawing far larger than the view: if the view were ignored, the picture would come
    // out square and not 1200 x 655.
    AddSegment(d, 1, {Line(0, 0, 1000, 1000)});
    // Given reversed: 100 x 50 and its margin of 5 make 110 x 60, centred on (60, 35).
    qevhost::PictureFrame view = qevhost::FramePicture(d, Box{110, 60, 10, 10});
    EXPECT_EQ(view.width, 1200);
    EXPECT_EQ(view.height, 655);
    // The height follows from the rounded 655 pixels, so it is 60.04 units and not 60. Using plain
    // 60 would miss the tolerance.
    double halfHeight = 655 / view.scale / 2;
    ExpectBox(view.window, {5, 35 - halfHeight, 115, 35 + halfHeight});

    Drawing single;
    AddSegment(single, 1, {Point(3, 4)});
    qevhost::PictureFrame frame = qevhost::FramePicture(single, std::nullopt);
    // A lone point has no width or height, and a scale computed straight from that extent would
    // divide by zero. The frame must still be finite and have the point inside it.
    EXPECT_TRUE(std::isfinite(frame.scale));
    EXPECT_GT(frame.scale, 0);
    EXPECT_LT(frame.window.x0, 3);
    EXPECT_GT(frame.window.y1, 4);

    // Without any figure there is no extent at all, yet the size must still be usable for making a
    // picture.
    qevhost::PictureFrame empty = qevhost::FramePicture(Drawing{}, std::nullopt);
    EXPECT_GT(empty.width, 0);
    EXPECT_GT(empty.height, 0);
}

// ---------------------------------------------------------------------------------------------
// Pictures

class PictureTest : public ::testing::Test {
protected:
    // A red frame 0..100 x 0..50 around a green circle, and a red arc from 0 to 90 degrees.
    void SetUp() override {
        // In the attribute triple the first number is the host's colour code and the second its
        // line type. Code 5 is red, and line type 0 is solid.
        AddSegment(drawing, 1, {Line(0, 0, 100, 0), Line(100, 0, 100, 50), Line(100, 50, 0, 50), Line(0, 50, 0, 0)},
                   {5, 0, 0});
        AddSegment(drawing, 2, {Circle(30, 25, 10)}, {2, 0, 0});
        AddSegment(drawing, 2, {Arc(70, 25, 15, 0, 90)}, {5, 0, 0});
    }
    // Writes whatever the drawing member holds at the time, so a test may add to it or replace it
    // first. On failure the reason is left in error, which the assertions print.
    bool Write(const std::string& path, bool png, std::optional<Box> view = std::nullopt) {
        qevhost::PictureOptions options;
        options.path = path;
        options.png = png;
        options.view = view;
        return qevhost::WritePicture(drawing, options, error);
    }
    Drawing drawing;
    std::string error;
    TempFolder folder;
};

TEST_F(PictureTest, PngHasTheFrameSizeDarkBackgroundAndHostColours) {
    std::string path = folder.File("plan.png");
    ASSERT_TRUE(Write(path, true)) << error;
    Image image(path);
    ASSERT_TRUE(image.Ok());
    // The frame is computed again from the same drawing and view that WritePicture was given. The
    // two size checks confirm that both agree before positions are looked up through it.
    qevhost::PictureFrame frame = qevhost::FramePicture(drawing, std::nullopt);
    EXPECT_EQ(image.Width(), frame.width);
    EXPECT_EQ(image.Height(), frame.height);
    qevhost::Rgb corner = image.Pixel(0, 0);
    // The three channels together stay below 120, an average under 40, without fixing the exact
    // background colour.
    EXPECT_LT(corner.red + corner.green + corner.blue, 3 * 40);
    EXPECT_TRUE(image.Near(frame, 50, 0, kRed));      // bottom edge of the frame, y up
    EXPECT_TRUE(image.Near(frame, 20, 25, kGreen));   // the circle's left point
    // The circle's radius is about 109 pixels here, so the search of 2 pixels around the centre
    // cannot reach its outline.
    EXPECT_FALSE(image.Near(frame, 30, 25, kGreen));  // its centre stays dark
}

TEST_F(PictureTest, ArcsRunCounterClockwiseFromStartToEnd) {
    std::string path = folder.File("arc.png");
    ASSERT_TRUE(Write(path, true)) << error;
    Image image(path);
    ASSERT_TRUE(image.Ok());
    qevhost::PictureFrame frame = qevhost::FramePicture(drawing, std::nullopt);
    // At 45 degrees both offsets from the centre are 15 / sqrt(2) = 10.6. An arc drawn clockwise
    // from 0 to 90 would pass 315 and 225 degrees and miss 45, so it would fail the three checks
    // below.
    double r = 15 / std::sqrt(2.0);
    EXPECT_TRUE(image.Near(frame, 70 + r, 25 + r, kRed));    // 45 degrees: on the arc
    EXPECT_FALSE(image.Near(frame, 70 - r, 25 - r, kRed));   // 225 degrees: not
    EXPECT_FALSE(image.Near(frame, 70 + r, 25 - r, kRed));   // 315 degrees: not
}

TEST_F(PictureTest, ViewWindowShowsOnlyWhatLiesInIt) {
    std::string path = folder.File("view.png");
    // The right half: the arc but not the green circle.
    Box view{55, 0, 100, 50};
    ASSERT_TRUE(Write(path, true, view)) << error;
    Image image(path);
    ASSERT_TRUE(image.Ok());
    // Must be given the same view as the picture, or the positions would be off. The 45 x 50 view
    // grows by 2.5 on each side, so the window starts near x = 52.5, beyond the circle's right
    // edge at 40.
    qevhost::PictureFrame frame = qevhost::FramePicture(drawing, view);
    EXPECT_EQ(image.Width(), frame.width);
    EXPECT_EQ(image.Height(), frame.height);
    EXPECT_FALSE(image.Contains(kGreen));
    EXPECT_TRUE(image.Near(frame, 70, 40, kRed));   // the arc's end
}

TEST_F(PictureTest, LineTypesDrawDashesAndSolidLinesDoNot) {
    struct Row {
        const char* name;
        int lineType;
        bool gaps;
    };
    // Code 42 lies outside the ten known line types and must be drawn solid, not refused.
    const std::vector<Row> rows = {{"solid", 0, false}, {"dashed", 1, true}, {"chain", 5, true},
                                   {"long two short", 9, true}, {"unknown code is solid", 42, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the figures from SetUp and from the row before, so the line along y = 0 is the
        // only red in the picture.
        drawing = Drawing{};
        AddSegment(drawing, 1, {Line(0, 0, 100, 0)}, {5, row.lineType, 0});
        // Gives the flat drawing some height. It has colour 0 and lies 10 units from the line, so
        // it cannot be taken for a part of it.
        AddSegment(drawing, 1, {Point(0, 10)});
        std::string path = folder.File("dash.png");
        ASSERT_TRUE(Write(path, true)) << error;
        Image image(path);
        ASSERT_TRUE(image.Ok());
        qevhost::PictureFrame frame = qevhost::FramePicture(drawing, std::nullopt);
        int dark = 0;
        // Samples the line at whole units, clear of its two ends. The dashed pattern is 6 on and 4
        // off, so points such as 7, 8 and 9 fall in a gap. The search radius of 1 pixel is far
        // narrower than a gap of about 44 pixels.
        for (int k = 1; k < 100; ++k)
            if (!image.Near(frame, k, 0, kRed, 1)) ++dark;
        EXPECT_EQ(dark > 0, row.gaps) << dark << " dark samples";
    }
}

TEST_F(PictureTest, SvgWithKoreanAnnotationAndAllFigureKinds) {
    AddSegment(drawing, 3, {Point(50, 40)}, {8, 0, 0});
    AddNote(drawing, 88, "M8X25.0 구멍", 50, 10, 90);
    // The bytes FF and FE cannot occur in UTF-8. The write must still succeed, so a note with a
    // damaged text does not cost the user the whole drawing.
    AddNote(drawing, 88, std::string("bad \xff\xfe byte"), 50, 30, 0);
    std::string path = folder.File("side.svg");
    ASSERT_TRUE(Write(path, false)) << error;
    std::string svg = ReadFile(path);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The closing tag shows that the document was finished and not cut off at one of the notes.
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    std::vector<std::string> names = folder.Names();
    EXPECT_EQ(names, std::vector<std::string>{"side.svg"});   // no temporary left behind
}

// The hole notes' symbols: the pictures' Hangul font has none of them, so a picture that drew them
// with it would show the same empty box as for a character no font has (U+E000).
TEST_F(PictureTest, DrawingSymbolsShowAsThemselvesNotAsTheMissingGlyphBox) {
    // Draws a text alone, at a fixed place, size and view, and returns the PNG's bytes. Two such
    // pictures can differ through their glyphs only, so comparing bytes compares glyphs.
    const auto picture = [this](const std::string& text, const std::string& name) {
        Drawing one;
        AddNote(one, 90, text, 50, 25, 0);
        double* size = one.segments.back().notes.back().charSize;
        // 20 units in a view 50 high make the glyph large, so different shapes differ in many
        // pixels.
        size[0] = size[1] = 20;
        qevhost::PictureOptions options;
        options.path = folder.File(name);
        options.png = true;
        options.view = Box{0, 0, 100, 50};
        EXPECT_TRUE(qevhost::WritePicture(one, options, error)) << error;
        return ReadFile(options.path);
    };
    // These three bytes are U+E000, a private-use character, and give the picture of a missing
    // glyph that the symbols are compared with.
    const std::string missing = picture("\xEE\x80\x80", "missing.png");
    const std::pair<const char*, const char*> symbols[] = {
        {"\xE2\x8C\x80", "diameter"}, {"\xE2\x8C\xB4", "counterbore"}, {"\xE2\x86\xA7", "depth"},
        {"\xE2\x8C\xB5", "countersink"}, {"\xC3\x97", "times"}};
    // The comparison is made inside EXPECT_TRUE because EXPECT_NE would print both PNG files on
    // failure.
    for (const auto& [text, name] : symbols) EXPECT_TRUE(picture(text, std::string(name) + ".png") != missing) << name;
}

TEST(FontFallback, TextsTheHangulFontDrawsStayOneRunOfIt) {
    for (const char* text : {"M8X25.0", "\xEA\xB5\xAC\xEB\xA9\x8D 1", ""}) {
        const std::vector<qevhost::TextRun> runs = qevhost::SplitByFont(text, "Noto Sans CJK KR");
        // An empty text may give no run at all, so the count is bounded from above only and the
        // loop skips that case.
        ASSERT_LE(runs.size(), 1u) << text;
        if (runs.empty()) continue;
        EXPECT_EQ(runs[0].family, "Noto Sans CJK KR");
        EXPECT_EQ(runs[0].utf8, text);
    }
    // A counterbore note: the symbols go to other fonts, the digits stay with the Hangul font.
    const std::vector<qevhost::TextRun> runs = qevhost::SplitByFont("\xE2\x8C\xB4\xE2\x8C\x80" "15", "Noto Sans CJK KR");
    // The two symbols may share a font and a run or have one each, so at least two runs are asked
    // for, not three. The literal above is split before "15" because the digits would otherwise be
    // read as part of the last hex escape.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_NE(runs.front().family, "Noto Sans CJK KR");
    // Runs keep the order of the text, so the digits at its end must make up the last run by
    // themselves.
    EXPECT_EQ(runs.back().utf8, "15");
    EXPECT_EQ(runs.back().family, "Noto Sans CJK KR");
}

TEST_F(PictureTest, RefusedInputLeavesTheOldFileAndNoTemporary) {
    struct Row {
        const char* name;
        FigureRecord figure;
        const char* words;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FigureRecord unknown{};
    // Kind 4 is one that none of the figure builders above makes. The message has to give the
    // number, since there is no figure name to report.
    unknown.kind = 4;
    const std::vector<Row> rows = {
        {"NaN line end", Line(0, 0, nan, 1), "line end"},
        {"infinite circle radius", Circle(0, 0, inf), "radius"},
        {"negative arc radius", Arc(0, 0, -1, 0, 90), "negative"},
        {"unknown kind", unknown, "kind 4"},
    };
    std::string path = folder.File("old.png");
    { std::ofstream(path) << "old content"; }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bad figure comes after the fixture's sound segments, so a writer that checks while
        // it draws would already have begun when it meets the fault.
        Drawing bad = drawing;
        AddSegment(bad, 1, {row.figure});
        qevhost::PictureOptions options;
        options.path = path;
        options.png = true;
        // WritePicture and WriteDxf are run on the same drawing and path, and both must refuse it
        // with the same key words.
        EXPECT_FALSE(qevhost::WritePicture(bad, options, error));
        EXPECT_NE(error.find(row.words), std::string::npos) << error;
        EXPECT_NE(error.find("element"), std::string::npos) << error;
        EXPECT_FALSE(qevhost::WriteDxf(bad, path, error));
        EXPECT_NE(error.find(row.words), std::string::npos) << error;
        // A refusal has to come before the target is touched. Otherwise a failed export would cost
        // the user the file from the last good one.
        EXPECT_EQ(ReadFile(path), "old content");
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.png"});
}

TEST_F(PictureTest, ExtentOrViewThatCannotBeScaledIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    std::string path = folder.File("huge.png");
    EXPECT_FALSE(Write(path, true, Box{0, 0, inf, 10}));
    EXPECT_NE(error.find("view"), std::string::npos) << error;
    // Both ends are finite numbers, but their distance of 2e308 is beyond the largest double,
    // about 1.8e308, and becomes infinite. A check of single coordinates cannot find this; the
    // extent itself has to be checked.
    AddSegment(drawing, 1, {Line(-1e308, 0, 1e308, 0)});
    EXPECT_FALSE(Write(path, true));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(PictureTest, AnExistingFileIsReplacedWhole) {
    std::string path = folder.File("side.svg");
    { std::ofstream(path) << "old content"; }
    // The stream above is closed at the end of its block, so the old text is on disk before the
    // new file takes its place.
    ASSERT_TRUE(Write(path, false)) << error;
    EXPECT_NE(ReadFile(path).find("<svg"), std::string::npos);
    std::string dxf = folder.File("side.dxf");
    { std::ofstream(dxf) << "old content"; }
    ASSERT_TRUE(qevhost::WriteDxf(drawing, dxf, error)) << error;
    std::string text = ReadFile(dxf);
    // The last character that is not a line end must be the F of EOF, two places after where the
    // word starts. Anything left over behind the end marker would move it.
    EXPECT_EQ(text.rfind("EOF"), text.find_last_not_of("\r\n") - 2);
    EXPECT_EQ(folder.Names().size(), 2u);
}

TEST_F(PictureTest, UnwritableTargetsAreReported) {
    struct Row {
        const char* name;
        std::string path;
    };
    const std::vector<Row> rows = {{"missing folder", folder.File("no/such/folder/x.png")},
                                   {"a folder", folder.File("")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared before each call, so a message left by the call before cannot satisfy the check
        // for the path.
        error.clear();
        EXPECT_FALSE(Write(row.path, true));
        EXPECT_NE(error.find(row.path), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(qevhost::WriteDxf(drawing, row.path, error));
        EXPECT_NE(error.find(row.path), std::string::npos) << error;
    }
    // Also shows that the missing folders were not created: "no" would be listed here.
    EXPECT_TRUE(folder.Names().empty());
}

// ---------------------------------------------------------------------------------------------
// Colours, line types and layer names

TEST(Style, HostColoursMapToTheNearestDxfIndex) {
    struct Row {
        const char* name;
        int hostCode;
        int aci;
    };
    // White has an exact match at both 7 and 255 in the DXF index table, so the search must settle
    // such a tie on 7. Codes outside the host's palette, on either side, fall back to white.
    const std::vector<Row> rows = {{"white (0) is 7, not 255", 0, 7}, {"red (5)", 5, 1},  {"yellow (8)", 8, 2},
                                   {"cyan (10)", 10, 4},              {"blue (11)", 11, 5}, {"grey (9)", 9, 8},
                                   {"unknown code is white", 99, 7}, {"negative code is white", -1, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qevhost::NearestAci(qevhost::HostColourRgb(row.hostCode)), row.aci);
    }
    // The host's swatch palette, row by row.
    qevhost::Rgb code7 = qevhost::HostColourRgb(7);
    EXPECT_EQ(code7.red, 0);
    EXPECT_EQ(code7.green, 128);
    EXPECT_EQ(code7.blue, 255);
}

TEST(Style, LineTypePatternsFollowThePictures) {
    const auto& types = qevhost::HostLineTypes();
    // The table is indexed by the host's code, so the order of entries matters as much as their
    // number; the loop checks that entry and code agree.
    ASSERT_EQ(types.size(), 10u);
    for (std::size_t code = 0; code < types.size(); ++code) {
        SCOPED_TRACE(types[code].dxfName);
        EXPECT_EQ(types[code].code, static_cast<int>(code));
        // An empty pattern means a solid line, and code 0 alone has one.
        EXPECT_EQ(types[code].pattern.empty(), code == 0);
        for (std::size_t k = 0; k < types[code].pattern.size(); ++k)
            EXPECT_EQ(types[code].pattern[k] > 0, k % 2 == 0);   // dash, gap, dash, ...
    }
    EXPECT_EQ(qevhost::HostLineType(5).pattern, (std::vector<double>{6, -3, 3, -3}));   // chain
    EXPECT_EQ(qevhost::HostLineType(1).pattern, (std::vector<double>{6, -4}));          // dashed
    // One past the end of the table: the lookup must give the solid type and not read beyond it.
    EXPECT_EQ(qevhost::HostLineType(10).dxfName, "CONTINUOUS");
    // Names CAD readers draw dashed by their own tables; each used once.
    const std::vector<std::string> names = {"CONTINUOUS", "DASHED",  "CENTER",  "DIVIDE",   "HIDDEN2",
                                            "CENTER2",    "DIVIDE2", "DASHEDX2", "CENTERX2", "DIVIDEX2"};
    for (std::size_t code = 0; code < types.size(); ++code) EXPECT_EQ(types[code].dxfName, names[code]);
}

TEST(Style, DxfLayerNames) {
    struct Row {
        const char* name;
        int layer;
        std::string hostName;
        std::string dxf;
    };
    // A layer's name is its number, then an underscore and the cleaned host name if there is one.
    // An escape holds four hex digits, so U+BCFC fits but U+1F600 needs five and becomes an
    // underscore. A backslash in the host's name is replaced too, or readers would take A\U+0041
    // for AA.
    const std::vector<Row> rows = {
        {"unnamed", 7, "", "7"},
        {"named", 1, "COVER", "1_COVER"},
        {"characters a DXF name cannot hold", 2, "A/B:C*D", "2_A_B_C_D"},
        {"blank kept", 3, "TOP PLATE", "3_TOP PLATE"},
        {"Korean as escapes", 4, "볼트", "4_\\U+BCFC\\U+D2B8"},
        {"any non-ASCII character as an escape", 5, "W\u0175", "5_W\\U+0175"},
        {"past U+FFFF, which no escape holds", 6, "A\U0001F600", "6_A_"},
        {"a backslash cannot start an escape", 8, "A\\U+0041", "8_A_U+0041"},
        {"negative number", -1, "", "-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<int, std::string> names;
        // An unnamed layer is left out of the map altogether, so its row tests a failed lookup and
        // not an empty name.
        if (!row.hostName.empty()) names[row.layer] = row.hostName;
        EXPECT_EQ(qevhost::DxfLayerName(row.layer, names), row.dxf);
    }
}

// ---------------------------------------------------------------------------------------------
// DXF samples: written here, checked by check_dxf.py with ezdxf (the render_dxf_check_* tests).

struct Counts {
    // The samples fill this struct by position: lines, arcs, circles, points, texts, then the
    // three lists. Reordering the integer fields would still compile and would mix up the expected
    // counts.
    int lines = 0, arcs = 0, circles = 0, points = 0, texts = 0;
    std::vector<std::string> layerNames;
    std::vector<std::string> textValues;
    std::vector<std::string> lineTypes;
};

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k) out += ", ";
        out += "\"";
        // Escapes quotes and backslashes, so a\U+0041 is written as a\\U+0041. Other bytes pass
        // unchanged, which keeps UTF-8 intact but means that the items must hold no control
        // characters.
        for (char c : items[k]) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        out += "\"";
    }
    return out + "]";
}

// Writes the DXF file and beside it a JSON file of what it should contain. It returns void because
// the ASSERT macros need that; a failed one leaves this function but not the test that called it.
void WriteSample(const std::string& name, const Drawing& d, const Counts& c,
                 qevhost::DxfEncoding encoding = qevhost::DxfEncoding::Ascii) {
    fs::create_directories(RENDER_DXF_DIR);
    std::string base = std::string(RENDER_DXF_DIR) + "/" + name;
    std::string error;
    ASSERT_TRUE(qevhost::WriteDxf(d, base + ".dxf", error, encoding)) << error;
    std::ostringstream counts;
    // The number of layers is taken from the list of names, so the two cannot disagree. Both are
    // written even when the list is empty.
    counts << "{\"lines\": " << c.lines << ", \"arcs\": " << c.arcs << ", \"circles\": " << c.circles
           << ", \"points\": " << c.points << ", \"texts\": " << c.texts
           << ", \"layers\": " << c.layerNames.size() << ", \"layerNames\": " << JsonList(c.layerNames);
    // Texts and line types are left out when the sample lists none, so an absent key means that
    // the sample makes no statement about them.
    if (!c.textValues.empty()) counts << ", \"textValues\": " << JsonList(c.textValues);
    if (!c.lineTypes.empty()) counts << ", \"lineTypes\": " << JsonList(c.lineTypes);
    counts << "}\n";
    // The checks may read while a parallel run of this test rewrites: replace the file whole.
    ASSERT_TRUE(platform::WriteFileAtomically(base + ".counts.json", counts.str(), error)) << error;
}

TEST(DxfSamples, Figures) {
    Drawing d;
    AddSegment(d, 1, {Line(0, 0, 80, 0), Line(80, 0, 80, 20), Line(80, 20, 0, 20), Line(0, 20, 0, 0)});
    // The second arc runs from 270 to 10 degrees and so crosses the 0-degree axis, where its end
    // angle is smaller than its start angle.
    AddSegment(d, 1, {Circle(20, 40, 4.5), Arc(0, 0, 5, 0, 90), Arc(50, 50, 5, 270, 10), Point(3, 4)}, {2, 0, 0});
    WriteSample("figures", d, {4, 2, 1, 1, 0, {"1"}, {}, {}});
}

TEST(DxfSamples, Layers) {
    Drawing d;
    // Layer 5 has a name but no figures, so it is not expected in the file. Layer 1 is drawn in
    // two segments but expected once. Layer 0 is drawn as well, yet the expected list does not
    // name it.
    d.layerNames = {{1, "COVER"}, {2, "BASE:PLATE"}, {88, "BOLTS"}, {5, "UNUSED"}};
    AddSegment(d, 1, {Line(0, 0, 10, 0)});
    AddSegment(d, 2, {Line(0, -5, 10, -5)});
    AddSegment(d, 0, {Line(0, -10, 10, -10)});
    AddSegment(d, 7, {Circle(0, 0, 1)});
    AddSegment(d, 1, {Line(0, 5, 10, 5)});
    AddNote(d, 88, "M8X25.0", 5, -20, 270);
    WriteSample("layers", d, {4, 0, 1, 0, 1, {"1_COVER", "2_BASE_PLATE", "7", "88_BOLTS"}, {"M8X25.0"}, {}});
}

TEST(DxfSamples, Notes) {
    Drawing d;
    d.layerNames = {{88, "볼트"}};
    AddNote(d, 88, "M8X25.0", 0, 0, 90);
    AddNote(d, 88, "구멍 M10", 0, 20, 0);
    // The expected text has a blank in place of the line break, because a DXF text value takes a
    // single line.
    AddNote(d, 88, "line\nbreak", 0, 40, 45);
    AddNote(d, 88, "", 0, 60, 0);   // an empty text writes no entity
    AddNote(d, 88, "a\\U+0041 \u0175", 0, 80, 0);   // a backslash stays a backslash
    WriteSample("notes", d,
                {0, 0, 0, 0, 4, {"88_볼트"}, {"M8X25.0", "구멍 M10", "line break", "a\\U+0041 \u0175"}, {}});
}

TEST(DxfSamples, NotesInUtf8) {
    Drawing d;
    d.layerNames = {{88, "볼트"}};
    AddNote(d, 88, "M8X25.0", 0, 0, 90);
    AddNote(d, 88, "구멍 M10", 0, 20, 30);
    // U+1F529 needs five hex digits, more than an escape holds, but UTF-8 carries it unchanged, so
    // it is expected back as it is.
    AddNote(d, 88, "\U0001F529 M8", 0, 40, 0);
    WriteSample("notes-utf8", d, {0, 0, 0, 0, 3, {"88_볼트"}, {"M8X25.0", "구멍 M10", "\U0001F529 M8"}, {}},
                qevhost::DxfEncoding::Utf8);
}

TEST(DxfSamples, Linetypes) {
    Drawing d;
    std::vector<std::string> used;
    for (int code = 0; code < 10; ++code) {
        // The loop's code serves as colour and as line type, so the ten codes of both are used.
        // The lines lie 5 units apart and share one layer.
        AddSegment(d, 3, {Line(0, code * 5.0, 100, code * 5.0)}, {code, code, 0});
        used.push_back(qevhost::HostLineType(code).dxfName);
    }
    WriteSample("linetypes", d, {10, 0, 0, 0, 0, {"3"}, {}, used});
}

TEST(DxfSamples, Empty) {
    // Nothing drawn: the tables still hold layer "0" and every line type.
    WriteSample("empty", Drawing{}, {0, 0, 0, 0, 0, {}, {}, {}});
}

// ---------------------------------------------------------------------------------------------
// Numbers the DXF file cannot hold

// TMPDIR pointed at a folder of the test's own, so that any scratch file would show there.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* old = std::getenv("TMPDIR");
        // The value is copied at once, because the setenv call below may make the pointer from
        // getenv invalid.
        if (old) old_ = old;
        // Tells a variable that was not set from one that was set to an empty text; the destructor
        // has to restore these two differently.
        had_ = old != nullptr;
        setenv("TMPDIR", folder_.File("").c_str(), 1);
    }
    // Runs before the members are destroyed, so TMPDIR no longer names the folder by the time it
    // is removed. The environment belongs to the whole process, and without this step later tests
    // would get a path that is gone.
    ~ScratchFolder() {
        if (had_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    const TempFolder& Folder() const { return folder_; }

private:
    TempFolder folder_;
    std::string old_;
    bool had_ = false;
};

TEST(DxfValues, HugeOrNonFiniteNumbersAreRefusedNamingTheEntityAndLeaveNoFile) {
    struct Row {
        const char* name;
        std::function<void(Drawing&)> add;
        const char* words;   // what the message names
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Makes a function that adds a note with the given numbers. The inner lambda captures by value
    // because it is called after the outer one has returned and its parameters are gone.
    auto note = [](double angle, double size, double x) {
        return [=](Drawing& d) {
            AddNote(d, 88, "M8X25.0", x, 0, angle);
            d.segments.back().notes.back().charSize[0] = size;
            d.segments.back().notes.back().charSize[1] = size;
        };
    };
    const std::vector<Row> rows = {
        {"line end at -1e238", [](Drawing& d) { AddSegment(d, 1, {Line(0, 0, -1e238, 5)}); }, "element 1100: a line end"},
        {"circle radius 1e239", [](Drawing& d) { AddSegment(d, 1, {Circle(0, 0, 1e239)}); }, "element 1100: the circle's radius"},
        {"arc radius 1e239", [](Drawing& d) {
             // The arc is built with a sound radius, which is then replaced, so its end points
             // stay ordinary and the radius is the one fault to be found.
             FigureRecord arc = Arc(0, 0, 5, 0, 90);
             arc.u.arc.radius = 1e239;
             AddSegment(d, 1, {arc});
         }, "element 1100: the arc's radius"},
        {"point at 1e239", [](Drawing& d) { AddSegment(d, 1, {Point(1e239, 0)}); }, "element 1100: the point"},
        {"note angle 1e239", note(1e239, 3, 0), "annotation 1100: the annotation's angle"},
        {"note size 1e239", note(0, 1e239, 0), "annotation 1100: the annotation's character size"},
        {"note anchor at 1e239", note(0, 3, 1e239), "annotation 1100: the annotation's anchor"},
        {"NaN line end", [=](Drawing& d) { AddSegment(d, 1, {Line(0, 0, nan, 5)}); }, "element 1100: a line end"},
    };
    // Created before TMPDIR is redirected, so the output folder cannot end up inside the scratch
    // folder and be listed there as a leftover.
    TempFolder out;
    ScratchFolder scratch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Drawing d;
        AddSegment(d, 1, {Line(0, 0, 10, 10)});   // a sound segment first: the fault is named, not the first
        row.add(d);
        // The expected messages name segment 11 and item 1100, which holds only if the row added
        // exactly one segment after the sound one.
        ASSERT_EQ(d.segments.back().id, 11);
        std::string error;
        std::string path = out.File("huge.dxf");
        EXPECT_FALSE(qevhost::WriteDxf(d, path, error));
        // The message must lead from the segment to the element or note and then to the value at
        // fault, so that it can be found in a drawing of many segments.
        EXPECT_NE(error.find("segment 11, " + std::string(row.words)), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(out.Names().empty());
        EXPECT_TRUE(scratch.Folder().Names().empty());
    }
    // The largest values a drawing may hold still make a file, and leave nothing behind either.
    Drawing d;
    // 1e12 must still be accepted, for coordinates, for a radius and, in the note below, for an
    // angle.
    AddSegment(d, 1, {Line(-1e12, 0, 1e12, 0), Circle(0, 0, 1e12)});
    AddNote(d, 88, "M8X25.0", 1e12, 0, -1e12);
    std::string error;
    EXPECT_TRUE(qevhost::WriteDxf(d, out.File("large.dxf"), error)) << error;
    EXPECT_EQ(out.Names(), std::vector<std::string>{"large.dxf"});
    EXPECT_TRUE(scratch.Folder().Names().empty());
}

// ---------------------------------------------------------------------------------------------
// Pictures agree with the DXF: a note's height and a dash's length

// What dxflib's reader finds of the TEXT heights and of the line types' dash patterns.
class DxfReadBack : public DL_CreationAdapter {
public:
    void addText(const DL_TextData& data) override { textHeights.push_back(data.height); }
    // dxflib reports a line type's dashes before the line type itself.
    void addLinetype(const DL_LinetypeData& data) override {
        // Stores the dashes collected since the last line type, then empties the list; without
        // that, the next type would also get this one's dashes. A type without dashes is stored
        // with an empty pattern.
        patterns[data.name] = pending_;
        pending_.clear();
    }
    void addLinetypeDash(double length) override { pending_.push_back(length); }

    std::vector<double> textHeights;
    std::map<std::string, std::vector<double>> patterns;

private:
    std::vector<double> pending_;
};

// What dxflib's reader finds of the lines' end points.
class LineReadBack : public DL_CreationAdapter {
public:
    // Adds four numbers a line, start before end, in the order in which the lines stand in the
    // file.
    void addLine(const DL_LineData& data) override { ends.insert(ends.end(), {data.x1, data.y1, data.x2, data.y2}); }
    std::vector<double> ends;
};

TEST(DxfValues, NumbersReadBackBitForBitInFixedNotation) {
    // Taken in pairs, so an even number of values is needed. They include sums that are not exact
    // in binary, large and whole numbers, the smallest normal double and the smallest one above
    // zero.
    const std::vector<double> values = {0.1 + 0.2, 1.0 / 3, -2.5e-7, 123456789.123456789, 1e12, -0.0,
                                        2.2250738585072014e-308, 4.9e-324, 7.0, -1e-3};
    Drawing d;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        AddSegment(d, 1, {Line(values[i], values[i + 1], values[i + 1], values[i])});
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(qevhost::WriteDxf(d, folder.File("numbers.dxf"), error)) << error;
    LineReadBack lines;
    DL_Dxf reader;
    ASSERT_TRUE(reader.in(folder.File("numbers.dxf"), &lines));
    // Each pair makes one line and each line gives four numbers, so ten values must give twenty.
    ASSERT_EQ(lines.ends.size(), 2 * values.size());
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        SCOPED_TRACE(i);
        // Values advance by two while the numbers read back advance by four: the pair at i = 2
        // begins at number 4. The line's end holds the same pair swapped, so both values are
        // tested as x and as y.
        const double* end = &lines.ends[2 * i];
        EXPECT_EQ(std::signbit(end[0]), std::signbit(values[i]));
        EXPECT_EQ(end[0], values[i]);
        EXPECT_EQ(end[1], values[i + 1]);
        EXPECT_EQ(end[2], values[i + 1]);
        EXPECT_EQ(end[3], values[i]);
    }
    const std::string text = ReadFile(folder.File("numbers.dxf"));
    // 0.1 + 0.2 needs these 17 digits to read back as the same double. More digits would be
    // correct too, but not the shortest form.
    EXPECT_NE(text.find("\n0.30000000000000004\n"), std::string::npos) << "not the shortest form";
    EXPECT_NE(text.find("\n7.0\n"), std::string::npos) << "a whole number without its decimal";
    // Covers the whole file, so even 4.9e-324 has to be written out as a long row of zeros and
    // digits.
    EXPECT_EQ(text.find("e-"), std::string::npos) << "exponent notation";
}

// The rows of the picture holding bright (white) pixels, and the runs of red pixels along a row.
int BrightRows(const Image& image) {
    int rows = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            qevhost::Rgb p = image.Pixel(x, y);
            // A row counts once, however many bright pixels it has. The red line is excluded
            // because its green and blue are low.
            if (p.red > 128 && p.green > 128 && p.blue > 128) {
                ++rows;
                break;
            }
        }
    return rows;
}

std::vector<int> RedRuns(const Image& image, int y) {
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x < image.Width(); ++x) {
        qevhost::Rgb p = image.Pixel(x, y);
        // Low green tells red from white. Blended pixels at the end of a dash count when they are
        // more than about half red, which keeps the error of a run near one pixel.
        if (p.red > 128 && p.green < 100) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    // A run that reaches the right edge has no dark pixel after it to close it, so it is added
    // here.
    if (run > 0) runs.push_back(run);
    return runs;
}

TEST(PictureAndDxf, NoteHeightAndDashLengthAgreeWithinFivePercent) {
    Drawing d;
    // A dashed red line (host line type 1) and a white note of cap letters, 6 units high.
    AddSegment(d, 1, {Line(0, 0, 100, 0)}, {5, 1, 0});
    // The points at y = 40 extend the frame above the note, so its letters are not cut off. They
    // are grey, as white ones would add to the count of bright rows.
    AddSegment(d, 1, {Point(0, 40), Point(100, 40)}, {9, 0, 0});
    // Capital letters have no parts below the baseline, and the angle is 0, so the bright rows
    // measure the height of the capitals, which is what a DXF text height states.
    AddNote(d, 88, "HEXAGON", 50, 20, 0);
    d.segments.back().notes.back().charSize[0] = d.segments.back().notes.back().charSize[1] = 6;
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(qevhost::WriteDxf(d, folder.File("agree.dxf"), error)) << error;
    qevhost::PictureOptions options;
    options.path = folder.File("agree.png");
    options.png = true;
    ASSERT_TRUE(qevhost::WritePicture(d, options, error)) << error;
    options.path = folder.File("agree.svg");
    options.png = false;
    ASSERT_TRUE(qevhost::WritePicture(d, options, error)) << error;

    DxfReadBack dxf;
    DL_Dxf reader;
    ASSERT_TRUE(reader.in(folder.File("agree.dxf"), &dxf));
    ASSERT_EQ(dxf.textHeights.size(), 1u);
    const std::string& dashed = qevhost::HostLineType(1).dxfName;
    // Looking up a missing name in the map creates an empty pattern, so this also fails when the
    // file does not define the line type.
    ASSERT_FALSE(dxf.patterns[dashed].empty());
    // Gaps are stored as negative lengths, so the sign is turned: the pattern 6, -4 gives a dash
    // of 6 and a gap of 4.
    double dash = dxf.patterns[dashed][0], gap = -dxf.patterns[dashed][1];

    Image image(folder.File("agree.png"));
    ASSERT_TRUE(image.Ok());
    qevhost::PictureFrame frame = qevhost::FramePicture(d, std::nullopt);
    // Dividing pixel rows by the scale gives drawing units. For a height of 6 the tolerance is 0.3
    // units, about 3 pixels at this size.
    EXPECT_NEAR(BrightRows(image) / frame.scale, dxf.textHeights[0], 0.05 * dxf.textHeights[0]);

    // The pixel row of the line at y = 0, counted down from the top of the window.
    int y = static_cast<int>((frame.window.y1 - 0) * frame.scale);
    std::vector<int> runs = RedRuns(image, y);
    // 100 units at 10 a period hold ten dashes, so fewer than four runs means that the line was
    // drawn solid or not found in this row.
    ASSERT_GE(runs.size(), 4u) << "the dashed line shows no dashes";
    // The first dash starts at the line's start, so every run but the last is whole.
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(runs[k] / frame.scale, dash, 0.05 * dash);
    }
    EXPECT_GT(gap, 0);

    // The SVG strokes the same pattern, in points at the picture's scale.
    std::string svg = ReadFile(folder.File("agree.svg"));
    std::size_t at = svg.find("stroke-dasharray:");
    ASSERT_NE(at, std::string::npos);
    // Skips the property's name and reads the first number of the list, the dash; atof stops at
    // the character after it. The dashed line is the drawing's only one, so the first match
    // belongs to it.
    double svgDash = std::atof(svg.c_str() + at + std::strlen("stroke-dasharray:"));
    EXPECT_NEAR(svgDash / frame.scale, dash, 0.05 * dash);
}

}  // namespace
