#pragma once
// The catch-and-log block that every command handler and every routine talking to a data
// stream runs its body in. When the body throws, the block writes "[" tag "(" step ")]" message
// to the failure log, shows the message in an error box captioned GetAppName(), and returns
// false; it never rethrows. The wait cursor shows while the block runs.
//
//     long step = 0 is kept by the block; a body that takes a long& may advance it:
//     CatchAndLog(L"LogHours", [&](long& step) { ...; step = 2; ... });

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/qt/wait_cursor.h"

// The message of the exception now being handled (call only inside a catch handler): a
// standard exception's text, a thrown std::wstring, a thrown std::wstring* (deleted here), and
// GetCatchAllErrorText() for anything else.
std::wstring CurrentExceptionMessage();

// The log line's message part: "[" tag "(" step ")]" message.
std::wstring FormatFailureLine(std::wstring_view tag, long step, const std::wstring& message);

// Writes the failure line to the failure log.
void LogFailure(std::wstring_view tag, long step, const std::wstring& message);

// Writes the failure line and shows the message in an error box.
void ReportFailure(std::wstring_view tag, long step, const std::wstring& message);

// Runs the body inside a catch-and-log block; true when the body ran to its end.
template <class Body>
bool CatchAndLog(std::wstring_view tag, Body&& body) {
    platform::WaitCursor waitCursor;
    long step = 0;
    try {
        if constexpr (std::is_invocable_v<Body&, long&>)
            body(step);
        else
            body();
        return true;
    } catch (...) {
        ReportFailure(tag, step, CurrentExceptionMessage());
        return false;
    }
}
