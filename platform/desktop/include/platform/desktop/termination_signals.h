#pragma once
// The signals that ask a desktop program to end: SIGTERM (logout, `kill`), SIGINT (Ctrl+C in a
// terminal) and SIGHUP (the terminal went away). Each arrives in the event loop as `received`,
// through a pipe that the signal handler writes one byte to, so that the program ends the way it
// ends at the end of the desktop session instead of being cut off.
//
// The database client library installs handlers of its own for SIGTERM and SIGINT the first time
// it is used, and they shut its engine down under the program's feet. Reclaim() after that first
// use puts ours back in their place.

#include <QObject>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One object per process; it installs the handlers and takes them away again when it goes.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handlers again (none while no object exists).
    static void Reclaim();

signals:
    void received(int signal);

private:
    void OnReadable();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
