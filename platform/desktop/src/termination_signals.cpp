/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a pipe. The handler only writes the
 * signal number as one byte, and a socket notifier on the read end emits received for each byte in
 * the event loop. The pipe ends live in file globals because they are all the handler can reach.
 */
#include "platform/desktop/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; -1 while no object exists.
int g_read = -1;
int g_write = -1;

void OnSignal(int signal) {
    // errno is saved and restored because write may change it under the interrupted code.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe drops the byte: the program is already on its way out.
    [[maybe_unused]] const ssize_t written = ::write(g_write, &number, 1);
    errno = saved;
}

void Install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_read = ends[0];
    g_write = ends[1];
    notifier_ = new QSocketNotifier(g_read, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    Install(OnSignal);
}

TerminationSignals::~TerminationSignals() {
    if (g_read < 0)
        return;
    // Default handlers come back before the pipe closes, so a late signal never writes to a closed
    // or reused descriptor.
    Install(SIG_DFL);
    delete notifier_;
    ::close(g_read);
    ::close(g_write);
    g_read = g_write = -1;
}

void TerminationSignals::Reclaim() {
    // Reinstalls the handlers only while the pipe is open; after destruction g_write is -1 and
    // nothing is installed.
    if (g_write >= 0)
        Install(OnSignal);
}

void TerminationSignals::OnReadable() {
    unsigned char number = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops once read finds
    // nothing left.
    while (::read(g_read, &number, 1) == 1)
        emit received(number);
}

}  // namespace platform
