// The timer window under the offscreen platform, against the real FreshBooks connector talking to
// the local FreshBooks service: the clock through its buttons, the lists, logging, the layouts,
// the session pause, and the new project and task dialogs. The window timers are driven by hand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTimer>

#include <QAbstractItemView>

#include <atomic>
#include <functional>
#include <memory>

#include "app/data_cache.h"
#include "app/file_log.h"
#include "app/settings.h"
#include "connection_fixture.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "test_clock.h"
#include "timer/dialogs.h"
#include "timer/hours.h"
#include "timer/info_line.h"
#include "timer/timer_window.h"
#include "timer_window_fixture.h"
#include "window_test_support.h"

namespace {

using testsupport::FbKind;
using timertest::Choose;
using timertest::Click;
using timertest::Control;
using timertest::Rows;
using timertest::Shoot;
using timertest::WhenModal;
using timertest::FireRunningTimers;
using timertest::RunEventsUntil;
using timertest::RunningTimers;
using timertest::SettleTicks;
using timertest::TimerWindowTest;
using timertest::TypeIntoWindow;
using W = CSkinedTimerDlg;

TEST_F(TimerWindowTest, AScriptedSessionLogsTheEditedRoundedTimeWithTheNotesTemplate) {
    SetSubmitTimeRoundingON(true);
    SetSubmitTimeRoundDown(0);  // up
    SetSubmitTimeRoundValue(15);
    SetNotesFormat(L"Work: [[NOTES]][[CLIENT]] (by hand)");
    SetLogHoursCountDownON(false);
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    EXPECT_EQ(Rows(List(*window, W::kClientList)),
              (QStringList{QStringLiteral("- [optional] select a client -"), QStringLiteral("Acme Ltd")}));
    ChooseWebsiteDesign(*window);
    window->SetNotes(L"fixed the menu");
    auto* display = Control<CTimerStatic>(*window, W::kTimeDisplay);
    auto* editor = Control<CEditTimeCtrl>(*window, W::kDurationEditor);

    Click(*window, W::kStartPause);
    EXPECT_TRUE(window->IsStarted());
    clock.Advance(90);
    window->OnTimer(W::kDisplayTimer);
    EXPECT_EQ(display->GetText(), QStringLiteral("00:01:30"));
    Shoot(window.get(), "timer_running");

    Click(*window, W::kStartPause);  // pause at 00:01:30
    EXPECT_TRUE(window->IsPaused());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(display->isVisible());
    EXPECT_EQ(editor->Seconds(), 90);
    editor->findChild<QLineEdit*>()->selectAll();
    timertest::KeyClicks(editor->findChild<QLineEdit*>(), QStringLiteral("00:10:00"));
    Shoot(window.get(), "timer_paused_editor");
    clock.Advance(3600);  // a long pause does not count

    Click(*window, W::kStartPause);  // resume from the edit
    EXPECT_EQ(display->GetText(), QStringLiteral("00:10:00"));
    clock.Advance(65);
    window->OnTimer(W::kDisplayTimer);
    EXPECT_EQ(display->GetText(), QStringLiteral("00:11:05"));

    QString question;
    WhenModal<CLogHoursDlg>([&](CLogHoursDlg* dialog) {
        question = dialog->Question();
        EXPECT_EQ(dialog->CountdownLine(), QString());  // the countdown is off
        Shoot(dialog, "log_hours_confirmation");
        timertest::Button(dialog, "okButton")->click();
    });
    Click(*window, W::kLog);
    EXPECT_EQ(question, QStringLiteral("Log 00:15:00 (0.25) hours to\ntask 'Design' from project 'Website'?"));

    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    const platform::CalendarTime today = clock.ToLocal(clock.NowUtc());
    EXPECT_EQ(entries[0].at("project_id"), website_);
    EXPECT_EQ(entries[0].at("task_id"), design_);
    EXPECT_EQ(entries[0].at("hours"), "0.25");
    EXPECT_EQ(entries[0].at("date"), platform::WideToUtf8(timer::FormatEntryDate(today)));
    EXPECT_EQ(entries[0].at("notes"), "Work: fixed the menu (by hand)");
    EXPECT_EQ(window->GetInfoText(), L"00:15:00 logged");
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(display->GetText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(window->Notes(), L"");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A digit typed into the hours of the paused clock makes them that digit, and the Log offers and
// sends the time the editor shows.
TEST_F(TimerWindowTest, ADigitTypedIntoThePausedHoursIsTheTimeLogged) {
    SetSubmitTimeRoundingON(false);
    SetLogHoursCountDownON(false);
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    ChooseWebsiteDesign(*window);
    window->show();
    Click(*window, W::kStartPause);
    clock.Advance(3);
    Click(*window, W::kStartPause);
    auto* editor = Control<CEditTimeCtrl>(*window, W::kDurationEditor);
    auto* field = editor->findChild<QLineEdit*>();
    ASSERT_EQ(field->text(), QStringLiteral("00:00:03"));
    editor->setFocus();
    field->setCursorPosition(1);  // between the hours' zeros
    timertest::KeyClick(editor, '1');
    timertest::KeyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(field->text(), QStringLiteral("01:00:03"));
    QString question;
    WhenModal<CLogHoursDlg>([&](CLogHoursDlg* dialog) {
        question = dialog->Question();
        timertest::Button(dialog, "okButton")->click();
    });
    Click(*window, W::kLog);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Log 01:00:03 (1.00) hours to"))) << question.toStdString();
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("hours"), "1.00");
}

TEST_F(TimerWindowTest, LoggingIsRefusedWithTheReasonAndTheClockKeepsItsTime) {
    auto offlineWindow = MakeWindow();
    EXPECT_FALSE(offlineWindow->LogHours(true));
    EXPECT_EQ(offlineWindow->GetInfoText(), L"You are not connected to FreshBooks at the moment.");
    offlineWindow.reset();

    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Timer is not running.");

    window->OnCollapse();
    Click(*window, W::kStartPause);
    clock.Advance(30);
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("- select a project -")));
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Project. The timer is paused.");
    EXPECT_TRUE(window->IsPaused());
    // Shown expanded so the list can be chosen; the compact choice stays.
    EXPECT_TRUE(List(*window, W::kProjectList)->isVisible());
    EXPECT_TRUE(GetTimerCompactMode());
    window->OnExpand();

    // A typing left open ends with the Log: a name that names no row is no project, the same
    // name in other case is the project (of two tasks, none chosen).
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Website")));
    const auto typeProject = [&](const QString& typed) {
        QLineEdit* field = List(*window, W::kProjectList)->lineEdit();
        field->selectAll();
        timertest::KeyClicks(field, typed);
    };
    typeProject(QStringLiteral("Websites"));
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Project.");
    typeProject(QStringLiteral("WEBSITE"));
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task.");
    EXPECT_EQ(List(*window, W::kProjectList)->currentText(), QStringLiteral("Website"));

    // Cancelling the confirmation keeps the paused time.
    ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Build")));
    WhenModal<CLogHoursDlg>([](CLogHoursDlg* dialog) { timertest::Button(dialog, "cancelButton")->click(); });
    EXPECT_FALSE(window->LogHours(false));
    EXPECT_TRUE(window->IsPaused());
    EXPECT_EQ(Control<CEditTimeCtrl>(*window, W::kDurationEditor)->Seconds(), 30);
    EXPECT_TRUE(service.List("acme", FbKind::TimeEntry).empty());

    // A failure of the service is logged and shown; nothing is reset.
    service.InjectFault(testsupport::FbFault::ServiceFails("time_entry.create", "Entries are resting."));
    EXPECT_FALSE(window->LogHours(true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"Entries are resting."), std::wstring::npos);
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[LogHours(2)]"), std::string::npos);
    EXPECT_TRUE(window->IsPaused());
    EXPECT_TRUE(window->LogHours(true));
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry).at(0).at("hours"), "0.01");
}

TEST_F(TimerWindowTest, ResetAsksAndAPendingSavedTimerBlocksTheStart) {
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    QSignalSpy cleared(window.get(), &W::timeCounterCleared);
    Click(*window, W::kStartPause);
    boxes.Answer({platform::BoxAnswer::No, platform::BoxAnswer::Yes});
    Click(*window, W::kReset);
    EXPECT_TRUE(window->IsStarted());
    Click(*window, W::kReset);
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(cleared.count(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Are you sure you want to reset the timer?");
    EXPECT_EQ(boxes.Boxes()[0].owner, window.get());
    EXPECT_FALSE(Control<COwnerStatic>(*window, W::kReset)->isEnabled());

    QSignalSpy restore(window.get(), &W::restoreRequested);
    window->SetPendingTimeCounter(12);
    Click(*window, W::kStartPause);
    Click(*window, W::kTimeDisplay);
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(window->GetInfoText(), L"There is a saved timer, please wait...");
    // Once new projects arrive the saved timer is handed to the owner.
    oleNow = oleNow + 1.0 / 1440;
    window->OnShellrightRefreshclientsprojectslist();
    cache.StopLoader(true);
    window->OnTimer(W::kListTimer);
    ASSERT_EQ(restore.count(), 1);
    EXPECT_EQ(restore.at(0).at(0).toLongLong(), 12);
    Click(*window, W::kStartPause);
    EXPECT_TRUE(window->IsStarted());
}

// On a timer that is not running the window's ticks go on after a message until the default
// line is back, and only then stop.
TEST_F(TimerWindowTest, TheDefaultLineComesBackAfterAMessageOnATimerThatIsNotRunning) {
    Connect();
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "not started");
        auto window = std::make_unique<W>(TimerServices{manager, cache, clock, &session, true});
        LoadLists(*window);
        ChooseWebsiteDesign(*window);
        if (paused) {
            Click(*window, W::kStartPause);
            Click(*window, W::kStartPause);
        }
        window->SetInfoText(L"Task saved.", timer::kInfoBlue);
        std::vector<std::wstring> seen;
        for (int i = 0; i < 8; ++i) {
            clock.Advance(1);
            FireRunningTimers(*window);
            seen.push_back(window->GetInfoText());
        }
        const std::wstring line = paused ? L"Website - Design (paused)" : L"Website - Design (not started)";
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"Task saved.", L"Task saved.", L"Task saved.", L"Task saved.",
                                                   L"Task saved.", L"", line, line}));
        EXPECT_TRUE(RunningTimers(*window).empty()) << RunningTimers(*window).size() << " timers run";
    }
}

