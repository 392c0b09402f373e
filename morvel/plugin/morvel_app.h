// The module's application object, so that the dialog framework's module state belongs to it.
#pragma once

#include "platform/dialogs/framework.h"

namespace morvel {

class CMorvelApp : public CWinApp {
public:
    CMorvelApp();
    BOOL InitInstance() override;
};

}  // namespace morvel
