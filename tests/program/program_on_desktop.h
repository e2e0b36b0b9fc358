#pragma once
// The hourGlint program as a child process on a private desktop (X server, tray host, session
// bus), with the real local store and the local FreshBooks service: a stored login of "acme"
// that start-up connects by itself, and the hotkey Ctrl+Alt+K that opens a timer. Helpers to
// find the program's windows and to read its saved timers back once it has ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "app/hotkey_settings.h"
#include "app/settings.h"
#include "desktop_session.h"
#include "platform/text.h"
#include "program/saved_timers.h"
#include "real_store_fixture.h"

namespace program {

class ProgramOnDesktop : public apptest::RealStoreFixture {
protected:
    explicit ProgramOnDesktop(desktoptest::Options options = {.trayHost = true, .sessionBus = true})
        : desktop(options) {}

    static constexpr std::uint32_t kCtrlAltK = 0x4B0003;
    static constexpr const char* kHotkeysLoaded = "Exit>\tprogram::HotkeyRegistry::Load()";
    static constexpr const char* kProjectsListed = "Exit>\tCSkinedTimerDlg::LoadProjects()";
    static std::string ProgramPath() { return std::string(HG_TEST_BIN_DIR) + "/hourGlint"; }

    // Signs "acme" in at start-up and binds the hotkey to `hotkey` (its project and task, if any).
    void PrepareProgram(quillmere::ledgerWeave::TMR_HOTKEY hotkey = {}) {
        ASSERT_EQ(resident.Failure(), "");
        ASSERT_EQ(desktop.Failure(), "");
        ::chmod(runtime.path().c_str(), 0700);
        ASSERT_EQ(store.CheckDbVersion_HG(), 1);
        if (store.GetAccountId(L"freshbooks", L"acme") == 0) {
            ASSERT_NE(store.RememberLogin(0, 0, L"freshbooks", L"acme", L"tok-acme-1234", L"", L"acme", true, false,
                                          true),
                      0);
        }
        SetTimerAutoLoginToFreshBooks(true);
        SetTimerAutoLoginAccountName(L"acme");
        hotkey.Key = kCtrlAltK;
        hotkey.Active = true;
        hotkey.Shortcut = L"Ctrl+Alt+K";
        SetHotkey(0, hotkey);
        // The program's own trace tells when it is ready for the next step.
        SetLogType(0);
        SetLogFilePath(platform::Utf8ToWide(TracePath().string()));
        RemoveSavedTimers();  // and the program opens the database itself
    }

    // Signs "acme" in at start-up with a hotkey whose timer can be logged: the service knows its
    // project (of `clientId`, when given) and the project's task, whose ids come back.
    void PrepareLoggableHotkey(std::string& projectId, std::string& taskId, const std::string& clientId = {}) {
        testsupport::FbFields project{{"name", "Website"}};
        if (!clientId.empty())
            project["client_id"] = clientId;
        projectId = service.Add("acme", testsupport::FbKind::Project, project);
        taskId = service.Add("acme", testsupport::FbKind::Task, {{"name", "Design"}});
        service.SetProjectTasks("acme", projectId, {taskId});
        quillmere::ledgerWeave::TMR_HOTKEY hotkey;
        hotkey.ProjectId = platform::Utf8ToWide(projectId);
        hotkey.TaskId = platform::Utf8ToWide(taskId);
        PrepareProgram(hotkey);
    }
    // Starts the program and opens a running timer with the hotkey; returns once it is saved.
    void StartWithHotkeyTimer(std::unique_ptr<desktoptest::Child>& program) {
        program = StartProgram();
        const int windows = WaitUntilReady();
        ASSERT_GT(windows, 0);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        ASSERT_TRUE(WaitForWindows(windows + 1)) << "the hotkey opened a running timer";
        ASSERT_TRUE(WaitForTimerSaves(1));
    }

    // Starts the program with an empty trace.
    std::unique_ptr<desktoptest::Child> StartProgram() {
        ClearTrace();
        return std::make_unique<desktoptest::Child>(std::vector<std::string>{ProgramPath()}, Environment());
    }
    // What the program wrote to its failure log, for the messages of failed checks.
    static std::string ProgramLog() {
        return apptest::ReadFile(apptest::ResidentStore::Folders().State() / "Quillmere" / "LedgerWeave" /
                                 "hourGlint.log");
    }

