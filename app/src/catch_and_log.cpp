/*
 * Turns the exception in flight into a message and writes failures to the failure log, optionally
 * also showing them in an error box.
 */
#include "app/catch_and_log.h"

#include <exception>
#include <memory>

#include "app/file_log.h"
#include "app/secrets.h"
#include "app/texts.h"
#include "platform/qt/message_box.h"
#include "platform/text.h"

// Must be called inside a catch block, because the bare rethrow needs an active exception. A
// thrown wstring pointer is deleted here, and a null one gives the catch-all text.
std::wstring CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& error) {
        return platform::Utf8ToWide(error.what());
    } catch (const std::wstring& message) {
        return message;
    } catch (std::wstring* message) {
        std::unique_ptr<std::wstring> owned(message);
        return owned ? *owned : GetCatchAllErrorText();
    } catch (...) {
        return GetCatchAllErrorText();
    }
}

// For tag "Load", step 3 and message "x", this gives "[Load(3)]x".
std::wstring FormatFailureLine(std::wstring_view tag, long step, const std::wstring& message) {
    return L"[" + std::wstring(tag) + L"(" + std::to_wstring(step) + L")]" + message;
}

void LogFailure(std::wstring_view tag, long step, const std::wstring& message) {
    file_log log(GetFailureLogPath());
    log.Write(FormatFailureLine(tag, step, message));
}

void ReportFailure(std::wstring_view tag, long step, const std::wstring& message) {
    LogFailure(tag, step, message);
    // Registered secrets are masked in the box text.
    platform::ShowMessageBox(platform::BoxIcon::Error, GetAppName(), MaskSecrets(message));
}
