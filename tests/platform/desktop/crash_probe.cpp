// Installs the crash reporter into the folder given, then dies the way the second argument says:
// "segv" (a write through a null pointer) or "abort".
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/crash_reporter.h"

namespace {
// A real invalid access: a write into a page that allows none (not undefined behaviour to the
// compiler, so the sanitizer build lets it reach the signal handler).
[[gnu::noinline]] void WriteThrough() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 42;
}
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
