// The drawing file's quick reader: straight from RapidJSON's SAX events into qev::Drawing.
//
// It only decides whether a file is valid: at the first thing the strict reader would refuse it
// stops, and the strict reader (the one source of the messages) reads the file again. So it
// must refuse exactly what the strict reader refuses. Numbers arrive as their text and are read
// as nlohmann reads them: an integer literal as an integer (so -0 is the integer 0), any other
// through a correctly rounded conversion, the same bits as strtod.
#include "qevhost/drawing_fast_reader.h"

#include "qevhost/drawing_file_schema.h"
#include "qevhost/id_set.h"
#include "qevhost/json_io.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace qevhost {

namespace {

// A RapidJSON input stream over a text in memory or a stream read in chunks. Peek gives '\0'
// past the end, and at a NUL byte, which RapidJSON takes for the end of the text. A text may be
// injected to be served before the rest of the input; offsets (Tell) count every byte served.
class InputText {
public:
    using Ch = char;

    explicit InputText(const std::string& text)
        : input_(text.c_str()), inputSize_(text.size()), begin_(input_), current_(begin_), end_(begin_ + inputSize_) {
        SkipBom();
    }
    explicit InputText(std::istream& in) : in_(&in), chunk_(kChunk + 1), previous_(kChunk + 1) {
        Read();
        SkipBom();
    }

    Ch Peek() const { return *current_; }
    Ch Take() {
        Ch c = *current_;
        if (current_ != end_ && ++current_ == end_) Next();
        return c;
    }
    std::size_t Tell() const { return offset_ + static_cast<std::size_t>(current_ - begin_); }
    // Whether the whole input was read: RapidJSON stops at a NUL byte as at the end.
    bool AtEnd() const { return current_ == end_; }
    bool Failed() const { return in_ && in_->bad(); }

    // The input's bytes from offset from up to here, while they are held (this chunk and the
    // one before); false once they are gone.
    bool HeldSince(std::size_t from, std::string& out) const;
    // Serves text next, then the input from here on.
    void Inject(std::string text);

    // RapidJSON asks for these only when parsing in place, which this reader does not.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::istream* in_ = nullptr;
    std::vector<char> chunk_, previous_;   // a stream's latest chunk and the one before it
    const char* input_ = nullptr;          // the input's latest chunk (a text is one chunk)
    std::size_t inputSize_ = 0, inputStart_ = 0;          // its size and offset in the input
    std::size_t previousSize_ = 0, previousStart_ = 0;
    std::size_t injected_ = 0;   // bytes injected so far: offsets served are the input's plus these
    std::string injection_;
    const char* resume_ = nullptr;   // where the input goes on after an injection; null if none
    bool drained_ = false;
    const char* begin_ = nullptr;   // what is being served: a chunk or an injection
    const char* current_ = nullptr;
    const char* end_ = nullptr;
    std::size_t offset_ = 0;        // the offset of begin_

