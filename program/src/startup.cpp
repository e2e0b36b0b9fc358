#include "program/startup.h"

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/version.h"
#include "platform/qt/message_box.h"

namespace program {
namespace {

// The start-up connect: the wizard when no account is stored, else auto-login or the chooser.
void ConnectAtStart(StartupServices& services) {
    if (!services.HasStoredAccount()) {
        services.RunSetupWizard();
        return;
    }
    bool loggedIn = false;
    if (GetTimerAutoLoginToFreshBooks()) {
        CatchAndLog(L"AutoLogin", [&] {
            const std::wstring name = GetTimerAutoLoginAccountName();
            if (!name.empty()) {
                services.ConnectStoredLogin(name);
                // A name that matches no stored account connects nothing and opens no chooser.
                loggedIn = true;
            }
        });
    }
    if (!loggedIn)
        services.RunAccountChooser();
}

}  // namespace

bool RunStartup(StartupServices& services) {
    HG_TRACE_CALL();
    services.InitStore(GetAppName(), GetProgramVersion(), GetUseEmbeddedFB());
    try {
        if (services.CheckDatabase() == 0)
            return false;
    } catch (...) {
        platform::ShowMessageBox(platform::BoxIcon::Error, GetAppName(), CurrentExceptionMessage());
        return false;
    }
    services.InitConnector(GetAppName(), GetProgramVersion());

    bool goOn = false;
    CatchAndLog(L"InitInstance - Main", [&] {
        if (!services.Offline()) {
            ConnectAtStart(services);
            if (GetTimerCheckForNewerVersion()) {
                bool endNow = false;
                try {
                    std::wstring lastKnown = GetLastCheckedOnlineVersion();
                    const std::wstring compare = lastKnown.empty() ? GetProgramVersion() : lastKnown;
                    endNow = services.CheckForNewerVersion(GetAppName(), compare, lastKnown);
                    SetLastCheckedOnlineVersion(lastKnown);
                } catch (...) {
                    // A failed check for a newer version never stops the start.
                }
                if (endNow)
                    return;
            }
        }
        goOn = services.OpenSavedTimers() || services.OpenNewTimer();
    });
    return goOn;
}

}  // namespace program
