// The session's side of modal dialogs: the user actions that open dialogs consume.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/framework.h"

// kind: click, dblclick (id), text (id, text), key (text enter | escape | space),
// screenshot (text: the PNG file to write).
struct DialogAction {
    std::string kind;
    int id = 0;
    std::string text;
};

// Appends to the queue; the innermost open dialog takes the actions in order.
QEV_DIALOGS_API void QueueDialogActions(const std::vector<DialogAction>& actions);
// Drops what no dialog took, and returns how many that were.
QEV_DIALOGS_API std::size_t ClearDialogActions();
QEV_DIALOGS_API std::size_t PendingDialogActions();
// Windows: starts delivering the queue to the framework's real dialogs on the calling thread (a
// message hook, and a timer while a dialog is open); the dialogs' opening and closing go to the
// transcript from there. Call once before the plug-in runs. Elsewhere the framework plays the
// queue itself and this does nothing.
QEV_DIALOGS_API void DriveDialogsOnThisThread();
