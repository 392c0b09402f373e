// The streaming drawing file: the writer prints the bytes the whole-tree layout printed, numbers
// print as nlohmann prints them, and the reader's heap grows linearly with every shape of input.
#include "qevhost/drawing_file.h"
#include "qevhost/json_io.h"
#include "tests/qevhost/reference_layout.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <sstream>
#include <string>

// Every allocation of this test program is counted while a measurement runs.
namespace {
// Holds the streaming drawing writer to the bytes of the reference layout, and the reader and
// writer to limits on heap use. Random and hand-picked drawings are written and compared with what
// reference_layout prints for them. Generated files of one shape are parsed at two sizes, and the
// work counted for the larger is bounded by a multiple of the smaller. The counting rests on these
// atomics, which the replaced allocation operators update only while Measure has switched counting
// on. Measurements share one set of counters, so they must not overlap or nest.
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0}, gBytes{0}, gLive{0}, gPeak{0};

void* CountedAllocate(std::size_t size) {
    // malloc(0) may return null, which the next line would take for a failure, so a request for
    // nothing asks for one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    if (gCounting.load(std::memory_order_relaxed)) {
        // The usable size may exceed the request, but CountedFree can ask for the same figure
        // later, so a block adds and takes away equal amounts.
        auto usable = static_cast<long long>(malloc_usable_size(p));
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        gBytes.fetch_add(usable, std::memory_order_relaxed);
        // fetch_add returns the value before the addition, so usable is added again: 100 live
        // bytes and a block of 32 give 132.
        long long live = gLive.fetch_add(usable, std::memory_order_relaxed) + usable;
        if (live > gPeak.load(std::memory_order_relaxed)) gPeak.store(live, std::memory_order_relaxed);
    }
    return p;
}

