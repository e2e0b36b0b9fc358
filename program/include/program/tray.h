#pragma once
// The tray: one icon in the notification area for the whole program, and its popup menu.
// The menu follows the program's state whenever that state changes, since some tray hosts never
// say that the menu is about to open; where they do, it is brought up to date then as well. It is
// built anew only when more than the running timers' titles changed: a running clock changes
// only those, once a second, and they are retitled where they are. Where there is no
// notification area the program stays usable: the main timer window carries the same menu.

#include <QObject>
#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/timer_windows.h"

class QMenu;
class QSystemTrayIcon;

namespace program {

// Command ids of the tray menu.
enum TrayCommand : int {
    kShowTimer = 32774,
    kExit = 32775,
    kStartTimer = 32776,
    kResetTimer = 32778,
    kLogHours = 32779,
    kSettings = 32780,
    kConnect = 32782,
    kDisconnect = 32783,
    kSetupNewAccount = 32784,
    kAbout = 32786,
    kCheckForUpdates = 32788,
    kStartNewTimer = 32790,
    kOnline = 32804,
    kBrowseTimeEntries = 32805,
    kRefreshLists = 32806,
};

// What the menu shows; the state of the window that owns the icon.
struct TrayMenuState {
    bool started = false;
    bool paused = false;
    bool onlineMode = true;            // the local store's offline setting is off
    bool freshbooksConnected = false;  // a FreshBooks connection is open
    bool showGoto = true;
    std::vector<std::pair<std::wstring, std::wstring>> gotoLinks;  // name, address
    std::vector<RunningTimersMenu::Row> runningTimers;

    bool operator==(const TrayMenuState&) const = default;
};

// The widest a link name or a running timer's row shows in the tray menu, in pixels: a longer
// link name ends in "..."; a longer row shortens its project's and task's names, never its
// number, elapsed time or state.
inline constexpr int kMaxMenuTextWidth = 420;

// Fills `menu` (emptied first). Every item carries its command id as its data: the fixed
// commands above, GotoCommand(n) for link n and kRunningTimersFirstCommand + i for row i.
void BuildTrayMenu(QMenu& menu, const TrayMenuState& state);

// A small clock face, the program's icon until the skin's icons are loaded.
QIcon DefaultProgramIcon();

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(std::function<TrayMenuState()> state, QObject* parent = nullptr);
    ~Tray() override;

    // Whether a notification area is there; when not, one line in the failure log says so (once).
    bool Available() const;
    void Show(const QIcon& icon, const QString& tip);
    void SetTip(const QString& tip);
    void SetIcon(const QIcon& icon);
    // Brings the menu up to the state now (unless it is open).
    void Refresh();
    QMenu* Menu() const { return menu_; }
    QSystemTrayIcon* Icon() const { return icon_; }

signals:
    void Command(int id);
    // A click or a double click on the icon: show the timer.
    void ShowRequested();

private:
    void Update();

    std::function<TrayMenuState()> state_;
    std::optional<TrayMenuState> shown_;  // what the menu shows
    QMenu* menu_;
    QSystemTrayIcon* icon_;
};

}  // namespace program