    void Next() {
        if (!resume_) return Read();
        begin_ = input_;
        current_ = resume_;
        end_ = input_ + inputSize_;
        offset_ = inputStart_ + injected_;
        resume_ = nullptr;
    }
    void Read() {
        if (!in_ || drained_) return;
        chunk_.swap(previous_);
        previousStart_ = inputStart_;
        previousSize_ = inputSize_;
        inputStart_ += inputSize_;
        in_->read(chunk_.data(), static_cast<std::streamsize>(kChunk));
        inputSize_ = static_cast<std::size_t>(in_->gcount());
        chunk_[inputSize_] = '\0';
        input_ = begin_ = current_ = chunk_.data();
        end_ = begin_ + inputSize_;
        offset_ = inputStart_ + injected_;
        drained_ = inputSize_ == 0;
    }
    // nlohmann skips a UTF-8 byte order mark at the start.
    void SkipBom() {
        if (end_ - current_ >= 3 && std::memcmp(current_, "\xEF\xBB\xBF", 3) == 0)
            for (int i = 0; i < 3; ++i) Take();
    }
};

bool InputText::HeldSince(std::size_t from, std::string& out) const {
    if (resume_ || from < injected_) return false;
    const std::size_t at = from - injected_;   // in the input; every byte since comes from it
    if (at >= inputStart_) {
        if (at > inputStart_ + static_cast<std::size_t>(current_ - input_)) return false;
        out.assign(input_ + (at - inputStart_), current_);
        return true;
    }
    if (!in_ || previousSize_ == 0 || at < previousStart_) return false;
    out.assign(previous_.data() + (at - previousStart_), previous_.data() + previousSize_);
    out.append(input_, current_);
    return true;
}

void InputText::Inject(std::string text) {
    const std::size_t at = Tell();
    injection_ = std::move(text);
    resume_ = current_;
    injected_ += injection_.size();
    begin_ = current_ = injection_.c_str();
    end_ = begin_ + injection_.size();
    offset_ = at;
}

// What a container of the format is; objects have their keys in a table of their own.
enum class Slot : std::uint8_t {
    Root, Layers, Layer, Views, Segments, Segment, Elements, Element, Line, Circle, Arc, Notes, Note, Holes, Hole,
    Steps, Step, Ints, Numbers, Triple
};

using namespace schema;

int KeyOf(Slot slot, std::string_view key) {
    switch (slot) {
    case Slot::Root: return FindKey(RootKeys::kNames, key);
    case Slot::Layer: return FindKey(LayerKeys::kNames, key);
    case Slot::Views: return FindKey(ViewKeys::kNames, key);
    case Slot::Segment: return FindKey(SegmentKeys::kNames, key);
    case Slot::Element: return FindKey(ElementKeys::kNames, key);
    case Slot::Line: return FindKey(LineKeys::kNames, key);
    case Slot::Circle: return FindKey(CircleKeys::kNames, key);
    case Slot::Arc: return FindKey(ArcKeys::kNames, key);
    case Slot::Note: return FindKey(NoteKeys::kNames, key);
    case Slot::Hole: return FindKey(HoleKeys::kNames, key);
    case Slot::Step: return FindKey(StepKeys::kNames, key);
    default: return -1;
    }
}

// The keys an object must have, checked when it closes.
std::uint32_t RequiredKeys(Slot slot) {
    switch (slot) {
    case Slot::Root: return RootKeys::kRequired;
    case Slot::Layer: return LayerKeys::kRequired;
    case Slot::Line: return LineKeys::kRequired;
    case Slot::Circle: return CircleKeys::kRequired;
    case Slot::Arc: return ArcKeys::kRequired;
    case Slot::Note: return NoteKeys::kRequired;
    case Slot::Hole: return HoleKeys::kRequired;
    case Slot::Step: return StepKeys::kRequired;
    default: return 0;
    }
}

// Thrown at the first thing the strict reader would refuse; the parse stops there.
struct Refused {};

[[noreturn]] void Refuse() { throw Refused{}; }

// RapidJSON's parse stack, which holds one string or number literal at a time, may grow only a
// little past the longest one the format takes: a longer one is refused after about that many
// bytes, however long it is, and RapidJSON's 32-bit lengths never wrap around.
class TokenStackAllocator {
public:
    [[maybe_unused]] static constexpr bool kNeedFree = true;   // RapidJSON's allocator concept
    void* Malloc(std::size_t size) { return size ? Held(std::malloc(size)) : nullptr; }
    void* Realloc(void* block, std::size_t oldSize, std::size_t newSize) {
        // The stack grows only when it is full, so oldSize is the length of what it holds.
        if (oldSize > kLongestText + 1) Refuse();   // + 1 for the NUL that ends a string
        if (newSize == 0) {
            std::free(block);
            return nullptr;
        }
        return Held(std::realloc(block, newSize));
    }
    static void Free(void* block) { std::free(block); }

private:
    // Out of memory, the quick reader gives up; the strict reader reads the file again and says why.
    static void* Held(void* block) {
        if (!block) Refuse();
        return block;
    }
};

// The SAX handler. Containers open and close on a stack of frames; a value is placed by the
// innermost frame and, in an object, its latest key.
class DrawingHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DrawingHandler> {
public:
    qev::Drawing drawing;

