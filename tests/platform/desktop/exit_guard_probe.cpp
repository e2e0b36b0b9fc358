// Registers exit handlers around the exit guard, then calls exit() as a library would. Each
// handler that runs prints its name.
//   exit_guard_probe guarded       handler "before", the guard, exit(3)
//   exit_guard_probe armed-again   the guard, handler "after", the guard armed again, exit(4)
//   exit_guard_probe own-end       handler "before", the guard ended by the program, exit(5)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/exit_guard.h"

namespace {

void Before() { std::printf("before\n"); }
void After() { std::printf("after\n"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 64;
    const std::string scene = argv[1];
    if (scene == "guarded") {
        std::atexit(&Before);
        platform::ExitGuard guard;
        std::exit(3);
    }
    if (scene == "armed-again") {
        platform::ExitGuard guard;
        std::atexit(&After);
        platform::ExitGuard::Arm();
        std::exit(4);
    }
    if (scene == "own-end") {
        std::atexit(&Before);
        { platform::ExitGuard guard; }
        std::exit(5);
    }
    return 65;
}
