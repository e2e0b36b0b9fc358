// What a timer window keeps through the fills below a pick, a cancelled creation row and a refill
// that both moves the project and loses a choice: checked through what the fields show, the info
// line, the ids a saved timer keeps and what a Log sends.
//
// Acme Ltd and Contoso each have a project named Website (Acme's made first, so that its name
// finds Acme's); Contoso also has Portal, whose one task is Support.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "timer/dialogs.h"
#include "timer/selection_rows.h"
#include "timer/timer_window.h"
#include "timer_window_fixture.h"
#include "window_test_support.h"

namespace {

using testsupport::FbKind;
using timer::ChoiceList;
using timertest::Choose;
using timertest::Click;
using timertest::Rows;
using timertest::Shoot;
using timertest::WhenModal;
using W = CSkinedTimerDlg;

class TimerChoiceKeptTest : public timertest::TimerWindowTest {
protected:
    static std::wstring Wide(const std::string& id) { return platform::Utf8ToWide(id); }

    TimerChoiceKeptTest() {
        contoso_ = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
        namesake_ = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", contoso_}});
        service.SetProjectTasks("acme", namesake_, {design_, build_});
        portal_ = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", contoso_}});
        support_ = service.Add("acme", FbKind::Task, {{"name", "Support"}});
        service.SetProjectTasks("acme", portal_, {support_});
        SetLogHoursWarningON(false);
        Connect();
    }

    // The Log sends that project and task as one new entry.
    void ExpectLogSends(W& window, const std::string& project, const std::string& task) {
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        ASSERT_TRUE(window.LogHours(true)) << platform::WideToUtf8(window.GetInfoText());
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().at("project_id"), project);
        EXPECT_EQ(entries.back().at("task_id"), task);
    }

    std::string contoso_, namesake_, portal_, support_;
};

// ---- the lists below a pick keep the project shown, never its namesake ----

enum class ClientAct { EmptyTheField, PickTheHeader, PickAgain, EmptyThenPickAgain, ReturnInTheProjectField };

struct NamesakeCase {
    const char* what;
    ClientAct act;
    bool allProjects;  // the project list lists every client's projects afterwards
};

// Contoso / Website / Design chosen (and started, or not); then the client field is emptied, its
// header picked, Contoso picked again, or Return pressed in the closed project field (which lists
// every client's projects): Contoso's Website stays chosen with Design, saved and sent, never
// Acme's of the same name.
TEST_F(TimerChoiceKeptTest, TheListsBelowAClientPickKeepTheProjectShownNotItsNamesake) {
    const NamesakeCase cases[] = {
        {"the client field emptied (Ctrl+A, BackSpace, Return)", ClientAct::EmptyTheField, true},
        {"the client list's header picked", ClientAct::PickTheHeader, true},
        {"Contoso picked again", ClientAct::PickAgain, false},
        {"the client field emptied, then Contoso picked", ClientAct::EmptyThenPickAgain, false},
        {"Return in the closed project field", ClientAct::ReturnInTheProjectField, true},
    };
    for (const bool started : {true, false}) {
        for (const NamesakeCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (started ? ", started" : ", not started"));
            auto window = MakeWindow();
            LoadLists(*window);
            window->show();
            QComboBox* clients = List(*window, W::kClientList);
            QComboBox* projects = List(*window, W::kProjectList);
            ASSERT_TRUE(Choose(clients, QStringLiteral("Contoso")));
            ASSERT_TRUE(Choose(projects, QStringLiteral("Website")));
            ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Design")));
            ASSERT_EQ(window->SelectedProjectId(), Wide(namesake_));
            if (started)
                Click(*window, W::kStartPause);

            const auto emptyTheField = [&] {
                clients->lineEdit()->setFocus();
                timertest::KeyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
                timertest::KeyClick(window->windowHandle(), Qt::Key_Backspace);
                timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
                clients->hidePopup();
            };
            switch (c.act) {
            case ClientAct::EmptyTheField:
                emptyTheField();
                break;
            case ClientAct::PickTheHeader:
                ASSERT_TRUE(Choose(clients, QStringLiteral("- [optional] select a client -")));
                break;
            case ClientAct::PickAgain:
                ASSERT_TRUE(Choose(clients, QStringLiteral("Contoso")));
                break;
            case ClientAct::EmptyThenPickAgain:
                emptyTheField();
                ASSERT_TRUE(Choose(clients, QStringLiteral("Contoso")));
                break;
            case ClientAct::ReturnInTheProjectField:
                projects->lineEdit()->setFocus();
                timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
                projects->hidePopup();
                break;
            }

            EXPECT_EQ(Rows(projects).count(QStringLiteral("Website")), c.allProjects ? 2 : 1);
            EXPECT_EQ(window->SelectedProjectId(), Wide(namesake_));
            EXPECT_EQ(window->SelectedTaskId(), Wide(design_));
            EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
            if (started) {
                for (int i = 0; i < 7; ++i)  // the loader's message goes
                    Tick(*window);
                EXPECT_EQ(window->GetInfoText(), L"Website - Design (running)");
                if (c.act == ClientAct::EmptyTheField)
                    Shoot(window.get(), "timer_namesake_client_emptied");
            }
            if (!started)
                Click(*window, W::kStartPause);
            EXPECT_EQ(window->ChoiceToSave(ChoiceList::Project), Wide(namesake_));
            EXPECT_EQ(window->ChoiceToSave(ChoiceList::Task), Wide(design_));
            clock.Advance(600);
            ExpectLogSends(*window, namesake_, design_);
        }
    }
}

