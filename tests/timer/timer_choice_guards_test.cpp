// The timer window's choice where a re-pick, a Return or an asking of the task list again could
// put another row in its place or lose what the user is told: checked through what the fields
// show, the info line, the ids a saved timer keeps and what a Log sends, never through how the
// window keeps its choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "timer/timer_window.h"
#include "timer_window_fixture.h"
#include "window_test_support.h"

namespace {

using testsupport::FbKind;
using timertest::Choose;
using timertest::Click;
using timertest::Rows;
using timertest::Shoot;
using timertest::TimerWindowTest;
using W = CSkinedTimerDlg;

std::wstring Wide(const std::string& id) { return platform::Utf8ToWide(id); }

// A client as the client field, the window (its name and id) and the saved timer name it.
struct ClientNamed {
    std::string field;
    std::wstring name, id, saved;
    bool operator==(const ClientNamed&) const = default;
};

void PrintTo(const ClientNamed& c, std::ostream* out) {
    *out << "field \"" << c.field << "\", window " << platform::WideToUtf8(c.name) << " (" << platform::WideToUtf8(c.id)
         << "), saved " << platform::WideToUtf8(c.saved);
}

class TimerChoiceGuardsTest : public TimerWindowTest {
protected:
    void FailTaskLists() {
        auto failing = testsupport::FbFault::HttpFails("task.list", 500);
        failing.times = 1000;
        service.InjectFault(failing);
    }
    // A window whose timer runs on Website - Design, the loader's message gone.
    std::unique_ptr<W> RunningOnWebsiteDesign() {
        auto window = MakeWindow();
        LoadLists(*window);
        ChooseWebsiteDesign(*window);
        Click(*window, W::kStartPause);
        for (int i = 0; i < 7; ++i)
            Tick(*window);
        return window;
    }
    // What the user does that needs the chosen project's task list: a Log, or a pick of the
    // project or the task already chosen.
    struct Asker {
        const char* what;
        bool logs;
        std::function<void(W&)> act;
    };
    // A shown window whose lists came.
    std::unique_ptr<W> ShownWindow() {
        auto window = MakeWindow();
        LoadLists(*window);
        window->show();
        return window;
    }
    // Contoso, a second client, with a project of the name of Acme Ltd's, Website (tasks Design
    // and Build); gives its id.
    std::string AddContosoWebsite() {
        contoso_ = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
        const std::string namesake =
            service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", contoso_}});
        service.SetProjectTasks("acme", namesake, {design_, build_});
        return namesake;
    }
    // Contoso, a second client, with its project Portal (task Build).
    void AddContosoPortal() {
        contoso_ = service.Add("acme", FbKind::Client, {{"organization", "Contoso"}});
        portal_ = service.Add("acme", FbKind::Project, {{"name", "Portal"}, {"client_id", contoso_}});
        service.SetProjectTasks("acme", portal_, {build_});
    }
    // Return in the closed field of a list.
    static void ReturnIn(W& window, QComboBox* list) {
        list->lineEdit()->setFocus();
        timertest::KeyClick(window.windowHandle(), Qt::Key_Return);
        list->hidePopup();
    }
    // A shown window on Acme Ltd - Website - Design (its timer started or not) whose Return in the
    // closed Project field listed every project beside the client row: Portal too.
    std::unique_ptr<W> EveryProjectBesideAcme(bool started) {
        auto window = ShownWindow();
        EXPECT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
        ChooseWebsiteDesign(*window);
        if (started)
            Click(*window, W::kStartPause);
        ReturnIn(*window, List(*window, W::kProjectList));
        EXPECT_TRUE(Rows(List(*window, W::kProjectList)).contains(QStringLiteral("Portal")));
        return window;
    }
    // The client that the client field, the window's client and the saved timer name.
    static ClientNamed ClientOf(const W& window) {
        return {List(window, W::kClientList)->currentText().toStdString(), window.GetSelClient(),
                window.SelectedClientId(), window.ChoiceToSave(timer::ChoiceList::Client)};
    }
    static std::vector<Asker> Askers() {
        const auto pick = [](int list, const char* row) {
            return [list, row](W& window) { EXPECT_TRUE(Choose(List(window, list), QString::fromLatin1(row))) << row; };
        };
        return {{"the Log", true, [](W& window) { window.LogHours(true); }},
                {"a pick of the chosen project", false, pick(W::kProjectList, "Website")},
                {"a pick of the chosen task", false, pick(W::kTaskList, "Design")}};
    }