TEST_F(TimerWindowTest, TheInfoLineShowsAMessageForFiveTicksThenTheDefaultLine) {
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    ChooseWebsiteDesign(*window);
    window->SetInfoText(L"Project saved.", timer::kInfoBlue);
    std::vector<std::wstring> seen;
    for (int i = 0; i < 7; ++i) {
        window->OnTimer(W::kListTimer);
        seen.push_back(window->GetInfoText());
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Project saved.", L"Project saved.", L"Project saved.", L"Project saved.",
                                               L"Project saved.", L"", L"Website - Design (not started)"}));
}

TEST_F(TimerWindowTest, LayoutsKeepTheBottomEdgeAndTheWindowStaysOnTheScreen) {
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    ChooseWebsiteDesign(*window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect full = window->geometry();
    EXPECT_TRUE(area.contains(full)) << full.x() << "," << full.y();
    EXPECT_EQ(full.bottom(), area.bottom());  // nothing stored: the bottom right corner
    EXPECT_EQ(full.right(), area.right());
    Shoot(window.get(), "timer_full");

    Click(*window, W::kHideClient);
    EXPECT_EQ(window->CurrentLayout(), timer::LayoutKind::NoClient);
    EXPECT_FALSE(List(*window, W::kClientList)->isVisible());
    EXPECT_EQ(List(*window, W::kProjectList)->y(), 10);
    EXPECT_LT(window->height(), full.height());
    EXPECT_EQ(window->geometry().bottom(), full.bottom());
    EXPECT_TRUE(GetHideClientsFilter());
    // All projects are listed, the chosen one stays.
    EXPECT_EQ(List(*window, W::kProjectList)->currentText(), QStringLiteral("Website"));
    Shoot(window.get(), "timer_no_client");

    Click(*window, W::kCollapse);
    EXPECT_EQ(window->CurrentLayout(), timer::LayoutKind::Compact);
    EXPECT_FALSE(List(*window, W::kProjectList)->isVisible());
    EXPECT_EQ(window->geometry().bottom(), full.bottom());
    Click(*window, W::kStartPause);
    clock.Advance(3725);
    window->OnTimer(W::kDisplayTimer);
    Shoot(window.get(), "timer_compact");

    Click(*window, W::kExpand);
    Click(*window, W::kShowClient);
    EXPECT_EQ(window->geometry(), full);
    EXPECT_TRUE(List(*window, W::kClientList)->isVisible());

    // Escape closes nothing.
    timertest::KeyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TimerWindowTest, TheScreenSaverAndTheLockPauseEveryRunningWindow) {
    SetStopTimerIfScreenSaverIsRunning(true);
    SetAutoResumeAfterScreenSaver(true);
    Connect();
    auto first = MakeWindow();
    auto second = MakeWindow();
    auto idle = MakeWindow();
    first->SetOwnsTrayIcon(true);
    QSignalSpy balloons(first.get(), &W::balloonRequested);
    QSignalSpy otherBalloons(second.get(), &W::balloonRequested);
    Click(*first, W::kStartPause);
    Click(*second, W::kStartPause);

    session.SetScreenSaver(true);
    for (W* w : {idle.get(), first.get(), second.get()})
        w->OnTimer(W::kListTimer);
    EXPECT_TRUE(first->IsPaused() && first->Clock().IsAutoPaused());
    EXPECT_TRUE(second->IsPaused() && second->Clock().IsAutoPaused());
    EXPECT_FALSE(idle->IsStarted());

    session.SetScreenSaver(false);
    for (W* w : {first.get(), second.get()})
        w->OnTimer(W::kListTimer);
    EXPECT_FALSE(first->IsPaused());
    EXPECT_FALSE(second->IsPaused());
    ASSERT_EQ(balloons.count(), 1);
    EXPECT_EQ(balloons.at(0).at(1).toString(), QStringLiteral("Timer resumed after ScreenSaver deactivation."));
    EXPECT_EQ(otherBalloons.count(), 0);  // only the tray's owner shows balloons

    // The lock pauses; without auto-resume the unlock only tells.
    SetAutoResumeAfterScreenSaver(false);
    session.SetLocked(true);
    EXPECT_TRUE(first->IsPaused() && second->IsPaused());
    session.SetLocked(false);
    EXPECT_TRUE(first->IsPaused());
    ASSERT_EQ(balloons.count(), 2);
    EXPECT_EQ(balloons.at(1).at(1).toString(), QStringLiteral("Timer paused because of station lock."));
    // A pause by hand is no automatic one: the next unlock tells nothing.
    Click(*first, W::kStartPause);
    Click(*first, W::kStartPause);
    session.SetLocked(true);
    session.SetLocked(false);
    EXPECT_EQ(balloons.count(), 2);
}

TEST_F(TimerWindowTest, ARunningReminderAndTheTrayStateGoToTheOwner) {
    SetRunningReminderOnMinutes(10);
    Connect();
    auto window = MakeWindow();
    window->SetOwnsTrayIcon(true);
    QSignalSpy balloons(window.get(), &W::balloonRequested);
    QSignalSpy icons(window.get(), &W::trayIconRequested);
    Click(*window, W::kStartPause);
    for (int minute = 1; minute <= 21; ++minute) {
        clock.Advance(60);
        window->OnTimer(W::kDisplayTimer);
        window->OnTimer(W::kListTimer);
    }
    ASSERT_EQ(balloons.count(), 2);
    EXPECT_EQ(balloons.at(0).at(1).toString(), QStringLiteral("hourGlint is running 10 minutes."));
    EXPECT_EQ(balloons.at(1).at(1).toString(), QStringLiteral("hourGlint is running 20 minutes."));
    // The running icon alternates with every new second shown.
    ASSERT_GE(icons.count(), 2);
    EXPECT_NE(icons.at(icons.count() - 1).at(0).value<TrayIcon>(), icons.at(icons.count() - 2).at(0).value<TrayIcon>());
}

// The tray's badge says whether FreshBooks is connected now: a connect that follows a failed one
// takes it away, and a disconnect brings it back.
TEST_F(TimerWindowTest, TheTrayBadgeFollowsTheConnectionAsItIsNow) {
    auto window = MakeWindow();
    window->SetOwnsTrayIcon(true);
    QSignalSpy icons(window.get(), &W::trayIconRequested);
    const auto shown = [&] {
        return icons.isEmpty() ? TrayIcon::Paused : icons.at(icons.count() - 1).at(0).value<TrayIcon>();
    };
    testsupport::FbFault refused;
    refused.kind = testsupport::FbFault::Kind::HttpStatus;
    service.InjectFault(refused);
    EXPECT_ANY_THROW(Connect());
    window->OnTimer(W::kDisplayTimer);
    window->OnTimer(W::kConnectionTimer);
    EXPECT_EQ(shown(), TrayIcon::Offline);

    Connect();
    window->OnTimer(W::kConnectionTimer);
    EXPECT_EQ(shown(), TrayIcon::NotRunning) << "the badge stayed after the connect";

    manager.DisconnectAll();
    window->OnTimer(W::kConnectionTimer);
    EXPECT_EQ(shown(), TrayIcon::Offline);
}


// The window's own timers, on their own: what runs while the window has nothing to show, while
// its clock runs, and once it is paused.
TEST_F(TimerWindowTest, TheWindowTimersRunOnlyWhileSomethingOnScreenChanges) {
    Connect();
    auto window = std::make_unique<W>(TimerServices{manager, cache, clock, &session, true});
    const auto active = [&] { return RunningTimers(*window); };
    // The lists arrive, their status message goes, then nothing is left to show: no timer runs.
    ASSERT_TRUE(RunEventsUntil([&] { return List(*window, W::kProjectList)->count() > 2; }, 15000));
    ASSERT_TRUE(RunEventsUntil([&] { return active().empty(); }, 12000)) << active().size() << " timers run";

    // A running clock: one tick, due just after the next second of the system clock, that also
    // does the one-second work.
    Click(*window, W::kStartPause);
    ASSERT_EQ(active().size(), 1u);
    EXPECT_LE(active()[0]->interval(), 1020);
    auto* display = Control<CTimerStatic>(*window, W::kTimeDisplay);
    clock.Advance(5);
    EXPECT_TRUE(RunEventsUntil([&] { return display->GetText() == QStringLiteral("00:00:05"); }, 3000));
    ASSERT_EQ(active().size(), 1u);
    EXPECT_LE(active()[0]->interval(), 1020);

    // Paused: once the paused state is shown, nothing runs.
    Click(*window, W::kStartPause);
    EXPECT_TRUE(RunEventsUntil([&] { return active().empty(); }, 5000)) << active().size() << " timers run";

    // A message wakes the ticks that take it away again.
    window->SetInfoText(L"a message", timer::kInfoBlue);
    EXPECT_FALSE(active().empty());
    EXPECT_TRUE(RunEventsUntil([&] { return window->GetInfoText() != L"a message" && active().empty(); }, 10000));
}

TEST_F(TimerWindowTest, TypingCompletesFromTheListAndEnterListsAllProjects) {
    service.Add("acme", FbKind::Project, {{"name", "Audit"}});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    QComboBox* projects = List(*window, W::kProjectList);
    // Choosing the client lists only its projects (the only one is chosen).
    ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
    EXPECT_EQ(Rows(projects), (QStringList{QStringLiteral("- select a project -"), QStringLiteral("[new project]"),
                                           QStringLiteral("Website")}));
    projects->lineEdit()->clear();
    timertest::KeyClicks(projects->lineEdit(), QStringLiteral("we"));
    EXPECT_EQ(projects->currentText(), QStringLiteral("Website"));
    EXPECT_EQ(projects->lineEdit()->selectedText(), QStringLiteral("bsite"));
    projects->hidePopup();  // the list that the completion opened is closed again

    projects->setEditText(QStringLiteral("audit"));
    timertest::KeyClick(projects->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(projects->count(), 4);  // all projects, whatever the client
    EXPECT_EQ(projects->currentText(), QStringLiteral("Audit"));

    auto* notes = Control<QPlainTextEdit>(*window, W::kNotes);
    notes->setPlainText(QStringLiteral("one two  "));
    notes->moveCursor(QTextCursor::End);
    timertest::KeyClick(notes, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("one "));
    notes->moveCursor(QTextCursor::Start);
    timertest::KeyClick(notes, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("one "));
}


// A name typed in a list opens the drop-down on its row; the letters typed after it opened still
// go into the field, and Return then picks the row as a click in the list does, with what that
// pick does: a typed client filters the projects, a typed project lists its tasks.
TEST_F(TimerWindowTest, ANameTypedIntoAListIsPickedByReturnAsInTheOpenList) {
    const std::string northwind = service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});
    service.Add("acme", FbKind::Project, {{"name", "Warehouse"}, {"client_id", northwind}});
    const std::string shop = service.Add("acme", FbKind::Project, {{"name", "Web shop"}, {"client_id", northwind}});
    service.SetProjectTasks("acme", shop, {design_, build_});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    struct Step {
        int list;
        QString typed, completed;
        QStringList rowsAfterPick;  // of the next list
    };
    const Step steps[] = {
        {W::kClientList, QStringLiteral("North"), QStringLiteral("Northwind"),
         {QStringLiteral("- select a project -"), QStringLiteral("[new project]"), QStringLiteral("Warehouse"),
          QStringLiteral("Web shop")}},
        // "W" completes to Warehouse; the "eb" typed into the open list's field makes it Web shop.
        {W::kProjectList, QStringLiteral("Web"), QStringLiteral("Web shop"),
         {QStringLiteral("- select a task -"), QStringLiteral("[new task]"), QStringLiteral("Build"),
          QStringLiteral("Design")}},
        {W::kTaskList, QStringLiteral("Des"), QStringLiteral("Design"), {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        QComboBox* list = List(*window, step.list);
        QSignalSpy picks(list, &QComboBox::activated);
        list->lineEdit()->setFocus();
        list->lineEdit()->clear();
        TypeIntoWindow(*window, step.typed);
        EXPECT_TRUE(list->view()->isVisible()) << "the drop-down opens on the completion";
        EXPECT_EQ(list->lineEdit()->text(), step.completed);
        EXPECT_EQ(list->lineEdit()->selectedText(), step.completed.mid(step.typed.size()));
        EXPECT_EQ(list->view()->currentIndex().data().toString(), step.completed) << "the open list shows the row";
        if (step.list == W::kTaskList) {
            Shoot(window.get(), "timer_task_typed_completion");
            Shoot(list->view()->window(), "timer_task_typed_open_list");
        }
        timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(list->view()->isVisible());
        EXPECT_EQ(picks.count(), 1) << "Return picks the row as a click does";
        EXPECT_EQ(list->currentText(), step.completed);
        if (step.list == W::kClientList)
            EXPECT_EQ(Rows(List(*window, W::kProjectList)), step.rowsAfterPick);
        if (step.list == W::kProjectList)
            EXPECT_EQ(Rows(List(*window, W::kTaskList)), step.rowsAfterPick);
    }
    EXPECT_EQ(window->SelectedProjectId(), platform::Utf8ToWide(shop));
    EXPECT_EQ(window->GetSelTask(), L"Design");
    Shoot(window.get(), "timer_typed_choices");

    // Backspace in the open list takes the completed rest away without completing again.
    QComboBox* tasks = List(*window, W::kTaskList);
    tasks->lineEdit()->selectAll();
    TypeIntoWindow(*window, QStringLiteral("Bu"));
    ASSERT_TRUE(tasks->view()->isVisible());
    timertest::KeyClick(window->windowHandle(), Qt::Key_Backspace);
    EXPECT_EQ(tasks->lineEdit()->text(), QStringLiteral("Bu"));
    TypeIntoWindow(*window, QStringLiteral("i"));
    EXPECT_EQ(tasks->lineEdit()->text(), QStringLiteral("Build"));
    timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(window->GetSelTask(), L"Build");
}

// A task typed that matches nothing, then Return: the list is filled anew (its only task chosen)
// and the info line names what the fields show, also when the window's ticks had gone to sleep.
TEST_F(TimerWindowTest, AfterATypedReturnTheInfoLineNamesWhatTheFieldsShow) {
    const std::string audit = service.Add("acme", FbKind::Project, {{"name", "Audit"}});
    service.SetProjectTasks("acme", audit, {design_});
    Connect();
    auto window = std::make_unique<W>(TimerServices{manager, cache, clock, &session, true});
    LoadLists(*window);
    window->show();
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Audit")));
    QComboBox* tasks = List(*window, W::kTaskList);
    ASSERT_EQ(tasks->currentText(), QStringLiteral("Design"));
    const auto settle = [&] { SettleTicks(*window, clock); };
    tasks->lineEdit()->setFocus();
    tasks->lineEdit()->selectAll();
    timertest::KeyClicks(tasks->lineEdit(), QStringLiteral("zzz"));
    settle();
    ASSERT_EQ(window->GetInfoText(), L"Audit - No Task (not started)");
    timertest::KeyClick(tasks->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(tasks->currentText(), QStringLiteral("Design"));
    EXPECT_EQ(window->GetInfoText(), L"Audit - Design (not started)");
    settle();
    EXPECT_EQ(window->GetInfoText(), L"Audit - Design (not started)");
}

// A project typed that names none, without Return: the task list is emptied, and the line names
// what the fields show then, not the task chosen before.
TEST_F(TimerWindowTest, TypedTextWithoutReturnIsNamedOnTheInfoLineAsTheFieldsShowIt) {
    Connect();
    auto window = std::make_unique<W>(TimerServices{manager, cache, clock, &session, true});
    LoadLists(*window);
    window->show();
    ChooseWebsiteDesign(*window);
    SettleTicks(*window, clock);
    ASSERT_EQ(window->GetInfoText(), L"Website - Design (not started)");
    QComboBox* projects = List(*window, W::kProjectList);
    projects->lineEdit()->setFocus();
    projects->lineEdit()->selectAll();
    timertest::KeyClicks(projects->lineEdit(), QStringLiteral("Zzz"));
    SettleTicks(*window, clock);
    EXPECT_EQ(List(*window, W::kTaskList)->currentText(), QStringLiteral("- select a task -"));
    EXPECT_EQ(window->GetInfoText(), L"No Project - No Task (not started)");
    Shoot(window.get(), "timer_typed_project_without_return");
}

// A running timer on Website / Design, chosen by typing and Return; then "Por" typed into the
// project field completes Portal, whose only task is Support, and opens the list. Escape puts the
// field back as it was before the typing: whatever closes the list or comes next (Tab, a click
// elsewhere, a tick, the list opened again by its arrow first), the fields, the line and the Log
// stay with Website / Design. Closed by its arrow instead, the completed name is taken at once,
// with Portal's own tasks.
TEST_F(TimerWindowTest, EscapeInATypedListPutsTheFieldBackAndTheTasksFollowTheProjectShown) {
    SetLogHoursWarningON(false);
    service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});  // no client is chosen by itself
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}});
    const std::string support = service.Add("acme", FbKind::Task, {{"name", "Support"}});
    service.SetProjectTasks("acme", portal, {support});
    Connect();
    enum class Then { Tab, ClickElsewhere, Tick };
    const struct {
        const char* what;
        bool escape;  // else the list's arrow closes the completion
        bool arrow;   // after Escape, the list opened by its arrow
        Then then;
        const char* project;
        const char* task;
        const wchar_t* line;
        std::string projectId, taskId;
        const char* shot;
    } cases[] = {
        {"Escape, Tab", true, false, Then::Tab, "Website", "Design", L"Website - Design (running)", website_, design_,
         "timer_typed_escape"},
        {"Escape, a click elsewhere", true, false, Then::ClickElsewhere, "Website", "Design",
         L"Website - Design (running)", website_, design_, nullptr},
        {"Escape, a tick", true, false, Then::Tick, "Website", "Design", L"Website - Design (running)", website_,
         design_, nullptr},
        {"Escape, the arrow, Tab", true, true, Then::Tab, "Website", "Design", L"Website - Design (running)", website_,
         design_, nullptr},
        {"Escape, the arrow, a click elsewhere", true, true, Then::ClickElsewhere, "Website", "Design",
         L"Website - Design (running)", website_, design_, nullptr},
        {"Escape, the arrow, a tick", true, true, Then::Tick, "Website", "Design", L"Website - Design (running)",
         website_, design_, nullptr},
        {"the arrow closes the completion, a tick", false, false, Then::Tick, "Portal", "Support",
         L"Portal - Support (running)", portal, support, "timer_typed_taken_at_tick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = MakeWindow();
        LoadLists(*window);
        window->show();
        QComboBox* projects = List(*window, W::kProjectList);
        QComboBox* tasks = List(*window, W::kTaskList);
        ASSERT_EQ(List(*window, W::kClientList)->currentIndex(), 0);
        const auto typeAndReturn = [&](QComboBox* list, const QString& typed) {
            list->lineEdit()->setFocus();
            list->lineEdit()->selectAll();
            TypeIntoWindow(*window, typed);
            timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
        };
        typeAndReturn(projects, QStringLiteral("Web"));
        typeAndReturn(tasks, QStringLiteral("Des"));
        ASSERT_EQ(window->SelectedTaskId(), platform::Utf8ToWide(design_));
        Click(*window, W::kStartPause);
        clock.Advance(1800);
        const auto tick = [&] {
            clock.Advance(1);
            window->OnTimer(W::kDisplayTimer);
            window->OnTimer(W::kListTimer);
        };
        for (int i = 0; i < 6; ++i)
            tick();  // the loader's message has gone
        ASSERT_EQ(window->GetInfoText(), L"Website - Design (running)");
        const auto clickAt = [&](QWidget* widget, QPoint at) {
            timertest::MouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window.get(), at));
            QCoreApplication::processEvents();
        };
        const auto clickArrow = [&] { clickAt(projects, QPoint(projects->width() - 8, projects->height() / 2)); };

        projects->lineEdit()->setFocus();
        projects->lineEdit()->selectAll();
        TypeIntoWindow(*window, QStringLiteral("Por"));
        ASSERT_TRUE(projects->view()->isVisible()) << "Portal completed in the open list";
        ASSERT_EQ(projects->currentText(), QStringLiteral("Portal"));
        tick();
        EXPECT_EQ(window->GetInfoText(), L"Website - Design (running)") << "the choice, while the list is open";
        EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Project), platform::Utf8ToWide(website_));
        if (c.escape) {
            timertest::KeyClick(window->windowHandle(), Qt::Key_Escape);
            EXPECT_FALSE(projects->view()->isVisible());
            if (c.arrow) {
                clickArrow();
                ASSERT_TRUE(projects->view()->isVisible()) << "the arrow opens the list";
            }
        } else {
            clickArrow();
            ASSERT_FALSE(projects->view()->isVisible()) << "the arrow closes the list";
        }
        switch (c.then) {
        case Then::Tab:
            timertest::KeyClick(window->windowHandle(), Qt::Key_Tab);
            break;
        case Then::ClickElsewhere: {
            auto* notes = Control<QPlainTextEdit>(*window, W::kNotes);
            clickAt(notes, notes->rect().center());
            break;
        }
        case Then::Tick:
            break;
        }
        QCoreApplication::processEvents();
        if (projects->view()->isVisible())
            projects->hidePopup();  // the list opened by the arrow, then the tick
        tick();
        EXPECT_EQ(projects->currentText(), QString::fromUtf8(c.project));
        EXPECT_EQ(tasks->currentText(), QString::fromUtf8(c.task));
        EXPECT_EQ(window->SelectedTaskId(), platform::Utf8ToWide(c.taskId));
        EXPECT_EQ(window->GetInfoText(), c.line);
        EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Project), platform::Utf8ToWide(c.projectId));
        EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Task), platform::Utf8ToWide(c.taskId));
        if (c.shot)
            Shoot(window.get(), c.shot);

        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        Click(*window, W::kLog);
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1) << platform::WideToUtf8(window->GetInfoText());
        EXPECT_EQ(entries.back().at("project_id"), c.projectId);
        EXPECT_EQ(entries.back().at("task_id"), c.taskId);

        // A later completion picks as before.
        projects->lineEdit()->setFocus();
        projects->lineEdit()->selectAll();
        TypeIntoWindow(*window, QStringLiteral("Por"));
        timertest::KeyClick(window->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(window->SelectedProjectId(), platform::Utf8ToWide(portal));
        EXPECT_EQ(window->SelectedTaskId(), platform::Utf8ToWide(support));
    }
}