    bool Default() { Refuse(); }   // Int, Double and the like: numbers arrive as text here
    bool Null() { return ScalarValue(Kind::Null); }
    bool Bool(bool b) {
        bool_ = b;
        return ScalarValue(Kind::Bool);
    }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        if (replaying_ > 0) return Replayed();
        if (length > kLongestText) Refuse();
        text_.assign(str, length);
        return ScalarValue(Kind::Number);
    }
    bool String(const char* str, rapidjson::SizeType length, bool) {
        if (length > kLongestText) Refuse();
        text_.assign(str, length);
        return ScalarValue(Kind::String);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool);
    bool StartObject() { return replaying_ > 0 ? Replayed() : Open(false); }
    bool StartArray() { return replaying_ > 0 ? Replayed() : Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    // RapidJSON refuses some literals nlohmann reads as finite numbers (0e309, or 309 digits
    // and then e-300) and stops; the number began at offset start. Reads the literal to its end
    // and takes it as nlohmann would, then sets input up so that a new parse goes on after it:
    // text that opens the containers around it again, whose events are dropped, comes first.
    void GoOnAfterLongNumber(InputText& input, std::size_t start);

    // After the text parsed: ids assigned where omitted, holes' segments checked.
    void Finish();

private:
    enum class Kind : std::uint8_t { Null, Bool, Number, String };
    struct Frame {
        Slot slot;
        int key = -1;             // the latest key of an object
        std::uint32_t seen = 0;   // the keys given so far, as bits
        std::size_t count = 0;    // items so far in a fixed-length array
        std::size_t size = 0;     // the length a fixed-length array must have
        double numbers[4] = {};
        int ints[3] = {};
    };
    std::vector<Frame> frames_;
    int replaying_ = 0;   // events of an injected text still to drop
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::string text_;
    int layerNumber_ = 0;
    std::string layerName_;
    IdSet ids_, holeIds_;
    int largestId_ = 0, largestHoleId_ = 0;

    bool Replayed() {
        --replaying_;
        return true;
    }
    bool ScalarValue(Kind kind);
    bool Open(bool array);
    bool Close();
    void Push(Slot slot, std::size_t size = 0) {
        frames_.push_back(Frame{slot});
        frames_.back().size = size;
    }
    void Place(Frame& frame);
    void StoreNumbers(const Frame& parent, const Frame& array);
    void StoreTriple(const Frame& parent, const Frame& array);
    qev::Segment& CurrentSegment() { return drawing.segments.back(); }
    qev::Hole& CurrentHole() { return drawing.holes.back(); }

    int IntValue() const;
    int PositiveIntValue() const;
    double NumberValue() const;
    double NonNegativeValue() const;
    bool BoolValue() const;
    const std::string& TextValue() const;
    void Claim(int id, IdSet& set, int& largest) {
        if (!set.Insert(id)) Refuse();
        largest = std::max(largest, id);
    }
};

bool DrawingHandler::Key(const char* str, rapidjson::SizeType length, bool) {
    if (replaying_ > 0) return Replayed();
    if (length > kLongestText) Refuse();
    Frame& top = frames_.back();
    int key = KeyOf(top.slot, std::string_view(str, length));
    if (key < 0 || (top.seen & Bit(key))) Refuse();
    if (top.slot == Slot::Element && (Bit(key) & ElementKeys::kFigures) && (top.seen & ElementKeys::kFigures)) Refuse();
    top.seen |= Bit(key);
    top.key = key;
    return true;
}

// An item of a fixed-length array takes the next place; it may not pass the array's length.
void DrawingHandler::Place(Frame& frame) {
    if (frame.count == frame.size) Refuse();
    ++frame.count;
}

bool DrawingHandler::ScalarValue(Kind kind) {
    kind_ = kind;
    if (frames_.empty()) Refuse();   // the document must be an object
    Frame& f = frames_.back();
    switch (f.slot) {
    case Slot::Root:
        if (f.key == RootKeys::kFormat) {
            if (TextValue() != kFormatName) Refuse();
        } else if (f.key == RootKeys::kVersion) {
            if (kind_ != Kind::Number || text_ != std::to_string(kFormatVersion)) Refuse();   // one spelling only
        } else if (f.key == RootKeys::kCurrentLayer) {
            drawing.currentLayer = IntValue();
        } else {
            Refuse();
        }
        return true;
    case Slot::Layer:
        if (f.key == LayerKeys::kNumber) layerNumber_ = IntValue();
        else layerName_ = TextValue();
        return true;
    case Slot::Segment: {
        qev::Segment& s = CurrentSegment();
        switch (f.key) {
        case SegmentKeys::kId: s.id = PositiveIntValue(); Claim(s.id, ids_, largestId_); break;
        case SegmentKeys::kInstance: s.instance = IntValue(); break;
        case SegmentKeys::kLayer: s.layer = IntValue(); break;
        case SegmentKeys::kProjection: s.projection = IntValue(); break;
        case SegmentKeys::kType: s.type = IntValue(); break;
        case SegmentKeys::kKind:
            if (TextValue() == kFigureKind) s.kind = qev::SegmentKind::Figure;
            else if (text_ == kAnnotationKind) s.kind = qev::SegmentKind::Annotation;
            else Refuse();
            break;
        case SegmentKeys::kClosed: s.closed = BoolValue(); break;
        case SegmentKeys::kFixedProjection: s.fixedProjection = BoolValue(); break;
        default: Refuse();
        }
        return true;
    }
    case Slot::Element: {
        if (f.key != ElementKeys::kId) Refuse();
        qev::Element& e = CurrentSegment().elements.back();
        e.id = PositiveIntValue();
        Claim(e.id, ids_, largestId_);
        return true;
    }
    case Slot::Circle:
        if (f.key != CircleKeys::kRadius) Refuse();
        CurrentSegment().elements.back().figure.u.circle.radius = NonNegativeValue();
        return true;
    case Slot::Arc:
        if (f.key != ArcKeys::kRadius) Refuse();
        CurrentSegment().elements.back().figure.u.arc.radius = NonNegativeValue();
        return true;
    case Slot::Note: {
        qev::Note& n = CurrentSegment().notes.back();
        switch (f.key) {
        case NoteKeys::kId: n.id = PositiveIntValue(); Claim(n.id, ids_, largestId_); break;
        case NoteKeys::kText: n.text = TextValue(); break;
        case NoteKeys::kAngle: n.angle = NumberValue(); break;
        default: Refuse();
        }
        return true;
    }
    case Slot::Hole: {
        qev::Hole& h = CurrentHole();
        if (f.key == HoleKeys::kId) {
            h.id = PositiveIntValue();
            Claim(h.id, holeIds_, largestHoleId_);
        } else if (f.key == HoleKeys::kExcluded) {
            h.excluded = IntValue();
        } else {
            Refuse();
        }
        return true;
    }
    case Slot::Step: {
        qev::HoleStepValue& s = CurrentHole().steps.back();
        switch (f.key) {
        case StepKeys::kType: s.type = IntValue(); break;
        case StepKeys::kLayer: s.layer = IntValue(); break;
        case StepKeys::kDiameter: s.diameter = NonNegativeValue(); break;
        case StepKeys::kThrough: s.through = BoolValue(); break;
        case StepKeys::kDepth: s.depth = NonNegativeValue(); break;
        case StepKeys::kChamfer1: s.chamfer1 = NonNegativeValue(); break;
        case StepKeys::kChamfer2: s.chamfer2 = NonNegativeValue(); break;
        case StepKeys::kEntry: s.entry = IntValue(); break;
        default: Refuse();
        }
        return true;
    }
    case Slot::Ints: {
        int v = IntValue();
        std::vector<int>& list = frames_[frames_.size() - 2].slot == Slot::Segment ? CurrentSegment().attributes
                                                                                   : CurrentHole().segments;
        list.push_back(v);
        return true;
    }
    case Slot::Numbers:
        Place(f);
        f.numbers[f.count - 1] = NumberValue();
        return true;
    case Slot::Triple:
        Place(f);
        f.ints[f.count - 1] = IntValue();
        return true;
    default:   // lists of objects, and objects whose members all are containers
        Refuse();
    }
}

bool DrawingHandler::Open(bool array) {
    if (frames_.empty()) {
        if (array) Refuse();
        Push(Slot::Root);
        return true;
    }
    Frame& f = frames_.back();
    const int key = f.key;
    auto want = [array](bool isArray) {
        if (array != isArray) Refuse();
    };
    switch (f.slot) {
    case Slot::Root:
        switch (key) {
        case RootKeys::kLayers: want(true); Push(Slot::Layers); break;
        case RootKeys::kViews: want(false); Push(Slot::Views); break;
        case RootKeys::kSegments: want(true); Push(Slot::Segments); break;
        case RootKeys::kHoles: want(true); Push(Slot::Holes); break;
        default: Refuse();
        }
        return true;
    case Slot::Layers:
        want(false);
        layerName_.clear();
        Push(Slot::Layer);
        return true;
    case Slot::Views:
        want(true);
        Push(Slot::Numbers, 4);
        return true;
    case Slot::Segments:
        want(false);
        drawing.segments.emplace_back();
        Push(Slot::Segment);
        return true;
    case Slot::Segment:
        want(true);
        if (key == SegmentKeys::kAttributes) Push(Slot::Ints);
        else if (key == SegmentKeys::kElements) Push(Slot::Elements);
        else if (key == SegmentKeys::kNotes) Push(Slot::Notes);
        else Refuse();
        return true;
    case Slot::Elements:
        want(false);
        CurrentSegment().elements.emplace_back();
        Push(Slot::Element);
        return true;
    case Slot::Element: {
        FigureRecord& g = CurrentSegment().elements.back().figure;
        switch (key) {
        case ElementKeys::kLine: want(false); g.kind = QEV_FIG_LINE; Push(Slot::Line); break;
        case ElementKeys::kCircle: want(false); g.kind = QEV_FIG_CIRCLE; Push(Slot::Circle); break;
        case ElementKeys::kArc: want(false); g.kind = QEV_FIG_ARC; Push(Slot::Arc); break;
        case ElementKeys::kPoint: want(true); g.kind = QEV_FIG_POINT; Push(Slot::Numbers, 2); break;
        case ElementKeys::kAttr: want(true); Push(Slot::Triple, 3); break;
        default: Refuse();
        }
        return true;
    }
    case Slot::Line:
        want(true);
        Push(Slot::Numbers, 2);
        return true;
    case Slot::Circle:
    case Slot::Arc:
        if ((f.slot == Slot::Circle && key == CircleKeys::kRadius) || (f.slot == Slot::Arc && key == ArcKeys::kRadius))
            Refuse();
        want(true);
        Push(Slot::Numbers, 2);
        return true;
    case Slot::Notes:
        want(false);
        CurrentSegment().notes.emplace_back();
        Push(Slot::Note);
        return true;
    case Slot::Note:
        want(true);
        if (key == NoteKeys::kAnchor) Push(Slot::Numbers, 2);
        else if (key == NoteKeys::kCharSize) Push(Slot::Numbers, 3);
        else Refuse();
        return true;
    case Slot::Holes:
        want(false);
        drawing.holes.emplace_back();
        Push(Slot::Hole);
        return true;
    case Slot::Hole:
        want(true);
        if (key == HoleKeys::kSegments) Push(Slot::Ints);
        else if (key == HoleKeys::kSteps) Push(Slot::Steps);
        else Refuse();
        return true;
    case Slot::Steps:
        want(false);
        CurrentHole().steps.emplace_back();
        Push(Slot::Step);
        return true;
    case Slot::Step:
        want(true);
        if (key != StepKeys::kAttr1 && key != StepKeys::kAttr2) Refuse();
        Push(Slot::Triple, 3);
        return true;
    default:   // Ints, Numbers and Triple hold numbers only
        Refuse();
    }
}

bool DrawingHandler::Close() {
    Frame done = frames_.back();
    frames_.pop_back();
    const std::uint32_t required = RequiredKeys(done.slot);
    if ((done.seen & required) != required) Refuse();
    switch (done.slot) {
    case Slot::Layer:
        if (!drawing.layerNames.emplace(layerNumber_, layerName_).second) Refuse();
        break;
    case Slot::Element:
        if (!(done.seen & ElementKeys::kFigures)) Refuse();
        break;
    case Slot::Hole:
        if (CurrentHole().segments.empty()) Refuse();
        break;
    case Slot::Numbers:
        if (done.count != done.size) Refuse();
        StoreNumbers(frames_.back(), done);
        break;
    case Slot::Triple:
        if (done.count != done.size) Refuse();
        StoreTriple(frames_.back(), done);
        break;
    default:
        break;
    }
    return true;
}

void DrawingHandler::StoreNumbers(const Frame& parent, const Frame& array) {
    const double* v = array.numbers;
    const QevPoint p{v[0], v[1]};
    switch (parent.slot) {
    case Slot::Views: {
        qev::Box box = NormalisedBox({v[0], v[1], v[2], v[3]});
        (parent.key == ViewKeys::kPlan ? drawing.views.plan : drawing.views.side) = box;
        return;
    }
    case Slot::Element: CurrentSegment().elements.back().figure.u.point = p; return;
    case Slot::Line: {
        auto& line = CurrentSegment().elements.back().figure.u.line;
        (parent.key == LineKeys::kStart ? line.start : line.end) = p;
        return;
    }
    case Slot::Circle: CurrentSegment().elements.back().figure.u.circle.centre = p; return;
    case Slot::Arc: {
        auto& arc = CurrentSegment().elements.back().figure.u.arc;
        (parent.key == ArcKeys::kCentre ? arc.centre : parent.key == ArcKeys::kStart ? arc.start : arc.end) = p;
        return;
    }
    case Slot::Note: {
        qev::Note& n = CurrentSegment().notes.back();
        if (parent.key == NoteKeys::kAnchor) n.anchor = {v[0], v[1]};
        else std::copy(v, v + 3, n.charSize);
        return;
    }
    default: return;
    }
}

void DrawingHandler::StoreTriple(const Frame& parent, const Frame& array) {
    const QevAttr attr{array.ints[0], array.ints[1], array.ints[2]};
    if (parent.slot == Slot::Element) {
        CurrentSegment().elements.back().attr = attr;
        return;
    }
    qev::HoleStepValue& s = CurrentHole().steps.back();
    (parent.key == StepKeys::kAttr1 ? s.attr1 : s.attr2) = attr;
}

bool IsIntegerLiteral(const std::string& text) { return text.find_first_of(".eE") == std::string::npos; }

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// JSON's number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const std::string& text) {
    std::size_t at = 0;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    if (at < text.size() && text[at] == '0') ++at;
    else if (digits() == 0) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits() == 0) return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == text.size();
}

