/*
 * Adds up the voluntary and nonvoluntary context switches read from the status file of each thread
 * under /proc/<pid>/task.
 */
#include "testsupport/process_figures.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

double ContextSwitches(int pid, int skipThread) {
    const std::string skip = std::to_string(skipThread);
    double total = 0;
    std::error_code ec;
    // With ec, a process that is gone gives an empty range and a total of 0.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        if (skipThread != 0 && task.path().filename() == skip)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        // stod skips the spaces after the colon.
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stod(line.substr(line.find(':') + 1));
    }
    return total;
}

}  // namespace testsupport
