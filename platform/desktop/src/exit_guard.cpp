/*
 * on_exit registers EndAtOnce, which, while the one ExitGuard lives, flushes every stdio stream
 * and calls _exit with exit()'s status, so handlers registered earlier never run.
 */
#include "platform/desktop/exit_guard.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<bool> g_active{false};

void EndAtOnce(int status, void*) {
    if (!g_active.load())
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

ExitGuard::ExitGuard() {
    g_active.store(true);
    Arm();
}

ExitGuard::~ExitGuard() { g_active.store(false); }

void ExitGuard::Arm() {
    if (g_active.load())
        ::on_exit(&EndAtOnce, nullptr);
}

}  // namespace platform