bool IsArraySlot(Slot slot) {
    switch (slot) {
    case Slot::Layers: case Slot::Segments: case Slot::Elements: case Slot::Notes: case Slot::Holes:
    case Slot::Steps: case Slot::Ints: case Slot::Numbers: case Slot::Triple:
        return true;
    default:
        return false;
    }
}

void DrawingHandler::GoOnAfterLongNumber(InputText& input, std::size_t start) {
    std::string literal;
    if (!input.HeldSince(start, literal)) Refuse();
    while (literal.size() <= kLongestText && IsNumberByte(input.Peek())) literal += input.Take();
    if (literal.size() > kLongestText || !IsJsonNumber(literal)) Refuse();
    text_ = std::move(literal);
    ScalarValue(Kind::Number);
    // Each array reopens with one event, each object with two (its start and a key), and a
    // stand-in value ends the text, so that what follows in the input continues it.
    std::string reopen;
    int events = 1;
    for (const Frame& f : frames_) {
        reopen += IsArraySlot(f.slot) ? "[" : "{\"\":";
        events += IsArraySlot(f.slot) ? 1 : 2;
    }
    input.Inject(reopen + "0");
    replaying_ = events;
}

// An integer literal within int, as the strict reader's integers are.
int DrawingHandler::IntValue() const {
    if (kind_ != Kind::Number || !IsIntegerLiteral(text_)) Refuse();
    long long v = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
    if (ec != std::errc() || end != text_.data() + text_.size()) Refuse();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) Refuse();
    return static_cast<int>(v);
}

