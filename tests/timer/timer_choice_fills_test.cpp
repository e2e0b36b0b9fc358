// The fills of a started timer's lists. Only the user's own pick (or the end of a typing) changes
// a started timer's client, project and task; every other fill of the lists (Return in a closed
// list, the client-row switch, a pick of the row already chosen, a refill, a restore) keeps what
// the window shows, "nothing" included. A shown choice that the new rows lack becomes a kept,
// lost choice; a kept project that moved to another client at FreshBooks takes the client row
// with it. A hotkey window lists its preset project's tasks on every path.
//
// Each row starts a timer in one way (picked by the user, kept by a refill, or restored), then
// FreshBooks changes (or not), then one act fills the lists; the window's choice, task field,
// line and saved ids are checked, and then a Log sends the right pair or refuses.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/text.h"
#include "timer/selection_rows.h"
#include "timer/timer_window.h"
#include "timer_window_fixture.h"
#include "window_test_support.h"

namespace {

using testsupport::FbKind;
using timer::ChoiceList;
using timertest::Choose;
using timertest::Click;
using timertest::Control;
using timertest::Rows;
using timertest::Shoot;
using timertest::TypeIntoWindow;
using W = CSkinedTimerDlg;

// An ordinary window, or one opened by a hotkey whose preset is Website / Design.
enum class Window { Ordinary, Hotkey };
// How the timer came to its choice: the user's own pick just before (nothing kept yet), the same
// followed by a refill (kept), or a saved timer put back (kept).
enum class Start { Picked, Refilled, Restored };
// What FreshBooks changes before the act (before the restore for a restored timer).
enum class Change {
    None,
    TaskGone,      // Design leaves Website (Build stays)
    ProjectMoved,  // the chosen project goes to the other client
    ProjectGone,   // the chosen project is no longer listed
    OneTaskLeft,   // a timer with no task: Website is left the one task Testing
};
enum class Act {
    ReturnInClient, ReturnInProject, ReturnInTask,
    HideClientRow, ShowClientRow,  // shown: the row was hidden from the start
    HideThenShowClientRow,
    PickClientAgain, PickProjectAgain, PickTaskAgain,
    Refill,
    // A refill whose task list fails: the window keeps its pair, and the Log asks for the tasks
    // again before it sends.
    RefillTasksFailed,
};

struct FillRow {
    Window window;
    Start start;
    Change change;
    Act act;
};

const char* NameOf(Window w) { return w == Window::Ordinary ? "Ordinary" : "Hotkey"; }
const char* NameOf(Start s) {
    const char* names[] = {"Picked", "Refilled", "Restored"};
    return names[static_cast<int>(s)];
}
const char* NameOf(Change c) {
    const char* names[] = {"Unchanged", "TaskGone", "ProjectMoved", "ProjectGone", "OneTaskLeft"};
    return names[static_cast<int>(c)];
}
const char* NameOf(Act a) {
    const char* names[] = {"ReturnInClient", "ReturnInProject", "ReturnInTask", "HideClientRow",
                           "ShowClientRow", "HideThenShowClientRow", "PickClientAgain", "PickProjectAgain",
                           "PickTaskAgain", "Refill", "RefillTasksFailed"};
    return names[static_cast<int>(a)];
}

// The acts that fill the task list, and those that fill the project list (the client's, or all of
// them): a re-pick of the chosen project or task fills nothing when its tasks are there.
bool FillsTasks(Act a) { return a != Act::PickProjectAgain && a != Act::PickTaskAgain && a != Act::RefillTasksFailed; }
bool FillsProjects(Act a) { return a != Act::PickProjectAgain && a != Act::PickTaskAgain && a != Act::ReturnInTask; }

std::vector<FillRow> FillRows() {
    const Act allActs[] = {Act::ReturnInClient, Act::ReturnInProject, Act::ReturnInTask,
                           Act::HideClientRow, Act::ShowClientRow, Act::HideThenShowClientRow,
                           Act::PickClientAgain, Act::PickProjectAgain, Act::PickTaskAgain, Act::Refill,
                           Act::RefillTasksFailed};
    std::vector<FillRow> rows;
    for (const Window w : {Window::Ordinary, Window::Hotkey})
        for (const Start s : {Start::Picked, Start::Refilled, Start::Restored})
            for (const Change c : {Change::None, Change::TaskGone, Change::ProjectMoved})
                for (const Act a : allActs)
                    rows.push_back({w, s, c, a});
    // A project that the lists lose, whose task has a name (chosen in the window).
    for (const Window w : {Window::Ordinary, Window::Hotkey})
        for (const Start s : {Start::Picked, Start::Refilled})
            for (const Act a : {Act::ReturnInClient, Act::ReturnInProject, Act::HideClientRow, Act::PickClientAgain,
                                Act::Refill})
                rows.push_back({w, s, Change::ProjectGone, a});
    // "Website - No Task" keeps no task when Website is left one.
    for (const Start s : {Start::Picked, Start::Refilled})
        for (const Act a : allActs)
            if (a != Act::PickTaskAgain)
                rows.push_back({Window::Ordinary, s, Change::OneTaskLeft, a});
    return rows;
}

void PrintTo(const FillRow& r, std::ostream* out) {
    *out << NameOf(r.window) << ' ' << NameOf(r.start) << ' ' << NameOf(r.change) << ' ' << NameOf(r.act);
}

std::string RowName(const testing::TestParamInfo<FillRow>& info) {
    const FillRow& r = info.param;
    return std::string(NameOf(r.window)) + "_" + NameOf(r.start) + "_" + NameOf(r.change) + "_" + NameOf(r.act);
}

// One chosen row: its id at FreshBooks and the name its list shows ("" for no real row).
struct Named {
    std::string id;
    std::wstring name;
};

class TimerChoiceFillsTest : public timertest::TimerWindowTest, public testing::WithParamInterface<FillRow> {
protected:
    TimerChoiceFillsTest() {
        contoso_ = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
        portal_ = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", contoso_}});
        support_ = service.Add("acme", FbKind::Task, {{"name", "Support"}});
        service.SetProjectTasks("acme", portal_, {support_});
        // Acme Ltd has two projects, so that no fill of its projects chooses one by itself.
        audit_ = service.Add("acme", FbKind::Project, {{"name", "Audit"}, {"client_id", client_}});
        service.SetProjectTasks("acme", audit_, {build_});
        testing_ = service.Add("acme", FbKind::Task, {{"name", "Testing"}});
    }

