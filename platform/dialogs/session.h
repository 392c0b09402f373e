// The session's side of modal dialogs off Windows: the user actions that open dialogs consume.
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
