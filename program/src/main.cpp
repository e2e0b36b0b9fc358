// hourGlint: a time tracker that lives in the notification area.
#include <QApplication>
#include <QDBusConnection>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/catch_and_log.h"
#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/task_list_request.h"
#include "app/library_binding.h"
#include "app/module_folder.h"
#include "app/session_log.h"
#include "app/store_prompt.h"
#include "app/texts.h"
#include "app/version.h"
#include "browser/time_entries_browser_dlg.h"
#include "dialogs/account_dialogs_widgets.h"
#include "dialogs/options_dialog.h"
#include "platform/desktop/crash_reporter.h"
#include "platform/desktop/display_check.h"
#include "platform/desktop/exit_guard.h"
#include "platform/desktop/session_end.h"
#include "platform/desktop/session_watch.h"
#include "platform/desktop/single_instance.h"
#include "platform/desktop/termination_signals.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/qt/caret_rest.h"
#include "platform/qt/held_input.h"
#include "platform/qt/message_box.h"
#include "platform/qt/user_folders.h"
#include "platform/text.h"
#include "program/program_dialogs.h"
#include "program/timer_app.h"
#include "sync/dialog/sync_dialog.h"
#include "timer/clock.h"
#include "timer/log_sender.h"

namespace {

// The settings dialog, the synchronisation dialog and the time-entry browser.
class Dialogs : public program::ProgramDialogs {
public:
    explicit Dialogs(ConnectionManager& manager) : manager_(manager) {}
    void RunSettings(QWidget* parent) override {
        COptionsDlg dialog(manager_, parent);
        dialog.exec();
    }
    bool RunSync(bool download, bool upload) override {
        // The timer windows' logs note their sends in the same journal object.
        std::shared_ptr<syncrun::WriteBackJournal> journal;
        try {
            journal = timer::ProcessUploadJournal();
        } catch (...) {
            // The dialog opens its own and says why it cannot.
        }
        CSyncDlg dialog(manager_, download, upload, nullptr, journal.get());
        return dialog.exec() == QDialog::Accepted;
    }
    void RunTimeEntriesBrowser(QWidget* parent) override {
        CTimeEntriesBrowserDlg dialog(manager_, [] { return platform::OleDateNowLocal(); }, parent);
        dialog.exec();
    }

private:
    ConnectionManager& manager_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!platform::DisplayAvailable(why)) {
        std::fprintf(stderr, "hourGlint needs a graphical desktop to run (%s).\n", why.c_str());
        return 1;
    }
    // The windows' pictures go to the X server through the connection, not through shared
    // memory: a window drawn through shared memory waits for the server before each repaint (a
    // round trip that wakes the program's X event thread as well), which a running clock would
    // pay every second for its window and again for the tray icon. The windows are small. The
    // setting is read once, when the connection opens; programs started later do not inherit it.
    const bool userChose = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!userChose)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (!userChose)
        qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("hourGlint"));
    // The program lives in the tray: closing or hiding its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // A field left in focus stops its caret blinking after a while without input.
    platform::CaretRest caretRest;

    // From here on SIGTERM, SIGINT and SIGHUP end the program through its event loop.
    platform::TerminationSignals endSignals;
    // Until the program's own end below, an exit() from a library ends the process at once.
    platform::ExitGuard exitGuard;

    // One copy per user: a later start brings the first one's timers forward and ends.
    platform::SingleInstance guard(QStringLiteral("hourGlint"));
    if (!guard.Failure().isEmpty()) {
        // Not another copy: this user may not take the lock at all.
        const std::wstring text = L"hourGlint cannot start. " + guard.Failure().toStdWString();
        std::fprintf(stderr, "%s\n", platform::WideToUtf8(text).c_str());
        platform::ShowMessageBox(platform::BoxIcon::Error, L"hourGlint", text);
        return 1;
    }
    if (!guard.IsFirst()) {
        guard.NotifyFirst();
        return 0;
    }

    const std::string version = platform::WideToUtf8(GetProgramVersion());
    if (!platform::InstallCrashReporter("hourGlint", version, platform::CrashReportFolder(platform::UserDataFolder()))) {
        platform::ShowMessageBox(platform::BoxIcon::Error, L"",
                                 L"The crash reporter could not be set up: the data folder cannot be written.");
        return 0;
    }

    // The program's folder is the current folder, as the connector expects.
    std::error_code error;
    std::filesystem::current_path(platform::PathFromText(GetModuleFolder()), error);

    int code = 0;
    {
        timer::SystemClock clock;
        WidgetAccountDialogs accountDialogs(ConnectionManager::GetInstance());
        SetAccountDialogs(&accountDialogs);
        Dialogs dialogs(ConnectionManager::GetInstance());
        program::SetProgramDialogs(&dialogs);
        platform::SessionWatch session(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        program::TimerApplication timers({ConnectionManager::GetInstance(), FreshbooksDataCache::GetInstance(),
                                          StowkeeperDLL::GetInstance(), TallyportDLL::GetInstance(), clock, &session});
        QObject::connect(&guard, &platform::SingleInstance::BringToFrontRequested, &timers,
                         [&timers] { CatchAndLog(L"BringToFront", [&] { timers.BringRunningTimersToTop(); }); });
        // Exit has already closed every window: end the loop without asking them again (a quit
        // asks each window to close, and a timer window refuses and starts its own closing).
        QObject::connect(&timers, &program::TimerApplication::finished, &app, [] { QCoreApplication::exit(0); });
        platform::SessionEnd sessionEnd([&timers] { return timers.AnswerSessionEnd(); });
        // The session is over, or a signal asks the program to end: every timer is saved as it
        // stands and the program ends without asking anything, also from inside a dialog.
        QObject::connect(&sessionEnd, &platform::SessionEnd::ended, &timers, [&timers] { timers.EndNow(); });
        QObject::connect(&endSignals, &platform::TerminationSignals::received, &timers, [&timers](int signal) {
            GetLogger().Write("Termination signal " + std::to_string(signal) + ": ending", kLogWarning);
            timers.EndNow();
        });
        if (timers.Start() && !timers.Ending()) {
            // Start-up has made the connections and their streams: the guard goes before their
            // clean-up too.
            platform::ExitGuard::Arm();
            code = app.exec();
        }
        // A loader still at work (waiting on a slow service, or reading a large offline copy inside
        // the local store) does not hold the end of the program: the process ends at once without
        // touching the store, which the loader may hold and whose database already has every
        // saved timer; the kernel frees its files.
        // Likewise a log still waiting on FreshBooks: it is left unanswered (its send is noted, and
        // the next start looks it up) and the process ends without unloading the library its
        // request is inside. So does a sign-in that a dialog waited on when the end came, and a
        // task list a window asked for that has not come.
        if (!FreshbooksDataCache::GetInstance().StopLoaderWithin(program::TimerApplication::kLoaderWaitAtEnd) ||
            timer::LogSender::SendsRunningAfter(std::chrono::milliseconds(0)) > 0 ||
            TaskListRequest::RunningAfter(std::chrono::milliseconds(0)) > 0 ||
            platform::DialogWaitsRunningAfter(std::chrono::milliseconds(0)) > 0) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
        RemoveStorePrompt(StowkeeperDLL::GetInstance());
        program::SetProgramDialogs(nullptr);
        SetAccountDialogs(nullptr);
    }
    // The program's own end: the connections are closed and the store gives its database up
    // while the engine is whole.
    ShutDownCore();
    return code;
}
