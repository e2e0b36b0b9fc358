/*
 * Checks IO::File on real files: that opening for writing creates and appends, that failures are
 * thrown as std::wstring texts, and the sharing rule between processes. FileHolder forks a child
 * that opens the file for writing, writes a line, reports over one pipe and waits on another. The
 * parent learns from the first byte whether the open worked, and later closes its pipe end to let
 * the child end. Either side's open can then be checked while the other holds the file.
 */
#include "platform/file.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace {

// Binary mode keeps the "\r\n" endings exactly as written.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text thrown by opening the file, or "opened".
std::wstring TryOpen(const std::string& path, bool write) {
    // The file is destroyed at the end of the try, so each call closes what it opened.
    try {
        IO::File file(path, write);
        return L"opened";
    } catch (const std::wstring& message) {
        return message;
    }
}

// A child process that opens the file for writing and holds it until told to go.
class FileHolder {
public:
    explicit FileHolder(const std::string& path) {
        // ready carries one byte from child to parent; go is only ever closed by the parent, which
        // the child sees as end of file.
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            // 'r' means opened and written; the catch sends 'x' and exits with 1.
            char byte = 'r';
            try {
                IO::File file(path, true);
                file.Write("held by the child\n");
                (void)!write(ready[1], &byte, 1);
                (void)!read(go[0], &byte, 1);
            } catch (...) {
                byte = 'x';
                (void)!write(ready[1], &byte, 1);
                _exit(1);
            }
            _exit(0);
        }
        // With its own write end closed, the parent's read returns 0 instead of blocking if the
        // child dies before writing.
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char byte = 0;
        // True only on 'r'; 'x' or end of file gives false.
        ready_ = read(ready[0], &byte, 1) == 1 && byte == 'r';
        close(ready[0]);
    }

    ~FileHolder() { Release(); }

    bool Ready() const { return ready_; }

    // Lets the child close the file and end; its exit code.
    int Release() {
        // A second call, such as the destructor's after an explicit Release, returns -1 and does
        // nothing.
        if (pid_ <= 0)
            return -1;
        // The child's read returns end of file, its File is destroyed and it exits with 0.
        close(go_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool ready_ = false;
};

TEST(FileTest, OpeningForWritingCreatesAMissingFileAndAppends) {
    testsupport::TempDir dir;
    const std::string path = (dir / "session.log").string();
    {
        IO::File file(path, true);
        // SeekToEnd is what makes the second open append rather than overwrite.
        file.SeekToEnd();
        file.Write("first line\r\n");
    }
    {
        IO::File file(path, true);
        file.SeekToEnd();
        file.Write("second line\r\n");
        // An empty write and a second Close must not throw.
        file.Write("");
        file.Close();
        file.Close();
    }
    EXPECT_EQ(ReadAll(dir / "session.log"), "first line\r\nsecond line\r\n");
}

TEST(FileTest, FailuresAreThrownAsWideTexts) {
    testsupport::TempDir dir;
    EXPECT_EQ(TryOpen((dir / "missing.txt").string(), false), L"File open failed");
    // Opening for reading never creates the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
    // A missing parent folder fails the open as well.
    EXPECT_EQ(TryOpen((dir / "no folder" / "x.log").string(), true), L"File open failed");

    IO::File file((dir / "a.log").string(), true);
    file.Close();
    try {
        file.Write("after close");
        ADD_FAILURE() << "writing a closed file succeeded";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Error writing file");
    }

    IO::File readOnly((dir / "a.log").string(), false);
    try {
        readOnly.Write("into a read-only file");
        ADD_FAILURE() << "writing a read-only file succeeded";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Error writing file");
    }
}

// Others may read a file that is open for writing elsewhere, but not write it.
TEST(FileTest, ASecondWriterInAnotherProcessFails) {
    testsupport::TempDir dir;
    const std::string path = (dir / "shared.log").string();

    FileHolder child(path);
    ASSERT_TRUE(child.Ready());
    EXPECT_EQ(TryOpen(path, true), L"File open failed");
    EXPECT_EQ(TryOpen(path, false), L"File open failed");  // the writer shares reading only
    EXPECT_EQ(child.Release(), 0);

    // The content is still only the child's line, so opening for writing does not truncate.
    EXPECT_EQ(TryOpen(path, true), L"opened");
    EXPECT_EQ(ReadAll(path), "held by the child\n");
}

TEST(FileTest, AnotherProcessCannotWriteWhileThisOneHoldsTheFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "mine.log").string();
    {
        IO::File mine(path, true);
        FileHolder child(path);
        // The child's open fails, so it sends 'x' and Release gets 1.
        EXPECT_FALSE(child.Ready());
        EXPECT_EQ(child.Release(), 1);
    }
    // mine was closed at the end of the block, so now the child's open succeeds.
    FileHolder child(path);
    EXPECT_TRUE(child.Ready());
}

TEST(FileTest, ReadersShareTheFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "read.log").string();
    // The temporary creates the file and closes it at once.
    IO::File(path, true).Close();
    IO::File first(path, false);
    EXPECT_EQ(TryOpen(path, false), L"opened");
    // A reader holding the file blocks a writer.
    EXPECT_EQ(TryOpen(path, true), L"File open failed");
}

}  // namespace
