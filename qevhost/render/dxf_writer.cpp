// Writes a drawing as DXF 2000 with dxflib, through a private temporary file, then commits it.
#include "qevhost/render/dxf_writer.h"

#include "platform/system/atomic_file.h"
#include "qevhost/render/output.h"
#include "qevhost/render/style.h"

#include <dl_dxf.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <iconv.h>
#include <unistd.h>

namespace qevhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kTextStyle = "Standard";
// $INSUNITS value for millimetres.
constexpr int kMillimetres = 4;
// DXF lineweight codes: "by layer" for entities, "default" for layers.
constexpr int kLineWeightByLayer = -1;
constexpr int kLineWeightDefault = -3;
// Layers show in white (black on a white screen), as the host's colour 0 does.
constexpr int kLayerColour = 7;

// Decodes one UTF-8 sequence at text[i]; an invalid byte comes back as '?' and length 1.
unsigned long NextCodePoint(const std::string& text, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return '?';
    }
    unsigned long code = length == 1 ? c : length == 2 ? (c & 0x1Fu) : length == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return '?';
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    i += length;
    return code;
}

// DXF 2000 text is 8-bit in the code page that $DWGCODEPAGE names. Korean is what the host's users
// write, so the file declares the Korean code page; characters it lacks go as \U+XXXX, which CAD
// readers decode. Control characters would break the group-code lines.
constexpr const char* kCodePageName = "ANSI_949";
constexpr const char* kCodePageIconv = "CP949";

class CodePageEncoder {
public:
    CodePageEncoder() : cd_(iconv_open(kCodePageIconv, "UTF-32LE")) {}
    ~CodePageEncoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    CodePageEncoder(const CodePageEncoder&) = delete;
    CodePageEncoder& operator=(const CodePageEncoder&) = delete;

    // The code page's bytes for one character, or false when it has none.
    bool Encode(unsigned long code, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        char in[4] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                      static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF)};
        char bytes[8];
        char* inPointer = in;
        char* outPointer = bytes;
        std::size_t inLeft = sizeof in, outLeft = sizeof bytes;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) return false;
        out.append(bytes, static_cast<std::size_t>(outPointer - bytes));
        return true;
    }

private:
    iconv_t cd_;
};

std::string DxfText(const std::string& utf8, bool forName) {
    static const std::string kNotInNames = "<>/\\\":;?*|=`,";
    CodePageEncoder encoder;
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned long code = NextCodePoint(utf8, i);
        if (code < 0x20 || code == 0x7F) {
            out += forName ? '_' : ' ';
        } else if (code < 0x80) {
            char c = static_cast<char>(code);
            out += forName && kNotInNames.find(c) != std::string::npos ? '_' : c;
        } else if (encoder.Encode(code, out)) {
        } else if (!forName && code <= 0xFFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\U+%04lX", code);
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

double CharHeight(const qev::Note& note) { return note.charSize[1] > 0 ? note.charSize[1] : note.charSize[0]; }

DL_Attributes EntityAttributes(const std::string& layer, const QevAttr& attr) {
    DL_Attributes attributes(layer, NearestAci(HostColourRgb(attr.colour)), kLineWeightByLayer,
                             HostLineType(attr.lineType).dxfName, 1.0);
    return attributes;
}

void WriteTables(DL_Dxf& dxf, DL_WriterA& dw, const std::vector<std::string>& layers) {
    dw.sectionTables();
    dxf.writeVPort(dw);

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

    dw.tableStyle(1);
    dxf.writeStyle(dw, DL_StyleData(kTextStyle, 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw.tableEnd();

    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dxf.writeDimStyle(dw, 1, 1, 1, 1, 1);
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

void WriteNote(DL_Dxf& dxf, DL_WriterA& dw, const std::string& layer, const qev::Note& note) {
    std::string text = DxfText(note.text, false);
    if (text.empty()) return;   // an empty TEXT is refused by some readers and shows nothing anyway
    // Centred on the anchor (horizontal centre, vertical middle), as the picture shows it.
    DL_TextData data(note.anchor.x, note.anchor.y, 0, note.anchor.x, note.anchor.y, 0, CharHeight(note), 1.0, 0, 1, 2,
                     text, kTextStyle, note.angle * kPi / 180);
    dxf.writeText(dw, data, EntityAttributes(layer, QevAttr{0, 0, 0}));
}

// The DXF layer names in first-use order, "0" first because every DXF file must have it.
std::vector<std::string> UsedLayers(const qev::Drawing& drawing) {
    std::vector<std::string> layers{"0"};
    std::set<std::string> seen{"0"};
    for (const qev::Segment& segment : drawing.segments) {
        std::string name = DxfLayerName(segment.layer, drawing.layerNames);
        if (seen.insert(name).second) layers.push_back(name);
    }
    return layers;
}

// dxflib writes only to a named file: a private one in the temporary folder, read back afterwards.
bool WriteThroughDxflib(const qev::Drawing& drawing, std::string& bytes, std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    std::string scratch = std::string(folder && *folder ? folder : "/tmp") + "/qevhost-dxf-XXXXXX";
    int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        error = std::string("no temporary file (") + std::strerror(errno) + ")";
        return false;
    }
    ::close(fd);
    bool ok = false;
    {
        DL_Dxf dxf;
        std::unique_ptr<DL_WriterA> dw(dxf.out(scratch.c_str(), DL_Codes::AC1015));
        if (!dw) {
            error = "the temporary file cannot be opened";
        } else {
            dxf.writeHeader(*dw);
            dw->dxfString(9, "$INSUNITS");
            dw->dxfInt(70, kMillimetres);
            dw->dxfString(9, "$DWGCODEPAGE");
            dw->dxfString(3, kCodePageName);
            dw->dxfString(9, "$MEASUREMENT");
            dw->dxfInt(70, 1);
            dw->sectionEnd();
            WriteTables(dxf, *dw, UsedLayers(drawing));
            WriteBlocks(dxf, *dw);
            dw->sectionEntities();
            for (const qev::Segment& segment : drawing.segments) {
                std::string layer = DxfLayerName(segment.layer, drawing.layerNames);
                for (const qev::Element& element : segment.elements) WriteElement(dxf, *dw, layer, element);
                for (const qev::Note& note : segment.notes) WriteNote(dxf, *dw, layer, note);
            }
            dw->sectionEnd();
            dxf.writeObjects(*dw);
            dxf.writeObjectsEnd(*dw);
            dw->dxfEOF();
            dw->close();
            std::ifstream in(scratch, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            bytes = content.str();
            // dxflib does not report write errors; a file without its end marker is a failed write.
            ok = in.good() && bytes.size() >= 4 && bytes.find("EOF", bytes.size() - 6) != std::string::npos;
            if (!ok) error = "the temporary DXF file was not written whole";
        }
    }
    std::remove(scratch.c_str());
    return ok;
}

}  // namespace

std::string DxfLayerName(int layer, const std::map<int, std::string>& layerNames) {
    std::string name = std::to_string(layer);
    auto named = layerNames.find(layer);
    if (named != layerNames.end() && !named->second.empty()) name += "_" + DxfText(named->second, true);
    return name;
}

bool WriteDxf(const qev::Drawing& drawing, const std::string& path, std::string& error) {
    std::string fault;
    if (!CheckDrawable(drawing, fault)) {
        error = path + ": " + fault;
        return false;
    }
    std::string bytes;
    if (!WriteThroughDxflib(drawing, bytes, fault)) {
        error = path + ": " + fault;
        return false;
    }
    return platform::WriteFileAtomically(path, bytes, error);
}

}  // namespace qevhost
