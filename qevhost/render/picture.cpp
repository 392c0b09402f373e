// Draws a drawing with cairo onto an SVG or PNG surface and commits the file atomically.
#include "qevhost/render/picture.h"

#include "platform/system/atomic_file.h"
#include "platform/system/utf.h"
#include "qevhost/render/font_fallback.h"
#include "qevhost/render/output.h"
#include "qevhost/render/style.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

namespace qevhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Margin around the shown box, as a share of its longer side.
constexpr double kMarginShare = 0.05;
// Below this a box side counts as empty and gets a nominal size, so that the scale stays finite.
constexpr double kEmptySide = 1e-9;
// What "CAD screen black" is here; a touch lighter than black so that black paper stays distinct.
constexpr double kBackground[3] = {12 / 255.0, 12 / 255.0, 16 / 255.0};
// A font with Latin and Hangul glyphs, so that Korean annotations show.
constexpr const char* kFontFamily = "Noto Sans CJK KR";
// Cap height per em of common sans fonts, for a font that measures nothing.
constexpr double kFallbackCapHeightPerEm = 0.72;
// A dash pattern whose period is shorter than this many pixels is drawn solid.
constexpr double kShortestDashPeriod = 2;

double AngleOf(const QevPoint& centre, const QevPoint& p) { return std::atan2(p.y - centre.y, p.x - centre.x); }

// The counter-clockwise sweep from start to end in (0, 2*pi]; equal ends are a full turn.
double SweepOf(double start, double end) {
    double sweep = std::fmod(end - start, 2 * kPi);
    if (sweep <= 0) sweep += 2 * kPi;
    return sweep;
}