// Escape in the client list's open drop-down puts back the client with its projects, the project
// and the task chosen then.
TEST_F(TimerWindowTest, EscapeInTheTypedClientListPutsBackTheListsBelowIt) {
    service.Add("acme", FbKind::Client, {{"organization", "Northwind"}});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    QComboBox* clients = List(*window, W::kClientList);
    ASSERT_TRUE(Choose(clients, QStringLiteral("Acme Ltd")));
    ChooseWebsiteDesign(*window);
    Click(*window, W::kStartPause);
    const QStringList acmeProjects = Rows(List(*window, W::kProjectList));
    clients->lineEdit()->setFocus();
    clients->lineEdit()->selectAll();
    TypeIntoWindow(*window, QStringLiteral("Nor"));
    ASSERT_EQ(clients->currentText(), QStringLiteral("Northwind"));
    window->OnTimer(W::kListTimer);
    timertest::KeyClick(window->windowHandle(), Qt::Key_Escape);
    timertest::KeyClick(window->windowHandle(), Qt::Key_Tab);
    window->OnTimer(W::kListTimer);
    EXPECT_EQ(clients->currentText(), QStringLiteral("Acme Ltd"));
    EXPECT_EQ(Rows(List(*window, W::kProjectList)), acmeProjects);
    EXPECT_EQ(window->SelectedProjectId(), platform::Utf8ToWide(website_));
    EXPECT_EQ(window->SelectedTaskId(), platform::Utf8ToWide(design_));
    EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Client), platform::Utf8ToWide(client_));
}

