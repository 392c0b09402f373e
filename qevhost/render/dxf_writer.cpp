// Writes a drawing as DXF 2000 with dxflib, into memory, then commits the file atomically.
#include "qevhost/render/dxf_writer.h"

#include "platform/system/atomic_file.h"
#include "platform/system/utf.h"
#include "qevhost/render/output.h"
#include "qevhost/render/style.h"

#include <dl_dxf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <vector>

namespace qevhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kTextStyle = "Standard";
// Malgun Gothic ships with every Windows since Vista and has Hangul; Windows CAD programs find it
// by this file name and family. Readers that substitute SHX fonts take the Korean big font.
constexpr const char* kFontFile = "malgun.ttf";
constexpr const char* kFontFamily = "Malgun Gothic";
constexpr const char* kBigFontFile = "whgtxt.shx";
// The ASCII file holds nothing else (everything else goes as \U+XXXX), so the default code page
// reads it; a DXF 2007 file is UTF-8 whatever the code page says.
constexpr const char* kCodePageName = "ANSI_1252";
constexpr const char* kUtf8Version = "AC1021";
// The text style's width factor, which the start point's estimate uses too.
constexpr double kWidthFactor = 1.0;
// $INSUNITS value for millimetres.
constexpr int kMillimetres = 4;
// DXF lineweight codes: "by layer" for entities, "default" for layers.
constexpr int kLineWeightByLayer = -1;
constexpr int kLineWeightDefault = -3;
// Layers show in white (black on a white screen), as the host's colour 0 does.
constexpr int kLayerColour = 7;
// The largest coordinate, radius, size or angle written. Past it a millimetre drawing keeps nothing
// below a micrometre in a double, and dxflib's fixed number buffer overflows from about 1e238.
constexpr double kLargestValue = 1e12;
// The window the file opens with: the extent widened by this share of its longer side on every
// side, shown on a screen of this width-to-height ratio.
constexpr double kViewMargin = 0.05;
constexpr double kScreenAspect = 1.6;
// $EXTMIN/$EXTMAX lie this far (mm) outside the drawing's extent: readers that clip the page at
// the extent exactly lose the outermost lines to rounding.
constexpr double kExtentMargin = 0.5;
// The extent of a drawing with nothing in it.
constexpr qev::Box kEmptyExtent{0, 0, 100, 100};

// dxflib's ASCII writer with its output collected in memory rather than a file: no scratch file,
// and numbers without dxflib's fixed-size buffer: the shortest fixed-point form that reads back to
// the same double, with at least one decimal. The base class opens no file for the empty name.
class MemoryWriter : public DL_WriterA {
public:
    explicit MemoryWriter(const char* acadVersion) : DL_WriterA("", DL_VERSION_2000), version_(acadVersion) {}

    std::string& Text() { return text_; }

    void dxfReal(int gc, double value) const override {
        // Any double's fixed notation fits: at most 309 digits before the point, 1074 after.
        char digits[1400];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value,
                                                           std::chars_format::fixed);
        std::string number(digits, written.ec == std::errc() ? written.ptr : digits);
        if (number.find('.') == std::string::npos) number += ".0";
        dxfString(gc, number);
    }
    void dxfInt(int gc, int value) const override { dxfString(gc, std::to_string(value)); }
    void dxfHex(int gc, int value) const override {
        char digits[16];
        // dxflib's dimension style refers to the text style by a handle that only its own style
        // writer records; the style is written here, so its handle is put in instead.
        if (gc == kTextStyleReference && textStyleHandle_ != 0) value = static_cast<int>(textStyleHandle_);
        std::snprintf(digits, sizeof digits, "%0X", static_cast<unsigned>(value));
        dxfString(gc, digits);
    }
    // While set (not 0), every group 340 handle written is this one.
    void ReferToTextStyle(unsigned long handle) { textStyleHandle_ = handle; }
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value ? value : "")); }
    void dxfString(int gc, const std::string& value) const override {
        text_ += gc < 10 ? "  " : gc < 100 ? " " : "";
        text_ += std::to_string(gc);
        text_ += '\n';
        // dxflib writes its own version after $ACADVER; a UTF-8 file says it is DXF 2007.
        text_ += afterVersionKey_ && gc == 1 && version_ != nullptr ? version_ : value;
        text_ += '\n';
        afterVersionKey_ = gc == 9 && value == "$ACADVER";
    }