qev::Box Normalised(const qev::Box& b) {
    return {std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
}

// Turns an empty side (a single point, a horizontal line) into one of nominal size around it.
qev::Box WithSize(qev::Box b) {
    double w = b.x1 - b.x0, h = b.y1 - b.y0;
    double side = std::max({w, h, 0.0});
    if (side <= kEmptySide) side = 10;
    if (w <= kEmptySide * side) { b.x0 -= side / 2; b.x1 += side / 2; }
    if (h <= kEmptySide * side) { b.y0 -= side / 2; b.y1 += side / 2; }
    return b;
}

// Keeps the UTF-8 of valid sequences and turns every ill-formed part and NUL into '?', since
// cairo refuses a whole string for one bad byte and ends one at NUL.
std::string ValidUtf8(const std::string& text) {
    std::string out = platform::ValidUtf8(text, "?");
    std::replace(out.begin(), out.end(), '\0', '?');
    return out;
}

class Painter {
public:
    Painter(cairo_t* cr, const PictureFrame& frame) : cr_(cr), frame_(frame) {
        lineWidth_ = std::max(1.0, frame.width / 800.0);
    }

    void Background() {
        cairo_set_source_rgb(cr_, kBackground[0], kBackground[1], kBackground[2]);
        cairo_paint(cr_);
        cairo_set_line_width(cr_, lineWidth_);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    }

    void Element(const qev::Element& element) {
        SetStyle(element.attr);
        const FigureRecord& f = element.figure;
        switch (f.kind) {
        case 1: Line(f); break;
        case 2: Circle(f); break;
        case 3: Arc(f); break;
        case 9: Cross(f.u.point); break;
        default: break;
        }
    }

    void Note(const qev::Note& note) {
        std::string text = ValidUtf8(note.text);
        double height = NoteHeight(note) * frame_.scale;
        if (text.empty() || height <= 0) return;
        Rgb rgb = HostColourRgb(0);
        cairo_set_source_rgb(cr_, rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0);
        cairo_save(cr_);
        cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, height / CapHeightPerEm());
        double x, y;
        ToPixel(note.anchor.x, note.anchor.y, x, y);
        cairo_translate(cr_, x, y);
        cairo_rotate(cr_, -note.angle * kPi / 180);
        const std::vector<TextRun> runs = SplitByFont(text, kFontFamily);
        if (runs.size() == 1 && runs[0].family == kFontFamily) {
            cairo_text_extents_t te;
            cairo_text_extents(cr_, text.c_str(), &te);
            cairo_move_to(cr_, -(te.x_bearing + te.width / 2), -(te.y_bearing + te.height / 2));
            cairo_show_text(cr_, text.c_str());
        } else {
            ShowRuns(runs);
        }
        cairo_restore(cr_);
    }

private:
    // Runs of several fonts side by side, centred as one text: the box spans the first run's ink
    // start to the last run's ink end, and every run's ink vertically.
    void ShowRuns(const std::vector<TextRun>& runs) {
        std::vector<cairo_text_extents_t> extents(runs.size());
        double advance = 0, inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            cairo_select_font_face(cr_, runs[i].family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_text_extents(cr_, runs[i].utf8.c_str(), &extents[i]);
            const cairo_text_extents_t& te = extents[i];
            if (i == 0) inkLeft = te.x_bearing;
            inkRight = advance + te.x_bearing + te.width;
            inkTop = std::min(inkTop, te.y_bearing);
            inkBottom = std::max(inkBottom, te.y_bearing + te.height);
            advance += te.x_advance;
        }
        double x = -(inkLeft + (inkRight - inkLeft) / 2);
        const double y = -(inkTop + (inkBottom - inkTop) / 2);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            cairo_select_font_face(cr_, runs[i].family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_move_to(cr_, x, y);
            cairo_show_text(cr_, runs[i].utf8.c_str());
            x += extents[i].x_advance;
        }
    }

    // The font's cap height (of "H") per unit of font size, measured once per picture: CAD readers
    // take a text height as the cap height, cairo's font size is the em.
    double CapHeightPerEm() {
        if (capHeightPerEm_ > 0) return capHeightPerEm_;
        constexpr double kProbeSize = 100;
        cairo_save(cr_);
        cairo_set_font_size(cr_, kProbeSize);
        cairo_text_extents_t te;
        cairo_text_extents(cr_, "H", &te);
        cairo_restore(cr_);
        capHeightPerEm_ = te.height > 0 ? te.height / kProbeSize : kFallbackCapHeightPerEm;
        return capHeightPerEm_;
    }

    void ToPixel(double x, double y, double& px, double& py) const {
        px = (x - frame_.window.x0) * frame_.scale;
        py = (frame_.window.y1 - y) * frame_.scale;
    }

    void SetStyle(const QevAttr& attr) {
        Rgb rgb = HostColourRgb(attr.colour);
        cairo_set_source_rgb(cr_, rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0);
        // Dash lengths are the DXF's pattern in drawing units, as readers draw it at line-type
        // scale 1; a period too short to see is drawn solid, as readers do.
        const LineTypeStyle& type = HostLineType(attr.lineType);
        std::vector<double> dashes;
        double period = 0;
        for (double length : type.pattern) {
            dashes.push_back(std::fabs(length) * frame_.scale);
            period += dashes.back();
        }
        if (period < kShortestDashPeriod) dashes.clear();
        cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    }

    void Line(const FigureRecord& f) {
        double x0, y0, x1, y1;
        ToPixel(f.u.line.start.x, f.u.line.start.y, x0, y0);
        ToPixel(f.u.line.end.x, f.u.line.end.y, x1, y1);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }

    void Circle(const FigureRecord& f) {
        double x, y;
        ToPixel(f.u.circle.centre.x, f.u.circle.centre.y, x, y);
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x, y, f.u.circle.radius * frame_.scale, 0, 2 * kPi);
        cairo_stroke(cr_);
    }

    void Arc(const FigureRecord& f) {
        const auto& arc = f.u.arc;
        double x, y;
        ToPixel(arc.centre.x, arc.centre.y, x, y);
        double start = AngleOf(arc.centre, arc.start);
        double sweep = SweepOf(start, AngleOf(arc.centre, arc.end));
        // y points down on the surface, so the drawing's counter-clockwise is cairo's negative sense.
        cairo_new_sub_path(cr_);
        cairo_arc_negative(cr_, x, y, arc.radius * frame_.scale, -start, -(start + sweep));
        cairo_stroke(cr_);
    }

    void Cross(const QevPoint& p) {
        double x, y, half = 3 * lineWidth_;
        ToPixel(p.x, p.y, x, y);
        cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_move_to(cr_, x - half, y);
        cairo_line_to(cr_, x + half, y);
        cairo_move_to(cr_, x, y - half);
        cairo_line_to(cr_, x, y + half);
        cairo_stroke(cr_);
    }

    cairo_t* cr_;
    PictureFrame frame_;
    double lineWidth_ = 1;
    double capHeightPerEm_ = 0;
};

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void Paint(cairo_t* cr, const qev::Drawing& drawing, const PictureFrame& frame) {
    Painter painter(cr, frame);
    painter.Background();
    for (const qev::Segment& segment : drawing.segments) {
        for (const qev::Element& element : segment.elements) painter.Element(element);
        for (const qev::Note& note : segment.notes) painter.Note(note);
    }
}