// The window's choice after the user's keys and clicks: what the line and a close question name
// (project - task), what the saved timer keeps, what a window restored from it chooses, and what
// a Log sends or why it refuses. Website (Design, Build) is chosen and running; Portal (Support)
// belongs to Contoso, Audit (Build, Support) to no client. Every row is also run with a tick
// after each step: the same keys and clicks give the same choice, whenever a tick falls.
TEST_F(TimerWindowTest, EveryReaderAndTheLogAgreeOnTheChoiceWhereverATickFalls) {
    SetLogHoursWarningON(false);
    const std::string contoso = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", contoso}});
    const std::string support = service.Add("acme", FbKind::Task, {{"name", "Support"}});
    service.SetProjectTasks("acme", portal, {support});
    const std::string audit = service.Add("acme", FbKind::Project, {{"name", "Audit"}});
    service.SetProjectTasks("acme", audit, {build_, support});
    Connect();

    W* window = nullptr;
    const auto list = [&](int id) { return List(*window, id); };
    const auto tick = [&] {
        clock.Advance(1);
        window->OnTimer(W::kDisplayTimer);
        window->OnTimer(W::kListTimer);
    };
    const auto clickAt = [&](QWidget* widget, QPoint at) {
        timertest::MouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    };
    const auto clickArrow = [&](int id) {
        QComboBox* box = list(id);
        clickAt(box, QPoint(box->width() - 8, box->height() / 2));
    };
    const auto type = [&](int id, const QString& text) {
        list(id)->lineEdit()->setFocus();
        list(id)->lineEdit()->selectAll();
        TypeIntoWindow(*window, text);
    };
    using Step = std::function<void()>;
    const Step letterTypedAndErased = [&] {
        QLineEdit* field = list(W::kProjectList)->lineEdit();
        field->setFocus();
        field->end(false);
        TypeIntoWindow(*window, QStringLiteral("x"));
    };
    const Step backspace = [&] { timertest::KeyClick(window->windowHandle(), Qt::Key_Backspace); };
    const Step buildPicked = [&] {
        clickArrow(W::kTaskList);
        ASSERT_TRUE(Choose(list(W::kTaskList), QStringLiteral("Build")));
    };
    const Step porTyped = [&] { type(W::kProjectList, QStringLiteral("Por")); };
    const Step audTyped = [&] { type(W::kProjectList, QStringLiteral("Aud")); };
    const Step projectArrow = [&] { clickArrow(W::kProjectList); };
    const Step zzzTyped = [&] { type(W::kProjectList, QStringLiteral("Zzz")); };
    const Step conTyped = [&] { type(W::kClientList, QStringLiteral("Con")); };
    const Step notesClicked = [&] {
        auto* notes = Control<QPlainTextEdit>(*window, W::kNotes);
        clickAt(notes, notes->rect().center());
    };
    const Step webTypedAndTab = [&] {
        type(W::kProjectList, QStringLiteral("Web"));
        timertest::KeyClick(window->windowHandle(), Qt::Key_Tab);
    };
    const Step questionShown = [&] {
        QDialog question;
        question.show();
        question.activateWindow();
        QCoreApplication::processEvents();
    };
    const Step projectsRefreshed = [&] {
        service.Add("acme", FbKind::Project, {{"name", "Pier"}});
        RefreshLists(*window);
    };

    struct Case {
        const char* what;
        std::vector<Step> steps;
        const wchar_t* title;  // project - task, as the line and the close question name them
        std::string projectId, taskId;  // kept by the saved timer
        const wchar_t* refusal;  // of the Log; none: it sends what it names
        std::string sentProject, sentTask;
        const char* shot = nullptr;
    };
    const Case cases[] = {
        {"a letter typed after the project and erased, then Build picked", {letterTypedAndErased, backspace, buildPicked},
         L"Website - Build", website_, build_, nullptr, website_, build_},
        {"Por typed, its list closed by the arrow", {porTyped, projectArrow}, L"Portal - Support", portal, support,
         nullptr, portal, support},
        {"Aud typed, its list closed by the arrow: a project of two tasks", {audTyped, projectArrow}, L"Audit - No Task",
         audit, "", L"Please, select a Task. The timer is paused.", "", ""},
        {"a name that names no project", {zzzTyped}, L"No Project - No Task", "", "",
         L"Please, select a Project. The timer is paused.", "", "", "timer_choice_typed_name_of_no_project"},
        {"Con typed into the client, left by a click on the notes", {conTyped, notesClicked}, L"Portal - Support", portal,
         support, nullptr, portal, support},
        {"the project already chosen typed again: the task stays", {webTypedAndTab}, L"Website - Design", website_,
         design_, nullptr, website_, design_},
        {"Por typed, its list still open: the Log takes it", {porTyped}, L"Website - Design", website_, design_, nullptr,
         portal, support, "timer_choice_while_typing"},
        {"Por typed, then the lists are filled anew: the typing goes back", {porTyped, projectsRefreshed},
         L"Website - Design", website_, design_, nullptr, website_, design_},
        {"Por typed, then a question comes up: the typing goes back", {porTyped, questionShown}, L"Website - Design",
         website_, design_, nullptr, website_, design_},
    };
    for (const bool tickBetween : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tickBetween ? ", a tick after each step" : ""));
            auto made = MakeWindow();
            window = made.get();
            LoadLists(*window);
            window->show();
            ChooseWebsiteDesign(*window);
            Click(*window, W::kStartPause);
            clock.Advance(600);
            for (int i = 0; i < 6; ++i)
                tick();  // the loader's message has gone
            for (const Step& step : c.steps) {
                step();
                if (tickBetween)
                    tick();
            }
            const std::wstring title = window->GetSelProject() + L" - " + window->GetSelTask();
            EXPECT_EQ(title, c.title);
            const timer::ChoiceIds saved = {window->ChoiceToSave(timer::ChoiceList::Client),
                                            window->ChoiceToSave(timer::ChoiceList::Project),
                                            window->ChoiceToSave(timer::ChoiceList::Task)};
            const auto real = [](const std::wstring& id) { return timer::IsRealId(id) ? id : std::wstring(); };
            EXPECT_EQ(real(saved[1]), platform::Utf8ToWide(c.projectId));
            EXPECT_EQ(real(saved[2]), platform::Utf8ToWide(c.taskId));
            if (tickBetween) {
                // The line names it too, once the loader's message of a refill has gone (the other
                // variant logs at once).
                for (int i = 0; i < 6 && window->GetInfoText().find(L"loaded") != std::wstring::npos; ++i)
                    tick();
                tick();
                EXPECT_EQ(window->GetInfoText(), std::wstring(c.title) + L" (running)");
                if (c.shot)
                    Shoot(window, c.shot);
            }

            const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
            window->LogHours(true);
            const auto entries = service.List("acme", FbKind::TimeEntry);
            if (c.refusal) {
                EXPECT_EQ(window->GetInfoText(), c.refusal);
                EXPECT_EQ(entries.size(), before);
            } else {
                ASSERT_EQ(entries.size(), before + 1) << platform::WideToUtf8(window->GetInfoText());
                EXPECT_EQ(entries.back().at("project_id"), c.sentProject);
                EXPECT_EQ(entries.back().at("task_id"), c.sentTask);
            }
            {
                auto restored = MakeWindow();
                LoadLists(*restored);
                restored->RestoreChoices(saved);
                timertest::AwaitLists();
                EXPECT_EQ(restored->GetSelProject() + L" - " + restored->GetSelTask(), c.title) << "after a restart";
            }
        }
    }
}

