// Installs the crash reporter into the folder given, then dies the way the second argument says:
// "segv" (a write through a null pointer) or "abort".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/crash_reporter.h"

namespace {
int* volatile g_target = nullptr;
[[gnu::noinline]] void WriteThrough() { *g_target = 42; }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !platform::InstallCrashReporter("hourGlint", "2.1.0.15", argv[1]))
        return 3;
    std::printf("INSTALLED\n");
    std::fflush(stdout);
    if (std::strcmp(argv[2], "abort") == 0)
        std::abort();
    WriteThrough();
    return 0;
}
