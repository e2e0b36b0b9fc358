#pragma once
// exit() called anywhere but at the program's own end (a library that gives up: Qt's X plugin
// calls exit(1) when the connection to the X server breaks) ends the process at once, with the
// code it was given, instead of running the exit handlers and static destructors that came before
// the guard: the local store's release of its database and the database engine's own clean-up,
// which must not run while the engine may be half gone, and the program's singletons, which wait
// for the list loader (and so for the network). The program saves its timers as it goes, so
// nothing is lost that the store does not already hold; the kernel frees the lock files.
//
// Exit handlers run newest first, so the guard is armed again after each library whose handlers
// it is to come before is loaded and in use (the store after its first attach, the connector
// once bound).

namespace platform {

class ExitGuard {
public:
    // One object per process, for the program's whole run; it arms the guard.
    ExitGuard();
    // The program's own end: the store and the connections are shut down, and exit() runs every
    // handler as usual again.
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

    // Puts the guard before every exit handler registered so far (nothing while no object exists).
    static void Arm();
};

}  // namespace platform
