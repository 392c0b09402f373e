// Dialog pictures with cairo: a caption bar over the client area, controls drawn plainly.
#include "platform/dialogs/screenshot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/system/atomic_file.h"
#include "platform/system/system.h"

namespace {

// Draws a picture of a dialog on an in-memory cairo surface and saves it as a PNG. WriteScreenshot
// paints the caption, moves the origin below it, draws the controls in list order and then replays
// the painted operations, so later items cover earlier ones. The finished surface is encoded into
// a string before the file is written. The drawing helpers share one cairo context and leave their
// colour and line width set in it, so each sets its own before drawing; the font is set once, up
// front.
constexpr int kCaptionHeight = 24;
constexpr double kFontSize = 11.0;
const char kFont[] = "Noto Sans CJK KR";

void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void Box(cairo_t* cr, const CRect& r, COLORREF fill, COLORREF edge) {
    // The half-pixel inset centres the one-pixel edge on whole pixels and keeps it sharp: a rect
    // from 10 to 20 is stroked from 10.5 to 19.5 and covers pixels 10 to 19.
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.Width() - 1.0, r.Height() - 1.0);
    SetColor(cr, fill);
    // Keeps the path for the stroke below; a plain cairo_fill would clear it.
    cairo_fill_preserve(cr);
    SetColor(cr, edge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void Text(cairo_t* cr, const std::wstring& text, double x, double yMiddle, bool enabled) {
    if (text.empty()) return;
    const std::string utf8 = platform::ToUtf8(text);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    SetColor(cr, enabled ? RGB(0, 0, 0) : RGB(160, 160, 160));
    // cairo places text by its baseline, and y_bearing is negative for ink above it. With
    // y_bearing -8, height 10 and yMiddle 12, the baseline is 15 and the ink runs from 7 to 17,
    // centred on 12.
    cairo_move_to(cr, x, yMiddle - ext.y_bearing - ext.height / 2);
    cairo_show_text(cr, utf8.c_str());
}

double TextWidth(cairo_t* cr, const std::wstring& text) {
    const std::string utf8 = platform::ToUtf8(text);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    // The advance also counts trailing spaces, which the ink width leaves out.
    return ext.x_advance;
}

double Middle(const CRect& r) { return (r.top + r.bottom) / 2.0; }

void DrawBitmap(cairo_t* cr, const BitmapResource& b, int x, int y) {
    for (int row = 0; row < b.height; ++row) {
        for (int col = 0; col < b.width; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(b.width) +
                                  static_cast<std::size_t>(col);
            // Pixels are stored row by row from the top; an array shorter than width * height ends
            // the drawing here.
            if (i >= b.pixels.size()) return;
            SetColor(cr, b.pixels[i]);
            cairo_rectangle(cr, x + col, y + row, 1, 1);
            cairo_fill(cr);
        }
    }
}

void DrawControl(cairo_t* cr, const ScreenshotControl& c) {
    const CRect& r = c.rect;
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        Box(cr, r, RGB(225, 225, 225), c.kind == ControlKind::DefPushButton ? RGB(0, 120, 215) : RGB(173, 173, 173));
        Text(cr, c.text, (r.left + r.right) / 2.0 - TextWidth(cr, c.text) / 2, Middle(r), c.enabled);
        break;
    }
    case ControlKind::AutoCheckBox: {
        const double m = Middle(r);
        // A 13-pixel square around the middle: for a rect from 10 to 30, m is 20 and the box runs
        // from 14 to 27.
        const CRect box{r.left, static_cast<int>(m) - 6, r.left + 13, static_cast<int>(m) + 7};
        Box(cr, box, RGB(255, 255, 255), c.enabled ? RGB(51, 51, 51) : RGB(188, 188, 188));
        if (c.checked) {
            SetColor(cr, c.enabled ? RGB(0, 0, 0) : RGB(160, 160, 160));
            cairo_set_line_width(cr, 2.0);
            cairo_move_to(cr, box.left + 3, m);
            cairo_line_to(cr, box.left + 6, m + 3);
            cairo_line_to(cr, box.left + 10, m - 4);
            cairo_stroke(cr);
        }
        Text(cr, c.text, r.left + 18, m, c.enabled);
        break;
    }
    case ControlKind::Edit:
        Box(cr, r, c.enabled ? RGB(255, 255, 255) : RGB(240, 240, 240), RGB(122, 122, 122));
        Text(cr, c.text, r.left + 3, Middle(r), c.enabled);
        break;
    case ControlKind::Label:
        Text(cr, c.text, r.left, Middle(r), c.enabled);
        break;
    case ControlKind::GroupBox: {
        // The frame's top line sits 6.5 pixels down, level with the middle of the caption, and its
        // bottom line half a pixel inside the rect.
        cairo_rectangle(cr, r.left + 0.5, r.top + 6.5, r.Width() - 1.0, r.Height() - 7.0);
        SetColor(cr, RGB(200, 200, 200));
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        const double w = TextWidth(cr, c.text);
        if (w > 0) {
            // Blanks the frame line behind the caption in the client area's colour, three pixels
            // past the text on either side. An empty caption leaves the line unbroken.
            cairo_rectangle(cr, r.left + 6, r.top, w + 6, 13);
            SetColor(cr, RGB(240, 240, 240));
            cairo_fill(cr);
            Text(cr, c.text, r.left + 9, r.top + 6.5, c.enabled);
        }
        break;
    }
    case ControlKind::NotifyStatic:
        Box(cr, r, RGB(255, 255, 255), RGB(160, 160, 160));   // white rectangle, sunken edge
        break;
    case ControlKind::BitmapStatic:
        Box(cr, r, RGB(240, 240, 240), RGB(100, 100, 100));
        // Moved in by one pixel, so that the box's top and left edges stay visible.
        if (c.bitmap != nullptr) DrawBitmap(cr, *c.bitmap, r.left + 1, r.top + 1);
        break;
    }
}

