#include "platform/desktop/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace platform {
namespace {

// Everything the handler needs, prepared at install time: the handler may only use calls that
// are safe inside a signal handler, so it formats nothing but numbers itself.
char g_folder[1024];
char g_header[512];
volatile sig_atomic_t g_reporting = 0;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGABRT: return "SIGABRT (aborted)";
        default: return "unknown";
    }
}

// Appends the decimal digits of value to text; returns the new end.
char* AppendNumber(char* text, char* end, unsigned long long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 24);
    while (count > 0 && text < end)
        *text++ = digits[--count];
    return text;
}

char* AppendText(char* text, char* end, const char* add) {
    while (*add && text < end)
        *text++ = *add++;
    return text;
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

void OnFatalSignal(int signal) {
    if (!g_reporting) {
        g_reporting = 1;
        char path[1200];
        char* end = path + sizeof path - 1;
        char* at = AppendText(path, end, g_folder);
        at = AppendText(at, end, "/crash-");
        at = AppendNumber(at, end, static_cast<unsigned long long>(::time(nullptr)));
        at = AppendText(at, end, "-");
        at = AppendNumber(at, end, static_cast<unsigned long long>(::getpid()));
        at = AppendText(at, end, ".txt");
        *at = '\0';
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteText(fd, g_header);
            char line[128];
            char* lineEnd = line + sizeof line - 1;
            char* l = AppendText(line, lineEnd, "Signal: ");
            l = AppendNumber(l, lineEnd, static_cast<unsigned long long>(signal));
            l = AppendText(l, lineEnd, " ");
            l = AppendText(l, lineEnd, SignalName(signal));
            l = AppendText(l, lineEnd, "\nBacktrace:\n");
            WriteAll(fd, line, static_cast<size_t>(l - line));
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // Let the signal end the program as it would have without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

std::filesystem::path CrashReportFolder(const std::filesystem::path& dataFolder) {
    return dataFolder / "crash-reports";
}

bool InstallCrashReporter(const std::string& appName, const std::string& version,
                          const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || folder.string().size() >= sizeof g_folder)
        return false;
    ::chmod(folder.c_str(), 0700);
    std::strncpy(g_folder, folder.c_str(), sizeof g_folder - 1);
    const std::string header = appName + " crash report\nVersion: " + version + "\n";
    std::strncpy(g_header, header.c_str(), sizeof g_header - 1);
    // The first backtrace loads the unwinder; do it now rather than inside the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    // The handler runs on its own stack, so a stack overflow is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

}  // namespace platform
