#pragma once
// The running program: its timer windows together, the tray icon and menu, the hotkeys, the saved
// timers, the closing paths and the end of the program. One object lives from start-up to exit.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "program/close_paths.h"
#include "program/disconnect.h"
#include "program/hotkeys_and_links.h"
#include "program/saved_timers.h"
#include "program/timer_windows.h"
#include "program/tray.h"
#include "timer/timer_window.h"

class ConnectionManager;
class FreshbooksDataCache;
class QFileSystemWatcher;
class StowkeeperDLL;
class TallyportDLL;

namespace platform {
class GlobalHotkeys;
class SessionState;
}  // namespace platform

namespace timer {
class Clock;
class SessionStateSource;
}  // namespace timer

namespace program {

struct ProgramServices {
    ConnectionManager& connections;
    FreshbooksDataCache& cache;
    StowkeeperDLL& store;
    TallyportDLL& connector;
    const timer::Clock& clock;
    platform::SessionState* session = nullptr;  // none: no lock or screen-saver pause
};

class TimerApplication : public QObject {
    Q_OBJECT
public:
    // How long the end of the program waits for the list loader, at Exit and again before the
    // libraries are let go.
    static constexpr std::chrono::milliseconds kLoaderWaitAtExit{2000};
    static constexpr std::chrono::milliseconds kLoaderWaitAtEnd{200};

    explicit TimerApplication(const ProgramServices& services, QObject* parent = nullptr);
    ~TimerApplication() override;

    // Start-up from the local store to the first timer windows; false: the program ends.
    bool Start();

    // A later start of the program asked this one to come forward.
    void BringRunningTimersToTop();
    // The desktop session ends: true to refuse this time.
    bool AnswerSessionEnd();
    // The program is told to end now (the session is over, a termination signal): every started
    // timer is saved as it stands, open dialogs are closed without their answers, and `finished`
    // is emitted. Nothing is asked.
    void EndNow();
    // EndNow has run: start-up goes no further.
    bool Ending() const { return ending_; }
    // A tray command, for the window that owns the tray icon.
    void RunCommand(int command);
    void OnHotkey(std::uint32_t keyWord);

    CSkinedTimerDlg* MainWindow() const { return main_; }
    std::vector<CSkinedTimerDlg*> Windows() const;
    Tray& GetTray() { return *tray_; }

signals:
    // The exit command has closed every window, or EndNow ran: the event loop may end.
    void finished();

protected:
    // Remembers where a timer window was moved to.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry;
    class WindowTarget;

    CSkinedTimerDlg* CreateTimerWindow(const quillmere::ledgerWeave::TMR_HOTKEY* preset, bool listed);
    bool OpenSavedTimers();
    bool OpenNewTimer();
    Entry* Find(const CSkinedTimerDlg* window);
    WindowId IdOf(const CSkinedTimerDlg* window) const;
    CSkinedTimerDlg* WindowOf(WindowId id) const;
    TimerSlot SlotOf(const Entry& entry) const;
    std::vector<TimerSlot> Slots() const;
    TrayMenuState MenuState() const;
    CSkinedTimerDlg* Owner() const;
    ClockSnapshot SnapshotOf(CSkinedTimerDlg* window) const;
    double NowOle() const;
    const QIcon& TrayIconOf(timer::TrayIcon which);

    void OnDataLoaded(CSkinedTimerDlg* window);
    void TakeTray(CSkinedTimerDlg* window, bool take);
    void GiveTrayToMostSignificant();
    void OnSaveDue(CSkinedTimerDlg* window, bool closing);
    void OnCleared(CSkinedTimerDlg* window);
    void OnRestore(CSkinedTimerDlg* window, long id);
    void RestorePendingWithoutProjects();
    // The windows look at what they show anew; the settings are read again.
    void WakeWindows();
    // Settles the logs of timers that no longer exist, once: at the start, else the first time
    // the program is online.
    void SettleLeftOverLogs();
    // The settings used on every tick of a running timer.
    void ReadSettings();
    void OnCloseRequested(CSkinedTimerDlg* window);
    void ShowWindow(CSkinedTimerDlg* window);
    void Forget(CSkinedTimerDlg* window);
    // Stores the window's right and bottom edges, where the next new window goes.
    void RememberPlace(CSkinedTimerDlg* window);
    std::vector<CloseTarget*> Targets();

    void Exit();
    bool Disconnect(CloseAllPath path);
    void SwitchOnline();
    void CheckForUpdates();

    ProgramServices services_;
    std::unique_ptr<timer::SessionStateSource> sessionSource_;
    std::unique_ptr<platform::GlobalHotkeys> keys_;
    std::unique_ptr<HotkeyRegistry> hotkeys_;
    std::unique_ptr<GotoLinks> links_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<StowkeeperTimeCounters> counters_;
    std::unique_ptr<Disconnector> disconnector_;
    TrayOwnership ownership_;
    std::vector<std::unique_ptr<Entry>> windows_;
    QPointer<CSkinedTimerDlg> main_;
    WindowId nextId_ = 1;
    bool exiting_ = false;
    bool handingOver_ = false;  // a previous tray owner is being paused
    bool ending_ = false;
    QPointer<CSkinedTimerDlg> moved_;  // the window last moved, stored once it rests
    class QTimer* placeWatch_ = nullptr;
    bool hotkeysLoaded_ = false;
    class QTimer* pendingWatch_ = nullptr;
    QFileSystemWatcher* settingsWatch_ = nullptr;
    bool autoSaveTimers_ = true;
    std::unique_ptr<timer::LogSender> leftOver_;
    bool leftOverSettled_ = false;
    class QTimer* leftOverRetry_ = nullptr;  // tries again once no log waits
    bool showGotoMenu_ = true;
    std::map<timer::TrayIcon, QIcon> trayIcons_;
};

}  // namespace program
