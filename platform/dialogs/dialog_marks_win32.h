// How the Win32 framework marks its dialog windows, so that a session driver on the same thread can
// tell them from message boxes, name their template and read how they ended.
#pragma once

#include <windows.h>

#include <string>

namespace qevdialogs {

constexpr const wchar_t* kTemplateMark = L"QevDialogTemplate";   // the template id, from creation on
constexpr const wchar_t* kEndedMark = L"QevDialogEnded";         // 1 once EndDialog ran
constexpr const wchar_t* kResultMark = L"QevDialogResult";       // EndDialog's result

inline UINT TemplateOf(HWND dialog) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetPropW(dialog, kTemplateMark)));
}
inline bool HasEnded(HWND dialog) { return GetPropW(dialog, kEndedMark) != nullptr; }
inline int ResultOf(HWND dialog) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(dialog, kResultMark)));
}

// A window's class name ("#32770" for dialog boxes) and its text, as the drivers read them.
inline std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}
inline std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

}  // namespace qevdialogs
