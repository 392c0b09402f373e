// The test server as a LocalServer32 program: COM starts it with -Embedding; it serves one class
// until its last object is gone, and gives up after a while in case a client died holding one.
#include "excel_objects.h"

#include <cwchar>

namespace {
constexpr UINT kWatchdogMs = 120000;
DWORD gMainThread = 0;
}  // namespace

void ServerObjectAdded() { CoAddRefServerProcess(); }
void ServerObjectGone() {
    if (CoReleaseServerProcess() == 0) PostThreadMessageW(gMainThread, WM_QUIT, 0, 0);
}
LONG ServerObjectCount() { return 0; }

const std::wstring& ServerFolder() {
    static const std::wstring folder = [] {
        wchar_t path[MAX_PATH * 4] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
        std::wstring p(path, n);
        return p.substr(0, p.find_last_of(L"\\/") + 1);
    }();
    return folder;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (commandLine == nullptr || (std::wcsstr(commandLine, L"Embedding") == nullptr)) return 2;   // only COM starts it
    gMainThread = GetCurrentThreadId();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_QevTestExcel, TestExcelFactory(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        CoUninitialize();
        return 1;
    }
    SetTimer(nullptr, 0, kWatchdogMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageW(&msg);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
