/*
 * Writes session log lines to a file through AppendLogText. Each line is stamped with the thread
 * id and local time, masked for secrets and framed by its level. One process-wide critical section
 * serialises the writes of every Logger, and GetLogger builds a single Logger from the settings on
 * first use. TraceFrame objects form a per-thread stack of nested calls that log enter and exit
 * lines at trace level.
 */
#include "app/session_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/file_log.h"
#include "app/secrets.h"
#include "app/settings.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threading.h"

namespace {

// Serialises the lines of every logger of the process.
Threading::CriticalSection& LogLock() {
    static Threading::CriticalSection lock;
    return lock;
}

// Top of this thread's frame stack; each TraceFrame keeps the frame it replaced and restores it
// when destroyed.
thread_local TraceFrame* currentFrame = nullptr;

std::string ThreadIdText() { return std::to_string(static_cast<long>(syscall(SYS_gettid))); }

const std::string kStars(51, '*');

}  // namespace

std::string FormatLogTime(const LogTime& time, char separator) {
    char text[64];
    // The separator goes between hour, minute and second; with ':' a time reads like 09:05:03.007,
    // with milliseconds zero-padded to three digits.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d%c%02d%c%02d.%03d", time.year, time.month, time.day, time.hour,
                  separator, time.minute, separator, time.second, time.millisecond);
    return text;
}

std::string GetLogTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return FormatLogTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(millis)},
                         ':');
}

std::string ToHexCodes(std::string_view text) {
    std::string hex;
    char digits[8];
    for (unsigned char c : text) {
        // Each byte becomes lowercase hex with no padding, so 0x05 gives "5" and 0x3a gives "3a";
        // the result cannot be split back into bytes.
        std::snprintf(digits, sizeof digits, "%x", c);
        hex += digits;
    }
    return hex;
}

Logger::Logger(std::string path, int level) : path_(std::move(path)), level_(level) {
    LogLock();  // built before the first line, gone only after the last
    sessionId_ = ToHexCodes(GetLogTimestamp());
    Trace("Starting new session " + sessionId_);
}

void Logger::Trace(const std::string& text) {
    if (level_ < kLogWarning)
        Write(text, kLogTrace);
}

void Logger::Write(const std::string& text, int lineLevel) {
    if (lineLevel == kLogOff)
        return;
    Threading::ScopedLock lock(LogLock());
    try {
        const std::string stamp = "ThredID: " + ThreadIdText() + "; " + GetLogTimestamp() + "): ";
        const std::string masked = MaskSecretsA(text);
        std::string line;
        switch (lineLevel) {
            case kLogTrace:
                line = "TRACE \t(" + stamp + masked + "\r\n";
                break;
            case kLogWarning:
                line = "WARNING\t(" + stamp + masked + "\r\n";
                break;
            default:
                // Any level other than trace or warning, including an unknown one, is written as
                // an error between two lines of 51 asterisks.
                line = kStars + "\r\n" + "ERROR \t(" + stamp + masked + "\r\n" + kStars + "\r\n";
                break;
        }
        // Where the user points this log at the failure log, the file keeps that log's mark.
        std::error_code error;
        // Both paths are resolved first so that two spellings of one file compare equal.
        const bool sharesFailureLog = std::filesystem::weakly_canonical(path_, error) ==
                                      std::filesystem::weakly_canonical(GetFailureLogPath(), error);
        AppendLogText(path_, line, sharesFailureLog);
    } catch (...) {
        // The session log never reports a failure: the line is lost.
    }
}

Logger& GetLogger() {
    // Built once, on the first call, from the log path and level then in the settings; later
    // changes to those settings do not reach it.
    static Logger logger(platform::PathFromText(GetLogFilePath()).string(), GetLogType());
    return logger;
}

TraceFrame::TraceFrame(const char* signature, Logger& logger)
    : signature_(signature), logger_(logger), parent_(currentFrame) {
    currentFrame = this;
}

void TraceFrame::Enter() {
    if (logger_.GetLevel() == kLogTrace)
        logger_.Trace(std::string("\r\nEnter>\t") + signature_ + "\r\n");
}

TraceFrame::~TraceFrame() {
    if (logger_.GetLevel() == kLogTrace)
        logger_.Trace("\r\nExit>\t" + ShortName(signature_) + "()\r\n");
    currentFrame = parent_;
}

const TraceFrame* TraceFrame::Current() { return currentFrame; }

std::string TraceFrame::ShortName(std::string_view signature) {
    // The parameter list starts at the first "(" outside template brackets that does not
    // belong to an "operator()" name.
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            // For "X::operator()(int)", the first '(' follows "operator" and starts "()", so both
            // characters are skipped and the next '(' opens the parameters.
            if (signature.substr(0, i).ends_with("operator") && signature.substr(i).starts_with("()")) {
                ++i;
                continue;
            }
            open = i;
            break;
        }
    }
    const std::string_view head = signature.substr(0, open);
    depth = 0;
    std::size_t start = 0;
    // Scans backwards for the last space outside template brackets; "std::vector<int> ns::f" gives
    // "ns::f", and with no such space the whole head is kept.
    for (std::size_t i = head.size(); i-- > 0;) {
        const char c = head[i];
        if (c == '>')
            ++depth;
        else if (c == '<' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    return std::string(head.substr(start));
}
