#include "program/disconnect.h"

#include <algorithm>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/session_log.h"

namespace program {

bool Disconnector::Run(CloseAllPath path, const std::vector<CloseTarget*>& windows, CloseQuestion& question,
                       const std::function<void()>& resetCaller) {
    HG_TRACE_CALL();
    if (inProgress_)
        return false;
    // A loader stuck on a slow service must not hang the program: it is asked to stop and
    // left to end by itself.
    cache_.StopLoaderWithin(path == CloseAllPath::Exit ? std::min(loaderWait_, kLoaderWaitAtExit) : loaderWait_);
    inProgress_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{inProgress_};
    if (!CloseAllTimers(path, windows, question))
        return false;
    if (manager_.HasOnlineConnection())
        manager_.DisconnectAll();
    if (resetCaller)
        resetCaller();
    return true;
}

}  // namespace program
