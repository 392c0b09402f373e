// Writes the portable backend's dialog templates and line-type pictures as JSON, for comparing
// them with what the resource compiler makes of Morvel.rc.
#include <cstdio>
#include <string>

#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"
#include "platform/dialogs/framework.h"
#include "platform/system/utf.h"

namespace {

// Prints four dialog templates and ten line-type bitmaps to standard output as one JSON object.
// main registers the module's resources, looks each one up by id and hands it to a printer,
// telling it whether it is the last so that no comma trails. A missing resource ends the run with
// exit code 1.
const char* KindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton: return "PushButton";
    case ControlKind::DefPushButton: return "DefPushButton";
    case ControlKind::AutoCheckBox: return "AutoCheckBox";
    case ControlKind::Edit: return "Edit";
    case ControlKind::Label: return "Label";
    case ControlKind::GroupBox: return "GroupBox";
    case ControlKind::NotifyStatic: return "NotifyStatic";
    case ControlKind::BitmapStatic: return "BitmapStatic";
    }
    // Reached only by a value outside the listed kinds; with no default label in the switch,
    // compilers can warn when a new enumerator is left out.
    return "?";
}

// JSON string of a wide text: UTF-8 for every code point, escapes for quotes and controls.
std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (const wchar_t wc : text) {
        const auto c = static_cast<unsigned long>(wc);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04lx", c);
            out += buffer;
        } else {
            out += platform::ToUtf8(std::wstring(1, wc));
        }
    }
    return out + "\"";
}

void PrintDialog(const DialogTemplate& t, bool last) {
    // The temporary string from Quoted lives until the end of the full printf statement, so its
    // c_str() pointer stays valid for the call.
    std::printf("  {\"id\": %u, \"caption\": %s, \"cx\": %d, \"cy\": %d, \"controls\": [\n", t.id,
                Quoted(t.caption).c_str(), t.cx, t.cy);
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        std::printf("    {\"id\": %d, \"kind\": \"%s\", \"caption\": %s, \"rect\": [%d, %d, %d, %d]}%s\n", c.id,
                    KindName(c.kind), Quoted(c.caption).c_str(), c.x, c.y, c.cx, c.cy,
                    i + 1 < t.controls.size() ? "," : "");
    }
    std::printf("  ]}%s\n", last ? "" : ",");
}

// Rows from the top, each pixel as "rrggbb".
void PrintBitmap(UINT id, const BitmapResource& b, bool last) {
    std::printf("  {\"id\": %u, \"width\": %d, \"height\": %d, \"rows\": [\n", id, b.width, b.height);
    for (int y = 0; y < b.height; ++y) {
        std::printf("    \"");
        for (int x = 0; x < b.width; ++x) {
            const COLORREF p = b.pixels[static_cast<std::size_t>(y * b.width + x)];
            // COLORREF keeps red in its lowest byte, so printing the raw number would give blue
            // first. Taking the channels separately makes RGB(255, 0, 0) come out as ff0000.
            std::printf("%02x%02x%02x", GetRValue(p), GetGValue(p), GetBValue(p));
        }
        std::printf("\"%s\n", y + 1 < b.height ? "," : "");
    }
    std::printf("  ]}%s\n", last ? "" : ",");
}

}  // namespace

int main() {
    // Has to come before the lookups below, which search the registered resources.
    morvel::AddModuleResources();
    const UINT dialogs[] = {IDD_MORVEL_DIALOG, IDD_EXTENSION_DIALOG, IDD_COLOR_DIALOG, IDD_LTYPE_DIALOG};
    constexpr std::size_t kDialogs = sizeof dialogs / sizeof dialogs[0];
    std::printf("{\"dialogs\": [\n");
    for (std::size_t i = 0; i < kDialogs; ++i) {
        const DialogTemplate* t = FindDialogTemplate(dialogs[i]);
        // By now part of the JSON has been written, so on failure standard output holds an
        // incomplete document. The message goes to stderr, and a caller must check the exit code
        // before parsing.
        if (t == nullptr) {
            std::fprintf(stderr, "dialog template %u is missing\n", dialogs[i]);
            return 1;
        }
        PrintDialog(*t, i + 1 == kDialogs);
    }
    std::printf("], \"bitmaps\": [\n");
    for (UINT n = 0; n < 10; ++n) {
        // Relies on the ten bitmap ids being consecutive from IDB_LINETYPE01.
        const BitmapResource* b = FindBitmapResource(IDB_LINETYPE01 + n);
        if (b == nullptr) {
            std::fprintf(stderr, "bitmap %u is missing\n", IDB_LINETYPE01 + n);
            return 1;
        }
        PrintBitmap(IDB_LINETYPE01 + n, *b, n + 1 == 10);
    }
    std::printf("]}\n");
    return 0;
}