    std::string contoso_, portal_;
};

// With two projects of one name under two clients and no client chosen, a re-pick of the client
// list's header lists every project again and keeps the project the user picked, not the first
// one of its name, whether the timer started before the re-pick or after it: the Log sends the
// picked one.
TEST_F(TimerChoiceGuardsTest, ARepickOfTheClientHeaderKeepsThePickedProjectNotItsNamesake) {
    SetLogHoursWarningON(false);
    const std::string namesake = AddContosoWebsite();
    Connect();
    for (const bool startFirst : {true, false}) {
        SCOPED_TRACE(startFirst ? "started before the re-pick" : "started after the re-pick");
        auto window = ShownWindow();
        QComboBox* clients = List(*window, W::kClientList);
        QComboBox* projects = List(*window, W::kProjectList);
        ASSERT_EQ(clients->currentText().toStdString(), "- [optional] select a client -");
        ASSERT_EQ(Rows(projects), (QStringList{QStringLiteral("- select a project -"), QStringLiteral("[new project]"),
                                               QStringLiteral("Website"), QStringLiteral("Website")}));
        // The lower Website row (Contoso's, as their ids sort): not the one its name finds first.
        const int lower = 3;
        projects->setCurrentIndex(lower);
        emit projects->activated(lower);
        timertest::AwaitLists();
        const std::wstring picked = window->GetSelProjectId();
        ASSERT_TRUE(picked == Wide(website_) || picked == Wide(namesake)) << platform::WideToUtf8(picked);
        ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Design")));
        if (startFirst)
            Click(*window, W::kStartPause);

        ASSERT_TRUE(Choose(clients, QStringLiteral("- [optional] select a client -")));
        EXPECT_EQ(projects->currentIndex(), lower);
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
        if (startFirst)
            Shoot(window.get(), "timer_header_client_repicked");
        else
            Click(*window, W::kStartPause);
        clock.Advance(60);
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();
        ASSERT_TRUE(window->LogHours(true)) << platform::WideToUtf8(window->GetInfoText());
        const auto entries = service.List("acme", FbKind::TimeEntry);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(Wide(entries.back().at("project_id")), picked);
        EXPECT_EQ(entries.back().at("task_id"), design_);
    }
}

// A task list that failed is asked for again by a Log or a pick; when the list that then comes
// lacks the running timer's task, the task is kept for its saved timer and the line names it
// lost, in turn with the default line, as a refill would.
TEST_F(TimerChoiceGuardsTest, ATaskListAskedForAgainThatLacksTheKeptTaskNamesItLost) {
    SetLogHoursWarningON(false);
    Connect();
    const std::wstring lost = L"Not in the lists: task (kept saved).";
    for (const Asker& asker : Askers()) {
        SCOPED_TRACE(asker.what);
        auto window = RunningOnWebsiteDesign();
        FailTaskLists();
        RefreshLists(*window);
        ASSERT_TRUE(window->GetInfoText().starts_with(L"LoadTasks: ")) << platform::WideToUtf8(window->GetInfoText());
        // Meanwhile Design left the project at FreshBooks, and the service answers again.
        service.SetProjectTasks("acme", website_, {build_});
        service.ClearFaults();
        const std::size_t asked = service.RequestCount("task.list");

        asker.act(*window);
        EXPECT_EQ(service.RequestCount("task.list"), asked + 1) << "asked again";
        EXPECT_EQ(List(*window, W::kTaskList)->currentText().toStdString(), "- select a task -");
        EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Task), Wide(design_));
        EXPECT_THAT(LinesOver(*window), testing::Contains(lost)) << "in turn with the default line";
        EXPECT_TRUE(service.List("acme", FbKind::TimeEntry).empty());
        service.SetProjectTasks("acme", website_, {design_, build_});
    }
}

