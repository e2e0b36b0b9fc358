#pragma once
// CSkinedTimerDlg: one timer window, the name the session log shows in its trace lines. A user
// may have several open at once; each owns its stopwatch (timer::TimerClock), its client, project
// and task lists and its info line, and shares the connection manager, the list cache and the
// clock handed to it in TimerServices. Nothing here reaches a process-wide instance.
//
// Contract for the owner (start-up, tray, several windows, saved timers, closing):
//  - Construction places the window (stored TimerRightPos/TimerBottomPos, else the bottom right
//    corner of the available area; always clamped into it), lays it out, starts its window
//    timers (display, 1 s connection watch, 1 s lists/info/screen saver/reminder, 60 s save)
//    unless TimerServices::runTimers is off, and loads its lists (LoadData, or
//    LoadDataReadHotkeyInfo with a hotkey preset). The owner shows it.
//  - The window timers run only while something on screen may change: a running clock ticks once
//    a second, just after each second of the system clock, and does the connection and list work
//    in the same tick; otherwise the one-second work goes on until nothing is left to show (no
//    list load, message or info line still to go back to its default line, pending saved timer
//    or auto-paused clock) and then sleeps until WakeTicks. The window wakes itself on its own
//    commands and selections; the owner calls WakeTicks after whatever else may change what the
//    window shows (tray commands, hotkeys, connections, settings).
//  - Commands: OnStartOrPause, OnStop (asks), OnSubmit (LogHours(false)), OnEditMode,
//    LogHours(true) skips the confirmation, ClearTimer, ShowHideClientsFilter,
//    OnShellrightRefreshclientsprojectslist. The tray menu's items for these are the QActions
//    StartAction(), ResetAction(), LogAction() and RefreshAction(); UpdateActions() sets their
//    texts and enabled states (call it before the menu shows).
//  - The window never touches the tray itself. While SetOwnsTrayIcon(true) is in force it asks
//    for tray changes through trayIconRequested / trayTipRequested / balloonRequested. When its
//    clock is about to start, pause or resume it emits takingTrayIcon(this): the owner moves the
//    icon to it and pauses the previous owner's clock unless RunMultipleTimersAtSameTime is on.
//  - Saved timers: timeCounterSaveDue(closing) says when the running timer is to be saved,
//    timeCounterCleared() when its saved state is to be removed, restoreRequested(id) when a
//    pending saved timer (SetPendingTimeCounter) may be restored now that the projects arrived.
//    Clock() gives the times and lets a restore put the clock into a state. A started timer keeps
//    its client, project and task while its lists cannot show them (a closed connection, lists
//    not come yet, an item gone from FreshBooks): ChoiceToSave gives the ids to save, and
//    RestoreChoices puts a saved timer's choices back. SetSavedTimerSource tells the window its
//    saved timer's id, under which a log notes its send (timer::LogSender), and the timer's first
//    save moves the notes made before it (MoveLogNotesTo); ShowRestoredClock
//    settles a send of the restored timer whose answer never came. What a log that reached
//    FreshBooks left of the timer (reset, or the seconds sent taken off) goes to the store through
//    SetSettledWrite before the log's note is struck out, whatever the saving settings.
//  - LogHours waits for FreshBooks in an event loop of its own (windows redraw and tick, signals
//    are handled; this window shows disabled and user input waits for the answer) and returns
//    false when the program ends during the wait. The keys, clicks and global hotkeys given
//    during a Log (its asking again for a failed task list included) are dropped once it is
//    answered; a click on the tray icon opens its menu after it.
//  - A task list that the window must ask FreshBooks for (a pick, Return in a list, the client
//    row shown or hidden, a pick of the row chosen, a refill, a preset's list) is asked for beside
//    the window (TaskListRequest): the window stays drawn and live, keys and clicks act at once on
//    what it shows, and the task field shows the wait cursor until the rows come. The rows fill
//    the list as the fill would have chosen when they were asked for, keeping what the user did
//    meanwhile: a typing in the task field keeps its text and ends against the rows as it would
//    have with them there (a Return given meanwhile picks then; a field left meanwhile settles),
//    and a row picked meanwhile stays chosen. An ask for the rows already coming asks nothing new
//    (a second Return, a re-pick, a refill); an answer for a list the window no longer waits for
//    (another project, no project, another account, a closed window) fills nothing. A failed
//    request shows its failure as a failed list does. A Log waits for rows still coming in its own
//    wait, which drops the input given meanwhile.
//  - The window's choice: one row of each of the three lists, held in one place
//    (timer::WindowChoice, which every fill asks). The line, the getters, the saved timer
//    (ChoiceToSave), the tray, the questions and a Log all read it, and reading changes nothing:
//    no getter picks, loads a list or asks FreshBooks. A started timer's choice changes only by
//    the user's pick or the end of a typing, and the lists below such a pick follow it, each
//    keeping the row it showed (by id) where its new rows hold it: a client emptied or its header
//    picked lists every client's projects with the same project and task chosen, never a
//    namesake. Every other fill (a refill, a restore, Return in a closed list, the client row
//    shown or hidden, a pick of the row already chosen, a Log asking again) keeps what the window
//    shows, nothing included. A cancelled "[new project]" or "[new task]" is no pick: the client
//    row stays as it was, and a started timer's lists show its choice again. A held row that the
//    new rows lack stays held but lost: that list chooses nothing, the line names it, the saved
//    timer keeps it and a Log refuses until the user picks; where the project is lost, no task
//    shows either. A kept project that moved to another client takes the client row with it, told
//    once (a choice lost in the same refill stands on the line after that message). A window whose
//    timer has not started fills as the rows, the id asked for, the field's text and the one-row
//    rule allow, the lists below a pick (Return in the closed client list is one) keeping the row
//    they showed as above; Return in the closed project field keeps the project shown where the
//    field still names it. Where the chosen project's task list did not come (its request failed),
//    the failure stands on the info line until a list comes, and a Log or a pick of the chosen
//    project or task asks for the list again first; a Log whose asking fails tells the failure and
//    sends nothing.
//  - What typing does in the three lists (completion, the keys of an open list, Return) is
//    timer::TypedList's; the window fills the lists and acts on their picks (activated), on the
//    ends of a typing and on Return in a closed list. While a typing's drop-down is open the
//    choice stays what it was before the typing. Escape puts the field back; every other end
//    takes the row that the field's text names, as a pick does, or none, which the line then
//    names. A fill of the lists puts an unfinished typing back first. A Log ends every typing
//    first, and never pairs a project with a task outside that project's task list. A window
//    with a hotkey preset keeps its preset's tasks on every path, "[new task]" included, whose
//    task is made for the preset project (its log adds the task to the project shown).
//  - dataLoaded() follows every LoadData / LoadDataReadHotkeyInfo (the owner lists the window,
//    picks the main window, registers hotkeys, sets the tray tip). closeRequested() replaces
//    closing when connected; otherwise the window just hides. Escape does nothing.
//  - Every slot and tick runs in a catch-and-log block: no exception leaves the window. Loader
//    and tick failures go to the log file and the info line, command failures to an error box.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/task_list_request.h"
#include "ledgerweave/hotkey.h"
#include "timer/clock.h"
#include "timer/info_line.h"
#include "timer/log_sender.h"
#include "timer/log_settle.h"
#include "timer/selection_rows.h"
#include "timer/window_choice.h"
#include "timer/skin.h"
#include "timer/window_geometry.h"

