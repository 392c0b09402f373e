// The test server as an InprocServer32 DLL: the class object, and unloading at zero objects.
#include "excel_objects.h"

namespace {
// Hosts the test server inside the client's process, counting live objects and locks so that COM
// may unload the DLL at zero.
HMODULE gModule = nullptr;
LONG gObjects = 0;
}  // namespace

void ServerObjectAdded() { InterlockedIncrement(&gObjects); }
void ServerObjectGone() { InterlockedDecrement(&gObjects); }
LONG ServerObjectCount() { return gObjects; }

const std::wstring& ServerFolder() {
    static const std::wstring folder = [] {
        wchar_t path[MAX_PATH * 4] = {};
        // A null module would name the client's program, so DllMain must have stored gModule
        // before the first call; the result is then kept.
        const DWORD n = GetModuleFileNameW(gModule, path, MAX_PATH * 4);
        std::wstring p(path, n);
        // The + 1 keeps the separator: C:\t\srv.dll gives C:\t\.
        return p.substr(0, p.find_last_of(L"\\/") + 1);
    }();
    return folder;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_QevTestExcel)) return CLASS_E_CLASSNOTAVAILABLE;
    return TestExcelFactory()->QueryInterface(riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return ServerObjectCount() == 0 ? S_OK : S_FALSE; }
