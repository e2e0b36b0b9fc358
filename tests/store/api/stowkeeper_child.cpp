// A second process of the store: binds libstowkeeper.so with the hand-over between processes,
// uses the database, unloads the library and then stays alive until its input closes.
//   stowkeeper_child <library path>
// Writes "attached" and "unloaded" lines as it goes; exits 0 when every step worked.
//   stowkeeper_child <library path> --holding-a-stream
// The same, with an offline stream taken after the database is in use and still held at unload.
//   stowkeeper_child <library path> --save-loop
// Writes "looping", then saves without a pause until it is killed: saved timers, and every third
// round a login of a new account; after each save returns, a line "timer <id>" or "login <id>".
//   stowkeeper_child <library path> --version-check [<size in bytes> die|refuse|tmpfs]
// Runs the version check and writes "result <n>", or "failed <message>". With a size, no file of
// the process may grow beyond it: the kernel ends the process with SIGXFSZ when it tries ("die"),
// or refuses the write with EFBIG when the signal is ignored ("refuse"). With "tmpfs", the child
// mounts a memory file system of that size over its temporary folder, in user and mount
// namespaces of its own, and writes "unavailable <reason>" when the system does not allow it.

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/shared_library.h"
#include "platform/text.h"
#include "store/api/stowkeeper_exports.h"

namespace {

int SaveLoop(const char* libraryPath) {
    using namespace stowkeeper;
    platform::SharedLibrary library(libraryPath);
    reinterpret_cast<InitProgramFn>(library.Ordinal(kInitProgram))(L"child", L"1", 1);
    if (reinterpret_cast<CheckDbVersionFn>(library.Ordinal(kCheckDbVersion_HG))() != 1)
        return 2;
    const auto addTimer = reinterpret_cast<AddTimeCounterFn>(library.Ordinal(kAddTimeCounter));
    const auto remember = reinterpret_cast<RememberLoginFn>(library.Ordinal(kRememberLogin));
    remember(0, 0, L"freshbooks", L"kill loop", L"me", L"secret", L"login", 1, 1, 0);
    const long account = reinterpret_cast<GetAccountIdFn>(library.Ordinal(kGetAccountId))(L"freshbooks", L"kill loop");
    std::cout << "looping" << std::endl;
    for (long round = 1;; ++round) {
        const long timer = addTimer(account, 0, 0, 0, L"saved in a loop", 45000.25, 45000.5, 45000.75, 1);
        std::cout << "timer " << timer << std::endl;
        if (round % 3 == 0) {
            const std::wstring account = L"account " + std::to_wstring(::getpid()) + L"-" + std::to_wstring(round);
            const long login = remember(0, 0, L"freshbooks", account.c_str(), L"me", L"secret", L"login", 1, 1, 0);
            std::cout << "login " << login << std::endl;
        }
    }
}

void WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    if (!out)
        throw std::string("cannot write ") + path;
}

// A memory file system of `bytes` over the temporary folder, seen by this process only.
void MountSmallTemporaryFolder(const std::string& bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        throw std::string("unshare: ") + std::strerror(errno);
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw std::string("private mounts: ") + std::strerror(errno);
    const char* folder = std::getenv("TMPDIR");
    if (!folder || ::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + bytes + ",mode=0700").c_str()) != 0)
        throw std::string("mount: ") + std::strerror(errno);
}

int VersionCheck(const char* libraryPath, int argc, char** argv) {
    using namespace stowkeeper;
    if (argc == 5 && std::string(argv[4]) == "tmpfs") {
        try {
            MountSmallTemporaryFolder(argv[3]);
        } catch (const std::string& reason) {
            std::cout << "unavailable " << reason << std::endl;
            return 0;
        }
    } else if (argc == 5) {
        const rlimit limit{std::stoul(argv[3]), std::stoul(argv[3])};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 4;
        if (std::string(argv[4]) == "refuse")
            std::signal(SIGXFSZ, SIG_IGN);
    }
    platform::SharedLibrary library(libraryPath);
    reinterpret_cast<InitProgramFn>(library.Ordinal(kInitProgram))(L"child", L"1", 1);
    try {
        const int result = reinterpret_cast<CheckDbVersionFn>(library.Ordinal(kCheckDbVersion_HG))();
        std::cout << "result " << result << std::endl;
    } catch (const std::wstring& message) {
        std::string line = platform::WideToUtf8(message);
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::cout << "failed " << line << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Like the program, which always runs under a UTF-8 locale: the database engine turns file
    // names into the locale's characters, and "C" has none for a non-ASCII folder.
    std::setlocale(LC_ALL, "C.UTF-8");
    using namespace stowkeeper;
    if ((argc == 3 || argc == 5) && std::string(argv[2]) == "--version-check")
        return VersionCheck(argv[1], argc, argv);
    if (argc == 3 && std::string(argv[2]) == "--save-loop") {
        try {
            return SaveLoop(argv[1]);
        } catch (const std::wstring& message) {
            std::wcerr << message << std::endl;
            return 3;
        }
    }
    const bool holdStream = argc == 3 && std::string(argv[2]) == "--holding-a-stream";
    if (argc != 2 && !holdStream)
        return 64;
    try {
        auto library = std::make_unique<platform::SharedLibrary>(argv[1]);
        reinterpret_cast<InitProgramFn>(library->Ordinal(kInitProgram))(L"child", L"1", 1);
        if (reinterpret_cast<CheckDbVersionFn>(library->Ordinal(kCheckDbVersion_HG))() != 1)
            return 2;
        reinterpret_cast<SetHourGlintOfflineFn>(library->Ordinal(kSetHourGlintOffline))(1);
        if (holdStream && !reinterpret_cast<GetFreshbooksStreamFn>(library->Ordinal(kGetFreshbooksStream))(L"a", L"u"))
            return 4;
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
