// A second process of the store: binds libstowkeeper.so with the hand-over between processes,
// uses the database, unloads the library and then stays alive until its input closes.
//   stowkeeper_child <library path>
// Writes "attached" and "unloaded" lines as it goes; exits 0 when every step worked.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/shared_library.h"
#include "store/api/stowkeeper_exports.h"

int main(int argc, char** argv) {
    using namespace stowkeeper;
    if (argc != 2)
        return 64;
    try {
        auto library = std::make_unique<platform::SharedLibrary>(argv[1]);
        reinterpret_cast<InitProgramFn>(library->Ordinal(kInitProgram))(L"child", L"1", 1);
        if (reinterpret_cast<CheckDbVersionFn>(library->Ordinal(kCheckDbVersion_HG))() != 1)
            return 2;
        reinterpret_cast<SetHourGlintOfflineFn>(library->Ordinal(kSetHourGlintOffline))(1);
        std::cout << "attached" << std::endl;
        library.reset();
        std::cout << "unloaded" << std::endl;
    } catch (const std::wstring& message) {
        std::wcerr << message << std::endl;
        return 3;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
