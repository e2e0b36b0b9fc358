#pragma once
// A small X session manager for tests. It listens on a local socket in a folder of its own, lets
// in only clients that hold its cookie (the authority file it writes there), and tells a client
// where it is through two environment variables (Environment()). A test then drives the end of
// the session step by step:
//
//     testsupport::SessionManager manager;
//     ... start the program with manager.Environment() ...
//     ASSERT_TRUE(manager.WaitForClients(1, 30s));
//     manager.RequestShutdown();                 // SaveYourself: shutdown, any interaction, not fast
//     ASSERT_TRUE(manager.WaitForSaveDone(60s)); // a client that asks to interact is let at once
//     if (!manager.ShutdownCancelled()) {
//         manager.Die();
//         ASSERT_TRUE(manager.WaitForClients(0, 30s));
//     }
//
// What the clients said is kept as lines of text, in order (Events()):
//     "register", "interact-request", "interact-done", "interact-done cancel",
//     "save-yourself-done", "save-yourself-done failure", "close",
// together with what the manager itself sent: "save-yourself", "interact",
// "shutdown-cancelled", "die". Protocol errors show up as "error ..." lines.
//
// The manager serves from a thread of its own; every member may be called from the test's
// thread, and every wait is bounded. One manager at a time per process (the protocol library
// keeps its session-manager callbacks process-wide).

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class SessionManager {
public:
    SessionManager();
    // Closes every client connection and stops listening.
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Why the manager does not serve; empty when it does.
    const std::string& Failure() const;
    // SESSION_MANAGER and ICEAUTHORITY as a client needs them.
    std::map<std::string, std::string> Environment() const;

    // Waits until exactly `count` clients are registered; false when the time ran out first.
    bool WaitForClients(std::size_t count, std::chrono::milliseconds timeout);
    // Asks every registered client to save itself before the session ends, allowing it to
    // interact with the user. A request to interact is granted at once; a client that cancels
    // the shutdown makes the manager tell every client that the shutdown is cancelled.
    void RequestShutdown();
    // Waits until every client asked has answered the request with its save-yourself-done.
    bool WaitForSaveDone(std::chrono::milliseconds timeout);
    // Whether a client cancelled the last shutdown.
    bool ShutdownCancelled() const;
    // Tells every client to end now.
    void Die();

    std::vector<std::string> Events() const;
    void ClearEvents();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