// Reads the block's size before releasing it, as it cannot be asked for afterwards. Blocks
// allocated before the measurement are taken off too, so gLive is a net change and can drop below
// zero.
void CountedFree(void* p) {
    if (p != nullptr && gCounting.load(std::memory_order_relaxed))
        gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

// These stand outside the unnamed namespace because only global operators can be replaced.
// Over-aligned new and direct malloc calls do not pass through here and are not counted.
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

struct Work {
    long long allocations = 0;
    long long bytes = 0;       // all allocated, freed or not
    long long peakBytes = 0;   // the most in use at once, above what was live at the start
};

// Starts from zeroed counters, so each result stands alone. The callable is already wrapped in its
// std::function when counting starts, and that cost stays out of the result.
Work Measure(const std::function<void()>& run) {
    gAllocations = 0;
    gBytes = 0;
    gLive = 0;
    gPeak = 0;
    gCounting = true;
    run();
    gCounting = false;
    return {gAllocations.load(), gBytes.load(), gPeak.load()};
}

// A failure is reported with its error text but does not stop the caller, which goes on with
// whatever text was produced.
std::string Format(const qev::Drawing& d) {
    std::string text, error;
    EXPECT_TRUE(qevhost::FormatDrawing(d, text, error)) << error;
    return text;
}

// ---- the writer's bytes --------------------------------------------------------------------------

// Drawings of every shape the layout distinguishes: records that fit a line or not, empty and
// long lists, texts that need escapes, numbers of every magnitude.
class RandomDrawings {
public:
    explicit RandomDrawings(unsigned seed) : rng_(seed) {}

    // Each count is drawn once, in the loop's initialiser, and then counted down. Equal layer
    // numbers overwrite each other, so fewer layers may remain than were drawn.
    qev::Drawing Next() {
        qev::Drawing d;
        d.currentLayer = Int(-3, 300);
        for (int i = Int(0, 4); i > 0; --i) d.layerNames[Int(-5, 100000)] = Text();
        if (Chance(0.5)) d.views.plan = Box();
        if (Chance(0.5)) d.views.side = Box();
        for (int i = Int(0, 4); i > 0; --i) d.segments.push_back(Segment());
        for (int i = Int(0, 3); i > 0; --i) d.holes.push_back(Hole());
        return d;
    }

private:
    std::mt19937 rng_;
    int id_ = 1;

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Each case aims at another printed form: whole numbers, eighths that are exact in binary such
    // as 0.125, ordinary fractions, magnitudes from subnormal up to 2 to the power 1023, both
    // zeros, a digit times a power of ten, and quotients like 1/3 that need many digits. All are
    // finite, so none becomes null in the reference layout.
    double Number() {
        switch (Int(0, 6)) {
        case 0: return Int(-200, 200);
        case 1: return Int(-2000, 2000) / 8.0;
        case 2: return std::uniform_real_distribution<double>(-1e3, 1e3)(rng_);
        case 3: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng_), Int(-1070, 1023));
        case 4: return Chance(0.5) ? -0.0 : 0.0;
        case 5: return Int(1, 9) * std::pow(10.0, Int(-8, 22));
        default: return 1.0 / Int(1, 99);
        }
    }
    std::string Text() {
        // The draw below picks an index from 0 to 9, so its range must change with this list of
        // ten. One piece holds a byte that is not valid UTF-8, which the reference layout replaces
        // instead of throwing.
        static const char* const kPieces[] = {"M8X25.0", "COVER", "볼트", "a \"quoted\" word", "back\\slash",
                                              "tab\there", "line\nbreak", "\x01", "bad \xff byte",
                                              "a rather long layer name that goes on and on for a while"};
        std::string text;
        for (int i = Int(0, 3); i > 0; --i) text += kPieces[Int(0, 9)];
        return text;
    }
    qev::Box Box() { return qevhost::NormalisedBox({Number(), Number(), Number(), Number()}); }
    QevPoint Point() { return {Number(), Number()}; }
    QevAttr Attr() { return {Int(0, 300), Int(-1, 9), Int(0, 1)}; }
    std::vector<int> Ints(int most) {
        std::vector<int> v(static_cast<std::size_t>(Int(0, most)));
        // Division by 100000 leaves at most 21474, so short and ten-digit numbers mix in one array
        // and the length at which it outgrows a line varies.
        for (int& x : v) x = Int(-2147483647, 2147483647) / (Chance(0.5) ? 1 : 100000);
        return v;
    }
    qev::Element Element() {
        qev::Element e;
        e.id = id_++;
        e.attr = Attr();
        // kind must match the figure filled in, because ElementJson in the reference layout
        // chooses what to read by kind alone.
        switch (Int(0, 3)) {
        case 0:
            e.figure.kind = QEV_FIG_LINE;
            e.figure.u.line = {Point(), Point()};
            break;
        case 1:
            e.figure.kind = QEV_FIG_CIRCLE;
            e.figure.u.circle = {Point(), std::fabs(Number())};
            break;
        case 2:
            e.figure.kind = QEV_FIG_ARC;
            e.figure.u.arc = {Point(), Point(), Point(), std::fabs(Number())};
            break;
        default:
            e.figure.kind = QEV_FIG_POINT;
            e.figure.u.point = Point();
        }
        return e;
    }
    qev::Segment Segment() {
        qev::Segment s;
        // About one id in five is made large to vary line lengths. The product fits an int while
        // id_ stays below 21475, which limits how many drawings one generator can make.
        s.id = id_++ * (Chance(0.2) ? 100000 : 1);
        s.instance = Int(0, 3);
        s.layer = Int(-1, 100);
        s.projection = Int(0, 6);
        s.type = Int(0, 2);
        s.kind = Chance(0.3) ? qev::SegmentKind::Annotation : qev::SegmentKind::Figure;
        s.closed = Chance(0.5);
        // A list of up to 40 can outgrow its line; one of up to 3 cannot, as three numbers of 11
        // characters take 39 with separators and brackets.
        s.attributes = Ints(Chance(0.2) ? 40 : 3);
        s.fixedProjection = Chance(0.3);
        for (int i = Int(0, 5); i > 0; --i) s.elements.push_back(Element());
        // Some figures get a note and some annotations get none, because the layout writes an
        // empty notes list for an annotation but leaves the key out for a figure.
        for (int i = s.kind == qev::SegmentKind::Annotation ? Int(0, 3) : Int(0, 1); i > 0; --i) {
            qev::Note n;
            n.id = id_++;
            n.text = Text();
            n.anchor = {Number(), Number()};
            n.angle = Number();
            for (double& c : n.charSize) c = Number();
            s.notes.push_back(n);
        }
        return s;
    }
    qev::Hole Hole() {
        qev::Hole h;
        h.id = id_++;
        h.excluded = Int(0, 1);
        h.segments = Ints(Chance(0.2) ? 30 : 2);
        for (int i = Int(0, 3); i > 0; --i) {
            qev::HoleStepValue s;
            s.type = Int(100, 402);
            s.layer = Int(0, 9);
            s.diameter = std::fabs(Number());
            s.through = Chance(0.5);
            s.depth = std::fabs(Number());
            s.chamfer1 = std::fabs(Number());
            s.chamfer2 = std::fabs(Number());
            s.entry = Int(0, 1);
            s.attr1 = Attr();
            s.attr2 = Attr();
            h.steps.push_back(s);
        }
        return h;
    }
};