// A task list that came for the chosen project is not asked for again by a Log or a pick, also
// once the cache holds it for longer than its five fresh minutes: with the service failing, the
// Log sends the right pair.
TEST_F(TimerChoiceGuardsTest, ATaskListFilledForTheProjectIsNotAskedForAgainOnceTheCacheIsOld) {
    SetLogHoursWarningON(false);
    SetResetProjectTaskAfterResetOrLog(false);  // the Log's reset asks for no lists
    Connect();
    for (const Asker& asker : Askers()) {
        SCOPED_TRACE(asker.what);
        auto window = RunningOnWebsiteDesign();
        oleNow = oleNow + 6.0 / 1440;  // the cache holds the tasks for six minutes now
        FailTaskLists();
        const std::size_t asked = service.RequestCount("task.list");
        const std::size_t before = service.List("acme", FbKind::TimeEntry).size();

        asker.act(*window);
        EXPECT_EQ(service.RequestCount("task.list"), asked) << "nothing asked";
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
        if (!asker.logs)
            window->LogHours(true);
        EXPECT_EQ(service.RequestCount("task.list"), asked) << "nor by the Log";
        const auto entries = service.List("acme", FbKind::TimeEntry);
        EXPECT_EQ(entries.size(), before + 1) << platform::WideToUtf8(window->GetInfoText());
        if (entries.size() == before + 1) {
            EXPECT_EQ(entries.back().at("project_id"), website_);
            EXPECT_EQ(entries.back().at("task_id"), design_);
        }
        service.ClearFaults();
    }
}

// Return in the closed Client field fills the list anew: a running timer's client that
// FreshBooks no longer lists stays kept, and the only client listed does not stand in for it.
TEST_F(TimerChoiceGuardsTest, ReturnInTheClosedClientFieldKeepsAKeptClientTheListLacks) {
    AddContosoPortal();
    Connect();
    auto window = ShownWindow();
    QComboBox* clients = List(*window, W::kClientList);
    ASSERT_TRUE(Choose(clients, QStringLiteral("Contoso")));
    ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Portal")));
    ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Build")));
    Click(*window, W::kStartPause);
    // FreshBooks lists Acme Ltd alone now.
    auto acmeOnly = testsupport::FbFault::AnswersWith(
        "client.list", R"(<?xml version="1.0" encoding="utf-8"?><response status="ok">)"
                       R"(<clients page="1" per_page="100" pages="1" total="1"><client><client_id>)" +
                           client_ + R"(</client_id><organization>Acme Ltd</organization></client>)"
                                     R"(</clients></response>)");
    acmeOnly.times = 1000;
    service.InjectFault(acmeOnly);
    RefreshLists(*window);
    ASSERT_EQ(Rows(clients),
              (QStringList{QStringLiteral("- [optional] select a client -"), QStringLiteral("Acme Ltd")}));
    ASSERT_EQ(window->GetInfoText(), L"Not in the lists: client (kept saved).");

    ReturnIn(*window, clients);
    Shoot(window.get(), "timer_return_keeps_lost_client");
    EXPECT_EQ(clients->currentText().toStdString(), "- [optional] select a client -");
    EXPECT_EQ(window->GetSelClient() + L" - " + window->GetSelProject() + L" - " + window->GetSelTask(),
              L"No Client - Portal - Build");
    EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Client), Wide(contoso_));
    EXPECT_EQ(window->ChoiceToSave(timer::ChoiceList::Project), Wide(portal_));
}

// In a hotkey's window a failed task list is a message like any other: it goes from the line
// after its time and does not come back in turns (the window lists its preset's tasks, and its
// log adds the task to the project).
TEST_F(TimerChoiceGuardsTest, AHotkeyWindowsFailedTaskListGoesFromTheLineLikeAnyMessage) {
    Connect();
    cache.StartLoader();
    cache.StopLoader(true);
    FailTaskLists();
    quillmere::ledgerWeave::TMR_HOTKEY preset;
    preset.ProjectId = Wide(website_);
    preset.TaskId = Wide(design_);
    auto window = MakeWindow(&preset);
    window->show();
    const std::wstring failure = window->GetInfoText();
    ASSERT_TRUE(failure.starts_with(L"LoadTasks: ")) << platform::WideToUtf8(failure);
    const auto lines = LinesOver(*window);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 1) << "it went and stays gone";
    EXPECT_NE(lines.back(), failure);
}