// While a typing's list is open, nothing that only reads the window (the line's tick, the tray's
// rows and menu, a close question, the saved timer) picks, fills a list or asks FreshBooks: the
// getters and the line name the choice from before the typing, in the project and in the task list.
TEST_F(TimerWindowTest, ReadingTheChoiceDuringATypingChangesNothingAndAsksNothing) {
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}});
    service.SetProjectTasks("acme", portal, {build_});
    Connect();
    struct Case {
        int list;
        const char* typed;
        const char* completed;
    };
    for (const Case& c : {Case{W::kProjectList, "Por", "Portal"}, Case{W::kTaskList, "Bu", "Build"}}) {
        SCOPED_TRACE(c.typed);
        auto window = MakeWindow();
        LoadLists(*window);
        window->show();
        ChooseWebsiteDesign(*window);
        Click(*window, W::kStartPause);
        const auto tick = [&] {
            clock.Advance(1);
            window->OnTimer(W::kDisplayTimer);
            window->OnTimer(W::kListTimer);
            window->OnTimer(W::kSaveTimer);
        };
        for (int i = 0; i < 7; ++i)
            tick();  // the loader's message has gone
        QComboBox* typedList = List(*window, c.list);
        const QStringList tasksBefore = Rows(List(*window, W::kTaskList));
        typedList->lineEdit()->setFocus();
        typedList->lineEdit()->selectAll();
        TypeIntoWindow(*window, QString::fromLatin1(c.typed));
        ASSERT_TRUE(typedList->view()->isVisible());
        cache.Invalidate();  // Portal's tasks would have to be fetched
        const long long requests = service.RequestsReceived();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(window->GetSelClient(), L"Acme Ltd");
            EXPECT_EQ(window->GetSelProject(), L"Website");
            EXPECT_EQ(window->GetSelProjectId(), platform::Utf8ToWide(website_));
            EXPECT_EQ(window->GetSelTask(), L"Design");
            EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Task), platform::Utf8ToWide(design_));
            window->UpdateActions();
            tick();
            EXPECT_EQ(window->GetInfoText(), L"Website - Design (running)");
        }
        EXPECT_EQ(service.RequestsReceived(), requests);
        EXPECT_TRUE(typedList->view()->isVisible()) << "the typing goes on";
        EXPECT_EQ(typedList->currentText(), QString::fromLatin1(c.completed));
        EXPECT_EQ(Rows(List(*window, W::kTaskList)), tasksBefore);
        typedList->hidePopup();
    }
}

// A window opened by a hotkey names and sends its preset's task, also when the user picks another
// project in it: its log adds the task to that project.
TEST_F(TimerWindowTest, AHotkeyWindowNamesAndSendsItsPresetsTask) {
    SetLogHoursWarningON(false);
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", client_}});
    Connect();
    cache.StartLoader();
    cache.StopLoader(true);
    for (const bool otherProject : {false, true}) {
        SCOPED_TRACE(otherProject ? "Portal picked in the window" : "as the hotkey opened it");
        quillmere::ledgerWeave::TMR_HOTKEY preset;
        preset.ProjectId = platform::Utf8ToWide(website_);
        preset.TaskId = platform::Utf8ToWide(design_);
        auto window = MakeWindow(&preset);
        window->show();
        if (otherProject)
            ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Portal")));
        Click(*window, W::kStartPause);
        for (int i = 0; i < 7; ++i) {  // the loader's message goes
            clock.Advance(10);
            window->OnTimer(W::kListTimer);
        }
        const std::wstring project = otherProject ? L"Portal" : L"Website";
        EXPECT_EQ(window->GetSelTask(), L"Design");
        EXPECT_EQ(window->GetInfoText(), project + L" - Design (running)");
        ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
        const auto entries = service.List("acme", FbKind::TimeEntry);
        EXPECT_EQ(entries.back().at("project_id"), otherProject ? portal : website_);
        EXPECT_EQ(entries.back().at("task_id"), design_);
    }
    EXPECT_EQ(service.ProjectTasks("acme", portal), std::vector<std::string>{design_});
}

// While the line of lost choices stands, it takes turns with project, task and state, which the
// compact view shows nowhere else; with the client row hidden it does not name the client.
TEST_F(TimerWindowTest, TheLostChoiceLineTakesTurnsWithWhatTheTimerRunsOnAndNamesOnlyShownLists) {
    const std::string test = service.Add("acme", FbKind::Task, {{"name", "Test"}});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    window->OnCollapse();
    ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
    ChooseWebsiteDesign(*window);
    Click(*window, W::kStartPause);
    // FreshBooks lists the client no more, and the project's tasks without Design.
    auto noClients = testsupport::FbFault::AnswersWith(
        "client.list", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok">)"
                       R"(<clients page="1" per_page="100" pages="1" total="0"></clients></response>)");
    noClients.times = 1000;
    service.InjectFault(noClients);
    service.SetProjectTasks("acme", website_, {build_, test});
    oleNow = oleNow + 1.0 / 24;  // the lists loaded now are newer
    cache.Invalidate();
    cache.StartLoader();
    cache.StopLoader(true);
    // Each tick of the lists; the lines the window showed, each once in turn.
    const auto lines = [&](int ticks, const char* shot) {
        std::vector<std::wstring> seen;
        for (int i = 0; i < ticks; ++i) {
            window->OnTimer(W::kDisplayTimer);
            window->OnTimer(W::kListTimer);
            timertest::AwaitLists();
            if (seen.empty() || seen.back() != window->GetInfoText())
                seen.push_back(window->GetInfoText());
            if (shot && i == ticks - 1)
                Shoot(window.get(), shot);
            clock.Advance(1);
        }
        return seen;
    };
    const std::wstring lost = L"Not in the lists: client, task (kept saved).";
    const std::wstring running = L"Website - No Task (running)";
    EXPECT_EQ(lines(8, "timer_compact_running_between_lost_lines"), (std::vector<std::wstring>{lost, running}));
    EXPECT_EQ(lines(3, "timer_compact_lost_choice_line"), std::vector<std::wstring>{lost});
    EXPECT_EQ(lines(3, nullptr), std::vector<std::wstring>{running});
    EXPECT_EQ(window->CurrentLayout(), timer::LayoutOf(true, false));

    window->OnHideClient();
    timertest::AwaitLists();
    EXPECT_EQ(lines(6, "timer_compact_lost_task_client_row_hidden"),
              (std::vector<std::wstring>{L"Not in the lists: task (kept saved).", running}));
    window->OnShowClient();
    timertest::AwaitLists();
    EXPECT_EQ(lines(3, nullptr), std::vector<std::wstring>{lost});
    // The user's own choice ends it.
    ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Build")));
    EXPECT_EQ(window->GetInfoText(), L"Website - Build (running)") << "at once";
    EXPECT_EQ(lines(7, nullptr), std::vector<std::wstring>{L"Website - Build (running)"});
}