void Replay(cairo_t* cr, const CDC::Op& op) {
    const CRect& r = op.rect;
    SetColor(cr, op.color);
    if (op.kind == CDC::Op::Fill) {
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_fill(cr);
    } else {
        // The pen is centred on the rectangle's outline, so half its width falls outside the rect.
        cairo_set_line_width(cr, op.penWidth);
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_stroke(cr);
    }
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    // The length is passed on because PNG data contains zero bytes, which would end a plain C
    // string.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Encoded in memory first, so the file is replaced whole like every other output.
bool WritePng(cairo_surface_t* surface, const std::string& file, std::string& error) {
    std::string bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "dialog picture " + file + ": cannot write it (" + cairo_status_to_string(status) + ")";
        return false;
    }
    std::string why;
    if (!platform::WriteFileAtomically(file, bytes, why)) {
        error = "dialog picture " + why;
        return false;
    }
    return true;
}

}  // namespace

bool WriteScreenshot(const ScreenshotContent& content, const std::string& file, std::string& error) {
    // Sizes of zero or less count as one pixel, so the surface never gets an empty size. A 200 by
    // 100 client area gives a 200 by 124 picture.
    const int width = content.width > 0 ? content.width : 1;
    const int height = (content.height > 0 ? content.height : 1) + kCaptionHeight;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    cairo_select_font_face(c, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, kFontSize);

    SetColor(c, RGB(255, 255, 255));
    cairo_paint(c);
    Text(c, content.caption, 8, kCaptionHeight / 2.0, true);
    // From here on y 0 is the top of the client area, so the rects of controls and operations are
    // used as they stand.
    cairo_translate(c, 0, kCaptionHeight);
    SetColor(c, RGB(240, 240, 240));
    cairo_rectangle(c, 0, 0, width, height - kCaptionHeight);
    cairo_fill(c);
    for (const ScreenshotControl& control : content.controls) DrawControl(c, control);
    for (const CDC::Op& op : content.painted) Replay(c, op);
    cr.reset();
    cairo_surface_flush(surface.get());
    const bool written = WritePng(surface.get(), file, error);
    // The surface must be gone before the reset below, which expects no live cairo objects. The
    // reset in turn comes before FcFini, because cairo's font caches hold fontconfig data.
    surface.reset();
    // Pictures are rare: dropping the font caches each time keeps leak checks quiet.
    cairo_debug_reset_static_data();
    FcFini();
    return written;
}