private:
    static constexpr int kTextStyleReference = 340;
    mutable std::string text_;
    mutable bool afterVersionKey_ = false;
    const char* version_;   // null: dxflib's own
    unsigned long textStyleHandle_ = 0;
};

// ASCII: every other character of the Basic Multilingual Plane as \U+XXXX, which CAD readers
// decode whatever code page they assume. UTF-8: every character as it is. A backslash in a text
// goes escaped in both, so that it never starts an escape of its own; control characters would
// break the group-code lines.
std::string DxfText(const std::string& utf8, bool forName, DxfEncoding encoding) {
    static const std::string kNotInNames = "<>/\\\":;?*|=`,";
    std::string out;
    // Bytes that are not UTF-8 come as '?'.
    for (const char32_t code : platform::CodePoints(utf8, U'?')) {
        if (code < 0x20 || code == 0x7F) {
            out += forName ? '_' : ' ';
        } else if (code < 0x80 && !(code == '\\' && !forName)) {
            char c = static_cast<char>(code);
            out += forName && kNotInNames.find(c) != std::string::npos ? '_' : c;
        } else if (encoding == DxfEncoding::Utf8) {
            platform::AppendUtf8(out, code);
        } else if (code <= 0xFFFF) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\U+%04lX", static_cast<unsigned long>(code));
            out += escape;
        } else {
            out += forName ? '_' : '?';
        }
    }
    return out;
}

double Degrees(double radians) {
    double degrees = radians * 180 / kPi;
    return degrees < 0 ? degrees + 360 : degrees;
}

bool Small(double value) { return std::fabs(value) <= kLargestValue; }
bool Small(const QevPoint& p) { return Small(p.x) && Small(p.y); }

// Empty when every number of the figure may go to the file, else what is too large.
std::string FigureMagnitudeFault(const FigureRecord& f) {
    switch (f.kind) {
    case 1: return Small(f.u.line.start) && Small(f.u.line.end) ? "" : "a line end";
    case 2:
        if (!Small(f.u.circle.centre)) return "the circle's centre";
        return Small(f.u.circle.radius) ? "" : "the circle's radius";
    case 3:
        if (!Small(f.u.arc.centre) || !Small(f.u.arc.start) || !Small(f.u.arc.end)) return "an arc point";
        return Small(f.u.arc.radius) ? "" : "the arc's radius";
    case 9: return Small(f.u.point) ? "" : "the point";
    default: return "";
    }
}

bool Small(const qev::Point& p) { return Small(p.x) && Small(p.y); }

std::string NoteMagnitudeFault(const qev::Note& note) {
    if (!Small(note.anchor)) return "the annotation's anchor";
    if (!Small(note.angle)) return "the annotation's angle";
    for (double size : note.charSize)
        if (!Small(size)) return "the annotation's character size";
    return "";
}

// False, naming the segment and element, for a number too large for the file.
bool CheckMagnitudes(const qev::Drawing& drawing, std::string& error) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", kLargestValue);
    for (const qev::Segment& segment : drawing.segments) {
        for (const qev::Element& element : segment.elements) {
            std::string fault = FigureMagnitudeFault(element.figure);
            if (!fault.empty()) {
                error = "segment " + std::to_string(segment.id) + ", element " + std::to_string(element.id) + ": " +
                        fault + " is larger than " + limit + " in magnitude, which a DXF file cannot hold";
                return false;
            }
        }
        for (const qev::Note& note : segment.notes) {
            std::string fault = NoteMagnitudeFault(note);
            if (!fault.empty()) {
                error = "segment " + std::to_string(segment.id) + ", annotation " + std::to_string(note.id) + ": " +
                        fault + " is larger than " + limit + " in magnitude, which a DXF file cannot hold";
                return false;
            }
        }
    }
    return true;
}

