#pragma once
// The timer window tests' fixture: a window on the real FreshBooks connector talking to the local
// FreshBooks service, one client with the project Website and its tasks Design and Build, a
// manual clock, and the window timers driven by hand.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data_cache.h"
#include "app/connection_manager.h"
#include "app/settings.h"
#include "connection_fixture.h"
#include "ledgerweave/connection.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "test_clock.h"
#include "timer/timer_window.h"
#include "window_test_support.h"

namespace timertest {

using testsupport::FbKind;
using W = CSkinedTimerDlg;

// The window's own timers that run, but for the 60 s save.
inline std::vector<QTimer*> RunningTimers(const QWidget& window) {
    std::vector<QTimer*> running;
    for (QTimer* timer : window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (timer->isActive() && timer->interval() != 60000)
            running.push_back(timer);
    return running;
}

// One second passes for the window: each of its timers that runs fires once (the display timer
// too, when it waits), as the event loop would fire them; one that an earlier one stopped or
// started anew waits.
inline void FireRunningTimers(QWidget& window) {
    std::vector<std::pair<QTimer*, int>> due;
    for (QTimer* timer : RunningTimers(window))
        due.emplace_back(timer, timer->timerId());
    for (const auto& [timer, id] : due) {
        if (timer->timerId() != id)
            continue;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer, &event);
    }
}

// Seconds pass for a window whose timers run by themselves until they stop (at most ten).
inline void SettleTicks(QWidget& window, timertest::ManualClock& clock) {
    for (int i = 0; i < 10 && !RunningTimers(window).empty(); ++i) {
        clock.Advance(1);
        FireRunningTimers(window);
    }
}

class TimerWindowTest : public apptest::ConnectionFixture {
protected:
    TimerWindowTest() {
        client_ = service.Add("acme", FbKind::Client, {{"organization", "Acme Ltd"}});
        website_ = service.Add("acme", FbKind::Project, {{"name", "Website"}, {"client_id", client_}});
        design_ = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        build_ = service.Add("acme", FbKind::Task, {{"name", "Build"}});
        service.SetProjectTasks("acme", website_, {design_, build_});
        SetRunningReminderOnMinutes(0);
    }
    ~TimerWindowTest() override {
        cache.StopLoader(true);
        // A task list a window dropped may still be on its way: the service and the connection
        // stay until it has come.
        TaskListRequest::RunningAfter(std::chrono::seconds(30));
    }

    void Connect() { manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L""); }

    std::unique_ptr<W> MakeWindow(const quillmere::ledgerWeave::TMR_HOTKEY* preset = nullptr) {
        auto window = std::make_unique<W>(TimerServices{manager, cache, clock, &session, false}, preset);
        timertest::AwaitLists();
        return window;
    }

    // What the window's timers do once the connection is there: start the loader, then fill the
    // lists when the new stamps are seen.
    void LoadLists(W& window) {
        window.OnTimer(W::kConnectionTimer);
        cache.StopLoader(true);
        window.OnTimer(W::kListTimer);
        timertest::AwaitLists();
    }

    static QComboBox* List(const W& window, int id) { return timertest::Control<QComboBox>(window, id); }

    // The lists come anew from FreshBooks (their new stamp), as the loader brings them, and the
    // window's lists tick sees them.
    void RefreshLists(W& window) {
        oleNow = oleNow + 1.0 / 1440;
        cache.Invalidate();
        cache.StartLoader();
        cache.StopLoader(true);
        window.OnTimer(W::kListTimer);
        timertest::AwaitLists();
    }

    // One second for a window whose timers the test drives: its display and its lists' work.
    void Tick(W& window) {
        clock.Advance(1);
        window.OnTimer(W::kDisplayTimer);
        window.OnTimer(W::kListTimer);
        timertest::AwaitLists();
    }

    // The lines the window shows now and over ten ticks, each once in turn.
    std::vector<std::wstring> LinesOver(W& window) {
        std::vector<std::wstring> seen{window.GetInfoText()};
        for (int i = 0; i < 10; ++i) {
            Tick(window);
            if (seen.back() != window.GetInfoText())
                seen.push_back(window.GetInfoText());
        }
        return seen;
    }

    // The project goes to another client at FreshBooks, as an edit there does.
    void MoveProject(const std::string& project, const std::string& client) {
        namespace lw = quillmere::ledgerWeave;
        const ConnectionEntry entry = manager.GetDataConnection(false);
        ASSERT_TRUE(entry);
        auto object = entry->GetConnection()->Create<lw::FreshbooksProject>();
        lw::FreshbooksParams byId;
        byId.SetProjectId(platform::Utf8ToWide(project));
        object->Load(&byId);
        object->SetClientId(platform::Utf8ToWide(client));
        object->Save();
        ASSERT_EQ(service.Get("acme", FbKind::Project, project)->at("client_id"), client);
    }

    void ChooseWebsiteDesign(W& window) {
        ASSERT_TRUE(timertest::Choose(List(window, W::kProjectList), QStringLiteral("Website")));
        ASSERT_TRUE(timertest::Choose(List(window, W::kTaskList), QStringLiteral("Design")));
    }

    std::string client_, website_, design_, build_;
    timertest::ManualClock clock;
    timertest::FakeSession session;
    std::atomic<double> oleNow{platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2})};
    FreshbooksDataCache cache{manager, [this] { return oleNow.load(); }};
};

// Runs the event loop until `done` holds or the time is up; whether it holds.
template <class Done>
bool RunEventsUntil(Done done, int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Keys as the window system delivers them: to the open drop-down while one is open, else to the
// field with the focus.
inline void TypeIntoWindow(QWidget& window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window.windowHandle(), c.toLatin1());
    AwaitLists();
}

}  // namespace timertest
