#pragma once
// A child process started from a program file, talking line by line over its standard input
// and output.

#include <string>
#include <vector>

namespace dbtest {

class ChildProcess {
public:
    // Starts the program with the arguments; `environment` entries ("NAME=value") are added to
    // this process's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment);
    ~ChildProcess();  // kills the child when it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Send(const std::string& line);
    // The next line of output; empty when none arrives within the time.
    std::string ReadLine(int timeoutMilliseconds);
    // Sends a command and returns the answer.
    std::string Ask(const std::string& line, int timeoutMilliseconds = 20000);
    void Kill(int signal);
    int Wait();  // the exit status as waitpid reports it
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
};

}  // namespace dbtest
