/*
 * Runs a helper program as a child process with pipes on its standard input and output, so a test
 * can exchange text lines with it. The constructor spawns the child with its stdin and stdout
 * redirected and a merged environment. Send writes a line, and ReadLine collects output into
 * buffered_ until a whole line is there or the deadline passes; Ask does one after the other.
 * Kill, Wait and the destructor share pid_, which Wait sets to -1 once the child is reaped. That
 * keeps a later kill or wait from touching the old pid.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

// The parent's environment, whose variables the child inherits unless the caller overrides them.
extern char** environ;

namespace dbtest {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    int toChild[2];
    int fromChild[2];
    ::signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions still give the
    // child its stdin and stdout, because the duplicated descriptors do not inherit the flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);

    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The char pointers point into args, which is not resized after this, so they stay valid until
    // posix_spawn copies them.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env(environment);
    // The caller's entries come first; an inherited variable is then added only if no caller entry
    // starts with its name plus "=". For example, inherited "FIREBIRD_LOCK=/a" is dropped when the
    // caller passes "FIREBIRD_LOCK=/b". Because the "=" is part of the match, an entry for
    // "FOOBAR" does not drop an inherited "FOO".
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::string name(*e, eq ? static_cast<std::size_t>(eq - *e) : std::strlen(*e));
        bool replaced = false;
        for (const std::string& own : environment)
            replaced = replaced || own.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn returns its error number instead of setting errno, so rc is what goes to
    // strerror below.
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
}

// The child is killed and then reaped, so no zombie outlives the object and the pipes are closed
// after it is gone.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    if (in_ >= 0)
        ::close(in_);
    if (out_ >= 0)
        ::close(out_);
}

// Appends the newline and sends everything in one write; a short or failed write throws.
void ChildProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the child");
}

// Returns the first complete line in buffered_, without its newline, and keeps any bytes after it
// for the next call. For example, a chunk "ok\nready\n" returns "ok" and leaves "ready\n". A poll
// timeout or interruption just loops back to check the deadline again; end-of-file or a read error
// returns an empty string.
std::string ChildProcess::ReadLine(int timeoutMilliseconds) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return std::string();
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return std::string();
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Blocks up to the timeout for a reply; an empty result means no line arrived, not an empty
// answer.
std::string ChildProcess::Ask(const std::string& line, int timeoutMilliseconds) {
    Send(line);
    return ReadLine(timeoutMilliseconds);
}

// Only signals a child not yet reaped, so a reused pid is never hit.
void ChildProcess::Kill(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

// Returns 0 without waiting if the child was already reaped; otherwise it blocks until the child
// ends.
int ChildProcess::Wait() {
    int status = 0;
    if (pid_ > 0) {
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return status;
}

}  // namespace dbtest
