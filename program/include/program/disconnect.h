#pragma once
// The tray's "Disconnect", which "Exit" runs first: the list loader is stopped, every started
// timer is offered for logging, and the connections are closed.

#include <chrono>
#include <functional>
#include <vector>

#include "program/close_paths.h"

class ConnectionManager;
class FreshbooksDataCache;

namespace program {

class Disconnector {
public:
    // How long "Disconnect" waits for the list loader, and "Exit".
    static constexpr std::chrono::milliseconds kLoaderWait{5000};
    static constexpr std::chrono::milliseconds kLoaderWaitAtExit{100};

    Disconnector(FreshbooksDataCache& cache, ConnectionManager& manager,
                 std::chrono::milliseconds loaderWait = kLoaderWait)
        : cache_(cache), manager_(manager), loaderWait_(loaderWait) {}

    // False at once while a disconnect is in progress, or when the user cancelled or a log
    // failed (the connections then stay open). `resetCaller` empties the calling window's lists
    // and clock once the connections are closed.
    bool Run(CloseAllPath path, const std::vector<CloseTarget*>& windows, CloseQuestion& question,
             const std::function<void()>& resetCaller);
    bool InProgress() const { return inProgress_; }

private:
    FreshbooksDataCache& cache_;
    ConnectionManager& manager_;
    std::chrono::milliseconds loaderWait_;
    bool inProgress_ = false;
};

}  // namespace program
