// The session's dialog actions on Windows: kept by the host until the Win32 dialogs can take them,
// so that a session's unused actions are reported as elsewhere.
#include "platform/dialogs/session.h"

#include <deque>

namespace {

std::deque<DialogAction>& Queue() {
    static std::deque<DialogAction> queue;
    return queue;
}

}  // namespace

void QueueDialogActions(const std::vector<DialogAction>& actions) {
    Queue().insert(Queue().end(), actions.begin(), actions.end());
}

std::size_t ClearDialogActions() {
    const std::size_t left = Queue().size();
    Queue().clear();
    return left;
}

std::size_t PendingDialogActions() { return Queue().size(); }