TEST_F(TimerWindowTest, AHotkeyWindowSaysSoOnlyWhenItsProjectIsUnknown) {
    Connect();
    cache.StartLoader();
    cache.StopLoader(true);
    struct Case {
        const wchar_t* project;
        const wchar_t* info;
    };
    for (const Case& c : {Case{L"999", L"LoadTasks: Project not found!"}, Case{L"", L""}, Case{L"0", L""}}) {
        quillmere::ledgerWeave::TMR_HOTKEY preset;
        preset.ProjectId = c.project;
        preset.TaskId = L"1";
        auto window = MakeWindow(&preset);
        EXPECT_EQ(window->GetInfoText(), c.info) << "project \"" << platform::WideToUtf8(c.project) << '"';
        EXPECT_EQ(Rows(List(*window, W::kTaskList)),
                  (QStringList{QStringLiteral("- select a task -"), QStringLiteral("[new task]")}));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A saved timer put back into a window shows as it was kept, and the start button goes on from there.
TEST_F(TimerWindowTest, ARestoredClockShowsItsStateAndTheStartButtonGoesOnFromIt) {
    Connect();
    struct Case {
        timer::ClockState state;
        bool editorShown;
        const char* tip;
        bool runningAfterClick;
    };
    for (const Case& c : {Case{timer::ClockState::Running, false, "Stop the timer", false},
                          Case{timer::ClockState::Paused, true, "Resume the timer", true}}) {
        auto window = MakeWindow();
        LoadLists(*window);
        const timer::UtcSeconds now = window->Clock().GetClock().NowUtc();
        window->Clock().Restore(c.state, now - 3600, now - 90, 90);
        window->ShowRestoredClock(now - 60);
        const auto* display = Control<CTimerStatic>(*window, W::kTimeDisplay);
        const auto* editor = Control<CEditTimeCtrl>(*window, W::kDurationEditor);
        EXPECT_TRUE(display->GetLeftText().startsWith(QStringLiteral("Started: "))) << c.tip;
        EXPECT_TRUE(display->GetRightText().startsWith(QStringLiteral("Last pause: "))) << c.tip;
        EXPECT_TRUE(Control<COwnerStatic>(*window, W::kReset)->isEnabled()) << c.tip;
        EXPECT_EQ(Control<COwnerStatic>(*window, W::kStartPause)->toolTip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(editor->isVisibleTo(window.get()), c.editorShown) << c.tip;
        EXPECT_EQ(display->isVisibleTo(window.get()), !c.editorShown) << c.tip;
        if (c.editorShown)
            EXPECT_EQ(editor->Seconds(), 90);
        else
            EXPECT_EQ(display->GetText(), QStringLiteral("00:01:30"));
        Shoot(window.get(), c.editorShown ? "timer_restored_paused" : "timer_restored_running");
        Click(*window, W::kStartPause);
        EXPECT_EQ(window->Clock().IsRunning(), c.runningAfterClick) << c.tip;
        EXPECT_GE(window->Clock().ElapsedSeconds(), 90) << "no time lost: " << c.tip;
    }
}

TEST_F(TimerWindowTest, AProjectAndATaskMadeThroughTheDialogsAreChosenInTheWindow) {
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);

    WhenModal<CProjectDlg>([](CProjectDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("projectName"))->setText(QStringLiteral("  Mobile app "));
        auto* tasks = dialog->findChild<QListWidget*>(QStringLiteral("tasks"));
        tasks->findItems(QStringLiteral("Build"), Qt::MatchExactly).at(0)->setCheckState(Qt::Unchecked);
        Shoot(dialog, "new_project_dialog");
        timertest::Button(dialog, "okButton")->click();
    });
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("[new project]")));
    EXPECT_EQ(List(*window, W::kProjectList)->currentText(), QStringLiteral("Mobile app"));
    EXPECT_EQ(window->GetInfoText(), L"Project saved.");
    const auto projects = service.List("acme", FbKind::Project);
    ASSERT_EQ(projects.size(), 2u);
    const std::string mobile = projects[1].at("project_id");
    EXPECT_EQ(projects[1].at("name"), "Mobile app");
    EXPECT_EQ(projects[1].at("client_id"), client_);  // the window's client
    EXPECT_EQ(service.ProjectTasks("acme", mobile), std::vector<std::string>{design_});

    WhenModal<CTaskDlg>([](CTaskDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("taskName"))->setText(QStringLiteral("Testing"));
        dialog->findChild<QLineEdit*>(QStringLiteral("rate"))->setText(QStringLiteral("45"));
        Shoot(dialog, "new_task_dialog");
        timertest::Button(dialog, "okButton")->click();
    });
    ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("[new task]")));
    EXPECT_EQ(List(*window, W::kTaskList)->currentText(), QStringLiteral("Testing"));
    EXPECT_EQ(window->GetInfoText(), L"Task saved.");
    const auto tasks = service.List("acme", FbKind::Task);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[2].at("name"), "Testing");
    EXPECT_EQ(tasks[2].at("billable"), "1");
    EXPECT_EQ(service.ProjectTasks("acme", mobile), (std::vector<std::string>{design_, tasks[2].at("task_id")}));

    // A cancelled dialog leaves no project chosen.
    WhenModal<CProjectDlg>([](CProjectDlg* dialog) { timertest::Button(dialog, "cancelButton")->click(); });
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("[new project]")));
    EXPECT_EQ(List(*window, W::kProjectList)->currentIndex(), 0);
    EXPECT_EQ(service.List("acme", FbKind::Project).size(), 2u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The project chosen by the one-row rule lists its tasks, whichever path chose it.
TEST_F(TimerWindowTest, AChosenProjectAlwaysListsItsTasks) {
    SetLogHoursWarningON(false);
    SetResetProjectTaskAfterResetOrLog(true);
    Connect();
    struct Case {
        const char* what;
        bool listsFirst;  // the lists are in the cache before the window opens
        std::function<void(W&)> act;
    };
    const Case cases[] = {
        {"the lists arrive after the window opened", false, [](W&) {}},
        {"the lists were there when the window opened", true, [](W&) {}},
        {"after a log with reset selection on", false,
         [this](W& window) {
             ChooseWebsiteDesign(window);
             Click(window, W::kStartPause);
             clock.Advance(1800);
             ASSERT_TRUE(window.LogHours(false));
         }},
        {"after cancelling [new project] while the timer runs", false,
         [](W& window) {
             Click(window, W::kStartPause);
             WhenModal<CProjectDlg>([](CProjectDlg* dialog) { timertest::Button(dialog, "cancelButton")->click(); });
             ASSERT_TRUE(Choose(List(window, W::kProjectList), QStringLiteral("[new project]")));
         }},
    };
    for (const Case& c : cases) {
        if (c.listsFirst) {
            cache.StartLoader();
            cache.StopLoader(true);
        }
        auto window = MakeWindow();
        if (!c.listsFirst)
            LoadLists(*window);
        c.act(*window);
        EXPECT_EQ(window->SelectedProjectId(), platform::Utf8ToWide(website_)) << c.what;
        EXPECT_EQ(Rows(List(*window, W::kTaskList)),
                  (QStringList{QStringLiteral("- select a task -"), QStringLiteral("[new task]"), QStringLiteral("Build"),
                               QStringLiteral("Design")}))
            << c.what;
        cache.Invalidate();
    }
}

// A timer started on the lists of the empty cache, before any client or project came: the lists
// then bring one client with one project, which the window chooses as a fill by the one-row rule
// would, with its tasks listed. The saved timer keeps them, and the Log sends that project with
// the task the user then picks.
TEST_F(TimerWindowTest, ATimerStartedBeforeTheListsCameTakesTheOnlyProject) {
    SetLogHoursWarningON(false);
    Connect();
    auto window = MakeWindow();
    QComboBox* projects = List(*window, W::kProjectList);
    QComboBox* tasks = List(*window, W::kTaskList);
    ASSERT_EQ(Rows(projects), (QStringList{QStringLiteral("- select a project -"), QStringLiteral("[new project]")}));
    Click(*window, W::kStartPause);
    ASSERT_TRUE(window->IsStarted());

    LoadLists(*window);
    EXPECT_EQ(window->GetSelClient() + L" - " + window->GetSelProject() + L" - " + window->GetSelTask(),
              L"Acme Ltd - Website - No Task");
    EXPECT_EQ(projects->currentText().toStdString(), "Website");
    EXPECT_EQ(Rows(tasks), (QStringList{QStringLiteral("- select a task -"), QStringLiteral("[new task]"),
                                        QStringLiteral("Build"), QStringLiteral("Design")}));
    EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Client), platform::Utf8ToWide(client_));
    EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Project), platform::Utf8ToWide(website_));
    EXPECT_FALSE(timer::IsRealId(window->ChoiceToSave(timer::ChoiceList::Task)));

    clock.Advance(600);
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task. The timer is paused.");
    ASSERT_TRUE(Choose(tasks, QStringLiteral("Design")));
    ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.back().at("project_id"), website_);
    EXPECT_EQ(entries.back().at("task_id"), design_);
}

// A refused log pauses a running timer and says so; an idle one is refused with the bare reason.
TEST_F(TimerWindowTest, ARefusedLogSaysThatItPausedTheTimer) {
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Website")));
    Click(*window, W::kStartPause);
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_TRUE(window->IsPaused());
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task. The timer is paused.");
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task.");
}

// Showing the client row again keeps what every window has chosen, running timers included.
TEST_F(TimerWindowTest, HidingAndShowingTheClientRowKeepsEveryWindowsProjectAndTask) {
    SetLogHoursWarningON(false);
    const std::string audit = service.Add("acme", FbKind::Project, {{"name", "Audit"}});  // no client
    service.SetProjectTasks("acme", audit, {build_});
    Connect();
    auto running = MakeWindow();
    auto other = MakeWindow();
    LoadLists(*running);
    LoadLists(*other);
    ChooseWebsiteDesign(*running);
    ASSERT_TRUE(Choose(List(*other, W::kProjectList), QStringLiteral("Audit")));
    ASSERT_TRUE(Choose(List(*other, W::kTaskList), QStringLiteral("Build")));
    Click(*running, W::kStartPause);
    const auto expectKept = [&](const char* when) {
        EXPECT_EQ(running->SelectedProjectId(), platform::Utf8ToWide(website_)) << when;
        EXPECT_EQ(running->SelectedTaskId(), platform::Utf8ToWide(design_)) << when;
        EXPECT_EQ(other->SelectedProjectId(), platform::Utf8ToWide(audit)) << when;
        EXPECT_EQ(other->SelectedTaskId(), platform::Utf8ToWide(build_)) << when;
    };
    // The owner applies the switch to the other windows.
    QObject::connect(running.get(), &W::hideClientsChanged, other.get(), &W::ShowHideClientsFilter);
    Click(*running, W::kHideClient);
    expectKept("client row hidden");
    Click(*running, W::kShowClient);
    expectKept("client row shown");
    EXPECT_EQ(List(*running, W::kClientList)->currentText(), QStringLiteral("Acme Ltd"));
    EXPECT_EQ(List(*other, W::kClientList)->currentText(), QStringLiteral("- [optional] select a client -"));
    Shoot(running.get(), "timer_client_row_shown_again");

    clock.Advance(1800);
    ASSERT_TRUE(running->LogHours(false));
    const auto entries = service.List("acme", FbKind::TimeEntry);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("project_id"), website_);
    EXPECT_EQ(entries[0].at("task_id"), design_);
}

// The hours the confirmation shows are the hours logged, also when they round to "0.00": the
// rounding is the user's choice, and the time entry says what was worked on.
TEST_F(TimerWindowTest, TheHoursShownInTheConfirmationAreLoggedAlsoWhenTheyRoundToZero) {
    SetLogHoursWarningON(true);
    SetLogHoursCountDownON(false);
    SetResetProjectTaskAfterResetOrLog(false);
    Connect();
    struct Case {
        bool rounding;
        int mode;  // 0 up, 1 down, 2 nearest
        int step;
        long seconds;
        const char* shown;  // the confirmation's clock and decimal texts
        const char* hours;  // what reaches FreshBooks
    };
    const Case cases[] = {
        {true, 1, 1, 59, "00:00:00 (0.00)", "0.00"},
        {true, 2, 15, 178, "00:00:00 (0.00)", "0.00"},
        {false, 1, 1, 10, "00:00:10 (0.00)", "0.00"},
        {true, 2, 15, 7 * 60 + 31, "00:15:00 (0.25)", "0.25"},
        {false, 1, 1, 18, "00:00:18 (0.01)", "0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SetSubmitTimeRoundingON(c.rounding);
        SetSubmitTimeRoundDown(c.mode);
        SetSubmitTimeRoundValue(c.step);
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        auto window = MakeWindow();
        LoadLists(*window);
        ChooseWebsiteDesign(*window);
        Click(*window, W::kStartPause);
        clock.Advance(c.seconds);
        QString question;
        WhenModal<CLogHoursDlg>([&](CLogHoursDlg* dialog) {
            question = dialog->Question();
            if (c.seconds == 59)
                Shoot(dialog, "log_hours_confirmation_zero");
            timertest::Button(dialog, "okButton")->click();
        });
        EXPECT_TRUE(window->LogHours(false));
        const QString shown = QString::fromLatin1(c.shown);
        EXPECT_TRUE(question.startsWith(QStringLiteral("Log ") + shown + QStringLiteral(" hours to")))
            << question.toStdString();
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().at("hours"), c.hours);
        EXPECT_FALSE(window->IsStarted());
        EXPECT_EQ(window->GetInfoText(), shown.left(8).toStdWString() + L" logged");
    }
}

// A close the user cancelled leaves the window as it was: reset then clears the selection again.
TEST_F(TimerWindowTest, ACancelledCloseLeavesResetClearingTheSelection) {
    SetResetProjectTaskAfterResetOrLog(true);
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    // The owner marks the window closing while it asks; the user cancels.
    bool asked = false;
    QObject::connect(window.get(), &W::closeRequested, window.get(), [&] {
        window->SetClosing(true);
        asked = true;
    });
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(asked);
    ChooseWebsiteDesign(*window);
    Click(*window, W::kStartPause);
    boxes.Answer({platform::BoxAnswer::Yes});
    Click(*window, W::kReset);
    EXPECT_FALSE(window->IsStarted());
    EXPECT_EQ(window->GetSelTask(), L"No Task") << "the selection is reset";
}

