// hourGlint: a time tracker that lives in the notification area.
#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/catch_and_log.h"
#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/library_binding.h"
#include "app/module_folder.h"
#include "app/store_prompt.h"
#include "app/texts.h"
#include "app/version.h"
#include "browser/time_entries_browser_dlg.h"
#include "dialogs/account_dialogs_widgets.h"
#include "dialogs/options_dialog.h"
#include "platform/desktop/crash_reporter.h"
#include "platform/desktop/display_check.h"
#include "platform/desktop/session_end.h"
#include "platform/desktop/session_watch.h"
#include "platform/desktop/single_instance.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/qt/message_box.h"
#include "platform/qt/user_folders.h"
#include "platform/text.h"
#include "program/program_dialogs.h"
#include "program/timer_app.h"
#include "sync/dialog/sync_dialog.h"
#include "timer/clock.h"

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
        CSyncDlg dialog(manager_, download, upload, nullptr);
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hourGlint"));
    // The program lives in the tray: closing or hiding its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per user: a later start brings the first one's timers forward and ends.
    platform::SingleInstance guard(QStringLiteral("hourGlint"));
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
        // The session is over: every timer stays as it was last saved.
        QObject::connect(&sessionEnd, &platform::SessionEnd::ended, &app, [] { QCoreApplication::exit(0); });
        if (timers.Start())
            code = app.exec();
        RemoveStorePrompt(StowkeeperDLL::GetInstance());
        program::SetProgramDialogs(nullptr);
        SetAccountDialogs(nullptr);
    }
    ShutDownCore();
    return code;
}