TEST(DrawingStream, WritesTheBytesOfTheWholeTreeLayout) {
    RandomDrawings make(20261218);
    for (int i = 0; i < 400; ++i) {
        qev::Drawing d = make.Next();
        SCOPED_TRACE("drawing " + std::to_string(i));
        std::string text = Format(d);
        ASSERT_EQ(text, reference_layout::Format(d));
        std::ostringstream out;
        std::string error;
        ASSERT_TRUE(qevhost::WriteDrawing(d, out, error)) << error;
        ASSERT_EQ(out.str(), text);
        // Handed over in parts, as the host's live drawing is: the same bytes.
        qev::Drawing header = d;
        // With the header's own segments emptied, the segments can reach the output only through
        // the visit callback.
        header.segments.clear();
        const qevhost::DrawingParts parts{header, d.segments.size(), [&d](const qevhost::DrawingParts::SegmentVisit& visit) {
                                              for (const qev::Segment& s : d.segments) visit(s);
                                          }};
        std::ostringstream inParts;
        ASSERT_TRUE(qevhost::WriteDrawing(parts, inParts, error)) << error;
        ASSERT_EQ(inParts.str(), text);
    }
}

TEST(DrawingStream, SmallDrawingsKeepTheirOneLineForms) {
    struct Row {
        const char* name;
        std::function<void(qev::Drawing&)> fill;
    };
    // The empty drawing fits on one line, 89 characters with a one-digit current layer; the short
    // layer adds 42 and forces the members onto several lines.
    const Row rows[] = {
        {"empty", [](qev::Drawing&) {}},
        {"one short layer", [](qev::Drawing& d) { d.layerNames[1] = "A"; }},
        {"many layers", [](qev::Drawing& d) { for (int i = 0; i < 30; ++i) d.layerNames[i] = "L"; }},
        {"views only", [](qev::Drawing& d) { d.views.side = qev::Box{-10, -96, 130, -10}; }},
        {"a hole without segments or steps", [](qev::Drawing& d) { d.holes.push_back(qev::Hole{3, 0, {}, {}}); }},
        {"a segment without elements", [](qev::Drawing& d) { d.segments.push_back(qev::Segment{}); }},
        {"an annotation without notes", [](qev::Drawing& d) {
             qev::Segment s;
             s.kind = qev::SegmentKind::Annotation;
             d.segments.push_back(s);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::Drawing d;
        row.fill(d);
        EXPECT_EQ(Format(d), reference_layout::Format(d));
    }
}

TEST(DrawingStream, NumbersPrintAsNlohmannPrintsThem) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Random bits read as a double reach all exponents evenly, which a uniform range of values
        // would not. NaN and infinity are skipped because JSON has no number for them.
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string ours;
        qevhost::AppendNumber(v, ours);
        ASSERT_EQ(ours, qevhost::Json(v).dump()) << bits;
    }
    // Values that random bits will hardly ever hit, among them both zeros, powers of ten around
    // the change to exponent form, and the largest and smallest positive doubles.
    for (double v : {0.0, -0.0, 1.0, 1e15, 1e16, 1e-4, 1e-5, 123456789.0, std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::denorm_min()}) {
        std::string ours;
        qevhost::AppendNumber(v, ours);
        EXPECT_EQ(ours, qevhost::Json(v).dump());
    }
}

// ---- the reader's growth -------------------------------------------------------------------------

std::string Repeat(const std::string& piece, std::size_t n, const std::string& separator = ", ") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? separator : "") + piece;
    return out;
}

// Numbering from k0 makes all n keys differ; the row with a key given twice relies on k0 being
// among them.
std::string Keys(std::size_t n, const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + value;
    return out;
}

// members must not be empty, since the fixed part before it ends in a comma.
std::string Drawing(const std::string& members) {
    return R"({ "format": "qev-drawing", "version": 1, )" + members + " }";
}

const std::string kLineElement = R"({ "line": { "start": [0, 0.5], "end": [1.25, 0] }, "attr": [1, 2, 0] })";

std::string Segments(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? ", " : "") + std::string(R"({ "id": )") + std::to_string(2 * i + 1) +
               R"(, "closed": true, "elements": [ )" + kLineElement + " ] }";
    return Drawing(R"("segments": [ )" + out + " ]");
}

