#pragma once
// The session log: a diagnostic file whose path and level the user chooses (LogFilePath,
// LogType). At the trace level (0) traced calls write an "Enter>" line when they start and an
// "Exit>" line when they end; at any other level a traced call writes nothing.
//
//     void CSkinedTimerDlg::LogHours(bool ask) { HG_TRACE_CALL(); ... }

#include <string>
#include <string_view>

// Line levels and the level that writes nothing.
inline constexpr int kLogTrace = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogError = 2;
inline constexpr int kLogOff = 100;

class Logger {
public:
    // A logger writing to `path` (UTF-8 file name) at `level`. Unless the level is above trace,
    // it starts with the line "Starting new session " and the session id.
    Logger(std::string path, int level);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    int GetLevel() const { return level_; }
    const std::string& GetSessionId() const { return sessionId_; }
    const std::string& GetPath() const { return path_; }

    // Writes the text as a trace line when the level is below warning.
    void Trace(const std::string& text);
    // Writes one line of the given line level (100 writes nothing). Never throws: a line that
    // cannot be written is lost. Lines of different threads never mix.
    void Write(const std::string& text, int lineLevel);

private:
    std::string path_;
    int level_;
    std::string sessionId_;
};

// The process-wide logger, built on first use from GetLogFilePath() and GetLogType(), which are
// read that once.
Logger& GetLogger();

// Local time as "2024-03-05 09:04:02.031" with `separator` between hour, minute and second.
struct LogTime {
    int year, month, day, hour, minute, second, millisecond;
};
std::string FormatLogTime(const LogTime& time, char separator);
// The current local time in that form, ":" between hour, minute and second.
std::string GetLogTimestamp();
// Each character's code in lower-case hexadecimal without leading zeros, joined.
std::string ToHexCodes(std::string_view text);

// One traced call. The frames of a thread form a chain through their parents.
class TraceFrame {
public:
    // `signature` is the full signature of the traced function; the short name of the "Exit>"
    // line ("Class::Method") is taken from it.
    explicit TraceFrame(const char* signature, Logger& logger = GetLogger());
    ~TraceFrame();
    TraceFrame(const TraceFrame&) = delete;
    TraceFrame& operator=(const TraceFrame&) = delete;

    // Writes the "Enter>" line at the trace level.
    void Enter();

    const TraceFrame* GetParent() const { return parent_; }
    // The innermost open frame of the calling thread, or null.
    static const TraceFrame* Current();
    // "Class::Method" of a compiler signature such as "bool Class::Method(bool)".
    static std::string ShortName(std::string_view signature);

private:
    const char* signature_;
    Logger& logger_;
    TraceFrame* parent_;
};

#define HG_TRACE_CALL()                             \
    ::TraceFrame hgTraceFrame_(__PRETTY_FUNCTION__); \
    hgTraceFrame_.Enter()