// ---- a lost task stays unchosen below the user's pick of a project ----

// The running timer's task is lost (Design gone from its project, or restored on a project
// without it) and the line names it; then the user picks a project that lists Design. The task
// list below the pick keeps what it showed, no task: none is chosen or saved, and the Log refuses
// until the user picks one, then sends it.
TEST_F(TimerChoiceKeptTest, ALostTaskIsNotChosenAgainByAPickOfAProjectThatListsIt) {
    struct LostCase {
        const char* what;
        bool restored;  // restored on Portal with Design; else running on Acme's Website when Design goes
        bool namesake;  // the user picks Contoso's Website, else Acme's
    };
    const LostCase cases[] = {
        {"Design gone from the running project; Contoso's Website picked", false, true},
        {"restored on Portal with Design; Acme's Website picked", true, false},
    };
    for (const LostCase& c : cases) {
        SCOPED_TRACE(c.what);
        service.SetProjectTasks("acme", website_, {design_, build_});
        auto window = MakeWindow();
        LoadLists(*window);
        QComboBox* projects = List(*window, W::kProjectList);
        QComboBox* tasks = List(*window, W::kTaskList);
        if (c.restored) {
            window->RestoreChoices({L"", Wide(portal_), Wide(design_)});
            timertest::AwaitLists();
            const timer::UtcSeconds now = clock.NowUtc();
            window->Clock().Restore(timer::ClockState::Running, now - 600, now - 600, 0);
            window->ShowRestoredClock(now - 600);
        } else {
            ChooseWebsiteDesign(*window);  // no client: every project listed
            Click(*window, W::kStartPause);
            service.SetProjectTasks("acme", website_, {build_});
            oleNow = oleNow + 6.0 / 1440;  // the task lists are asked for again
            RefreshLists(*window);
        }
        ASSERT_EQ(window->GetSelTask(), L"No Task");
        ASSERT_EQ(window->ChoiceToSave(ChoiceList::Task), Wide(design_));
        ASSERT_EQ(window->GetInfoText(), L"Not in the lists: task (kept saved).");

        // Every client's projects are listed, Acme's Website first of the two.
        const int row = projects->findText(QStringLiteral("Website")) + (c.namesake ? 1 : 0);
        const std::string picked = c.namesake ? namesake_ : website_;
        projects->setCurrentIndex(row);
        emit projects->activated(row);
        timertest::AwaitLists();
        ASSERT_EQ(window->SelectedProjectId(), Wide(picked));
        EXPECT_TRUE(Rows(tasks).contains(QStringLiteral("Design")));
        EXPECT_EQ(window->GetSelTask(), L"No Task");
        EXPECT_EQ(tasks->currentText().toStdString(), "- select a task -");
        EXPECT_FALSE(timer::IsRealId(window->ChoiceToSave(ChoiceList::Task)))
            << platform::WideToUtf8(window->ChoiceToSave(ChoiceList::Task));
        const std::wstring line = window->GetInfoText();
        EXPECT_FALSE(line.starts_with(L"Not in the lists")) << platform::WideToUtf8(line);

        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        EXPECT_FALSE(window->LogHours(true));
        EXPECT_EQ(window->GetInfoText(), L"Please, select a Task. The timer is paused.");
        EXPECT_EQ(service.List("acme", FbKind::TimeEntry).size(), before);
        ASSERT_TRUE(Choose(tasks, QStringLiteral("Design")));
        ExpectLogSends(*window, picked, design_);
    }
}