// The image buttons and the time display are reached with Tab after the lists and the notes and
// work with Space and Enter; the one with the focus shows a frame.
TEST_F(TimerWindowTest, TheKeyboardReachesAndPressesTheButtonsAndTheTimeDisplay) {
    SetLogHoursWarningON(false);
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    ChooseWebsiteDesign(*window);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* start = Control<COwnerStatic>(*window, W::kStartPause);
    const QImage unfocused = start->grab().toImage();

    const auto tabRound = [&] {
        List(*window, W::kClientList)->setFocus();
        QStringList seen;
        for (int i = 0; i < 10; ++i) {
            QWidget* focus = QApplication::focusWidget();
            seen << (focus ? focus->objectName() : QStringLiteral("none"));
            timertest::KeyClick(focus, Qt::Key_Tab);
        }
        return seen;
    };
    EXPECT_EQ(tabRound(), (QStringList{"control1016", "control1004", "control1007", "control1009", "control1296",
                                       "control1293", "control1295", "control1016", "control1004", "control1007"}))
        << "reset is skipped while it is disabled";

    start->setFocus();
    EXPECT_NE(start->grab().toImage(), unfocused) << "a focus frame is drawn";
    Shoot(window.get(), "timer_focus_on_start");
    timertest::KeyClick(start, Qt::Key_Space);
    EXPECT_TRUE(window->Clock().IsRunning());
    timertest::KeyClick(start, Qt::Key_Return);
    EXPECT_TRUE(window->IsPaused());
    timertest::KeyClick(start, Qt::Key_Enter);
    EXPECT_TRUE(window->Clock().IsRunning());
    start->setFocus();
    Shoot(window.get(), "timer_focus_on_pause");
    EXPECT_EQ(tabRound(), (QStringList{"control1016", "control1004", "control1007", "control1009", "control1296",
                                       "control1293", "control1294", "control1295", "control1016", "control1004"}));

    // Space on the time display opens the duration editor with the focus in it.
    clock.Advance(120);
    auto* display = Control<CTimerStatic>(*window, W::kTimeDisplay);
    display->setFocus();
    Shoot(window.get(), "timer_focus_on_display");
    timertest::KeyClick(display, Qt::Key_Space);
    EXPECT_TRUE(window->IsPaused());
    EXPECT_TRUE(Control<CEditTimeCtrl>(*window, W::kDurationEditor)->hasFocus());

    boxes.Answer({platform::BoxAnswer::No});
    auto* reset = Control<COwnerStatic>(*window, W::kReset);
    reset->setFocus();
    timertest::KeyClick(reset, Qt::Key_Space);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Are you sure you want to reset the timer?");

    auto* log = Control<COwnerStatic>(*window, W::kLog);
    log->setFocus();
    timertest::KeyClick(log, Qt::Key_Return);
    ASSERT_EQ(service.List("acme", FbKind::TimeEntry).size(), 1u);
    EXPECT_EQ(service.List("acme", FbKind::TimeEntry)[0].at("hours"), "0.03");
}

// Long client and project names show their beginning in the lists and in the new-project dialog,
// which keeps a sensible width with its buttons on it.
TEST_F(TimerWindowTest, LongNamesShowTheirBeginningAndDialogsKeepASensibleWidth) {
    const QString longClient = QStringLiteral("Northern Lights Regional Cooperative of Independent Bookshops, "
                                              "Stationers and Printing Houses (Head Office)");
    const QString longProject = QStringLiteral("Website relaunch with new catalogue search, customer accounts, "
                                               "newsletter sign-up and the autumn campaign");
    const std::string northern = service.Add("acme", FbKind::Client, {{"organization", longClient.toStdString()}});
    const std::string relaunch =
        service.Add("acme", FbKind::Project, {{"name", longProject.toStdString()}, {"client_id", northern}});
    service.SetProjectTasks("acme", relaunch, {design_});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    QComboBox* clients = List(*window, W::kClientList);
    QComboBox* projects = List(*window, W::kProjectList);
    ASSERT_TRUE(Choose(clients, longClient));
    ASSERT_TRUE(Choose(projects, longProject));
    EXPECT_EQ(projects->currentText(), longProject) << "the whole name stays in the list";
    for (QComboBox* list : {clients, projects}) {
        EXPECT_EQ(list->lineEdit()->cursorPosition(), 0) << "the beginning is shown";
        list->showPopup();
        EXPECT_LE(list->view()->width(), window->width()) << "the open list stays within the window";
        EXPECT_EQ(list->view()->textElideMode(), Qt::ElideRight);
        if (list == projects)
            Shoot(list->view()->window(), "timer_long_project_list");
        list->hidePopup();
    }
    Shoot(window.get(), "timer_long_names");

    CProjectDlg dialog(manager, cache, platform::Utf8ToWide(northern), window.get());
    dialog.show();
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LE(dialog.width(), std::min(640, screenWidth));
    for (const char* name : {"okButton", "cancelButton"}) {
        const QRect button = timertest::Button(&dialog, name)->geometry();
        EXPECT_TRUE(dialog.rect().contains(button)) << name;
    }
    Shoot(&dialog, "new_project_dialog_long_client");
    dialog.hide();

    CLogHoursDlg confirmation(longProject.toStdWString(), L"Design", L"01:30:00", L"1.50", window.get());
    confirmation.show();
    EXPECT_LE(confirmation.width(), std::min(640, screenWidth));
    EXPECT_TRUE(confirmation.rect().contains(timertest::Button(&confirmation, "okButton")->geometry()));
    Shoot(&confirmation, "log_hours_confirmation_long_project");
}

// A project or task picked by typing the beginning of its long name shows that beginning, also in
// a field that showed the end of the name before (all of it selected to type over it).
TEST_F(TimerWindowTest, ANamePickedByTypingShowsItsBeginning) {
    const QString longProject = QStringLiteral("Uber oscar papa quebec romeo sierra tango uniform victor whiskey "
                                               "xray yankee zulu alpha bravo charlie delta END");
    const QString longTask = QStringLiteral("Maintenance of the catalogue search, the customer accounts and the "
                                            "newsletter sign-up END");
    const std::string task = service.Add("acme", FbKind::Task, {{"name", longTask.toStdString()}});
    const std::string project = service.Add("acme", FbKind::Project, {{"name", longProject.toStdString()}});
    service.SetProjectTasks("acme", project, {design_, task});
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    const struct {
        int list;
        QString name;
        QString typed;
    } cases[] = {{W::kProjectList, longProject, QStringLiteral("ub")}, {W::kTaskList, longTask, QStringLiteral("mai")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QComboBox* list = List(*window, c.list);
        ASSERT_TRUE(Choose(list, c.name));
        QLineEdit* edit = list->lineEdit();
        edit->setFocus();
        edit->selectAll();
        edit->grab();  // the field scrolls to the end of the name
        timertest::KeyClicks(edit, c.typed);
        ASSERT_EQ(list->currentText(), c.name);
        EXPECT_EQ(edit->selectedText(), c.name.mid(c.typed.size())) << "the completed rest is highlighted";
        Shoot(window.get(), c.list == W::kProjectList ? "timer_project_typed_pick" : "timer_task_typed_pick");
        // The cursor stands after the typed letters, as far from the start of the field as
        // they are wide.
        const int typedX = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        edit->setCursorPosition(0);
        edit->grab();
        const int startX = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        EXPECT_NEAR(typedX - startX, edit->fontMetrics().horizontalAdvance(c.name.left(c.typed.size())), 1);
    }
    // The chosen name picked again in the open list (Enter on its row) shows its beginning too.
    QComboBox* projects = List(*window, W::kProjectList);
    projects->showPopup();
    timertest::KeyClick(projects->view(), Qt::Key_Return);
    EXPECT_FALSE(projects->view()->isVisible());
    EXPECT_EQ(projects->currentText(), longProject);
    EXPECT_EQ(projects->lineEdit()->cursorPosition(), 0);
    Shoot(window.get(), "timer_project_picked_again");
}

// A running timer whose kept client, project or task the lists lack: that list chooses nothing
// (never the only row that is there), the lost line names it, the saved timer keeps it, and a Log
// refuses until the user picks; a further refill changes none of it.
TEST_F(TimerWindowTest, AKeptChoiceThatTheListsLackIsNeverSwappedForAnotherRow) {
    SetLogHoursWarningON(false);
    const std::string contoso = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", contoso}});
    const std::string support = service.Add("acme", FbKind::Task, {{"name", "Support"}});
    service.SetProjectTasks("acme", portal, {support});
    Connect();
    const auto wide = [](const std::string& id) { return platform::Utf8ToWide(id); };
    struct Case {
        const char* what;
        timer::ChoiceIds saved;  // restored from a saved timer; none: chosen in the window
        std::function<void()> meanwhile;  // at FreshBooks, before the lists come
        const wchar_t* shown;   // project - task
        const wchar_t* lost;
        const wchar_t* refusal;
        const char* pick;  // the task the user then picks, and the Log sends
    };
    const Case cases[] = {
        {"a hotkey timer's task, restored on a project without it", {wide(contoso), wide(portal), wide(design_)}, [] {},
         L"Portal - No Task", L"Not in the lists: task (kept saved).", L"Please, select a Task. The timer is paused.",
         "Support"},
        {"a task removed from its project, restored", {wide(client_), wide(website_), wide(design_)},
         [&] { service.SetProjectTasks("acme", website_, {build_}); }, L"Website - No Task",
         L"Not in the lists: task (kept saved).", L"Please, select a Task. The timer is paused.", "Build"},
        {"a task removed from its project while the timer runs", {},
         [&] { service.SetProjectTasks("acme", website_, {build_}); }, L"Website - No Task",
         L"Not in the lists: task (kept saved).", L"Please, select a Task. The timer is paused.", "Build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.SetProjectTasks("acme", website_, {design_, build_});
        auto window = MakeWindow();
        const bool restored = !c.saved[1].empty();
        timer::ChoiceIds kept = c.saved;
        if (restored) {
            c.meanwhile();
            LoadLists(*window);
            window->RestoreChoices(c.saved);
            timertest::AwaitLists();
            const timer::UtcSeconds now = clock.NowUtc();
            window->Clock().Restore(timer::ClockState::Running, now - 600, now - 600, 0);
            window->ShowRestoredClock(now - 600);
        } else {
            LoadLists(*window);
            ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
            ChooseWebsiteDesign(*window);
            Click(*window, W::kStartPause);
            kept = {wide(client_), wide(website_), wide(design_)};
            c.meanwhile();
            RefreshLists(*window);
        }
        window->show();
        const auto returnIn = [&](int list) {
            List(*window, list)->lineEdit()->setFocus();
            timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
            List(*window, list)->hidePopup();
        };
        struct Phase {
            const char* what;
            std::function<void()> act;
        };
        const Phase phases[] = {
            {"as the lists came", [] {}},
            {"after a further refill", [&] { RefreshLists(*window); }},
            {"its client picked again", [&] { ASSERT_TRUE(Choose(List(*window, W::kClientList), QString::fromStdWString(window->GetSelClient()))); }},
            {"Return in the closed task list", [&] { returnIn(W::kTaskList); }},
            {"Return in the closed project list", [&] { returnIn(W::kProjectList); }},
            {"with the client row hidden", [&] { window->OnHideClient(); }},
            {"with the client row shown again", [&] { window->OnShowClient(); }},
        };
        for (std::size_t i = 0; i < std::size(phases); ++i) {
            SCOPED_TRACE(phases[i].what);
            phases[i].act();
            EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), c.shown);
            EXPECT_EQ(List(*window, W::kTaskList)->currentText(), QStringLiteral("- select a task -"));
            if (i < 2)  // as the lists came or refilled, the line tells
                EXPECT_EQ(window->GetInfoText(), c.lost);
            EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Project), kept[1]);
            EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Task), kept[2]);
        }
        if (restored)
            Shoot(window.get(), "timer_kept_task_not_swapped");
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        EXPECT_FALSE(window->LogHours(true));
        EXPECT_EQ(window->GetInfoText(), c.refusal);
        EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), before);
        ASSERT_TRUE(Choose(List(*window, W::kTaskList), QString::fromLatin1(c.pick)));
        ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().at("task_id"), c.pick == std::string("Support") ? support : build_);
    }
}