class ConnectionManager;
class FreshbooksDataCache;
class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;
class COwnerStatic;
class COwnerLabel;
class CTimerStatic;
class CEditTimeCtrl;

namespace timer {
class SessionStateSource;
class TypedList;
}

struct TimerServices {
    ConnectionManager& connections;
    FreshbooksDataCache& cache;
    const timer::Clock& clock;
    timer::SessionStateSource* session = nullptr;  // none: no lock or screen-saver pause
    bool runTimers = true;                         // off: the caller drives OnTimer (tests)
};

using timer::TrayIcon;

class CSkinedTimerDlg : public QWidget {
    Q_OBJECT
public:
    // Control ids, also the objectNames' suffixes ("control1293").
    enum ControlId : int {
        kStartPause = 1293, kReset = 1294, kLog = 1295, kTimeDisplay = 1296, kHideClient = 1297,
        kShowClient = 1298, kCollapse = 1299, kExpand = 1300, kClientList = 1016, kProjectList = 1004,
        kTaskList = 1007, kNotes = 1009, kInfoLine = 1029, kDurationEditor = 1052,
    };
    enum WindowTimer : int { kDisplayTimer = 1, kConnectionTimer = 2, kListTimer = 3, kSaveTimer = 4 };

    CSkinedTimerDlg(const TimerServices& services, const quillmere::ledgerWeave::TMR_HOTKEY* preset = nullptr,
                    bool listed = true, QWidget* parent = nullptr);
    ~CSkinedTimerDlg() override;