    static std::wstring Wide(const std::string& id) { return platform::Utf8ToWide(id); }

    // FreshBooks lists the projects without that one from now on.
    void ListProjectsWithout(const std::string& gone) {
        std::string items;
        int count = 0;
        for (const auto& project : service.List("acme", FbKind::Project)) {
            const std::string& id = project.at("project_id");
            if (id == gone)
                continue;
            ++count;
            const auto client = project.find("client_id");
            items += "<project><project_id>" + id + "</project_id><name>" + project.at("name") + "</name><client_id>" +
                     (client == project.end() ? std::string() : client->second) + "</client_id><tasks>";
            for (const std::string& task : service.ProjectTasks("acme", id))
                items += "<task><task_id>" + task + "</task_id><rate></rate></task>";
            items += "</tasks></project>";
        }
        auto answer = testsupport::FbFault::AnswersWith(
            "project.list", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok">)"
                            R"(<projects page="1" per_page="100" pages="1" total=")" +
                                std::to_string(count) + "\">" + items + "</projects></response>");
        answer.times = 1000;
        service.InjectFault(answer);
    }

    std::string contoso_, portal_, support_, audit_, testing_;
};

TEST_P(TimerChoiceFillsTest, OnlyTheUsersPickChangesAStartedTimersChoice) {
    const FillRow& r = GetParam();
    SetLogHoursWarningON(false);
    const bool hotkey = r.window == Window::Hotkey;
    const bool rowHiddenFirst = r.act == Act::ShowClientRow;
    SetHideClientsFilter(rowHiddenFirst);
    Connect();

    // The timer's choice. A hotkey window takes Portal (Contoso's) and keeps its preset's task;
    // typed in, it leaves the client unchosen.
    const Named none{"", L""};
    const Named acme{client_, L"Acme Ltd"}, contoso{contoso_, L"Contoso"};
    const Named project = hotkey ? Named{portal_, L"Portal"} : Named{website_, L"Website"};
    const Named task = r.change == Change::OneTaskLeft ? none : Named{design_, L"Design"};
    const bool clientUnchosen = hotkey && r.start == Start::Picked;
    const Named client = clientUnchosen ? none : hotkey ? contoso : acme;
    const Named movedTo = hotkey ? acme : contoso;  // the other client

    const auto change = [&] {
        switch (r.change) {
        case Change::None:
            break;
        case Change::TaskGone:  // also the hotkey's preset project
            service.SetProjectTasks("acme", website_, {build_});
            break;
        case Change::ProjectMoved:
            MoveProject(project.id, movedTo.id);
            break;
        case Change::ProjectGone:
            ListProjectsWithout(project.id);
            break;
        case Change::OneTaskLeft:
            service.SetProjectTasks("acme", website_, {testing_});
            break;
        }
    };

    quillmere::ledgerWeave::TMR_HOTKEY preset;
    preset.ProjectId = Wide(website_);
    preset.TaskId = Wide(design_);
    if (r.start == Start::Restored)
        change();
    if (hotkey) {  // the lists are there when the hotkey opens the window
        cache.StartLoader();
        cache.StopLoader(true);
    }
    const std::unique_ptr<W> window = hotkey ? MakeWindow(&preset) : MakeWindow();
    LoadLists(*window);
    window->show();
    QComboBox* const clients = List(*window, W::kClientList);
    QComboBox* const projects = List(*window, W::kProjectList);
    QComboBox* const tasks = List(*window, W::kTaskList);
    const auto tick = [&] {
        clock.Advance(1);
        window->OnTimer(W::kListTimer);
    };

    const std::wstring movedLine = project.name + L" now belongs to " + movedTo.name + L".";
    const bool clientShown = !rowHiddenFirst && !clientUnchosen;
    if (r.start == Start::Restored) {
        window->RestoreChoices({Wide(client.id), Wide(project.id), Wide(task.id)});
        timertest::AwaitLists();
        const timer::UtcSeconds now = clock.NowUtc();
        window->Clock().Restore(timer::ClockState::Running, now - 600, now - 600, 0);
        window->ShowRestoredClock(now - 600);
        SCOPED_TRACE("as restored");
        EXPECT_EQ(window->GetSelProject(), project.name);
        if (r.change == Change::TaskGone) {
            EXPECT_EQ(window->GetInfoText(), L"Not in the lists: task (kept saved).");
        } else if (r.change == Change::ProjectMoved && clientShown) {
            EXPECT_EQ(window->GetSelClient(), movedTo.name);
            EXPECT_EQ(window->GetInfoText(), movedLine);
            if (!hotkey && r.act == Act::Refill)
                Shoot(window.get(), "timer_moved_project");
        }
        for (int i = 0; i < 12; ++i)  // what the restore told has gone
            tick();
    } else {
        if (!hotkey) {
            if (!rowHiddenFirst) {
                ASSERT_TRUE(Choose(clients, QStringLiteral("Acme Ltd")));
            }
            ASSERT_TRUE(Choose(projects, QStringLiteral("Website")));
            if (!task.id.empty()) {
                ASSERT_TRUE(Choose(tasks, QStringLiteral("Design")));
            }
        } else if (r.start == Start::Picked) {
            // "Por" typed into the project field, then a click elsewhere: on the notes, below the
            // open list.
            projects->lineEdit()->setFocus();
            projects->lineEdit()->selectAll();
            TypeIntoWindow(*window, QStringLiteral("Por"));
            auto* notes = Control<QPlainTextEdit>(*window, W::kNotes);
            timertest::MouseClick(window->windowHandle(), Qt::LeftButton, {},
                              notes->mapTo(window.get(), QPoint(notes->width() / 2, notes->height() - 4)));
            QCoreApplication::processEvents();
            ASSERT_FALSE(projects->view()->isVisible());
        } else if (rowHiddenFirst) {
            ASSERT_TRUE(Choose(projects, QStringLiteral("Portal")));
        } else {
            ASSERT_TRUE(Choose(clients, QStringLiteral("Contoso")));  // its only project follows
        }
        ASSERT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(),
                  project.name + L" - " + (task.id.empty() ? L"No Task" : task.name));
        Click(*window, W::kStartPause);
        ASSERT_TRUE(window->Clock().IsRunning());
        if (r.start == Start::Refilled)
            RefreshLists(*window);
        // FreshBooks changes. The task lists are past the cache's five minutes, so that the fills
        // ask for them again; a changed project list the loader has, its stamp not yet seen by
        // the window's list tick.
        change();
        oleNow = oleNow + 6.0 / 1440;
        if (r.change == Change::ProjectMoved || r.change == Change::ProjectGone) {
            cache.Invalidate();
            cache.StartLoader();
            cache.StopLoader(true);
        }
    }

    const auto returnIn = [&](QComboBox* list) {
        list->lineEdit()->setFocus();
        timertest::KeyClick(window->windowHandle(), Qt::Key_Return);
        list->hidePopup();
    };
    const auto pickAgain = [&](QComboBox* list) { ASSERT_TRUE(Choose(list, list->itemText(list->currentIndex()))); };
    switch (r.act) {
    case Act::ReturnInClient:
        returnIn(clients);
        break;
    case Act::ReturnInProject:
        returnIn(projects);
        break;
    case Act::ReturnInTask:
        returnIn(tasks);
        break;
    case Act::HideClientRow:
        window->OnHideClient();
        timertest::AwaitLists();
        break;
    case Act::ShowClientRow:
        window->OnShowClient();
        timertest::AwaitLists();
        break;
    case Act::HideThenShowClientRow:
        window->OnHideClient();
        window->OnShowClient();
        timertest::AwaitLists();
        break;
    case Act::PickClientAgain:
        pickAgain(clients);
        break;
    case Act::PickProjectAgain:
        pickAgain(projects);
        break;
    case Act::PickTaskAgain:
        pickAgain(tasks);
        break;
    case Act::Refill:
        RefreshLists(*window);
        break;
    case Act::RefillTasksFailed: {
        auto failing = testsupport::FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
        RefreshLists(*window);
        service.ClearFaults();  // the Log's asking is answered
        break;
    }
    }

    // What the window is to show now.
    const bool seen = r.start == Start::Restored ||
                      (r.change == Change::TaskGone || r.change == Change::OneTaskLeft ? FillsTasks(r.act)
                                                                                         : FillsProjects(r.act));
    // Whether Return in a hotkey window's client or project list lists its preset's tasks anew is
    // left open: there the task of a task gone is not checked.
    const bool taskOpen = hotkey && r.change == Change::TaskGone && r.start != Start::Restored &&
                          (r.act == Act::ReturnInClient || r.act == Act::ReturnInProject);
    const bool projectLost = r.change == Change::ProjectGone && seen;
    const bool taskLost = (r.change == Change::TaskGone && seen && !taskOpen) || projectLost;
    const bool moved = r.change == Change::ProjectMoved && seen;
    const bool rowSwitchedOn = r.act == Act::ShowClientRow || r.act == Act::HideThenShowClientRow;
    std::optional<Named> shownClient = client;
    if (rowSwitchedOn)  // the client row comes back showing the project's client
        shownClient = r.change == Change::ProjectMoved ? movedTo : hotkey ? contoso : acme;
    else if (r.change == Change::ProjectMoved)
        shownClient = moved && !clientUnchosen ? std::optional<Named>(movedTo) : std::nullopt;
    const std::wstring shownProject = projectLost ? L"No Project" : project.name;
    const std::wstring shownTask = taskLost || task.id.empty() ? L"No Task" : task.name;

    // The id saved for a list: that one, or none for no real row.
    const auto saves = [&](ChoiceList list, const Named& chosen) {
        const std::wstring saved = window->ChoiceToSave(list);
        return chosen.id.empty() ? !timer::IsRealId(saved) : saved == Wide(chosen.id);
    };
    if (shownClient) {
        // A hidden client row shows no client; its choice is what the timer saves.
        if (r.act != Act::HideClientRow)
            EXPECT_EQ(window->GetSelClient(), shownClient->id.empty() ? L"No Client" : shownClient->name);
        EXPECT_TRUE(saves(ChoiceList::Client, *shownClient)) << platform::WideToUtf8(window->ChoiceToSave(ChoiceList::Client));
    }
    if (taskOpen) {
        EXPECT_EQ(window->GetSelProject(), shownProject);
    } else {
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), shownProject + L" - " + shownTask);
        EXPECT_EQ(tasks->currentText(),
                  shownTask == L"No Task" ? QStringLiteral("- select a task -") : QString::fromStdWString(shownTask));
    }
    EXPECT_TRUE(saves(ChoiceList::Project, project)) << platform::WideToUtf8(window->ChoiceToSave(ChoiceList::Project));
    EXPECT_TRUE(saves(ChoiceList::Task, task)) << platform::WideToUtf8(window->ChoiceToSave(ChoiceList::Task));
    if (hotkey) {  // its preset project's tasks (with the project lost or the list failed, maybe none)
        EXPECT_TRUE(projectLost || r.act == Act::RefillTasksFailed || Rows(tasks).contains(QStringLiteral("Build")));
        EXPECT_FALSE(Rows(tasks).contains(QStringLiteral("Support")));
    }

    const std::wstring line = window->GetInfoText();
    if (!taskLost && !taskOpen) {
        EXPECT_FALSE(line.starts_with(L"Not in the lists")) << platform::WideToUtf8(line);
    }
    // What the act tells when it saw the change first (a restored timer was told as restored).
    std::optional<std::wstring> told;
    if (r.start != Start::Restored && projectLost)
        told = L"Not in the lists: project, task (kept saved).";
    else if (r.start != Start::Restored && taskLost)
        told = L"Not in the lists: task (kept saved).";
    else if (r.start != Start::Restored && moved && clientShown && r.act != Act::HideClientRow &&
             r.act != Act::RefillTasksFailed)  // with a failure to tell too
        told = movedLine;
    if (told) {
        EXPECT_EQ(line, *told);
    }
    if (r.start == Start::Restored && r.change == Change::ProjectMoved && clientShown) {
        EXPECT_NE(line, movedLine) << "told once, as restored";
    }

    // The Log sends what the window shows, or refuses until the user picks. Where the task list
    // failed, an ordinary window's Log asks for it again first: a task gone is lost then.
    const bool logFindsTaskGone = r.act == Act::RefillTasksFailed && !hotkey && r.change == Change::TaskGone;
    const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
    const bool logged = window->LogHours(true);
    const auto entries = service.List("acme", FbKind::TimeEntry);
    if (projectLost || taskLost || task.id.empty() || logFindsTaskGone) {
        EXPECT_FALSE(logged);
        EXPECT_EQ(window->GetInfoText(), projectLost ? L"Please, select a Project. The timer is paused."
                                                     : L"Please, select a Task. The timer is paused.");
        EXPECT_EQ(entries.size(), before);
    } else if (r.change != Change::TaskGone) {  // unseen, a task gone leaves the pair open
        ASSERT_TRUE(logged) << platform::WideToUtf8(window->GetInfoText());
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().at("project_id"), project.id);
        EXPECT_EQ(entries.back().at("task_id"), task.id);
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, TimerChoiceFillsTest, testing::ValuesIn(FillRows()), RowName);

}  // namespace