// ---- a cancelled creation row is no pick ----

enum class Creation { Project, Task };

struct CancelCase {
    bool hotkey;  // a window whose preset is Acme's Website / Design, showing Portal
    bool started;
    Creation row;
    const wchar_t* shown;  // project - task afterwards
    bool kept;             // the saved ids and the Log are the pair shown before
};

// "[new project]" or "[new task]" cancelled: a started timer keeps its pair, the list showing the
// held row; a window not started reloads as it always did. A hotkey window lists its preset
// project's tasks there as on every other path. No client is chosen and the client row shows:
// after the cancel, started or not, still none is chosen or saved, and every client's projects
// are listed (the project's own client does not come in with it).
TEST_F(TimerChoiceKeptTest, ACancelledCreationRowLeavesAStartedTimersChoiceAsItWas) {
    const CancelCase cases[] = {
        {false, true, Creation::Project, L"Website - Design", true},
        {false, true, Creation::Task, L"Website - Design", true},
        {false, false, Creation::Project, L"No Project - No Task", false},
        {false, false, Creation::Task, L"Website - No Task", false},
        {true, true, Creation::Project, L"Portal - Design", true},
        {true, true, Creation::Task, L"Portal - Design", true},
        {true, false, Creation::Project, L"No Project - Design", false},
        {true, false, Creation::Task, L"Portal - No Task", false},
    };
    quillmere::ledgerWeave::TMR_HOTKEY preset;
    preset.ProjectId = Wide(website_);
    preset.TaskId = Wide(design_);
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(std::string(c.hotkey ? "hotkey" : "ordinary") + (c.started ? ", started, " : ", not started, ") +
                     (c.row == Creation::Project ? "[new project]" : "[new task]"));
        if (c.hotkey) {  // the lists are there when the hotkey opens the window
            cache.StartLoader();
            cache.StopLoader(true);
        }
        auto window = c.hotkey ? MakeWindow(&preset) : MakeWindow();
        LoadLists(*window);
        QComboBox* projects = List(*window, W::kProjectList);
        QComboBox* tasks = List(*window, W::kTaskList);
        const std::string project = c.hotkey ? portal_ : website_;
        if (c.hotkey) {
            ASSERT_TRUE(Choose(projects, QStringLiteral("Portal")));
        } else {
            ChooseWebsiteDesign(*window);  // no client: every project listed
            ASSERT_EQ(window->SelectedProjectId(), Wide(website_));
        }
        ASSERT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(),
                  std::wstring(c.hotkey ? L"Portal" : L"Website") + L" - Design");
        if (c.started)
            Click(*window, W::kStartPause);

        if (c.row == Creation::Project) {
            WhenModal<CProjectDlg>([](CProjectDlg* dialog) { timertest::Button(dialog, "cancelButton")->click(); });
            ASSERT_TRUE(Choose(projects, QStringLiteral("[new project]")));
        } else {
            WhenModal<CTaskDlg>([](CTaskDlg* dialog) { timertest::Button(dialog, "cancelButton")->click(); });
            ASSERT_TRUE(Choose(tasks, QStringLiteral("[new task]")));
        }

        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), c.shown);
        EXPECT_EQ(List(*window, W::kClientList)->currentText().toStdString(), "- [optional] select a client -");
        EXPECT_EQ(window->GetSelClient(), L"No Client");
        EXPECT_FALSE(timer::IsRealId(window->ChoiceToSave(ChoiceList::Client)))
            << platform::WideToUtf8(window->ChoiceToSave(ChoiceList::Client));
        EXPECT_EQ(Rows(projects).count(QStringLiteral("Website")), 2);
        EXPECT_TRUE(Rows(projects).contains(QStringLiteral("Portal")));
        EXPECT_NE(projects->currentText(), QStringLiteral("[new project]"));
        EXPECT_NE(tasks->currentText(), QStringLiteral("[new task]"));
        if (c.hotkey) {  // the preset project's tasks
            EXPECT_TRUE(Rows(tasks).contains(QStringLiteral("Build")));
            EXPECT_FALSE(Rows(tasks).contains(QStringLiteral("Support")));
        }
        EXPECT_EQ(service.List("acme", FbKind::Project).size(), 3u) << "nothing made";
        if (!c.kept)
            continue;
        EXPECT_EQ(window->ChoiceToSave(ChoiceList::Project), Wide(project));
        EXPECT_EQ(window->ChoiceToSave(ChoiceList::Task), Wide(design_));
        clock.Advance(600);
        ExpectLogSends(*window, project, design_);
    }
}