    // ---- the clock ----
    void OnStartOrPause();
    // Shows a clock that was just put back from a saved timer: the buttons, texts and editor of
    // its state, with `lastPause` (the time the timer was last active) as its last pause.
    void ShowRestoredClock(timer::UtcSeconds lastPause);
    void OnStop();
    void OnSubmit();
    void OnEditMode();
    void OnHideClient();
    void OnShowClient();
    void OnCollapse();
    void OnExpand();
    void ClearTimer();
    bool IsStarted() const { return clock_.IsStarted(); }
    bool IsPaused() const { return clock_.IsPaused(); }
    timer::TimerClock& Clock() { return clock_; }
    const timer::TimerClock& Clock() const { return clock_; }
    void SetPendingTimeCounter(long id) {
        clock_.SetPending(id);
        WakeTicks();
    }
    // The work of window timer 1-4.
    void OnTimer(int id);

    // ---- logging ----
    bool LogHours(bool confirmed);
    // The last LogHours found that an earlier send of the timer had reached FreshBooks, and the
    // time since that send stays on the timer (it returned false).
    bool LeftTimeSince() const { return leftTimeSince_; }
    // The line of the last LogHours when it took an entry at FreshBooks for an earlier send by a
    // guess (the user should check there that none is missing); empty otherwise.
    const std::wstring& LastLogGuess() const { return guess_; }
    void SetSavedTimerSource(std::function<long()> savedTimerId) { sender_->SetSavedTimerSource(std::move(savedTimerId)); }
    // Notes of the timer's log that no saved timer holds yet, which its first save takes along.
    bool HoldsUnsavedLogNotes() { return sender_->HoldsUnsavedNotes(); }
    void MoveLogNotesTo(long savedTimerId) { sender_->MoveNotesTo(savedTimerId); }
    // Writes the timer as it stands to the store at once, or (reset) removes its saved timer;
    // gives the failure. Without one, only the signals tell the owner.
    using SettledWrite = timer::LogSettle::Write;
    void SetSettledWrite(SettledWrite write) { settle_->SetWrite(std::move(write)); }
    std::wstring GetHours(std::int64_t seconds, bool decimal, bool rounding) const;
    std::wstring FormatNotes() const;

    // ---- the info line ----
    void SetInfoText(const std::wstring& text, unsigned colour);
    std::wstring GetInfoText() const;

    // ---- the lists ----
    void LoadData();
    void LoadDataReadHotkeyInfo();
    void LoadClients(bool& changed, const std::wstring& clientId, bool notify);
    void LoadProjects(const std::wstring& projectId, const std::wstring& clientFilter);
    void LoadTasks(const std::wstring& projectId, const std::wstring& taskId);
    // Puts a saved timer's client, project and task into the lists; the timer keeps those the
    // lists do not hold (and the info line says so).
    void RestoreChoices(const timer::ChoiceIds& ids);
    // The id of the timer's choice in that list to save: what the list shows, or what the
    // timer keeps while the list cannot show it.
    std::wstring ChoiceToSave(timer::ChoiceList list) const;
    void OnCbnSelendokCmbClients();
    void OnCbnSelendokCmbProject();
    void OnCbnSelendokCmbTask();
    std::wstring GetSelClient() const;
    std::wstring GetSelProject() const;
    std::wstring GetSelProjectId() const;
    std::wstring GetSelTask() const;
    // Ids of the chosen rows ("0" or "-1" for the fixed rows, empty with nothing chosen).
    std::wstring SelectedClientId() const;
    std::wstring SelectedProjectId() const;
    std::wstring SelectedTaskId() const;
    // The shown elapsed time, "HH:MM:SS" (for the title "project - task - time").
    std::wstring GetTickCount() const;
    void ShowHideClientsFilter();
    void OnShellrightRefreshclientsprojectslist();
    const std::wstring& ListAccount() const { return listAccount_; }
    // A task list asked of FreshBooks has not come yet (the task field shows the wait cursor).
    bool TasksComing() const { return tasksComing_.has_value(); }

