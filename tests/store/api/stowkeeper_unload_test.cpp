#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stowkeeper_fixture.h"

namespace stowkeeper_test {
namespace {

// The child program with a pipe to its input and one from its output.
class Child {
public:
    explicit Child(const char* mode = nullptr) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::string("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            // The child unloads the library, which keeps a small table for the life of the process.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string program = std::string(HG_TEST_BIN_DIR) + "/stowkeeper_child";
            execl(program.c_str(), program.c_str(), LibraryPath().c_str(), mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = fdopen(out[0], "r");
    }

    ~Child() {
        if (pid_ > 0)
            Finish();
    }

    std::string ReadLine() {
        char buffer[256];
        if (!fgets(buffer, sizeof buffer, output_))
            return "<end>";
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    bool Running() { return waitpid(pid_, &status_, WNOHANG) == 0; }

    // Closes its input and waits for it: its exit status, -1 when it did not exit normally.
    int Finish() {
        close(input_);
        if (waitpid(pid_, &status_, 0) == pid_ || status_ != -1) {
            fclose(output_);
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    int status_ = -1;
};

TEST_F(StowkeeperLibrary, UnloadingGivesTheDatabaseToTheNextProcessAtOnce) {
    NewDatabase("shared");
    Child child;
    ASSERT_EQ(child.ReadLine(), "attached");
    ASSERT_EQ(child.ReadLine(), "unloaded");
    ASSERT_TRUE(child.Running()) << "the child still lives, its library unloaded";

    Entry<InitProgramFn>(kInitProgram)(L"test", L"1", 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(Entry<GetHourGlintOfflineFn>(kGetHourGlintOffline)(), 0) << "the child's setting";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the database came without waiting for the child";
    EXPECT_EQ(child.Finish(), 0);
}

// A stream taken after the database is in use, still held when the library is unloaded: the
// unload releases it and gives the database up, and nothing it needs has ended before it.
TEST_F(StowkeeperLibrary, UnloadingWhileHoldingAnOfflineStreamReleasesItCleanly) {
    NewDatabase("shared");
    Child child("--holding-a-stream");
    ASSERT_EQ(child.ReadLine(), "attached");
    ASSERT_EQ(child.ReadLine(), "unloaded");
    ASSERT_TRUE(child.Running()) << "the child still lives, its library unloaded";
    EXPECT_EQ(child.Finish(), 0);
}

}  // namespace
}  // namespace stowkeeper_test
