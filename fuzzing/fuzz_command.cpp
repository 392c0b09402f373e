// The whole command on small drawings made from the input: plates stacked beside a plan view
// and holes of every kind of step over them, generated through the host stand-in as a drafter
// would run it (both picks). No crash, no sanitizer report, no hole data left unreleased, and
// every segment it creates is one the host and the drawing file can hold.
#include "fuzzing/fuzz_check.h"
#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"
#include "platform/registry/registry_file.h"
#include "qevhost/drawing_file.h"
#include "tests/support/figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

extern "C" int Startup(void* a1, void* a2, void* a3, void* a4);

namespace {

namespace fs = std::filesystem;
using test_support::ArcFig;
using test_support::CircleFig;
using test_support::LineFig;

constexpr double kOnCircle = 1e-6;   // an arc's ends lie on its circle, relative to its size

// The input read front to back; past its end every byte is 0, so any input makes a drawing.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned Byte() { return used_ < size_ ? data_[used_++] : 0u; }
    int In(int low, int high) { return low + static_cast<int>(Byte() % static_cast<unsigned>(high - low + 1)); }
    bool Bit() { return (Byte() & 1u) != 0; }
    double Step(double unit) { return unit * Byte(); }          // 0 .. 255 units
    template <class T, std::size_t N>
    T Pick(const T (&table)[N]) { return table[Byte() % N]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

enum Side { Below, Above, Left, Right };

struct Generated : test_support::DrawingBuilder {
    qev::Box sideWindow;
};

// Counter-clockwise outline from (x0, y0); a cut corner makes it five lines, as real plates have.
std::vector<FigureRecord> Outline(double x0, double y0, double x1, double y1, double cut) {
    if (cut <= 0 || cut >= (x1 - x0) || cut >= (y1 - y0))
        return {LineFig(x0, y0, x1, y0), LineFig(x1, y0, x1, y1), LineFig(x1, y1, x0, y1), LineFig(x0, y1, x0, y0)};
    return {LineFig(x0, y0, x1, y0), LineFig(x1, y0, x1, y1 - cut), LineFig(x1, y1 - cut, x1 - cut, y1),
            LineFig(x1 - cut, y1, x0, y1), LineFig(x0, y1, x0, y0)};
}

qev::HoleStepValue MakeStep(Bytes& in, int plates) {
    static const int kTypes[] = {101, 150, 199, 301, 302, 350, 401, 450, 499, 0, 100, 200, 400, 500, -1};
    qev::HoleStepValue s;
    s.type = in.Pick(kTypes);
    const unsigned plate = in.Byte();        // now and then a layer of no picked plate
    s.layer = plate < 224 ? 1 + static_cast<int>(plate % static_cast<unsigned>(plates)) : ((plate & 1u) != 0 ? 0 : plates + 1);
    // Mostly sizes the master tables hold, so that taps draw; now and then anything.
    static const double kSizes[] = {3, 4, 5, 6, 8, 10, 12, 16, 20, 24};
    s.diameter = in.Byte() < 224 ? in.Pick(kSizes) : in.Step(0.25);
    s.through = in.Bit();
    s.depth = in.Step(0.125);
    s.chamfer1 = in.Byte() < 192 ? 0 : in.Step(0.05);
    s.chamfer2 = in.Byte() < 192 ? 0 : in.Step(0.05);
    s.entry = in.In(0, 2) == 2 ? in.In(0, 3) : in.In(0, 1);
    if (s.type >= 401 && s.type <= 499) s.attr2 = {2, 1, 0};
    return s;
}

// The plan view: one circle per bore (a tapped one also its thread's three-quarter arc).
void AddHole(Generated& g, Bytes& in, double x, double y, int plates) {
    qev::Hole h;
    h.id = g.next++;
    h.excluded = in.Byte() >= 240 ? 1 : 0;
    const int steps = in.In(1, 4);
    std::vector<FigureRecord> circles;
    for (int k = 0; k < steps; ++k) {
        const qev::HoleStepValue s = MakeStep(in, plates);
        h.steps.push_back(s);
        const double r = s.diameter > 0 ? s.diameter / 2 : 0.5;
        circles.push_back(CircleFig(x, y, r));
        if (s.type >= 401 && s.type <= 499) circles.push_back(ArcFig(x, y, r * 1.15, 0, 270));
    }
    h.segments = {g.Segment(1, circles, false)};
    g.drawing.holes.push_back(h);
}

// The stack from the plan outwards on one side, each plate possibly shorter than the plan.
void AddPlates(Generated& g, Bytes& in, Side side, double size, int plates) {
    const double gap = 20 + in.Step(0.25);
    double offset = 0;
    for (int p = 1; p <= plates; ++p) {
        const double t = 0.5 + in.Step(0.25);
        const double a = in.Byte() < 192 ? 0 : in.Step(0.5), b = in.Byte() < 192 ? size : size - in.Step(0.5);
        const double from = std::min(a, b), to = std::max(a, b) + 1;
        const double cut = in.Byte() < 224 ? 0 : in.Step(0.05);
        const double near = gap + offset, far = gap + offset + t;
        switch (side) {
        case Below: g.Segment(p, Outline(from, -far, to, -near, cut), true); break;
        case Above: g.Segment(p, Outline(from, size + near, to, size + far, cut), true); break;
        case Left: g.Segment(p, Outline(-far, from, -near, to, cut), true); break;
        case Right: g.Segment(p, Outline(size + near, from, size + far, to, cut), true); break;
        }
        offset += t;
    }
    const double near = gap - 5, far = gap + offset + 5;
    switch (side) {
    case Below: g.sideWindow = {-5, -far, size + 5, -near}; break;
    case Above: g.sideWindow = {-5, size + near, size + 5, size + far}; break;
    case Left: g.sideWindow = {-far, -5, -near, size + 5}; break;
    case Right: g.sideWindow = {size + near, -5, size + far, size + 5}; break;
    }
}

Generated Generate(Bytes& in) {
    Generated g;
    const Side side = static_cast<Side>(in.In(0, 3));
    const int plates = in.In(1, 5);
    const int holes = in.In(1, 6);
    const double pitch = 10 + in.Step(0.25), first = 10 + in.Step(0.125);
    const double size = 2 * first + pitch * (holes - 1);
    g.Segment(1, Outline(0, 0, size, size, 0), true);
    // On a diagonal, so the holes stand apart seen along x and along y; the input may move them.
    for (int k = 0; k < holes; ++k) {
        const double along = first + pitch * k;
        const double dx = in.Byte() < 224 ? 0 : in.Step(0.1) - 12.75, dy = in.Byte() < 224 ? 0 : in.Step(0.1) - 12.75;
        AddHole(g, in, along + dx, along + dy, plates);
    }
    AddPlates(g, in, side, size, plates);
    g.drawing.currentLayer = in.In(0, 9);
    return g;
}

void ChooseSwitches(Bytes& in) {
    morvel::SectionSettingsRecord& s = morvel::SectionSettings;
    const unsigned bits = in.Byte();
    s.IsSectionDraw = (bits & 1u) == 0;      // mostly on: it is what draws the most
    s.IsCenterLine = (bits & 2u) == 0;
    s.IsBoltDraw = (bits & 4u) == 0;
    s.IsBoltCommentDraw = (bits & 8u) != 0;
    s.mCLineThruLen = in.Step(0.1);
}

bool Finite(double v) { return std::isfinite(v); }

void CheckFigure(const FigureRecord& f, const std::string& where) {
    for (double v : f.u.raw) fuzz::Check(Finite(v), where + ": a number that is not finite");
    switch (f.kind) {
    case QEV_FIG_LINE: case QEV_FIG_POINT: break;
    case QEV_FIG_CIRCLE:
        fuzz::Check(f.u.circle.radius > 0, where + ": a circle of radius " + std::to_string(f.u.circle.radius));
        break;
    case QEV_FIG_ARC: {
        const double r = f.u.arc.radius;
        fuzz::Check(r > 0, where + ": an arc of radius " + std::to_string(r));
        const double tolerance = kOnCircle * std::max(1.0, r);
        const double rs = std::hypot(f.u.arc.start.x - f.u.arc.centre.x, f.u.arc.start.y - f.u.arc.centre.y);
        const double re = std::hypot(f.u.arc.end.x - f.u.arc.centre.x, f.u.arc.end.y - f.u.arc.centre.y);
        fuzz::Check(std::fabs(rs - r) <= tolerance && std::fabs(re - r) <= tolerance, where + ": an arc's end off its circle");
        break;
    }
    default:
        fuzz::Fail(where + ": a figure of kind " + std::to_string(f.kind));
    }
}

// What the command drew: known figures with finite numbers, and a drawing the host can write.
void CheckCreated(const qev::Drawing& before, const qev::Drawing& after) {
    std::set<int> known;
    for (const qev::Segment& s : before.segments) known.insert(s.id);
    for (const qev::Segment& s : after.segments) {
        if (known.count(s.id) != 0) continue;
        const std::string where = "created segment " + std::to_string(s.id);
        if (s.kind == qev::SegmentKind::Annotation) {
            for (const qev::Note& n : s.notes) {
                fuzz::Check(Finite(n.anchor.x) && Finite(n.anchor.y) && Finite(n.angle), where + ": a note off the drawing");
                for (double c : n.charSize) fuzz::Check(Finite(c), where + ": a note's size is not finite");
            }
            continue;
        }
        fuzz::Check(!s.elements.empty(), where + ": no elements");
        for (const qev::Element& e : s.elements) CheckFigure(e.figure, where + " element " + std::to_string(e.id));
    }
    std::string text, error;
    fuzz::Check(qevhost::FormatDrawing(after, text, error), "the result cannot be written: " + error);
}

// The plug-in registered once, its settings in a scratch registry, and the master workbook of
// the build tree loaded by the first command, as in a drafter's session.
void PrepareOnce() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "morvel-fuzz-command-XXXXXX").string();
        fuzz::Check(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
        return fs::path(pattern);
    }();
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
    platform::UseRegistryFile((folder / "HKCU.reg").string());
    qev::ResetHost();
    fuzz::Check(Startup(nullptr, nullptr, nullptr, nullptr) == 0, "Startup refused");
    qev::LoadDrawing(qev::Drawing{});
    qev::StartCommand();
    fuzz::Check(morvel::TapRowCount > 0 && morvel::BoltRowCount > 0,
                "no master data: is qev_ap/Morvel.xls beside the folder of this program?");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PrepareOnce();
    Bytes in(data, size);
    const Generated g = Generate(in);
    try {
        qev::LoadDrawing(g.drawing);
    } catch (const std::exception& e) {
        fuzz::Fail(std::string("a generated drawing the host refuses: ") + e.what());
    }
    qev::StartCommand();
    ChooseSwitches(in);
    qev::PickSpec holes;
    holes.all = true;
    qev::PickSpec side;
    side.window = g.sideWindow;
    if (qev::CompletePick(holes) == 2) qev::CompletePick(side);
    fuzz::Check(qev::UnreleasedHoleData() == 0, "hole data read and not released");
    CheckCreated(g.drawing, qev::SnapshotDrawing());
    return 0;
}