int DrawingHandler::PositiveIntValue() const {
    int v = IntValue();
    if (v <= 0) Refuse();
    return v;
}

// As nlohmann: an integer literal that fits 64 bits is an integer first and then a double; any
// other literal goes through a correctly rounded conversion, like nlohmann's strtod.
double DrawingHandler::NumberValue() const {
    if (kind_ != Kind::Number) Refuse();
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    if (IsIntegerLiteral(text_)) {
        if (text_[0] == '-') {
            long long v = 0;
            auto r = std::from_chars(begin, end, v);
            if (r.ec == std::errc() && r.ptr == end) return static_cast<double>(v);
        } else {
            unsigned long long v = 0;
            auto r = std::from_chars(begin, end, v);
            if (r.ec == std::errc() && r.ptr == end) return static_cast<double>(v);
        }
    }
    double v = 0;
    auto r = std::from_chars(begin, end, v);
    if (r.ec == std::errc::result_out_of_range) v = std::strtod(text_.c_str(), nullptr);   // strtod's own answer
    else if (r.ec != std::errc() || r.ptr != end) Refuse();
    if (!std::isfinite(v)) Refuse();
    return v;
}

double DrawingHandler::NonNegativeValue() const {
    double v = NumberValue();
    if (v < 0) Refuse();
    return v;
}

