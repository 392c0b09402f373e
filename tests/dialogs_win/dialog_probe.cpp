// A Windows program that opens the real settings dialog from Morvel.rc through the Win32 framework
// and plays user actions into it and its pickers, before the whole plug-in DLL exists. Registry
// values live in memory here; the transcript and the values go to stdout as JSON lines.
#include <cstdio>
#include <map>
#include <string>

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "morvel/ui/morvel_dlg.h"
#include "morvel/ui/resource.h"
#include "platform/dialogs/session.h"
#include "platform/qevlib/host_control.h"
#include "platform/registry/registry.h"
#include "platform/system/system.h"

namespace {

std::map<std::wstring, std::wstring>& Values() {
    static std::map<std::wstring, std::wstring> values;
    return values;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// ---- what the rest of the plug-in and the host would give ----

namespace qev {
void EmitTranscript(const TranscriptEvent& e) {
    std::printf("{\"kind\":%s,\"text\":%s,\"value\":%d}\n", Json(e.kind).c_str(), Json(e.text).c_str(), e.value);
    std::fflush(stdout);
}
}  // namespace qev

namespace platform {
UserKey::~UserKey() = default;
void UserKey::Reset(void* handle) { handle_ = handle; }
RegResult OpenUserKey(const std::wstring&, UserKey& key) {
    key.Reset(&Values());
    return RegResult::Found;
}
RegResult CreateUserKey(const std::wstring& path, UserKey& key) { return OpenUserKey(path, key); }
RegResult ReadTextValue(const UserKey&, const std::wstring& name, std::wstring& text) {
    const auto it = Values().find(name);
    if (it == Values().end()) return RegResult::Absent;
    text = it->second;
    return RegResult::Found;
}
RegResult WriteTextValue(const UserKey&, const std::wstring& name, const std::wstring& text) {
    Values()[name] = text;
    return RegResult::Found;
}
RegResult WriteTextValues(const UserKey& key, const std::vector<TextValue>& values) {
    for (const TextValue& v : values) WriteTextValue(key, v.name, v.text);
    return RegResult::Found;
}
RegResult ReadTextValuesWithDefaults(const std::wstring&, std::vector<TextValueRead>& values) {
    for (TextValueRead& v : values) {
        const auto it = Values().find(v.name);
        v.result = it == Values().end() ? RegResult::Absent : RegResult::Found;
        v.text = it == Values().end() ? (Values()[v.name] = v.defaultText) : it->second;
    }
    return RegResult::Found;
}
}  // namespace platform

namespace morvel {
void OpenMasterSheet(CDialog&, const std::wstring&) {}
}  // namespace morvel

// ---- the probe ----

int main() {
    DriveDialogsOnThisThread();
    QueueDialogActions({
        {"screenshot", 0, "settings-before.png"},
        {"click", IDC_TAP_COLOR, ""},            // the colour picker opens
        {"screenshot", 0, "color-picker.png"},
        {"click", IDC_MAINCOLOR03, ""},
        {"dblclick", IDC_MAINCOLOR06, ""},       // selects and closes with OK
        {"click", IDC_TAP_DOWN_LTYPE, ""},       // the line-type picker opens
        {"click", IDC_LINETYPE05, ""},
        {"screenshot", 0, "linetype-picker.png"},
        {"key", 0, "space"},                     // closes it with OK
        {"click", IDC_BOLT_COLOR, ""},
        {"click", IDC_MAINCOLOR09, ""},
        {"key", 0, "escape"},                    // cancels: the bolt colour stays
        {"click", IDC_IS_BOLT_DRAW, ""},
        {"text", IDC_CLINE_THRU_LEN, "5.0"},
        {"key", 0, "enter"},                     // swallowed by the settings dialog
        {"click", 12345, ""},                    // no such control: nothing happens
        {"screenshot", 0, "settings-after.png"},
        {"click", IDOK, ""},
    });
    INT_PTR result = 0;
    morvel::MorvelDlg dialog;
    {
        const ModuleStateGuard moduleResources;
        result = dialog.DoModal();
    }
    std::printf("{\"kind\":\"probe\",\"result\":%d,\"IsBoltDraw\":%d,\"mCLineThruLen\":%s,\"unused\":%d}\n",
                static_cast<int>(result), dialog.m_IsBoltDraw, Json(platform::ToUtf8(dialog.m_CLineThruLen)).c_str(),
                static_cast<int>(ClearDialogActions()));
    for (const auto& [name, text] : Values())
        std::printf("{\"kind\":\"value\",\"name\":%s,\"text\":%s}\n", Json(platform::ToUtf8(name)).c_str(),
                    Json(platform::ToUtf8(text)).c_str());
    return 0;
}
