#pragma once
// A Unix socket where a Wayland compositor would listen, for the display check: one that answers
// the sync request as a compositor does, or one that takes every connection and never answers.
// It serves from a thread of its own until the object goes away, and removes its socket file.

#include <atomic>
#include <string>
#include <thread>

namespace desktoptest {

class WaylandStandIn {
public:
    enum class Kind { Answers, Silent };

    WaylandStandIn(std::string path, Kind kind);
    ~WaylandStandIn();
    WaylandStandIn(const WaylandStandIn&) = delete;
    WaylandStandIn& operator=(const WaylandStandIn&) = delete;

    // Empty when the socket listens, else why not.
    const std::string& Failure() const { return failure_; }
    // How many connections it took so far.
    int Connections() const { return connections_; }

private:
    void Serve();

    std::string path_;
    Kind kind_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::string failure_;
    std::thread thread_;
};

}  // namespace desktoptest