// libpng reports errors by longjmp; nothing with a destructor lives between setjmp and the calls.
void AppendPngData(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// An RGB24 image surface as an 8-bit RGB PNG. A drawing is mostly flat background, which the
// "up" filter and zlib's fastest level pack nearly as small as cairo's default settings, in a
// fraction of the time.
bool EncodePng(cairo_surface_t* surface, std::string& bytes, std::string& error) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!data || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "encoding failed: no memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "encoding failed: libpng refused the picture";
        return false;
    }
    png_set_write_fn(png, &bytes, AppendPngData, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Each RGB24 pixel is one native 32-bit word 0x00RRGGBB: in memory B, G, R, unused on a
    // little-endian machine, unused, R, G, B on a big-endian one.
    const std::uint32_t probe = 1;
    bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    if (littleEndian) png_set_bgr(png);
    png_set_filler(png, 0, littleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + static_cast<std::ptrdiff_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct SurfaceDeleter { void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); } };
struct ContextDeleter { void operator()(cairo_t* c) const { cairo_destroy(c); } };
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The picture's bytes, or false with the cairo status in error.
bool RenderBytes(const qev::Drawing& drawing, const PictureFrame& frame, bool png, std::string& bytes,
                 std::string& error) {
    Surface surface(png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height)
                        : cairo_svg_surface_create_for_stream(AppendToString, &bytes, frame.width, frame.height));
    if (!png) cairo_svg_surface_restrict_to_version(surface.get(), CAIRO_SVG_VERSION_1_1);
    {
        Context cr(cairo_create(surface.get()));
        Paint(cr.get(), drawing, frame);
        cairo_status_t status = cairo_status(cr.get());
        if (status != CAIRO_STATUS_SUCCESS) {
            error = std::string("drawing failed: ") + cairo_status_to_string(status);
            return false;
        }
    }
    if (png) return EncodePng(surface.get(), bytes, error);
    cairo_surface_finish(surface.get());
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("encoding failed: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

// The font configuration and cairo's font caches stay loaded for the process (loading them costs
// more than drawing a picture) and are released at its exit, so that leak checkers stay quiet.
void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

void KeepFontCachesUntilExit() {
    static const bool registered = std::atexit(ReleaseFontCaches) == 0;
    (void)registered;
}

}  // namespace

PictureFrame FramePicture(const qev::Drawing& drawing, const std::optional<qev::Box>& view) {
    qev::Box box;
    if (view) {
        box = Normalised(*view);
    } else {
        box = DrawingExtent(drawing).value_or(qev::Box{0, 0, 100, 100});
    }
    box = WithSize(box);
    double w = box.x1 - box.x0, h = box.y1 - box.y0;
    double margin = kMarginShare * std::max(w, h);
    box = {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
    w += 2 * margin;
    h += 2 * margin;

    PictureFrame frame;
    frame.window = box;
    if (w >= h) {
        frame.width = kPictureLongSide;
        frame.height = std::max(1, static_cast<int>(std::lround(kPictureLongSide * h / w)));
    } else {
        frame.height = kPictureLongSide;
        frame.width = std::max(1, static_cast<int>(std::lround(kPictureLongSide * w / h)));
    }
    frame.scale = std::min(frame.width / w, frame.height / h);
    // Centre the box on the canvas along the side that rounding left a little wider.
    double extraX = (frame.width / frame.scale - w) / 2, extraY = (frame.height / frame.scale - h) / 2;
    frame.window = {box.x0 - extraX, box.y0 - extraY, box.x1 + extraX, box.y1 + extraY};
    return frame;
}

bool WritePicture(const qev::Drawing& drawing, const PictureOptions& options, std::string& error) {
    std::string fault;
    if (!CheckDrawable(drawing, fault)) {
        error = options.path + ": " + fault;
        return false;
    }
    if (options.view) {
        const qev::Box& v = *options.view;
        if (!std::isfinite(v.x0) || !std::isfinite(v.y0) || !std::isfinite(v.x1) || !std::isfinite(v.y1)) {
            error = options.path + ": the view window is not made of finite numbers";
            return false;
        }
    }
    PictureFrame frame = FramePicture(drawing, options.view);
    if (!std::isfinite(frame.scale) || frame.scale <= 0) {
        error = options.path + ": the drawing's extent is too large to draw";
        return false;
    }
    KeepFontCachesUntilExit();
    std::string bytes;
    if (!RenderBytes(drawing, frame, options.png, bytes, fault)) {
        error = options.path + ": " + fault;
        return false;
    }
    return platform::WriteFileAtomically(options.path, bytes, error);
}

}  // namespace qevhost