DL_Attributes EntityAttributes(const std::string& layer, const QevAttr& attr) {
    DL_Attributes attributes(layer, NearestAci(HostColourRgb(attr.colour)), kLineWeightByLayer,
                             HostLineType(attr.lineType).dxfName, 1.0);
    return attributes;
}

void WriteHeader(DL_Dxf& dxf, DL_WriterA& dw, const qev::Box& extent) {
    dxf.writeHeader(dw);
    dw.dxfString(9, "$INSUNITS");
    dw.dxfInt(70, kMillimetres);
    dw.dxfString(9, "$DWGCODEPAGE");
    dw.dxfString(3, kCodePageName);
    dw.dxfString(9, "$MEASUREMENT");
    dw.dxfInt(70, 1);
    dw.dxfString(9, "$LTSCALE");
    dw.dxfReal(40, 1.0);
    dw.dxfString(9, "$EXTMIN");
    dw.coord(10, extent.x0 - kExtentMargin, extent.y0 - kExtentMargin, 0.0);
    dw.dxfString(9, "$EXTMAX");
    dw.coord(10, extent.x1 + kExtentMargin, extent.y1 + kExtentMargin, 0.0);
    dw.sectionEnd();
}

// The *ACTIVE viewport, as dxflib writes it, but centred on the extent and tall enough that the
// extent and a margin fill a screen of kScreenAspect.
void WriteViewport(DL_WriterA& dw, const qev::Box& extent) {
    double w = extent.x1 - extent.x0, h = extent.y1 - extent.y0;
    double margin = kViewMargin * std::max({w, h, 1.0});
    double height = std::max(h + 2 * margin, (w + 2 * margin) / kScreenAspect);
    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "VPORT");
    dw.dxfHex(5, 0x8);
    dw.dxfString(100, "AcDbSymbolTable");
    dw.dxfInt(70, 1);
    dw.dxfString(0, "VPORT");
    dw.handle();
    dw.dxfString(100, "AcDbSymbolTableRecord");
    dw.dxfString(100, "AcDbViewportTableRecord");
    dw.dxfString(2, "*Active");
    dw.dxfInt(70, 0);
    dw.coord(10, 0.0, 0.0);                                               // lower left of the screen
    dw.coord(11, 1.0, 1.0);                                               // upper right
    dw.coord(12, (extent.x0 + extent.x1) / 2, (extent.y0 + extent.y1) / 2);   // view centre
    dw.coord(13, 0.0, 0.0);                                               // snap base
    dw.coord(14, 10.0, 10.0);                                             // snap spacing
    dw.coord(15, 10.0, 10.0);                                             // grid spacing
    dw.coord(16, 0.0, 0.0, 1.0);                                          // view direction
    dw.coord(17, 0.0, 0.0, 0.0);                                          // target
    dw.dxfReal(40, height);
    dw.dxfReal(41, kScreenAspect);
    dw.dxfReal(42, 50.0);
    dw.dxfReal(43, 0.0);
    dw.dxfReal(44, 0.0);
    dw.dxfReal(50, 0.0);
    dw.dxfReal(51, 0.0);
    dw.dxfInt(71, 0);
    dw.dxfInt(72, 100);
    dw.dxfInt(73, 1);
    dw.dxfInt(74, 3);
    dw.dxfInt(75, 1);
    dw.dxfInt(76, 1);
    dw.dxfInt(77, 0);
    dw.dxfInt(78, 0);
    dw.dxfInt(281, 0);
    dw.dxfInt(65, 1);
    dw.coord(110, 0.0, 0.0, 0.0);
    dw.coord(111, 1.0, 0.0, 0.0);
    dw.coord(112, 0.0, 1.0, 0.0);
    dw.dxfInt(79, 0);
    dw.dxfReal(146, 0.0);
    dw.dxfString(0, "ENDTAB");
}

