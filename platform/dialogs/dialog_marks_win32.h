// How the Win32 framework marks its dialog windows, so that a session driver on the same thread can
// tell them from message boxes, name their template and read how they ended.
#pragma once

#include <windows.h>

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

}  // namespace qevdialogs
