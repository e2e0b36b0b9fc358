#include "program/close_paths.h"

namespace program {
namespace {

// Acts on one reply; false when the path stops here.
bool Apply(CloseTarget& window, const CloseReply& reply, bool releaseKept) {
    switch (reply.answer) {
        case CloseAnswer::Yes:
            return window.LogHours();
        case CloseAnswer::No:
            if (reply.keep)
                window.KeepSaved(releaseKept);
            else
                window.DropSaved();
            return true;
        case CloseAnswer::Cancel:
        default:
            return false;
    }
}

}  // namespace

bool CloseWindow(CloseTarget& window, bool isMainWindow, CloseQuestion& question) {
    if (window.Started() && !Apply(window, question.Ask(window.Title(), false), true))
        return false;
    window.ResetClock();
    if (isMainWindow)
        window.Hide();
    else
        window.Destroy();
    return true;
}

bool CloseAllTimers(CloseAllPath, const std::vector<CloseTarget*>& windows, CloseQuestion& question) {
    const bool several = windows.size() > 1;
    // Every window keeps its saved row: after a disconnect the clocks go on counting into it,
    // at exit the windows end with it as it was kept (nothing saves them while Exit asks), and
    // an exit cancelled half-way leaves each timer with its one row.
    const bool releaseKept = false;
    bool sameForAll = false;
    CloseReply reply;
    for (CloseTarget* window : windows) {
        if (!window->Started())
            continue;
        if (!sameForAll) {
            reply = question.Ask(window->Title(), several);
            sameForAll = reply.sameForAll;
        }
        if (!Apply(*window, reply, releaseKept))
            return false;
    }
    return true;
}

bool RefuseSessionEnd(const std::vector<CloseTarget*>& windows, CloseQuestion& question) {
    bool refuse = false;
    for (CloseTarget* window : windows) {
        if (!window->Started())
            continue;
        if (question.Ask(window->Title(), false).answer == CloseAnswer::Yes) {
            window->LogHours();
            refuse = true;
        }
    }
    return refuse;
}

}  // namespace program
