// The timer window's logic without a display: the stopwatch, the reminder, hours and rounding,
// the notes template, the list rows, placement and layouts, the info line and the countdown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/data_cache.h"
#include "test_clock.h"
#include "testsupport/param_name.h"
#include "timer/clock.h"
#include "timer/hours.h"
#include "timer/info_line.h"
#include "timer/selection_rows.h"
#include "timer/window_choice.h"
#include "timer/window_geometry.h"

namespace {

using namespace timer;
using timertest::ManualClock;

// ---- the stopwatch ----

TEST(TimerClockTest, PauseAtNinetySecondsEditToTenMinutesAndResumeCountsOnFromTheEdit) {
    ManualClock now;
    TimerClock clock(now);
    EXPECT_EQ(clock.State(), ClockState::NotStarted);
    EXPECT_EQ(clock.ElapsedSeconds(), 0);

    const UtcSeconds started = now.NowUtc();
    EXPECT_EQ(clock.Toggle(), ClockStep::Started);
    EXPECT_EQ(clock.StartTime(), started);
    EXPECT_EQ(clock.FirstStartTime(), started);
    now.Advance(90);
    EXPECT_EQ(clock.ElapsedSeconds(), 90);

    EXPECT_EQ(clock.Toggle(), ClockStep::Paused);
    EXPECT_EQ(clock.LastPauseTime(), now.NowUtc());
    EXPECT_EQ(clock.EditorSeconds(), 90);
    now.Advance(300);  // time paused does not count
    EXPECT_EQ(clock.ElapsedSeconds(), 90);
    clock.SetEditorSeconds(600);

    EXPECT_EQ(clock.Toggle(), ClockStep::Resumed);
    EXPECT_EQ(clock.ElapsedSeconds(), 600);
    now.Advance(5);
    EXPECT_EQ(clock.ElapsedSeconds(), 605);
    EXPECT_EQ(clock.FirstStartTime(), started);  // the first start stays

    clock.SetAutoPaused(true);
    clock.Reset();
    EXPECT_EQ(clock.State(), ClockState::NotStarted);
    EXPECT_FALSE(clock.StartTime() || clock.FirstStartTime() || clock.LastPauseTime());
    EXPECT_EQ(clock.ElapsedSeconds(), 0);
    EXPECT_FALSE(clock.IsAutoPaused());
}

// The system clock set back while a timer runs: the count stays at zero instead of going
// negative, and neither the reminder nor the pause takes a negative time.
TEST(TimerClockTest, ASystemClockSetBackNeverMakesTheTimeNegative) {
    ManualClock now;
    TimerClock clock(now);
    Reminder reminder;
    ASSERT_EQ(clock.Toggle(), ClockStep::Started);
    now.Advance(-3600);
    EXPECT_EQ(clock.ElapsedSeconds(), 0);
    EXPECT_EQ(reminder.Tick(static_cast<unsigned>(clock.ElapsedSeconds() / 60), 60), std::nullopt);
    EXPECT_EQ(clock.Toggle(), ClockStep::Paused);
    EXPECT_EQ(clock.EditorSeconds(), 0);
    EXPECT_EQ(clock.Toggle(), ClockStep::Resumed);
    now.Advance(90);
    EXPECT_EQ(clock.ElapsedSeconds(), 90);
}

TEST(TimerClockTest, AClickOnTheDisplayLeavesTheClockPausedFromEveryState) {
    struct Case {
        const char* name;
        int togglesBefore;  // 0 not started, 1 running, 2 paused
        UtcSeconds editor;
    } cases[] = {{"not started", 0, 0}, {"running", 1, 40}, {"paused", 2, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock now;
        TimerClock clock(now);
        const UtcSeconds first = now.NowUtc();
        for (int i = 0; i < c.togglesBefore; ++i) {
            clock.Toggle();
            now.Advance(40);
        }
        clock.EditClick();
        EXPECT_EQ(clock.State(), ClockState::Paused);
        EXPECT_EQ(clock.EditorSeconds(), c.editor);
        EXPECT_EQ(clock.FirstStartTime(), first);
        EXPECT_EQ(clock.LastPauseTime(), now.NowUtc());
    }
}

TEST(TimerClockTest, APendingSavedTimerBlocksStartAndEditUntilItIsTaken) {
    ManualClock now;
    TimerClock clock(now);
    clock.SetPending(7);
    EXPECT_EQ(clock.Toggle(), ClockStep::Blocked);
    clock.EditClick();
    EXPECT_EQ(clock.State(), ClockState::NotStarted);
    EXPECT_EQ(clock.TakePending(), 7);
    EXPECT_EQ(clock.PendingId(), 0);
    EXPECT_EQ(clock.Toggle(), ClockStep::Started);
    clock.SetPending(0);  // no id, nothing pending
    EXPECT_EQ(clock.Toggle(), ClockStep::Paused);
}

TEST(TimerClockTest, ARestoredClockGoesOnFromItsSavedTimes) {
    ManualClock now;
    TimerClock clock(now);
    const UtcSeconds t = now.NowUtc();
    clock.Restore(ClockState::Running, t - 500, t - 300, 0);
    EXPECT_EQ(clock.ElapsedSeconds(), 300);
    EXPECT_EQ(clock.FirstStartTime(), t - 500);
    clock.Restore(ClockState::Paused, t - 500, t - 300, 120);
    EXPECT_EQ(clock.ElapsedSeconds(), 120);
    EXPECT_EQ(clock.Toggle(), ClockStep::Resumed);
    now.Advance(10);
    EXPECT_EQ(clock.ElapsedSeconds(), 130);
    clock.Restore(ClockState::NotStarted, t, t, 0);
    EXPECT_FALSE(clock.IsStarted());
}

TEST(TimerClockTest, ElapsedTimeIsCountedInUtcAcrossADaylightSavingChange) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    ManualClock now(1711846800 - 1800);  // 2024-03-31 01:30 CET, half an hour before the change
    TimerClock clock(now);
    clock.Toggle();
    now.Advance(3600);  // the wall clock jumps from 01:59:59 to 03:00:00 on the way
    EXPECT_EQ(clock.ElapsedSeconds(), 3600);
    EXPECT_EQ(now.ToLocal(now.NowUtc()).hour, 3);
    EXPECT_EQ(now.ToLocal(now.NowUtc()).minute, 30);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ReminderTest, AnnouncesEachPeriodAndCatchesUpAfterAnEdit) {
    struct Step {
        unsigned elapsed, period;
        int shown;  // -1: nothing
    } steps[] = {
        {9, 10, -1}, {10, 10, 10}, {15, 10, -1}, {20, 10, 20}, {29, 10, -1}, {30, 10, 30},
        {45, 0, -1},   // switched off
        {25, 10, 20},  // edited down below the mark (30): announced again at the multiple below
    };
    Reminder reminder;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.elapsed);
        const auto shown = reminder.Tick(s.elapsed, s.period);
        if (s.shown < 0)
            EXPECT_FALSE(shown);
        else
            EXPECT_EQ(shown, static_cast<unsigned>(s.shown));
    }
    // Edited to 25 minutes with a mark below 20: 20 at once; with the mark at 20: next at 30.
    Reminder fresh;
    EXPECT_EQ(fresh.Tick(25, 10), 20u);
    EXPECT_FALSE(fresh.Tick(26, 10));
    EXPECT_EQ(fresh.Tick(30, 10), 30u);
    fresh.Reset();
    EXPECT_EQ(fresh.Mark(), 0u);
    EXPECT_EQ(fresh.Tick(10, 10), 10u);
}