// The text style, written by hand: dxflib's own puts the font only into the extended data.
// Returns the style's handle.
unsigned long WriteTextStyle(DL_WriterA& dw) {
    dw.tableStyle(1);
    dw.dxfString(0, "STYLE");
    const unsigned long handle = dw.handle();
    dw.dxfString(100, "AcDbSymbolTableRecord");
    dw.dxfString(100, "AcDbTextStyleTableRecord");
    dw.dxfString(2, kTextStyle);
    dw.dxfInt(70, 0);
    dw.dxfReal(40, 0.0);    // no fixed height
    dw.dxfReal(41, kWidthFactor);
    dw.dxfReal(50, 0.0);    // oblique angle
    dw.dxfInt(71, 0);
    dw.dxfReal(42, 2.5);    // last height used
    dw.dxfString(3, kFontFile);
    dw.dxfString(4, kBigFontFile);
    dw.dxfString(1001, "ACAD");
    dw.dxfString(1000, kFontFamily);
    dw.dxfInt(1071, 0);
    dw.tableEnd();
    return handle;
}

void WriteTables(DL_Dxf& dxf, MemoryWriter& dw, const std::vector<std::string>& layers, const qev::Box& extent) {
    dw.sectionTables();
    WriteViewport(dw, extent);

    const std::vector<LineTypeStyle>& types = HostLineTypes();
    dw.tableLinetypes(static_cast<int>(types.size()) + 2);
    dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    for (const LineTypeStyle& type : types) {
        std::vector<double> pattern = type.pattern;
        double length = 0;
        for (double dash : pattern) length += std::fabs(dash);
        dxf.writeLinetype(dw, DL_LinetypeData(type.dxfName, type.description, 0, static_cast<int>(pattern.size()),
                                              length, pattern.empty() ? nullptr : pattern.data()));
    }
    dw.tableEnd();

    dw.tableLayers(static_cast<int>(layers.size()));
    for (const std::string& layer : layers)
        dxf.writeLayer(dw, DL_LayerData(layer, 0),
                       DL_Attributes("", kLayerColour, kLineWeightDefault, "CONTINUOUS", 1.0));
    dw.tableEnd();

    const unsigned long textStyle = WriteTextStyle(dw);

    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dw.ReferToTextStyle(textStyle);
    dxf.writeDimStyle(dw, 1, 1, 1, 1, 1);
    dw.ReferToTextStyle(0);
    dxf.writeBlockRecord(dw);
    dw.tableEnd();
    dw.sectionEnd();
}

