#pragma once
// Start-up's services on the program's real libraries, dialogs and connection manager. The
// timer windows are opened through the two functions given.

#include <functional>

#include "program/startup.h"

class ConnectionManager;
class StowkeeperDLL;
class TallyportDLL;

namespace program {

class LibraryStartupServices : public StartupServices {
public:
    LibraryStartupServices(StowkeeperDLL& store, TallyportDLL& connector, ConnectionManager& manager,
                           std::function<bool()> openSavedTimers, std::function<bool()> openNewTimer);

    // Also installs the store's prompt hook, so that its questions are the program's own boxes.
    void InitStore(const std::wstring& appName, const std::wstring& version, bool useEmbedded) override;
    int CheckDatabase() override;
    void InitConnector(const std::wstring& appName, const std::wstring& version) override;
    bool Offline() override;
    bool HasStoredAccount() override;
    void RunSetupWizard() override;
    void ConnectStoredLogin(const std::wstring& accountName) override;
    void RunAccountChooser() override;
    bool CheckForNewerVersion(const std::wstring& appName, const std::wstring& version,
                              std::wstring& lastKnown) override;
    bool OpenSavedTimers() override;
    bool OpenNewTimer() override;

private:
    StowkeeperDLL& store_;
    TallyportDLL& connector_;
    ConnectionManager& manager_;
    std::function<bool()> openSaved_;
    std::function<bool()> openNew_;
};

}  // namespace program