// A task made through "[new task]" in a hotkey window is made for its preset project, whose tasks
// the window lists: it stays listed and chosen after a refill, and the Log sends it.
TEST_F(TimerChoiceKeptTest, AHotkeyWindowsNewTaskIsMadeForItsPresetProject) {
    quillmere::ledgerWeave::TMR_HOTKEY preset;
    preset.ProjectId = Wide(website_);
    preset.TaskId = Wide(design_);
    cache.StartLoader();
    cache.StopLoader(true);
    auto window = MakeWindow(&preset);
    LoadLists(*window);
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Portal")));
    Click(*window, W::kStartPause);

    WhenModal<CTaskDlg>([](CTaskDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("taskName"))->setText(QStringLiteral("Testing"));
        timertest::Button(dialog, "okButton")->click();
    });
    QComboBox* tasks = List(*window, W::kTaskList);
    ASSERT_TRUE(Choose(tasks, QStringLiteral("[new task]")));
    const auto made = service.List("acme", FbKind::Task);
    ASSERT_EQ(made.back().at("name"), "Testing");
    const std::string testing = made.back().at("task_id");
    EXPECT_THAT(service.ProjectTasks("acme", website_), testing::Contains(testing));
    EXPECT_THAT(service.ProjectTasks("acme", portal_), testing::Not(testing::Contains(testing)));
    EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Portal - Testing");

    RefreshLists(*window);
    EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Portal - Testing");
    EXPECT_TRUE(Rows(tasks).contains(QStringLiteral("Design")));
    EXPECT_EQ(window->ChoiceToSave(ChoiceList::Task), Wide(testing));
    clock.Advance(600);
    ExpectLogSends(*window, portal_, testing);
}

// ---- a move told beside a loss ----

// One refill both moves the running project to Contoso and takes its task away: the line tells
// the move once, and names the lost task, each in its turn.
TEST_F(TimerChoiceKeptTest, AMoveBesideALossIsToldAndTheLossNamed) {
    auto window = MakeWindow();
    LoadLists(*window);
    window->show();
    ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
    ChooseWebsiteDesign(*window);
    Click(*window, W::kStartPause);
    for (int i = 0; i < 7; ++i)  // the loader's message goes
        Tick(*window);

    MoveProject(website_, contoso_);
    service.SetProjectTasks("acme", website_, {build_});
    oleNow = oleNow + 6.0 / 1440;  // the task lists are asked for again
    RefreshLists(*window);

    const std::wstring moved = L"Website now belongs to Contoso.";
    const std::wstring lost = L"Not in the lists: task (kept saved).";
    EXPECT_EQ(window->GetSelClient(), L"Contoso");
    EXPECT_EQ(window->ChoiceToSave(ChoiceList::Client), Wide(contoso_));
    EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - No Task");
    EXPECT_EQ(window->ChoiceToSave(ChoiceList::Task), Wide(design_));
    EXPECT_EQ(window->GetInfoText(), moved);
    Shoot(window.get(), "timer_moved_beside_lost");
    const std::vector<std::wstring> lines = LinesOver(*window);
    EXPECT_THAT(lines, testing::Contains(lost)) << "in turn with the default line";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), moved), 1) << "told once";
    Shoot(window.get(), "timer_moved_beside_lost_later");
    EXPECT_FALSE(window->LogHours(true));
    EXPECT_EQ(window->GetInfoText(), L"Please, select a Task. The timer is paused.");
}

}  // namespace