// Each row makes a file of n units of one shape. Reading 4n units may take about four times the
// heap of n, never the sixteen times a quadratic step would.
TEST(DrawingStream, ReadingGrowsLinearlyWithEveryShapeOfInput) {
    struct Row {
        const char* name;
        std::function<std::string(std::size_t)> make;
        // Whether ParseDrawing must accept the file. Rejected shapes are measured too, so the path
        // to an error is held to the same growth.
        bool valid;
    };
    const Row rows[] = {
        {"many segments", Segments, true},
        {"a long element list",
         [](std::size_t n) { return Drawing(R"("segments": [ { "elements": [ )" + Repeat(kLineElement, n) + " ] } ]"); },
         true},
        {"a long attribute array",
         [](std::size_t n) { return Drawing(R"("segments": [ { "attributes": [ )" + Repeat("12345", n) + " ] } ]"); },
         true},
        {"a long note text",
         [](std::size_t n) {
             return Drawing(R"("segments": [ { "kind": "annotation", "notes": [ { "text": ")" + std::string(n, 'x') +
                            R"(", "anchor": [0, 0] } ] } ])");
         },
         true},
        {"many layers",
         [](std::size_t n) {
             std::string layers;
             for (std::size_t i = 0; i < n; ++i)
                 layers += (i ? ", " : "") + std::string(R"({ "number": )") + std::to_string(i) + R"(, "name": "L" })";
             return Drawing(R"("layers": [ )" + layers + " ]");
         },
         true},
        {"many holes",
         [](std::size_t n) {
             return Drawing(R"("segments": [ { "id": 1 } ], "holes": [ )" +
                            Repeat(R"({ "segments": [1], "steps": [ { "type": 301, "diameter": 9 } ] })", n) + " ]");
         },
         true},
        {"many keys in a segment",
         [](std::size_t n) { return Drawing(R"("segments": [ { )" + Keys(n, "[1, 2]") + " } ]"); }, false},
        {"many keys in an element",
         [](std::size_t n) { return Drawing(R"("segments": [ { "elements": [ { )" + Keys(n, "1") + " } ] } ]"); },
         false},
        {"many keys and one twice",
         [](std::size_t n) { return Drawing(R"("segments": [ { )" + Keys(n, "true") + R"(, "k0": 1 } ])"); }, false},
        {"deep nesting",
         [](std::size_t n) { return Drawing(R"("segments": )" + std::string(n, '[') + std::string(n, ']')); }, false},
        {"deep nesting inside a record",
         [](std::size_t n) {
             return Drawing(R"("segments": [ { "elements": [ { "point": )" + std::string(n, '[') + std::string(n, ']') +
                            " } ] } ]");
         },
         false},
    };
    const std::size_t n = 2000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Work work[2];
        for (int k = 0; k < 2; ++k) {
            const std::string text = row.make(k == 0 ? n : 4 * n);
            qev::Drawing d;
            std::string error;
            bool ok = false;
            // Only the parse is measured: the text exists beforehand, and d and error outlive the
            // call, so freeing the result is not part of it.
            work[k] = Measure([&] { ok = qevhost::ParseDrawing(text, "big.json", d, error); });
            ASSERT_EQ(ok, row.valid) << error.substr(0, 300);
        }
        // A factor of 6 lies between linear growth (4) and quadratic (16), and the constant covers
        // fixed costs. With 2000 allocations for n the bound is 12100, against 8000 for linear and
        // 32000 for quadratic growth.
        EXPECT_LE(work[1].allocations, 6 * work[0].allocations + 100)
            << work[0].allocations << " allocations for n, " << work[1].allocations << " for 4n";
        // Freed blocks count here as well, so a buffer copied again and again shows up even when
        // the allocations are few.
        EXPECT_LE(work[1].bytes, 6 * work[0].bytes + 100000)
            << work[0].bytes << " bytes for n, " << work[1].bytes << " for 4n";
    }
}

// Writing allocates per record, never in proportion to the file: the text goes out in chunks.
TEST(DrawingStream, WritingToAStreamTakesNoHeapInProportionToTheFile) {
    qev::Drawing small, large;
    std::string error;
    ASSERT_TRUE(qevhost::ParseDrawing(Segments(1000), "a.json", small, error)) << error;
    ASSERT_TRUE(qevhost::ParseDrawing(Segments(16000), "b.json", large, error)) << error;
    long long peak[2];
    int k = 0;
    for (const qev::Drawing* d : {&small, &large}) {
        std::ostringstream sink;
        std::string text = Format(*d);
        sink.str(std::string(text.size() + 1, ' '));   // the sink's own buffer, made before measuring
        // Output then overwrites the blanks; if the sink had to grow, its buffer would count as
        // the writer's heap.
        sink.seekp(0);
        Work w = Measure([&] { ASSERT_TRUE(qevhost::WriteDrawing(*d, sink, error)) << error; });
        peak[k++] = w.peakBytes;
    }
    // Sixteen times the segments may at most double the peak, plus a constant, which leaves no
    // room for holding the whole file.
    EXPECT_LE(peak[1], 2 * peak[0] + 200000) << peak[0] << " bytes for 1000 segments, " << peak[1] << " for 16000";
}

}  // namespace