// A refill whose task list failed leaves the running timer's pair as it was; the Log, and a pick
// of the chosen project or task, ask for the chosen project's tasks again before they decide. A
// Log whose asking fails again tells that failure and sends nothing, and the failure stands on
// the line until a list comes. Where the tasks are there, nothing asks for them.
TEST_F(TimerWindowTest, AFailedTaskListIsAskedForAgainAndNeverRefusesARightPair) {
    SetLogHoursWarningON(false);
    Connect();
    const auto pickAgain = [&](W& window, int list, const char* row) {
        ASSERT_TRUE(Choose(List(window, list), QString::fromLatin1(row)));
    };
    struct Case {
        const char* what;
        bool failsAgain;  // the service still fails when the window asks again
        std::function<void(W&)> act;  // before the Log
    };
    const Case cases[] = {
        {"the Log asks again", false, nullptr},
        {"a pick of the chosen project asks again", false,
         [&](W& window) { pickAgain(window, W::kProjectList, "Website"); }},
        {"a pick of the chosen task asks again", false, [&](W& window) { pickAgain(window, W::kTaskList, "Design"); }},
        {"the Log's asking fails too", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = MakeWindow();
        LoadLists(*window);
        ChooseWebsiteDesign(*window);
        Click(*window, W::kStartPause);
        for (int i = 0; i < 7; ++i)
            Tick(*window);  // the loader's message has gone
        auto failing = testsupport::FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
        RefreshLists(*window);
        const std::wstring failure = window->GetInfoText();
        ASSERT_TRUE(failure.starts_with(L"LoadTasks: ")) << platform::WideToUtf8(failure);
        if (c.failsAgain) {
            window->show();
            Shoot(window.get(), "timer_task_list_failed");
        }
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
        EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Task), platform::Utf8ToWide(design_));
        const auto standing = LinesOver(*window);
        EXPECT_EQ(std::count(standing.begin(), standing.end(), failure), 2) << "it stands, in turn with the default line";
        EXPECT_EQ(std::count(standing.begin(), standing.end(), L"Website - Design (running)"), 1);
        if (!c.failsAgain)
            service.ClearFaults();  // the service answers again
        const std::size_t asked = service.RequestCount("task.list");
        if (c.act) {
            c.act(*window);
            EXPECT_EQ(service.RequestCount("task.list"), asked + 1) << "the pick asked";
            EXPECT_EQ(Rows(List(*window, W::kTaskList)),
                      (QStringList{QStringLiteral("- select a task -"), QStringLiteral("[new task]"),
                                   QStringLiteral("Build"), QStringLiteral("Design")}));
            EXPECT_EQ(window->GetInfoText(), L"Website - Design (running)") << "the failure has gone";
        }
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        if (c.failsAgain) {
            EXPECT_FALSE(window->LogHours(true));
            EXPECT_EQ(window->GetInfoText(), failure) << "not a refusal";
            EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), before);
            EXPECT_EQ(service.RequestCount("task.list"), asked + 1);
            EXPECT_TRUE(window->Clock().IsRunning());
            EXPECT_EQ(LinesOver(*window).front(), failure) << "the failure stays until a list comes";
            service.ClearFaults();
        }
        ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
        EXPECT_EQ(service.RequestCount("task.list"), asked + (c.failsAgain ? 2 : 1)) << "asked once more";
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().at("project_id"), website_);
        EXPECT_EQ(entries.back().at("task_id"), design_);
        for (const std::wstring& line : LinesOver(*window))
            EXPECT_NE(line, failure) << "a list came";

        // With the tasks there, a Log, the picks of the chosen rows, the ticks and the readers ask
        // for nothing.
        const std::size_t filled = service.RequestCount("task.list");
        Click(*window, W::kStartPause);
        pickAgain(*window, W::kProjectList, "Website");
        pickAgain(*window, W::kTaskList, "Design");
        LinesOver(*window);
        window->UpdateActions();
        EXPECT_EQ(window->GetSelTask(), L"Design");
        ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
        EXPECT_EQ(service.RequestCount("task.list"), filled);
    }
}


// A pick of the row already chosen keeps what the lists below it show: the client's projects are
// listed again with the project and the task still chosen; the project keeps its task.
TEST_F(TimerWindowTest, APickOfTheRowAlreadyChosenKeepsTheListsBelowIt) {
    const std::string audit = service.Add("acme", FbKind::Project, {{"name", "Audit"}, {"client_id", client_}});
    service.SetProjectTasks("acme", audit, {build_});
    Connect();
    for (const auto& [list, row] : {std::pair{W::kClientList, "Acme Ltd"}, std::pair{W::kProjectList, "Website"}}) {
        SCOPED_TRACE(row);
        auto window = MakeWindow();
        LoadLists(*window);
        ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
        ChooseWebsiteDesign(*window);
        ASSERT_TRUE(Choose(List(*window, list), QString::fromLatin1(row)));
        EXPECT_EQ(window->GetSelClient() + L" - " + window->GetSelProject() + L" - " + window->GetSelTask(),
                  L"Acme Ltd - Website - Design");
        EXPECT_EQ(Rows(List(*window, W::kProjectList)),
                  (QStringList{QStringLiteral("- select a project -"), QStringLiteral("[new project]"),
                               QStringLiteral("Audit"), QStringLiteral("Website")}));
        EXPECT_EQ(window->SelectedTaskId(), platform::Utf8ToWide(design_));
    }
}

// An edit made with no drop-down open ends the typing at once: it takes the row whose whole name
// the field's text is, ignoring case, and no row that the text only begins.
TEST_F(TimerWindowTest, ATypingEndedAtRestTakesTheRowWhoseWholeNameItsTextIs) {
    const std::string portal = service.Add("acme", FbKind::Project, {{"name", "Portal"}});
    service.SetProjectTasks("acme", portal, {build_});
    Connect();
    const auto key = [](W& window, Qt::Key k) { timertest::KeyClick(window.windowHandle(), k); };
    struct Case {
        const char* what;
        std::function<void(W&, QLineEdit*)> edit;
        const wchar_t* chosen;  // project - task
    };
    const Case cases[] = {
        {"xportal typed, then its x deleted",
         [&](W& window, QLineEdit* field) {
             field->selectAll();
             TypeIntoWindow(window, QStringLiteral("xportal"));
             key(window, Qt::Key_Home);
             key(window, Qt::Key_Delete);
         },
         L"Portal - Build"},
        {"the last letter of Website erased",
         [&](W& window, QLineEdit* field) {
             field->end(false);
             key(window, Qt::Key_Backspace);
         },
         L"No Project - No Task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = MakeWindow();
        LoadLists(*window);
        window->show();
        ChooseWebsiteDesign(*window);
        for (int i = 0; i < 7; ++i) {  // the loader's message goes
            clock.Advance(1);
            window->OnTimer(W::kListTimer);
        }
        QComboBox* projects = List(*window, W::kProjectList);
        projects->lineEdit()->setFocus();
        c.edit(*window, projects->lineEdit());
        EXPECT_FALSE(projects->view()->isVisible()) << "no completion opened the list";
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), c.chosen);
        EXPECT_EQ(window->GetInfoText(), std::wstring(c.chosen) + L" (not started)");
    }
}

// A refill while a typing's list is open puts the typing back before it fills the lists: the
// completed name is not taken, also not by the click elsewhere that follows.
TEST_F(TimerWindowTest, ARefillDuringAnOpenCompletionPutsTheTypingBack) {
    SetLogHoursWarningON(false);
    Connect();
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Website")));
    Click(*window, W::kStartPause);
    QComboBox* tasks = List(*window, W::kTaskList);
    ASSERT_EQ(tasks->currentText(), QStringLiteral("- select a task -"));
    tasks->lineEdit()->setFocus();
    tasks->lineEdit()->selectAll();
    TypeIntoWindow(*window, QStringLiteral("Bu"));
    ASSERT_TRUE(tasks->view()->isVisible());
    ASSERT_EQ(tasks->currentText(), QStringLiteral("Build"));
    RefreshLists(*window);
    EXPECT_FALSE(tasks->view()->isVisible()) << "the typing is over";
    auto* notes = Control<QPlainTextEdit>(*window, W::kNotes);
    timertest::MouseClick(window->windowHandle(), Qt::LeftButton, {}, notes->mapTo(window.get(), notes->rect().center()));
    EXPECT_EQ(tasks->currentText(), QStringLiteral("- select a task -"));
    EXPECT_EQ(window->GetSelTask(), L"No Task");
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task. The timer is paused.");
    EXPECT_TRUE(service.List("acme", FbKind::TimeEntry).empty());
}

}  // namespace