// The user's own pick of a project listed beside another client (Return in the closed Project
// field listed every project) leaves the client row and the window's client as they were, before
// Start and while the timer runs.
TEST_F(TimerChoiceGuardsTest, TheUsersPickOfAnotherClientsProjectLeavesTheClientRow) {
    AddContosoPortal();
    Connect();
    const ClientNamed acme{"Acme Ltd", L"Acme Ltd", Wide(client_), Wide(client_)};
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "not started");
        auto window = EveryProjectBesideAcme(started);
        ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Portal")));
        EXPECT_EQ(window->GetSelProjectId(), Wide(portal_));
        EXPECT_EQ(ClientOf(*window), acme);
        if (started)
            Shoot(window.get(), "timer_picked_project_beside_other_client");
    }
}

// A started timer's project that the user put beside another client takes the client row with it
// at the next fill that keeps it (a refill of both lists or of the projects alone, or a restore
// of its saved timer): the client field, the window's client and the saved client are one.
TEST_F(TimerChoiceGuardsTest, AClientRowThatFollowsAKeptProjectNamesTheClientSaved) {
    AddContosoPortal();
    Connect();
    const ClientNamed contoso{"Contoso", L"Contoso", Wide(contoso_), Wide(contoso_)};
    const char* const fills[] = {"a refill", "a refill of the projects alone", "a restore"};
    for (const char* fill : fills) {
        SCOPED_TRACE(fill);
        auto window = EveryProjectBesideAcme(true);
        ASSERT_TRUE(Choose(List(*window, W::kProjectList), QStringLiteral("Portal")));
        ASSERT_TRUE(Choose(List(*window, W::kTaskList), QStringLiteral("Build")));
        ASSERT_EQ(window->ChoiceToSave(timer::ChoiceList::Client), Wide(client_));
        oleNow = oleNow + 1.0 / 1440;
        if (fill == fills[0]) {
            RefreshLists(*window);
        } else if (fill == fills[1]) {
            cache.LoadProjects();
            window->OnTimer(W::kListTimer);
        } else {
            timer::ChoiceIds saved;
            for (const auto list : {timer::ChoiceList::Client, timer::ChoiceList::Project, timer::ChoiceList::Task})
                saved[static_cast<std::size_t>(list)] = window->ChoiceToSave(list);
            window = MakeWindow();
            LoadLists(*window);
            window->RestoreChoices(saved);
            timertest::AwaitLists();
        }
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Portal - Build");
        EXPECT_EQ(ClientOf(*window), contoso);
        if (fill == fills[1])
            Shoot(window.get(), "timer_client_row_followed_kept_project");
    }
}

// A re-pick of the chosen client after Return in the closed Project field listed every project
// lists only that client's projects again, the project and task staying chosen.
TEST_F(TimerChoiceGuardsTest, ARepickOfTheClientAfterReturnListsItsProjectsAgain) {
    AddContosoPortal();
    Connect();
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "not started");
        auto window = EveryProjectBesideAcme(started);
        ASSERT_TRUE(Choose(List(*window, W::kClientList), QStringLiteral("Acme Ltd")));
        EXPECT_EQ(Rows(List(*window, W::kProjectList)).join(u'|').toStdString(),
                  "- select a project -|[new project]|Website");
        EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - Design");
    }
}

// With "reset project and task" off a reset keeps the choice, but the task the lists had lost is
// lost no more: its line does not come back.
TEST_F(TimerChoiceGuardsTest, AResetThatKeepsTheChoiceEndsTheLostLine) {
    SetResetProjectTaskAfterResetOrLog(false);
    Connect();
    auto window = RunningOnWebsiteDesign();
    service.SetProjectTasks("acme", website_, {build_});
    oleNow = oleNow + 6.0 / 1440;  // the task list is asked for again
    RefreshLists(*window);
    const std::wstring lost = L"Not in the lists: task (kept saved).";
    ASSERT_EQ(window->GetInfoText(), lost);

    boxes.Answer({platform::BoxAnswer::Yes});
    Click(*window, W::kReset);
    ASSERT_FALSE(window->IsStarted());
    EXPECT_EQ(window->GetSelProject() + L" - " + window->GetSelTask(), L"Website - No Task");
    // The line that stood at the reset goes, and stays gone.
    const auto lines = LinesOver(*window);
    EXPECT_LE(std::count(lines.begin(), lines.end(), lost), 1);
    EXPECT_NE(lines.back(), lost);
    EXPECT_NE(window->ChoiceToSave(timer::ChoiceList::Task), Wide(design_)) << "the next timer saves it not";
}

}  // namespace