    // ---- layout ----
    void ManageCollapseExpandState();
    timer::LayoutKind CurrentLayout() const { return timer::LayoutOf(compact_, hideClients_); }

    // ---- what the owner sets and reads ----
    void SetOwnsTrayIcon(bool owns) { ownsTrayIcon_ = owns; }
    bool OwnsTrayIcon() const { return ownsTrayIcon_; }
    const quillmere::ledgerWeave::TMR_HOTKEY* HotkeyPreset() const { return preset_.get(); }
    bool IsListed() const { return listed_; }
    // While closing (or while a disconnect runs) a cleared timer does not reload the lists.
    void SetClosing(bool closing) { closing_ = closing; }
    static void SetDisconnecting(bool on);
    std::wstring Notes() const;
    void SetNotes(const std::wstring& notes);
    QAction* StartAction() const { return startAction_; }
    QAction* ResetAction() const { return resetAction_; }
    QAction* LogAction() const { return logAction_; }
    QAction* RefreshAction() const { return refreshAction_; }
    void UpdateActions();
    // Runs the window timers again (see above) and reads the settings they use anew.
    void WakeTicks();

signals:
    void takingTrayIcon(CSkinedTimerDlg* window);
    void trayIconRequested(TrayIcon icon);
    void trayTipRequested(const QString& tip);
    void balloonRequested(const QString& title, const QString& text);
    void timeCounterSaveDue(bool closing);
    void timeCounterCleared();
    void restoreRequested(long savedTimerId);
    void dataLoaded();
    void closeRequested();
    // The user switched the client row; the owner applies ShowHideClientsFilter to the others.
    void hideClientsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void FormatControls();
    void PlaceOnScreen();
    void ConnectSession();
    void SetStartButtonMode(bool running, const QString& tip);
    void SwitchClientRow(bool hide);
    void SwitchCompact(bool compact);
    void ShowEditor(bool editor);
    // The buttons, editor, display and tray texts of a running or a paused clock.
    void ShowRunningClock();
    void ShowPausedClock();
    // A time as "%I:%M %p" in local time.
    QString LocalTime(std::optional<timer::UtcSeconds> time) const;
    void RequestTrayIcon(TrayIcon icon);
    void RequestTrayTip(const QString& tip);
    void RequestBalloon(const QString& title, const QString& text);

    // Starts or stops the window timers for the clock's state.
    void ScheduleTicks();
    // True when the one-second work has nothing left to show until the next wake.
    bool TicksSettled() const;
    void DisplayTick();
    void ConnectionTick();
    void ListTick();
    void ScreenSaverStep();
    void ReminderStep();
    void OnSessionLocked(bool locked);
    // Sends or settles a log through the sender with this window kept from input meanwhile, and
    // shows what a log that reached FreshBooks left of the timer (timer::LogSettle).
    timer::LogResult SendLog(const std::wstring& loggedText, const timer::LogSend& send);
    // Seconds came off the clock: the display and the editor show what is left.
    void ShowTimeLeft();
    // The default line of the info line, as the clock and a log under way make it.
    void ShowDefaultLine();
    // A log of this timer begins (its default line says so; `clearLine`: a message on the line
    // goes) or is done (what the log said stays).
    void ShowLogUnderWay(bool on, bool clearLine = false);
    class LogUnderWay {
    public:
        explicit LogUnderWay(CSkinedTimerDlg& window) : window_(window) {}
        ~LogUnderWay();
        LogUnderWay(const LogUnderWay&) = delete;
        LogUnderWay& operator=(const LogUnderWay&) = delete;
        void Begin(bool clearLine);

    private:
        CSkinedTimerDlg& window_;
        bool on_ = false;
    };
    // A message that the loader's texts leave standing for a while (how a log was settled).
    void SetHeldInfoText(const std::wstring& text, unsigned colour);