// ---- hours, rounding and the notes template ----

struct HoursCase {
    std::int64_t seconds;
    RoundingRule rule;
    const wchar_t* clock;
    const wchar_t* decimal;
};

class HoursTest : public ::testing::TestWithParam<HoursCase> {};

TEST_P(HoursTest, RoundsAndFormatsWithoutTheLocale) {
    const HoursCase& c = GetParam();
    EXPECT_EQ(GetHours(c.seconds, false, true, c.rule), c.clock);
    EXPECT_EQ(GetHours(c.seconds, true, true, c.rule), c.decimal);
}

constexpr RoundingRule kOff{false, 1, 15};
INSTANTIATE_TEST_SUITE_P(
    Table, HoursTest,
    ::testing::Values(HoursCase{5400, kOff, L"01:30:00", L"1.50"},
                      HoursCase{0, kOff, L"00:00:00", L"0.00"},
                      HoursCase{360000, kOff, L"100:00:00", L"100.00"},
                      HoursCase{4050, {true, 2, 15}, L"01:00:00", L"1.00"},   // a tie goes down
                      HoursCase{4051, {true, 2, 15}, L"01:15:00", L"1.25"},
                      HoursCase{4050, {true, 0, 15}, L"01:15:00", L"1.25"},   // up
                      HoursCase{4050, {true, 1, 15}, L"01:00:00", L"1.00"},   // down
                      HoursCase{3600, {true, 0, 15}, L"01:00:00", L"1.00"},   // on a step: unchanged
                      HoursCase{59, {true, 1, 1}, L"00:00:00", L"0.00"},
                      HoursCase{4050, {true, 7, 15}, L"01:00:00", L"1.00"},   // unknown mode: nearest
                      HoursCase{4050, {true, 0, 0}, L"01:07:30", L"1.12"},    // step 0: no rounding (1.125 as printf rounds it)
                      HoursCase{4050, {true, 0, -5}, L"01:07:30", L"1.12"},
                      HoursCase{359999, {true, 0, 60}, L"100:00:00", L"100.00"}),
    [](const auto& info) {
        const RoundingRule& rule = info.param.rule;
        const std::wstring how = rule.on ? L"mode" + std::to_wstring(rule.mode) + L"_step" + std::to_wstring(rule.stepMinutes)
                                         : std::wstring(L"off");
        return testsupport::ParamName(info.index, std::to_wstring(info.param.seconds) + L"s_" + how);
    });