void WriteBlocks(DL_Dxf& dxf, DL_WriterA& dw) {
    dw.sectionBlocks();
    dxf.writeBlock(dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Model_Space");
    dxf.writeBlock(dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Paper_Space");
    dxf.writeBlock(dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Paper_Space0");
    dw.sectionEnd();
}

void WriteElement(DL_Dxf& dxf, DL_WriterA& dw, const std::string& layer, const qev::Element& element) {
    const FigureRecord& f = element.figure;
    DL_Attributes attributes = EntityAttributes(layer, element.attr);
    switch (f.kind) {
    case 1:
        dxf.writeLine(dw, DL_LineData(f.u.line.start.x, f.u.line.start.y, 0, f.u.line.end.x, f.u.line.end.y, 0),
                      attributes);
        break;
    case 2:
        dxf.writeCircle(dw, DL_CircleData(f.u.circle.centre.x, f.u.circle.centre.y, 0, f.u.circle.radius),
                        attributes);
        break;
    case 3: {
        const auto& arc = f.u.arc;
        double start = std::atan2(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
        double end = std::atan2(arc.end.y - arc.centre.y, arc.end.x - arc.centre.x);
        dxf.writeArc(dw, DL_ArcData(arc.centre.x, arc.centre.y, 0, arc.radius, Degrees(start), Degrees(end)),
                     attributes);
        break;
    }
    case 9: dxf.writePoint(dw, DL_PointData(f.u.point.x, f.u.point.y, 0), attributes); break;
    default: break;
    }
}

// The left end of the baseline of a text centred on the note's anchor: half its estimated width
// back along its direction, half its cap height down across it.
QevPoint TextStart(const qev::Note& note, double angle) {
    const double back = NoteWidth(note) * kWidthFactor / 2, down = NoteHeight(note) / 2;
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    return {note.anchor.x - back * c + down * s, note.anchor.y - back * s - down * c};
}

void WriteNote(DL_Dxf& dxf, DL_WriterA& dw, const std::string& layer, const qev::Note& note, DxfEncoding encoding) {
    std::string text = DxfText(note.text, false, encoding);
    if (text.empty()) return;   // an empty TEXT is refused by some readers and shows nothing anyway
    // Centred on the anchor (horizontal centre, vertical middle), as the picture shows it; the
    // angle within one turn, as readers show it.
    double angle = std::fmod(note.angle, 360.0);
    if (angle < 0) angle += 360;
    const QevPoint start = TextStart(note, angle);
    DL_TextData data(start.x, start.y, 0, note.anchor.x, note.anchor.y, 0, NoteHeight(note), kWidthFactor, 0, 1, 2,
                     text, kTextStyle, angle * kPi / 180);
    dxf.writeText(dw, data, EntityAttributes(layer, QevAttr{0, 0, 0}));
}

// The DXF layer names in first-use order, "0" first because every DXF file must have it.
std::vector<std::string> UsedLayers(const qev::Drawing& drawing, DxfEncoding encoding) {
    std::vector<std::string> layers{"0"};
    std::set<std::string> seen{"0"};
    for (const qev::Segment& segment : drawing.segments) {
        std::string name = DxfLayerName(segment.layer, drawing.layerNames, encoding);
        if (seen.insert(name).second) layers.push_back(name);
    }
    return layers;
}

std::string DxfBytes(const qev::Drawing& drawing, DxfEncoding encoding) {
    qev::Box extent = DrawingExtent(drawing).value_or(kEmptyExtent);
    DL_Dxf dxf;
    MemoryWriter dw(encoding == DxfEncoding::Utf8 ? kUtf8Version : nullptr);
    WriteHeader(dxf, dw, extent);
    WriteTables(dxf, dw, UsedLayers(drawing, encoding), extent);
    WriteBlocks(dxf, dw);
    dw.sectionEntities();
    for (const qev::Segment& segment : drawing.segments) {
        std::string layer = DxfLayerName(segment.layer, drawing.layerNames, encoding);
        for (const qev::Element& element : segment.elements) WriteElement(dxf, dw, layer, element);
        for (const qev::Note& note : segment.notes) WriteNote(dxf, dw, layer, note, encoding);
    }
    dw.sectionEnd();
    dxf.writeObjects(dw);
    dxf.writeObjectsEnd(dw);
    dw.dxfEOF();
    return std::move(dw.Text());
}

}  // namespace

std::string DxfLayerName(int layer, const std::map<int, std::string>& layerNames, DxfEncoding encoding) {
    std::string name = std::to_string(layer);
    auto named = layerNames.find(layer);
    if (named != layerNames.end() && !named->second.empty()) name += "_" + DxfText(named->second, true, encoding);
    return name;
}

bool WriteDxf(const qev::Drawing& drawing, const std::string& path, std::string& error, DxfEncoding encoding) {
    std::string fault;
    if (!CheckDrawable(drawing, fault) || !CheckMagnitudes(drawing, fault)) {
        error = path + ": " + fault;
        return false;
    }
    std::string bytes;
    try {
        bytes = DxfBytes(drawing, encoding);
    } catch (const std::exception& e) {
        error = path + ": the DXF text could not be built (" + e.what() + ")";
        return false;
    }
    return platform::WriteFileAtomically(path, bytes, error);
}

}  // namespace qevhost