    // Runs a step; a failure goes to the log file and, as "tag: message", to the info line. Gives
    // that line; empty when the step succeeded.
    template <class Body>
    std::wstring Guarded(const wchar_t* tag, Body&& body);
    // Fills a list from rows; the chosen row as the window's choice (choice_) chose it.
    void FillList(QComboBox* list, std::map<int, std::wstring>& ids, const timer::SelectionList& rows);
    // Puts back an unfinished typing in any list, then empties the list down to the fixed rows
    // and, where a started timer keeps one, its held row by name (choice_.FillWithoutData);
    // returns the text the field showed.
    std::wstring ResetList(QComboBox* list, std::map<int, std::wstring>& ids, const std::vector<timer::ListRow>& fixedRows,
                           timer::ChoiceList kind);
    // Fills the lists again by themselves (new data, a closed connection), a started timer
    // keeping its choices; the clients only with `clients`. `complete`: the data are all there,
    // so that choices they do not hold are told of.
    void RefillLists(bool clients, bool complete);
    // The row a list shows chosen (-1: none, a typing that names no row).
    int ChosenRow(int list) const;
    // Whether a fill of the list now keeps the timer's choice (timer::FillKind).
    bool Keeps(timer::ChoiceList list) const;
    // The one place that says whose tasks the task list holds: a hotkey's window its preset
    // project's, every other window the project it shows. ListTasks fills it so.
    std::wstring TasksProjectId() const;
    void ListTasks(const std::wstring& taskId);
    // Chooses in a list anew among the rows it holds, as a fill would (no request).
    void ChooseAgain(timer::ChoiceList list);
    // The client row follows the held project where the data put it under another client (see
    // timer::WindowChoice::FollowProjectsClient); true when the held client changed.
    bool FollowMovedProject();
    // With `report`, tells of the kept choices that the filled lists do not hold, and of a client
    // row that followed a moved project. `toldBefore`: what the act that asked for the rows just
    // come told (see ComingTasks::told).
    void ReportLostChoices(bool report, const std::wstring& toldBefore = {});
    // The line that stands as things are now: a failed task list, else the lost choices. With
    // `retell`, the standing line shown as a message tells the new one for the time it has left.
    void StandLine(bool retell = false);
    // Where the task list was not filled for the chosen project (its request failed), asks for it
    // again, keeping the task; nothing where it was, and nothing in a hotkey's window.
    void ListChosenProjectsTasks();
    // The project's tasks from the cache. Inside a Log, where the cache asks FreshBooks for them
    // (in place, on this thread), the wait cursor shows, the window's ticks stay out and the keys,
    // clicks and hotkeys given meanwhile are dropped, as in the rest of the Log's wait (a click on
    // the tray icon is handed on).
    CachedTasks ProjectTasks(const std::wstring& projectId);
    // A task list that LoadTasks asked FreshBooks for beside the window (TaskListRequest), until
    // its answer fills the list or a fill for another choice drops it.
    struct ComingTasks {
        std::unique_ptr<TaskListRequest> request;
        long serial = 0;
        std::wstring taskId;  // the task asked for
        std::wstring typed;   // what the field showed when the rows were asked for
        timer::WindowChoice::FillContext context;
        // What the act that asked for the rows told on the line (a move, the lost choices): the
        // rows' own report joins it while it shows, as one report would have had they been there.
        std::wstring told;
    };
    // Asks for the project's tasks beside the window; false without a data connection.
    bool AskForTasks(const std::wstring& projectId, const std::wstring& taskId, const std::wstring& typed);
    // The project's rows are coming already: the ask joins them (true), nothing new is asked.
    bool JoinTasksComing(const std::wstring& projectId, const std::wstring& taskId);
    void DropTasksComing();
    void OnTasksCame(long serial);
    // In a Log: the rows still coming are waited for in the Log's wait (input dropped), then fill.
    void WaitForTasksComing();
    void FillComingTasks(TaskListRequest::Answer answer);
    // The user chose in the task list while its rows come: they keep that choice.
    void NoteTaskPickWhileComing();
    // The project that Return in the closed project field keeps chosen (empty: the field's text
    // chooses, as the loader does).
    std::wstring ProjectTheFieldNames() const;
    std::wstring IdOfRow(const std::map<int, std::wstring>& ids, int row) const;
    std::vector<timer::ListRow> RowsOf(const QComboBox* list, const std::map<int, std::wstring>& ids) const;
    bool ConnectedForLists(std::wstring& account);
    // The client id of a project in the cache (empty: it has none); nullopt when it is not there.
    std::optional<std::wstring> ClientOfProject(const std::wstring& projectId) const;
    void OnShellrightStarttimer();
    void OnShellrightStoptimer();
    void RefuseSelection(QComboBox* list, const wchar_t* message);
    // Return in a closed list (timer::TypedList): the list is filled anew, all projects without
    // the client filter.
    void OnListReturn(QComboBox* list);
    // After a typed pick the default line names what the lists chose (a message stays).
    void ShowChoiceOnLine();
    // The list's rows and ids by its index (ChoiceList).
    QComboBox* ListAt(int list) const;
    const std::map<int, std::wstring>& IdsAt(int list) const;
    // A pick in a list (its activated): the row becomes the window's choice, unless it is it already.
    void OnListPick(int list, int row);
    void Pick(int list, int row);
    // The chosen client's projects listed anew, keeping the project and task when listed.
    void ListClientProjects();
    // A typing ended without a pick or Escape: the row its text names is picked; with none, the
    // list has no choice (Unchoose).
    void SettleTyping(int list);
    void Unchoose(int list);
    // Ends every unfinished typing as its drop-down closing would.
    void SettleTypings();
    void DeleteWordBeforeCaret();