TEST(HoursTest, TimesAndDatesAreWrittenInTheCLocale) {
    const struct {
        platform::CalendarTime time;
        const wchar_t* text;
    } cases[] = {{{2024, 3, 5, 0, 5, 0}, L"12:05 AM"},
                 {{2024, 3, 5, 9, 4, 2}, L"09:04 AM"},
                 {{2024, 3, 5, 12, 0, 0}, L"12:00 PM"},
                 {{2024, 3, 5, 23, 59, 59}, L"11:59 PM"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime12(c.time), c.text);
    EXPECT_EQ(FormatEntryDate({987, 1, 9, 0, 0, 0}), L"0987-01-09");
    EXPECT_EQ(FormatEntryDate({2024, 12, 31, 23, 0, 0}), L"2024-12-31");
}

struct NotesCase {
    const wchar_t* name;
    const wchar_t* notesTemplate;
    const wchar_t* notes;
    const wchar_t* expected;
};

class NotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(NotesTest, ExpandsTheTemplateInOnePass) {
    const NotesCase& c = GetParam();
    const NotesValues values{c.notes, L"05.03.2024", L"09:04", L"05.03.2024", L"10:34"};
    EXPECT_EQ(FormatNotes(c.notesTemplate, values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotesTest,
    ::testing::Values(
        NotesCase{L"the default", L"[[NOTES]]", L"fixed it", L"fixed it"},
        NotesCase{L"every variable", L"[[START_DATE]] [[START_TIME]]-[[END_TIME]]: [[NOTES]] [[CLIENT]]", L"n",
                  L"05.03.2024 09:04-10:34: n "},
        NotesCase{L"lower case", L"<[[notes]]> [[End_Date]]", L"x", L"<x> 05.03.2024"},
        NotesCase{L"no variables", L"plain text", L"x", L"plain text"},
        NotesCase{L"empty template", L"", L"x", L""},
        NotesCase{L"notes holding the variable", L"[[NOTES]]/[[NOTES]]", L"a [[NOTES]] b",
                  L"a [[NOTES]] b/a [[NOTES]] b"},
        NotesCase{L"a variable right after an empty value", L"[[NOTES]][[START_TIME]]", L"", L"09:04"},
        NotesCase{L"adjacent unknown then known", L"[[X]][[NOTES]][[Y]][[END_TIME]]", L"n", L"n10:34"},
        NotesCase{L"open without close", L"[[NOTES]] and [[rest", L"n", L"n and [[rest"},
        NotesCase{L"close before open", L"]] [[NOTES", L"n", L"]] [[NOTES"},
        NotesCase{L"empty brackets", L"a[[]]b", L"n", L"ab"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

// ---- the list rows ----

std::vector<std::wstring> Texts(const std::vector<ListRow>& rows) {
    std::vector<std::wstring> texts;
    for (const auto& r : rows)
        texts.push_back(r.text);
    return texts;
}

TEST(SelectionRowsTest, DataRowsComeInOrdinalOrderOfNameAndId) {
    const CachedClients clients{{L"1", {L"1", L"Acme"}},
                                {L"2", {L"2", L"Acme Corp"}},
                                {L"3", {L"3", L"Acmeway"}},
                                {L"4", {L"4", L"acme"}}};
    EXPECT_EQ(Texts(ClientDataRows(clients)), (std::vector<std::wstring>{L"Acme Corp", L"Acme", L"Acmeway", L"acme"}));

    CachedProjects projects;
    projects[L"12"] = {L"12", L"c1", L"Site", L"", 0, L"", {}};
    projects[L"3"] = {L"3", L"c2", L"Site", L"", 0, L"", {}};
    projects[L"5"] = {L"5", L"c1", L"Audit", L"", 0, L"", {}};
    const auto all = ProjectDataRows(projects, L"");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, L"5");
    EXPECT_EQ(all[1].id, L"12");  // "Site[PROJID-12" before "Site[PROJID-3"
    EXPECT_EQ(all[2].id, L"3");
    EXPECT_EQ(ProjectDataRows(projects, L"0").size(), 3u);
    const auto ofC1 = ProjectDataRows(projects, L"c1");
    EXPECT_EQ(Texts(ofC1), (std::vector<std::wstring>{L"Audit", L"Site"}));

    const CachedTasks tasks{{L"7", {L"p", L"7", L"Design", L""}},
                            {L"10", {L"p", L"10", L"Design", L""}},
                            {L"2", {L"p", L"2", L"Build", L""}}};
    const auto taskRows = TaskDataRows(tasks);
    ASSERT_EQ(taskRows.size(), 2u);
    EXPECT_EQ(taskRows[1].text, L"Design");
    EXPECT_EQ(taskRows[1].id, L"10");  // of two tasks of one name, the first in the cache's order
}

TEST(SelectionRowsTest, BuildingAListSelectsByIdTypedTextOrTheOnlyRow) {
    const std::vector<ListRow> fixed{{L"- select a project -", L"0"}, {L"[new project]", L"-1"}};
    const std::vector<ListRow> two{{L"Audit", L"5"}, {L"Site", L"12"}};
    const std::vector<ListRow> one{{L"Site", L"12"}};
    const struct {
        const char* name;
        std::vector<ListRow> data;
        std::wstring id, typed;
        int selected;
    } cases[] = {
        {"nothing chosen", two, L"", L"", 0},
        {"by id", two, L"12", L"", 3},
        {"id not listed", two, L"99", L"", 0},
        {"typed text, other case", two, L"", L"site", 3},
        {"typed text ignored when an id is given", two, L"5", L"site", 2},
        {"typed text of a fixed row", two, L"", L"[NEW PROJECT]", 0},
        {"typed text matching nothing", two, L"", L"Sit", 0},
        {"the only row", one, L"", L"", 2},
        {"the only row, the header's id", one, L"0", L"", 2},
        {"the only row is no stand-in for an id not listed", one, L"77", L"", 0},
        {"no rows", {}, L"", L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionList list = BuildSelectionList(fixed, c.data, c.id, c.typed);
        EXPECT_EQ(list.rows.size(), 2 + c.data.size());
        EXPECT_EQ(list.selected, c.selected);
    }
    // A client list has the header only: the only client is chosen.
    EXPECT_EQ(BuildSelectionList({{L"- [optional] select a client -", L"0"}}, one, L"", L"").selected, 1);
}

TEST(SelectionRowsTest, SearchesIgnoreCase) {
    const std::vector<ListRow> rows{
        {L"- header -", L"0"}, {L"[new project]", L"-1"}, {L"Acme", L"1"}, {L"acme", L"2"}, {L"Bravo", L"3"}};
    EXPECT_EQ(FindRowIgnoringCase(rows, L"ACME"), 2);
    EXPECT_EQ(FindRowIgnoringCase(rows, L"- HEADER -"), 0);  // the header is tried last
    EXPECT_EQ(FindRowIgnoringCase(rows, L"Charlie"), -1);
    EXPECT_EQ(FindRowByPrefix(rows, L"ac"), 2);
    EXPECT_EQ(FindRowByPrefix(rows, L"bR"), 4);
    // Typing never finds the creation row.
    EXPECT_EQ(FindRowIgnoringCase(rows, L"[new project]"), -1);
    EXPECT_EQ(FindRowByPrefix(rows, L"[n"), -1);
    EXPECT_EQ(FindRowByPrefix(rows, L"Acmex"), -1);
    EXPECT_EQ(FindRowByPrefix(rows, L""), -1);
    EXPECT_TRUE(IsRealId(L"12"));
    EXPECT_FALSE(IsRealId(L"0") || IsRealId(L"-1") || IsRealId(L""));
}

// ---- the window's choice

// The lists of the tests below: two clients, Website (of client 1) with Design and Build, Portal
// (of client 2) with Support.
struct ListData {
    std::vector<ListRow> clients{{L"Acme", L"1"}, {L"Contoso", L"2"}};
    std::vector<ListRow> projects{{L"Portal", L"13"}, {L"Website", L"12"}};
    std::vector<ListRow> tasks{{L"Build", L"9"}, {L"Design", L"7"}};
};

// Fills the three lists as the window does, asking for what each shows now (a started timer's
// lists keep it whatever they are asked); `data` false: the connection is closed.
void FillAll(WindowChoice& choice, const ListData& lists, bool data = true) {
    using enum ChoiceList;
    const std::vector<ListRow> header{{L"- header -", L"0"}};
    for (const auto& [list, rows] : {std::pair{Client, &lists.clients}, std::pair{Project, &lists.projects},
                                     std::pair{Task, &lists.tasks}}) {
        if (data)
            choice.Fill(list, header, *rows, choice.ShownId(list), L"");
        else
            choice.FillWithoutData(list, header);
    }
}

ChoiceIds Shown(const WindowChoice& choice) {
    using enum ChoiceList;
    return {choice.ShownId(Client), choice.ShownId(Project), choice.ShownId(Task)};
}

ChoiceIds Saved(const WindowChoice& choice) {
    using enum ChoiceList;
    return {choice.IdToSave(Client), choice.IdToSave(Project), choice.IdToSave(Task)};
}

// The kind of fill by the timer's state gives the choice, the lost line and the ids saved: a
// timer not started and the lists below a pick follow (the only row included); every other fill
// of a started timer keeps what it holds, nothing included, and a held row the rows lack stays
// held but lost; a kept project wins over its client.
TEST(WindowChoiceTest, TheFillKindByStateGivesTheChoiceTheLostLineAndTheIdsSaved) {
    using enum ChoiceList;
    const ListData all;
    ListData oneTask = all;
    oneTask.tasks = {{L"Testing", L"5"}};
    ListData noDesign = all;
    noDesign.tasks = {{L"Build", L"9"}};
    ListData noWebsite = all;
    noWebsite.projects = {{L"Portal", L"13"}};
    // Website, Design and client 1 chosen by the user on a started timer.
    const auto started = [&](WindowChoice& choice) {
        choice.Start();
        choice.Pick(Client, {L"Acme", L"1"});
        choice.Pick(Project, {L"Website", L"12"});
        choice.Pick(Task, {L"Design", L"7"});
    };
    struct Case {
        const char* what;
        std::function<void(WindowChoice&)> steps;
        ChoiceIds shown, saved;
        const wchar_t* lost;  // the lost line, client row shown
        FillKind taskFill;    // how the task list fills now
    };
    const Case cases[] = {
        {"not started, nothing chosen: a refill takes the only task",
         [&](WindowChoice& c) {
             c.Pick(Project, {L"Website", L"12"});
             FillAll(c, oneTask);
         },
         {L"0", L"12", L"5"}, {L"0", L"12", L"5"}, L"", FillKind::Follow},
        {"started with no task: a refill keeps none, also of one task",
         [&](WindowChoice& c) {
             FillAll(c, all);
             c.Start();
             c.Pick(Project, {L"Website", L"12"});
             c.Pick(Task, {L"- header -", L"0"});
             FillAll(c, oneTask);
         },
         {L"0", L"12", L"0"}, {L"0", L"12", L"0"}, L"", FillKind::Keep},
        {"started before the lists came: their first rows are chosen as a fill's",
         [&](WindowChoice& c) {
             c.Start();
             FillAll(c, all, false);
             ListData portalOnly = noWebsite;
             portalOnly.tasks = {{L"Support", L"21"}};
             FillAll(c, portalOnly);
         },
         {L"0", L"13", L"21"}, {L"0", L"13", L"21"}, L"", FillKind::Keep},
        {"started, rows unchanged: nothing changes", [&](WindowChoice& c) { started(c), FillAll(c, all); },
         {L"1", L"12", L"7"}, {L"1", L"12", L"7"}, L"", FillKind::Keep},
        {"started, the task gone: lost, no other row, kept saved",
         [&](WindowChoice& c) {
             started(c);
             FillAll(c, noDesign);
             c.Report(true, true);
         },
         {L"1", L"12", L"0"}, {L"1", L"12", L"7"}, L"Not in the lists: task (kept saved).", FillKind::Keep},
        {"started, the project gone: no task beside it, both lost",
         [&](WindowChoice& c) {
             started(c);
             FillAll(c, noWebsite);
             c.Report(true, true);
         },
         {L"1", L"0", L"0"}, {L"1", L"12", L"7"}, L"Not in the lists: project, task (kept saved).", FillKind::Keep},
        {"started, a pick of the project: the tasks below follow it",
         [&](WindowChoice& c) {
             started(c);
             const WindowChoice::Picking picking(c, Project);
             c.Pick(Project, {L"Portal", L"13"});
             EXPECT_EQ(c.KindOf(Client), FillKind::Keep) << "the lists above keep theirs";
             c.Fill(Task, {{L"- header -", L"0"}}, {{L"Support", L"21"}}, L"", L"");
         },
         {L"1", L"13", L"21"}, {L"1", L"13", L"21"}, L"", FillKind::Keep},  // the pick is over
        {"started, the user's pick ends what was lost",
         [&](WindowChoice& c) {
             started(c);
             FillAll(c, noDesign);
             c.Report(true, true);
             c.Pick(Task, {L"Build", L"9"});
         },
         {L"1", L"12", L"9"}, {L"1", L"12", L"9"}, L"", FillKind::Keep},
        {"restored, no connection: nothing shown by name, all kept",
         [&](WindowChoice& c) {
             c.Restore({L"1", L"12", L"7"});
             FillAll(c, all, false);
         },
         {L"0", L"0", L"0"}, {L"1", L"12", L"7"}, L"", FillKind::Keep},
        {"started, the connection closed: the held rows show by their names",
         [&](WindowChoice& c) {
             started(c);
             FillAll(c, all, false);
         },
         {L"1", L"12", L"7"}, {L"1", L"12", L"7"}, L"", FillKind::Keep},
        {"a reset ends what was lost: the lists hold what they show",
         [&](WindowChoice& c) {
             started(c);
             FillAll(c, noDesign);
             c.Report(true, true);
             c.End();
             FillAll(c, oneTask);
         },
         {L"1", L"12", L"5"}, {L"1", L"12", L"5"}, L"", FillKind::Follow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowChoice choice;
        c.steps(choice);
        EXPECT_EQ(Shown(choice), c.shown);
        EXPECT_EQ(Saved(choice), c.saved);
        EXPECT_EQ(choice.LostLine(true), c.lost);
        EXPECT_EQ(choice.KindOf(Task), c.taskFill);
    }
}

// A lost choice is told once and stands until it is chosen again; the client row is named only
// while it shows.
TEST(WindowChoiceTest, ALostChoiceIsToldOnceAndStandsUntilItComesBack) {
    using enum ChoiceList;
    WindowChoice choice;
    choice.Restore({L"1", L"12", L"7"});
    ListData gone;
    gone.clients = {{L"Contoso", L"2"}};
    gone.projects = {{L"Portal", L"13"}};
    FillAll(choice, gone);
    EXPECT_EQ(choice.Report(true, false), L"") << "the lists are not complete yet";
    EXPECT_EQ(choice.Report(false, true), L"Not in the lists: project, task (kept saved).");
    EXPECT_EQ(choice.Report(true, true), L"Not in the lists: client (kept saved).");
    EXPECT_EQ(choice.Report(true, true), L"") << "told once";
    EXPECT_EQ(choice.LostLine(true), L"Not in the lists: client, project, task (kept saved).");
    EXPECT_EQ(choice.LostLine(false), L"Not in the lists: project, task (kept saved).");
    FillAll(choice, ListData{});
    EXPECT_EQ(Shown(choice), (ChoiceIds{L"1", L"12", L"7"})) << "they came back";
    EXPECT_EQ(choice.LostLine(true), L"");
}

// A kept project that moved to another client wins: the client follows it, told once; silently
// where the user put the two together.
TEST(WindowChoiceTest, TheClientFollowsAKeptProjectThatMoved) {
    using enum ChoiceList;
    struct Case {
        const char* what;
        std::function<void(WindowChoice&)> before;
        bool rowShown;
        bool told;
    };
    const Case cases[] = {
        {"restored, the row shown", [](WindowChoice& c) { c.Restore({L"1", L"12", L"7"}); }, true, true},
        {"restored, the row hidden", [](WindowChoice& c) { c.Restore({L"1", L"12", L"7"}); }, false, true},
        {"seen under client 1, then moved",
         [](WindowChoice& c) {
             c.Start();
             c.Pick(Client, {L"Acme", L"1"});
             c.Pick(Project, {L"Website", L"12"});
             EXPECT_FALSE(c.FollowProjectsClient(L"1", true));
         },
         true, true},
        {"picked beside another client by the user",
         [](WindowChoice& c) {
             c.Start();
             c.Pick(Client, {L"Acme", L"1"});
             c.Pick(Project, {L"Website", L"12"});
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowChoice choice;
        c.before(choice);
        EXPECT_EQ(choice.FollowProjectsClient(L"2", c.rowShown), c.told);
        EXPECT_EQ(choice.IdToSave(Client), L"2");
        EXPECT_FALSE(choice.FollowProjectsClient(L"2", c.rowShown)) << "once";
        EXPECT_EQ(choice.IdToSave(Project), L"12");
    }
    // No client beside a project of all projects stays so; an unknown project moves nothing.
    WindowChoice none;
    none.Start();
    none.Pick(Project, {L"Website", L"12"});
    EXPECT_FALSE(none.FollowProjectsClient(L"2", true));
    EXPECT_EQ(none.IdToSave(Client), L"");
    EXPECT_FALSE(none.FollowProjectsClient(std::nullopt, false));
    EXPECT_EQ(none.IdToSave(Client), L"");
}

// The lists below a pick keep the row they showed, by its id, where the new rows hold it: the
// header of the clients picked lists every client's projects, and the field's text "Website"
// names Acme's first, but Contoso's stays chosen; a row the new rows lack leaves the text to
// choose. Started or not alike.
TEST(WindowChoiceTest, TheListsBelowAPickKeepTheRowTheyShowedNotANamesake) {
    using enum ChoiceList;
    const std::vector<ListRow> header{{L"- header -", L"0"}};
    const std::vector<ListRow> every{{L"Portal", L"13"}, {L"Website", L"12"}, {L"Website", L"14"}};
    const std::vector<ListRow> acmes{{L"Audit", L"11"}, {L"Website", L"12"}};
    const struct {
        const char* what;
        bool started;
        const std::vector<ListRow>* projects;
        const wchar_t* chosen;
    } cases[] = {
        {"not started, every project listed", false, &every, L"14"},
        {"started, every project listed", true, &every, L"14"},
        {"not started, the rows lack it: the text names Acme's", false, &acmes, L"12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowChoice choice;
        choice.Fill(Client, header, {{L"Acme", L"1"}, {L"Contoso", L"2"}}, L"2", L"");
        choice.Fill(Project, header, {{L"Portal", L"13"}, {L"Website", L"14"}}, L"14", L"");
        if (c.started)
            choice.Start();
        const WindowChoice::Picking picking(choice, Client);
        choice.Pick(Client, {L"- header -", L"0"});
        const SelectionList filled = choice.Fill(Project, header, *c.projects, L"", L"Website");
        EXPECT_EQ(filled.rows[static_cast<std::size_t>(filled.selected)].id, c.chosen);
        EXPECT_EQ(choice.ShownId(Project), c.chosen);
        EXPECT_EQ(choice.IdToSave(Project), c.chosen);
    }
}

// A cancelled creation row is no pick: a started timer's choice is again what it was, its lost
// task included, and the fills that follow keep it; a timer not started keeps the pick, and its
// list reloads as a pick's.
TEST(WindowChoiceTest, ACancelledCreationRowPutsAStartedTimersChoiceBack) {
    using enum ChoiceList;
    ListData noDesign;
    noDesign.tasks = {{L"Build", L"9"}};
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started" : "not started");
        WindowChoice choice;
        choice.Pick(Client, {L"Acme", L"1"});
        choice.Pick(Project, {L"Website", L"12"});
        choice.Pick(Task, {L"Design", L"7"});
        if (started) {
            choice.Start();
            FillAll(choice, noDesign);
            choice.Report(true, true);
        }
        const WindowChoice::Picking picking(choice, Task);
        choice.Pick(Task, {L"[new task]", L"-1"});
        choice.CancelPick();
        EXPECT_EQ(choice.KindOf(Task), started ? FillKind::Keep : FillKind::Follow);
        EXPECT_EQ(choice.IdToSave(Task), started ? L"7" : L"-1");
        EXPECT_EQ(choice.LostLine(true), started ? L"Not in the lists: task (kept saved)." : L"");
        EXPECT_EQ(choice.IdToSave(Project), L"12");
    }
}

// ---- placement and layouts ----

TEST(PlacementTest, PlacesTheWindowAndClampsItIntoTheAvailableArea) {
    const Box available{0, 0, 1024, 740};  // a panel of 28 pixels below
    const struct {
        const char* name;
        int right, bottom;
        Box expected;
    } cases[] = {
        {"nothing stored: bottom right corner above the panel", -1, -1, {624, 450, 400, 290}},
        {"stored place", 500, 400, {100, 110, 400, 290}},
        {"only one value stored: its corner lies outside", -1, 400, {624, 450, 400, 290}},
        {"corner above and left of the area, window partly inside: clamped", 300, 200, {0, 0, 400, 290}},
        {"pushed half off the left edge: back at the edge", 150, 500, {0, 210, 400, 290}},
        {"wholly left of the area", -50, 500, {624, 450, 400, 290}},
        {"wholly below and right of the area (a screen that is gone)", 2400, 1500, {624, 450, 400, 290}},
        {"corner inside, window sticking out below: clamped", 1000, 1000, {600, 450, 400, 290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceWindow(available, 400, 290, c.right, c.bottom), c.expected);
    }
    // An area that does not start at 0 (a panel on the left and at the top).
    EXPECT_EQ(PlaceWindow({60, 30, 964, 738}, 400, 290, -1, -1), (Box{624, 478, 400, 290}));
    // Larger than the area: the top-left corner stays inside.
    EXPECT_EQ(ClampInto({0, 0, 300, 200}, {50, 50, 400, 290}), (Box{0, 0, 400, 290}));
}

TEST(LayoutTest, TheThreeLayoutsKeepTheBottomEdge) {
    const LayoutMeasures m{8, 40, 160, 290};
    EXPECT_EQ(LayoutOf(false, false), LayoutKind::Full);
    EXPECT_EQ(LayoutOf(false, true), LayoutKind::NoClient);
    EXPECT_EQ(LayoutOf(true, false), LayoutKind::Compact);
    EXPECT_EQ(LayoutOf(true, true), LayoutKind::Compact);

    const struct {
        LayoutKind kind;
        bool clientRow, middle, hideClient, showClient, collapse, expand;
        int middleTop, infoTop, height;
    } cases[] = {
        {LayoutKind::Full, true, true, true, false, true, false, 40, 160, 290},
        {LayoutKind::NoClient, false, true, false, true, true, false, 8, 128, 258},
        {LayoutKind::Compact, false, false, false, false, false, true, 40, 8, 138},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const LayoutPlan p = PlanLayout(m, c.kind);
        EXPECT_EQ(p.clientRow, c.clientRow);
        EXPECT_EQ(p.middleGroup, c.middle);
        EXPECT_EQ(p.hideClientButton, c.hideClient);
        EXPECT_EQ(p.showClientButton, c.showClient);
        EXPECT_EQ(p.collapseButton, c.collapse);
        EXPECT_EQ(p.expandButton, c.expand);
        EXPECT_EQ(p.middleTop, c.middleTop);
        EXPECT_EQ(p.infoTop, c.infoTop);
        EXPECT_EQ(p.height, c.height);
        // The bottom group keeps its distance to the window's bottom edge.
        EXPECT_EQ(p.height - p.infoTop, m.fullHeight - m.infoTop);
    }
    const Box full{624, 450, 400, 290};
    const Box compact = ResizeKeepingBottom(full, 138);
    EXPECT_EQ(compact, (Box{624, 602, 400, 138}));
    EXPECT_EQ(ResizeKeepingBottom(compact, 290), full);
}

// ---- the info line and the countdown ----

TEST(InfoLineTest, AMessageShowsForFiveTicksThenABlankThenTheDefaultLine) {
    InfoLine line;
    EXPECT_EQ(line.Tick(), InfoLine::Show::Default);
    line.Set(L"Project saved.", kInfoBlue);
    std::vector<InfoLine::Show> seen;
    std::vector<bool> settled;
    for (int i = 0; i < 7; ++i) {
        seen.push_back(line.Tick());
        settled.push_back(line.Settled());
    }
    using S = InfoLine::Show;
    EXPECT_EQ(seen, (std::vector<S>{S::Message, S::Message, S::Message, S::Message, S::Message, S::Blank, S::Default}));
    // The line needs its ticks until the default line is back.
    EXPECT_EQ(settled, (std::vector<bool>{false, false, false, false, false, false, true}));
    EXPECT_EQ(line.Text(), L"");
    EXPECT_EQ(DefaultInfoText(L"Site", L"Design", true, false), L"Site - Design (running)");
    EXPECT_EQ(DefaultInfoText(L"No Project", L"No Task", false, false), L"No Project - No Task (not started)");
    EXPECT_EQ(DefaultInfoText(L"a", L"b", true, true), L"a - b (paused)");
}

// How a log was settled stays readable: the loader's texts wait five seconds of the clock (also
// when the ticks come faster than one a second), or until the user's next command; any other
// message takes the line as always.
TEST(InfoLineTest, AHeldMessageKeepsTheLoaderOutForFiveSecondsOrUntilACommand) {
    ManualClock clock;
    InfoLine line;
    line.SetHeld(L"The time entry had already reached FreshBooks.", kInfoBlue, clock.NowUtc());
    using S = InfoLine::Show;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(line.TakesLoaderText(clock.NowUtc()));
        EXPECT_EQ(line.Tick(clock.NowUtc()), S::Message) << "ticks faster than the clock";
    }
    clock.Advance(4);
    EXPECT_FALSE(line.TakesLoaderText(clock.NowUtc()));
    EXPECT_EQ(line.Tick(clock.NowUtc()), S::Message);
    clock.Advance(1);
    EXPECT_TRUE(line.TakesLoaderText(clock.NowUtc())) << "five seconds later";
    EXPECT_EQ(line.Tick(clock.NowUtc()), S::Blank);

    line.SetHeld(L"0.5 hours had reached FreshBooks; the time since stays.", kInfoBlue,
                 clock.NowUtc());
    line.Release();
    EXPECT_TRUE(line.TakesLoaderText(clock.NowUtc())) << "the user's next command";

    line.SetHeld(L"held", kInfoBlue, clock.NowUtc());
    line.Set(L"Projects loaded.", kInfoDarkRed);
    EXPECT_TRUE(line.TakesLoaderText(clock.NowUtc())) << "a message set over it is not held";
    EXPECT_EQ(line.Text(), L"Projects loaded.");
}

// The line of the choices the lists lost takes turns with the default line, three ticks each, with
// no blank tick before it: the default line first after a message, the standing line first when
// it changes. The loader's progress texts are dropped meanwhile, its failures and other messages
// show over it for their time. Taken away while it shows, the default line is due at once.
TEST(InfoLineTest, AStandingLineTakesTurnsWithTheDefaultLineUntilItIsTakenAway) {
    ManualClock clock;
    InfoLine line;
    using S = InfoLine::Show;
    using Take = InfoLine::LoaderText;
    const std::wstring lost = L"Not in the lists: project (kept saved).";
    const auto ticks = [&](int count) {
        std::vector<S> seen;
        for (int i = 0; i < count; ++i) {
            seen.push_back(line.Tick(clock.NowUtc()));
            clock.Advance(1);
        }
        return seen;
    };
    const auto turns = [&](int count) {
        std::string seen;  // 's' the standing line, 'd' the default line
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(line.Tick(clock.NowUtc()), S::Default);
            seen += line.StandingShown() ? 's' : 'd';
            clock.Advance(1);
        }
        return seen;
    };
    line.Stand(lost, kInfoDarkRed);
    line.Set(lost, kInfoDarkRed);
    EXPECT_EQ(ticks(5), std::vector<S>(5, S::Message));
    EXPECT_EQ(turns(12), "dddsssdddsss");
    EXPECT_FALSE(line.Settled()) << "the turns need the ticks";
    line.Stand(L"Not in the lists: project, task (kept saved).", kInfoDarkRed);
    EXPECT_EQ(turns(4), "sssd") << "a changed line shows first";
    line.Stand(lost, kInfoDarkRed);
    EXPECT_EQ(line.StandingText(), lost);
    EXPECT_EQ(line.StandingColour(), kInfoDarkRed);
    EXPECT_EQ(line.ForLoaderText(clock.NowUtc(), true), Take::Drop) << "\"Projects loaded.\"";
    EXPECT_EQ(line.ForLoaderText(clock.NowUtc(), false), Take::Show) << "a failure of the loader";

    line.Set(L"Timer is not running.", kInfoDarkRed);
    EXPECT_EQ(ticks(6), (std::vector<S>{S::Message, S::Message, S::Message, S::Message, S::Message, S::Default}));
    line.SetHeld(L"The time entry had already reached FreshBooks.", kInfoBlue, clock.NowUtc());
    EXPECT_EQ(line.ForLoaderText(clock.NowUtc(), false), Take::Later);

    line.Set(lost, kInfoDarkRed);
    line.Stand(L"", kInfoBlack);
    EXPECT_EQ(line.Tick(clock.NowUtc()), S::Default) << "the message of the line taken away goes with it";
    EXPECT_EQ(line.ForLoaderText(clock.NowUtc(), true), Take::Show);
    line.Set(L"Project saved.", kInfoBlue);
    EXPECT_EQ(ticks(6).back(), S::Blank) << "no line stands: the blank tick is back";
}

// A standing line retold while its message shows: the message names the new line for the time it
// has left; any other message stays; with no line left to stand it goes as with Stand.
TEST(InfoLineTest, ARetoldStandingLineKeepsTheTimeItsMessageHasLeft) {
    InfoLine line;
    using S = InfoLine::Show;
    const std::wstring lost = L"Not in the lists: client (kept saved).";
    const std::wstring more = L"Not in the lists: client, task (kept saved).";
    line.Stand(lost, kInfoDarkRed);
    line.Set(lost, kInfoDarkRed);
    EXPECT_EQ(line.Tick(), S::Message);
    EXPECT_EQ(line.Tick(), S::Message);
    line.Restand(more, kInfoDarkRed);
    EXPECT_EQ(line.Text(), more);
    EXPECT_EQ(line.StandingText(), more);
    std::vector<S> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(line.Tick());
    EXPECT_EQ(seen, (std::vector<S>{S::Message, S::Message, S::Message, S::Default}));

    const std::wstring moved = L"Website now belongs to Contoso.";
    line.Set(moved, kInfoBlue);
    line.Restand(lost, kInfoDarkRed);
    EXPECT_EQ(line.Text(), moved) << "another message stays";
    EXPECT_EQ(line.StandingText(), lost);

    line.Set(lost, kInfoDarkRed);
    line.Restand(L"", kInfoBlack);
    EXPECT_FALSE(line.ShowsMessage()) << "the line taken away goes with its message";
}

TEST(LogCountdownTest, ShowsEachValueDownToZeroAndFiresOneTickLater) {
    const struct {
        unsigned start;
        int ticksToFire;
    } cases[] = {{10, 11}, {1, 2}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        LogCountdown countdown(c.start);
        std::vector<unsigned> shown{countdown.Left()};
        int ticks = 0;
        bool fired = false;
        while (!fired && ticks < 100) {
            ++ticks;
            fired = countdown.Tick();
            if (!fired)
                shown.push_back(countdown.Left());
        }
        EXPECT_EQ(ticks, c.ticksToFire);
        EXPECT_EQ(shown.size(), c.start + 1u);
        EXPECT_EQ(shown.back(), 0u);
    }
    EXPECT_EQ(CountdownText(5), L"Logging automatically in 5 seconds ...");
}

}  // namespace
