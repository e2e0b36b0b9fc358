/*
 * Gives the test programs their shared setup: one QApplication per process, user folders
 * redirected through the XDG variables and restored afterwards, a handle that keeps the real store
 * library loaded, probes that reach into the fake libraries by symbol name, and file readers.
 * ResidentStore calls Folders() before it loads the library, so the redirected folders exist
 * first. FakeProbe opens a second handle on a fake library to read and steer the counters that the
 * fake keeps.
 */
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace apptest {
namespace {

// Restores one variable to the state the constructor found. It is set back to the saved text when
// it existed and removed when it did not, so a variable that was set but empty stays set.
void SetOrUnset(const char* name, bool had, const std::string& value) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    // Only supplies a default platform; a value the caller exported wins. Qt reads it while the
    // QApplication is built, so it must be set before that.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv for its whole life, so they are statics
    // rather than locals of this call.
    static int argc = 1;
    static char name[] = "hourglint-test";
    static char* argv[] = {name, nullptr};
    // Created with new and never deleted, so the application outlives every test. The instance()
    // check and the static guard keep it to one per process.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

ResidentStore::ResidentStore() {
    // Creates the shared folders first, so the XDG variables point at the test folders before the
    // library is loaded.
    Folders();
    // RTLD_NODELETE keeps the library mapped even after the dlclose in the destructor, so what it
    // holds stays reachable for the leak checker.
    handle_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_)
        failure_ = dlerror();
}

ResidentStore::~ResidentStore() {
    if (handle_)
        dlclose(handle_);
}

UserFolders& ResidentStore::Folders() {
    // Never deleted, so the variables stay redirected until the process ends. The first call
    // creates the folders.
    static UserFolders* folders = new UserFolders;
    return *folders;
}

std::filesystem::path ResidentStore::LibraryPath() { return std::filesystem::path(HG_TEST_BIN_DIR) / "libstowkeeper.so"; }

UserFolders::UserFolders() : dir_("hg-app") {
    // The old values are captured before they are overwritten, so the destructor can restore them.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    hadConfig_ = config != nullptr;
    hadData_ = data != nullptr;
    oldConfig_ = config ? config : "";
    oldData_ = data ? data : "";
    // Only the config and data folders are created here; the state folder is named in its variable
    // but not created.
    std::filesystem::create_directories(Config());
    std::filesystem::create_directories(Data());
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    setenv("XDG_DATA_HOME", Data().c_str(), 1);
    const char* state = std::getenv("XDG_STATE_HOME");
    hadState_ = state != nullptr;
    oldState_ = state ? state : "";
    setenv("XDG_STATE_HOME", State().c_str(), 1);
}

UserFolders::~UserFolders() {
    SetOrUnset("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
    SetOrUnset("XDG_DATA_HOME", hadData_, oldData_);
    SetOrUnset("XDG_STATE_HOME", hadState_, oldState_);
}

std::filesystem::path FakeLibrary(const char* name) {
    return std::filesystem::path(HG_TEST_BIN_DIR) / ("libhg_fake_" + std::string(name) + ".so");
}

FakeProbe::FakeProbe(const char* name) : library_(dlopen(FakeLibrary(name).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!library_)
        throw std::runtime_error(dlerror());
}

FakeProbe::~FakeProbe() { dlclose(library_); }

void* FakeProbe::Symbol(const char* name) const { return dlsym(library_, name); }

FakeState FakeProbe::State() const {
    FakeState state{};
    // The fake fills the caller's zeroed struct, so FakeState's layout must match the fake
    // library's own.
    reinterpret_cast<void (*)(FakeState*)>(Symbol("hg_fake_state"))(&state);
    return state;
}

void FakeProbe::FailStreamRequest(int n) const {
    reinterpret_cast<void (*)(int)>(Symbol("hg_fake_fail_stream_request"))(n);
}

// The entry takes an int, so true is passed as 1 and false as 0.
void FakeProbe::FailSync(bool fails) const { reinterpret_cast<void (*)(int)>(Symbol("hg_fake_fail_sync"))(fails); }

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, which reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only "\r\n" ends a line; a lone "\n" stays inside its line. For example, "a\r\nb\r\n" and
    // "a\r\nb" both give {"a","b"}.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    // A last piece without a terminator is kept, but an empty tail is dropped, so an empty file
    // yields no lines.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

}  // namespace apptest