    TimerServices services_;
    timer::TimerClock clock_;
    std::unique_ptr<timer::LogSender> sender_;
    std::unique_ptr<timer::LogSettle> settle_;
    bool logUnderWay_ = false;
    timer::Reminder reminder_;
    timer::InfoLine info_;
    std::unique_ptr<quillmere::ledgerWeave::TMR_HOTKEY> preset_;
    bool listed_;

    CTimerStatic* display_ = nullptr;
    CEditTimeCtrl* editor_ = nullptr;
    COwnerStatic* startButton_ = nullptr;
    COwnerStatic* resetButton_ = nullptr;
    COwnerStatic* logButton_ = nullptr;
    COwnerStatic* hideClientButton_ = nullptr;
    COwnerStatic* showClientButton_ = nullptr;
    COwnerStatic* collapseButton_ = nullptr;
    COwnerStatic* expandButton_ = nullptr;
    COwnerLabel* infoLine_ = nullptr;
    QLabel* clientLabel_ = nullptr;
    QLabel* projectLabel_ = nullptr;
    QLabel* taskLabel_ = nullptr;
    QLabel* notesLabel_ = nullptr;
    QComboBox* clients_ = nullptr;
    QComboBox* projects_ = nullptr;
    QComboBox* tasks_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QAction* startAction_ = nullptr;
    QAction* resetAction_ = nullptr;
    QAction* logAction_ = nullptr;
    QAction* refreshAction_ = nullptr;
    QTimer* timers_[4] = {};

    std::map<int, std::wstring> clientIds_, projectIds_, taskIds_;
    // The typing in the three lists; they read the maps above.
    std::unique_ptr<timer::TypedList> typing_[3];
    // The window's client, project and task, and what the task list was filled for.
    timer::WindowChoice choice_;
    bool moveToTell_ = false;  // the client row followed a moved project; told with the lost choices
    timer::LayoutMeasures measures_;
    bool hideClients_ = false;
    bool compact_ = false;
    bool ownsTrayIcon_ = false;
    bool closing_ = false;
    bool notStartedShown_ = false;
    bool pausedShown_ = false;
    // The settings the ticks use, read when the window wakes.
    bool hideClientsSetting_ = false;
    bool stopOnScreenSaverSetting_ = true;
    int reminderMinutesSetting_ = 0;
    bool connectionSeen_ = false;  // the connection tick ran since the last wake
    bool screenSaverSeen_ = false;
    bool leftTimeSince_ = false;
    std::wstring guess_;
    int busy_ = 0;  // ticks wait while a tick runs or a box or dialog of this window is open
    int logging_ = 0;  // a Log runs (LogHours): its task list requests drop the input given meanwhile
    TrayIcon runningIcon_ = TrayIcon::RunningA;
    std::int64_t shownSeconds_ = 0;
    int connectionMarker_ = 0;
    std::optional<bool> offlineSeen_;  // the mode at the last connection tick
    std::wstring listAccount_;
    std::wstring clientsStampSeen_, projectsStampSeen_;
    std::optional<ComingTasks> tasksComing_;
};
