#pragma once
// The program's start-up after the single-copy check and the crash reporter: the local store,
// the database check, the FreshBooks connector, the start-up connect (wizard, auto-login or the
// account chooser), the optional check for a newer version, and the first timer windows.

#include <string>

namespace program {

// What start-up calls of the rest of the program; the program hands in the real libraries,
// dialogs and windows, tests their own.
class StartupServices {
public:
    virtual ~StartupServices() = default;
    virtual void InitStore(const std::wstring& appName, const std::wstring& version, bool useEmbedded) = 0;
    // 0: the database is unusable (the store told the user itself). May throw a message.
    virtual int CheckDatabase() = 0;
    virtual void InitConnector(const std::wstring& appName, const std::wstring& version) = 0;
    virtual bool Offline() = 0;
    // Whether the store holds a "freshbooks" account.
    virtual bool HasStoredAccount() = 0;
    virtual void RunSetupWizard() = 0;
    virtual void ConnectStoredLogin(const std::wstring& accountName) = 0;
    virtual void RunAccountChooser() = 0;
    // `lastKnown` goes in and comes back as the connector leaves it; true: end the program.
    virtual bool CheckForNewerVersion(const std::wstring& appName, const std::wstring& version,
                                      std::wstring& lastKnown) = 0;
    // Reopens the saved running timers; true when at least one window opened.
    virtual bool OpenSavedTimers() = 0;
    // Opens one new timer window; false when it could not be made.
    virtual bool OpenNewTimer() = 0;
};

// Runs start-up; true when the program goes on to its event loop.
bool RunStartup(StartupServices& services);

}  // namespace program