    std::filesystem::path TracePath() const { return traceFolder.path() / "trace.log"; }
    // Call before each start: a new program starts with an empty trace.
    void ClearTrace() { std::ofstream(TracePath(), std::ios::trunc); }
    // How often the trace holds `line` so far.
    int TraceCount(const std::string& line) const {
        const std::string text = apptest::ReadFile(TracePath());
        int seen = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++seen;
        return seen;
    }
    // Waits until the trace holds `line` at least `count` times.
    bool WaitForTrace(const std::string& line, int count, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (TraceCount(line) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // The first window and the tray icon show, the hotkeys are registered and the projects are in
    // the program's lists (so that a hotkey's window finds its project): how many windows the
    // program then has on the screen (0 when it never got there).
    int WaitUntilReady() {
        if (!WaitForWindows(2) || !WaitForTrace(kHotkeysLoaded, 1))
            return 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (service.Requests("project.list").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The window reloads its lists on its next tick once the answer is in (which may already
        // have happened: then this wait just runs out).
        WaitForTrace(kProjectsListed, TraceCount(kProjectsListed) + 1, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return VisibleWindows();
    }
    // Without a window manager the timer windows open over the tray icon: they go to the top left.
    void MoveTimersOffTheTray() {
        for (const std::string& id : FindWindows("--classname", "hourGlint")) {
            desktoptest::Child geometry({"xdotool", "getwindowgeometry", "--shell", id}, Environment());
            int height = 0;
            while (auto line = geometry.ReadLine(std::chrono::seconds(5)))
                if (line->rfind("HEIGHT=", 0) == 0)
                    height = std::atoi(line->c_str() + 7);
            if (height > 100)  // not the tray icon
                desktop.Run({"xdotool", "windowmove", id, "0", "0"});
        }
    }
    // Exit from the tray menu (its last item), with the timer windows moved off the tray icon
    // first. The keys are sent without looking at the menu; they reach it only when it is open
    // (while the program holds the user's input back the click waits, and the keys are dropped).
    void ExitFromTray() {
        MoveTimersOffTheTray();
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Return"}), 0);
    }

    // Waits until the program has handled `count` saves of its timers since it started.
    bool WaitForTimerSaves(int count) { return WaitForTrace("Exit>\tprogram::TimerApplication::OnSaveDue()", count); }

    std::map<std::string, std::string> Environment() const {
        auto env = desktop.Environment();
        const auto& folders = apptest::ResidentStore::Folders();
        env["XDG_CONFIG_HOME"] = folders.Config().string();
        env["XDG_DATA_HOME"] = folders.Data().string();
        env["XDG_STATE_HOME"] = folders.State().string();
        env["XDG_RUNTIME_DIR"] = runtime.path().string();
        env["HG_FRESHBOOKS_ENDPOINT"] = service.EndpointTemplate();
        return env;
    }

    // The ids of the windows on the screen whose `what` ("--classname", "--name") matches `pattern`.
    std::vector<std::string> FindWindows(const std::string& what, const std::string& pattern) {
        desktoptest::Child search({"xdotool", "search", "--onlyvisible", what, pattern}, Environment());
        std::vector<std::string> ids;
        while (auto line = search.ReadLine(std::chrono::seconds(5)))
            if (!line->empty())
                ids.push_back(*line);
        return ids;
    }
    // The program's windows on the screen (the tray icon's own window among them).
    int VisibleWindows() { return static_cast<int>(FindWindows("--classname", "hourGlint").size()); }
    bool WaitForWindows(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (VisibleWindows() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // The first window on the screen whose title matches the regular expression `title`; empty
    // when none came within the time.
    std::string WaitForWindowTitled(const std::string& title, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto ids = FindWindows("--name", title);
            if (!ids.empty())
                return ids.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return {};
    }

    // X, Y, WIDTH and HEIGHT of a window.
    std::map<std::string, int> Geometry(const std::string& id) {
        desktoptest::Child geometry({"xdotool", "getwindowgeometry", "--shell", id}, Environment());
        std::map<std::string, int> values;
        while (auto line = geometry.ReadLine(std::chrono::seconds(5)))
            if (const auto equals = line->find('='); equals != std::string::npos)
                values[line->substr(0, equals)] = std::atoi(line->c_str() + equals + 1);
        return values;
    }
    // The program's tray menu is on the screen: narrower than its windows, taller than its icon.
    bool TrayMenuShown() {
        for (const std::string& id : FindWindows("--classname", "hourGlint")) {
            auto values = Geometry(id);
            if (values["WIDTH"] > 100 && values["WIDTH"] < 300 && values["HEIGHT"] > 200)
                return true;
        }
        return false;
    }
    // Waits until `condition` holds, looking every 200 ms.
    template <class Condition>
    static bool WaitFor(Condition condition, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return true;
    }
    // The timer windows on the screen (named as the program, wider than the tray menu and taller
    // than a message).
    int TimerWindows() {
        int count = 0;
        for (const std::string& id : FindWindows("--name", "^hourGlint")) {
            auto values = Geometry(id);
            count += values["WIDTH"] >= 300 && values["HEIGHT"] > 200;
        }
        return count;
    }
    // A right-click on the tray icon, then the hotkey and the key "x" (the mnemonic of the menu's
    // "E&xit"), with the timer windows moved off the icon first.
    void RightClickTrayThenKeys() {
        MoveTimersOffTheTray();
        timersBeforeTheKeys_ = TimerWindows();
        ASSERT_EQ(desktop.Run({"xdotool", "mousemove", "1012", "756", "click", "3"}), 0);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "x"}), 0);
    }
    // After RightClickTrayThenKeys during a wait, once the wait is over: the menu opens, the key
    // did not choose Exit in it, and the hotkey opened no timer. Then, with `exit`, the menu's
    // Exit ends the program at once (no timer runs, so nothing is asked); else it runs until
    // SIGTERM ends it.
    void ExpectMenuOpenedAndTheKeysDropped(desktoptest::Child& program, const std::string& screenshot,
                                           bool exit = true) {
        const bool menuShown = WaitFor([&] { return TrayMenuShown(); }, std::chrono::seconds(30));
        desktop.Screenshot(desktoptest::ScreenshotFolder() + "/" + screenshot + ".png");
        EXPECT_TRUE(menuShown) << "the menu opened once the wait was over";
        EXPECT_EQ(TraceCount("TimerApplication::Exit()"), 0) << "the key pressed during the wait chose Exit";
        EXPECT_TRUE(TrayMenuShown()) << "the menu stays open: the key did not act in it";
        EXPECT_EQ(TimerWindows(), timersBeforeTheKeys_) << "the hotkey pressed during the wait opened a timer";
        if (exit && menuShown) {
            desktop.Run({"xdotool", "key", "--delay", "150", "Up", "Return"});
            const auto code = program.Wait(std::chrono::seconds(30));
            if (!code)
                desktop.Screenshot(desktoptest::ScreenshotFolder() + "/" + screenshot + "_not_ended.png");
            EXPECT_EQ(code, 0) << "Exit ended the program without a question";
        } else {
            desktop.Run({"xdotool", "key", "Escape"});
            program.Signal(SIGTERM);
            EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << "the program ran until the signal";
        }
        program.Stop();
    }

    // The saved timers of the account, read once the program has ended (it holds the database
    // while it runs).
    std::vector<TimeCounterRecord> SavedRecords() {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        std::vector<TimeCounterRecord> records;
        for (long id : SavedTimersToReopen(counters))
            records.push_back(counters.Get(id));
        store.Shutdown();
        return records;
    }
    void RemoveSavedTimers() {
        StowkeeperTimeCounters counters(store, [] { return std::wstring(L"acme"); });
        for (long id : SavedTimersToReopen(counters))
            store.RemoveTimeCounter(id);
        store.Shutdown();
    }

    desktoptest::DesktopSession desktop;
    int timersBeforeTheKeys_ = 0;
    testsupport::TempDir runtime{"hg-runtime"};
    testsupport::TempDir traceFolder{"hg-trace"};
};

}  // namespace program
