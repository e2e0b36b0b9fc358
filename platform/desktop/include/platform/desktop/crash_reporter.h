#pragma once
// The local crash report. When the program dies of a fatal signal, a text file is written into
// a folder of the user's data folder: the program's name and version, the signal and the call
// stack. Nothing is sent anywhere, and the report holds nothing but those: no settings, no
// account names, no tokens or passwords.

#include <filesystem>
#include <string>

namespace platform {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. The folder is made now
// (owner-only), while the program is healthy. False when the folder cannot be made or the
// handlers cannot be set; the program then runs on without crash reports.
bool InstallCrashReporter(const std::string& appName, const std::string& version,
                          const std::filesystem::path& folder);

// The folder reports go to: "crash-reports" in the given data folder.
std::filesystem::path CrashReportFolder(const std::filesystem::path& dataFolder);

}  // namespace platform
