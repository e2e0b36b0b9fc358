// Binds one of the program's libraries from this program's own folder and calls its first entry,
// as start-up does: "stowkeeper" or "tallyport". Exit code 0 when the call returned.
#include <cstdio>
#include <cstring>

#include "app/library_binding.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "tallyport") == 0)
        TallyportDLL::GetInstance().InitProgram(L"hourGlint", L"2.1.0.15");
    else
        StowkeeperDLL::GetInstance().InitProgram(L"hourGlint", L"2.1.0.15", false);
    std::puts("bound");
    UnloadLibraries();
    return 0;
}
