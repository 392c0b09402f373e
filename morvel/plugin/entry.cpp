// The plug-in's entry: Startup registers the command with the host; the application object.
#include "morvel/host/base_folder.h"
#include "morvel/plugin/morvel_app.h"
#include "morvel/host/qevlib.h"
#include "morvel/workflow/workflow.h"
#include "platform/system/system.h"

// The build marks the export; elsewhere (a syntax check) it is plain.
#ifndef MORVEL_EXPORT
#define MORVEL_EXPORT
#endif

namespace morvel {

CMorvelApp::CMorvelApp() : CWinApp(nullptr) {}

BOOL CMorvelApp::InitInstance() {
    CWinApp::InitInstance();
    return 1;
}

namespace {
CMorvelApp theApp;
}  // namespace

}  // namespace morvel

extern "C" MORVEL_EXPORT int Startup(void* /*a1*/, void* /*a2*/, void* /*a3*/, void* a4) {
    try {
        const int accepted =
            QevCtlRegisterQevLib2(morvel::OnCommandStart, morvel::OnCommandEnd, morvel::OnIdle, a4);
        if (accepted <= 0) return -1;
        morvel::HostBaseFolder = morvel::BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator());
        return 0;
    } catch (...) {
        return -1;
    }
}