bool DrawingHandler::BoolValue() const {
    if (kind_ != Kind::Bool) Refuse();
    return bool_;
}

// A string value. RapidJSON lets a lone low surrogate escape (\uDC00) through as the bytes
// ED B0 80, which nlohmann refuses; no valid UTF-8 holds ED A0..ED BF.
const std::string& DrawingHandler::TextValue() const {
    if (kind_ != Kind::String) Refuse();
    for (std::size_t at = text_.find('\xED'); at != std::string::npos; at = text_.find('\xED', at + 1))
        if (at + 1 < text_.size() && static_cast<unsigned char>(text_[at + 1]) >= 0xA0) Refuse();
    return text_;
}

// Omitted ids take the next ones above the largest given, in document order, as the strict reader gives them.
void DrawingHandler::Finish() {
    auto assign = [](int& id, long long& next) {
        if (id >= 0) return;
        if (next > std::numeric_limits<int>::max()) Refuse();
        id = static_cast<int>(next++);
    };
    long long next = largestId_ + 1LL, nextHole = largestHoleId_ + 1LL;
    std::vector<int> segmentIds;
    segmentIds.reserve(drawing.segments.size());
    for (qev::Segment& s : drawing.segments) {
        assign(s.id, next);
        segmentIds.push_back(s.id);
        for (qev::Element& e : s.elements) assign(e.id, next);
        for (qev::Note& n : s.notes) assign(n.id, next);
    }
    std::sort(segmentIds.begin(), segmentIds.end());
    for (qev::Hole& h : drawing.holes) {
        assign(h.id, nextHole);
        for (int id : h.segments)
            if (!std::binary_search(segmentIds.begin(), segmentIds.end(), id)) Refuse();
    }
}

bool ReadFrom(InputText& input, qev::Drawing& drawing) {
    DrawingHandler handler;
    try {
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, TokenStackAllocator> reader;
        constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
        for (;;) {
            const rapidjson::ParseResult result = reader.Parse<kFlags>(input, handler);
            if (!result.IsError()) break;
            if (result.Code() != rapidjson::kParseErrorNumberTooBig || input.Failed()) return false;
            handler.GoOnAfterLongNumber(input, result.Offset());
        }
        if (input.Failed() || !input.AtEnd()) return false;
        handler.Finish();
    } catch (const Refused&) {
        return false;
    }
    drawing = std::move(handler.drawing);
    return true;
}

}  // namespace

bool FastParseDrawing(const std::string& text, qev::Drawing& drawing) {
    InputText input(text);
    return ReadFrom(input, drawing);
}

bool FastReadDrawing(std::istream& in, qev::Drawing& drawing) {
    InputText input(in);
    return ReadFrom(input, drawing);
}

}  // namespace qevhost
