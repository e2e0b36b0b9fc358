// The closing paths as tables: path x answer -> what happens to each window.
#include <gtest/gtest.h>

#include <deque>

#include "program/close_paths.h"

namespace program {
namespace {

// A window that writes down what was done to it.
class RecordingWindow : public CloseTarget {
public:
    // Every window shares one journal string, so the order of actions across windows is checked as
    // a single text.
    RecordingWindow(std::string name, bool started, std::string& journal, bool logFails = false)
        : name_(std::move(name)), started_(started), journal_(journal), logFails_(logFails) {}
    bool Started() const override { return started_; }
    std::wstring Title() const override { return std::wstring(name_.begin(), name_.end()); }
    // With logFails set, the journal notes "log failed" and false is returned.
    bool LogHours() override {
        Note(logFails_ ? "log failed" : "logged");
        return !logFails_;
    }
    void KeepSaved(bool release) override { Note(release ? "kept+released" : "kept"); }
    void DropSaved() override { Note("dropped"); }
    void ResetClock() override { Note("reset"); }
    void Hide() override { Note("hidden"); }
    void Destroy() override { Note("destroyed"); }

private:
    void Note(const std::string& what) { journal_ += name_ + ":" + what + " "; }
    std::string name_;
    bool started_;
    std::string& journal_;
    bool logFails_;
};

// Replies from a script and notes every question.
class ScriptedQuestion : public CloseQuestion {
public:
    explicit ScriptedQuestion(std::initializer_list<CloseReply> replies) : replies_(replies) {}
    // Records the title, with "+all" appended when the same-for-all box is offered.
    CloseReply Ask(const std::wstring& title, bool offerForAll) override {
        asked.push_back(std::string(title.begin(), title.end()) + (offerForAll ? "+all" : ""));
        CloseReply reply;  // nothing scripted: Cancel
        // Replies are used in script order; once they run out, every further question gets the
        // default reply.
        if (!replies_.empty()) {
            reply = replies_.front();
            replies_.pop_front();
        }
        return reply;
    }
    std::vector<std::string> asked;

private:
    std::deque<CloseReply> replies_;
};

// The second field is keep; sameForAll stays false unless set later, as the lambda in the
// close-all test does.
constexpr CloseReply kYes{CloseAnswer::Yes};
constexpr CloseReply kKeep{CloseAnswer::No, true};
constexpr CloseReply kDrop{CloseAnswer::No, false};
constexpr CloseReply kCancel{CloseAnswer::Cancel};

TEST(ClosePathsTest, TheCloseButtonOfOneWindow) {
    // The main window is hidden and any other is destroyed, after the answer's action and a clock
    // reset. Cancel or a failed log leaves the window open and returns false; a failed log also
    // skips the reset. A window that has not started closes without a question. Keep on a single
    // window also releases.
    const struct {
        const char* what;
        bool isMain, started;
        CloseReply reply;
        bool logFails;
        bool closed;
        const char* journal;
        size_t questions;
    } cases[] = {
        {"main, Yes", true, true, kYes, false, true, "w:logged w:reset w:hidden ", 1},
        {"main, No + keep", true, true, kKeep, false, true, "w:kept+released w:reset w:hidden ", 1},
        {"main, No", true, true, kDrop, false, true, "w:dropped w:reset w:hidden ", 1},
        {"main, Cancel", true, true, kCancel, false, false, "", 1},
        {"main, Yes but the log fails", true, true, kYes, true, false, "w:log failed ", 1},
        {"other, Yes", false, true, kYes, false, true, "w:logged w:reset w:destroyed ", 1},
        {"other, No + keep", false, true, kKeep, false, true, "w:kept+released w:reset w:destroyed ", 1},
        {"other, No", false, true, kDrop, false, true, "w:dropped w:reset w:destroyed ", 1},
        {"other, Cancel", false, true, kCancel, false, false, "", 1},
        {"other, not started: no question", false, false, kCancel, false, true, "w:reset w:destroyed ", 0},
    };
    for (const auto& c : cases) {
        std::string journal;
        RecordingWindow window("w", c.started, journal, c.logFails);
        ScriptedQuestion question{c.reply};
        EXPECT_EQ(CloseWindow(window, c.isMain, question), c.closed) << c.what;
        EXPECT_EQ(journal, c.journal) << c.what;
        // ASSERT, so asked[0] is not read when no question was asked.
        ASSERT_EQ(question.asked.size(), c.questions) << c.what;
        if (c.questions) {
            EXPECT_EQ(question.asked[0], "w") << "one window: no all-timers box";
        }
    }
}

TEST(ClosePathsTest, DisconnectAndExitOverSeveralWindows) {
    // Copies the reply and turns on sameForAll in the copy.
    const auto sameForAll = [](CloseReply reply) {
        reply.sameForAll = true;
        return reply;
    };
    const struct {
        // Window b has not started, so it is never asked and never appears in the journal. On
        // these paths only the answer's action is noted: no release, reset, hide or destroy. A
        // same-for-all reply applies to every later started window without asking again. Cancel or
        // a failed log stops the walk with false and leaves earlier actions done.
        const char* what;
        CloseAllPath path;
        std::initializer_list<CloseReply> replies;
        bool secondLogFails;
        bool done;
        const char* journal;
        std::vector<std::string> asked;
    } cases[] = {
        {"exit, No + keep for all: asked once", CloseAllPath::Exit, {sameForAll(kKeep)}, false, true,
         "a:kept c:kept d:kept ", {"a+all"}},
        {"disconnect, No + keep for all: the clocks keep their rows", CloseAllPath::Disconnect,
         {sameForAll(kKeep)}, false, true, "a:kept c:kept d:kept ", {"a+all"}},
        {"exit, Yes for all", CloseAllPath::Exit, {sameForAll(kYes)}, false, true,
         "a:logged c:logged d:logged ", {"a+all"}},
        {"exit, one by one", CloseAllPath::Exit, {kYes, kDrop, kKeep}, false, true,
         "a:logged c:dropped d:kept ", {"a+all", "c+all", "d+all"}},
        {"exit, keep then Cancel: the kept timer goes on in its one row", CloseAllPath::Exit, {kKeep, kCancel}, false,
         false, "a:kept ", {"a+all", "c+all"}},
        {"exit, Cancel at the second question", CloseAllPath::Exit, {kDrop, kCancel}, false, false, "a:dropped ",
         {"a+all", "c+all"}},
        {"disconnect, a failed log stops it", CloseAllPath::Disconnect, {kYes, kYes, kYes}, true, false,
         "a:logged c:log failed ", {"a+all", "c+all"}},
        {"same for all set later applies from there", CloseAllPath::Exit, {kDrop, sameForAll(kKeep)}, false, true,
         "a:dropped c:kept d:kept ", {"a+all", "c+all"}},
    };
    for (const auto& c : cases) {
        std::string journal;
        RecordingWindow a("a", true, journal), b("b", false, journal), cc("c", true, journal, c.secondLogFails),
            d("d", true, journal);
        ScriptedQuestion question(c.replies);
        EXPECT_EQ(CloseAllTimers(c.path, {&a, &b, &cc, &d}, question), c.done) << c.what;
        EXPECT_EQ(journal, c.journal) << c.what;
        EXPECT_EQ(question.asked, c.asked) << c.what;
    }

    // With a single started window, no "+all" is offered.
    std::string journal;
    RecordingWindow only("a", true, journal);
    ScriptedQuestion question{kDrop};
    EXPECT_TRUE(CloseAllTimers(CloseAllPath::Exit, {&only}, question));
    EXPECT_EQ(question.asked, std::vector<std::string>{"a"}) << "one window: no all-timers box";
}

TEST(ClosePathsTest, TheEndOfTheSessionAsksEachStartedWindowOnceAndYesRefusesIt) {
    // Each started window is asked in order whatever the earlier answers were. Yes logs that
    // window and makes the result a refusal; No, even with keep, and Cancel change nothing and do
    // not refuse.
    const struct {
        const char* what;
        std::initializer_list<CloseReply> replies;
        bool refuse;
        const char* journal;
    } cases[] = {
        {"Yes then No", {kYes, kDrop}, true, "a:logged "},
        {"No with keep, Cancel: nothing changes", {kKeep, kCancel}, false, ""},
        {"Yes twice", {kYes, kYes}, true, "a:logged c:logged "},
    };
    for (const auto& c : cases) {
        std::string journal;
        RecordingWindow a("a", true, journal), b("b", false, journal), cc("c", true, journal);
        ScriptedQuestion question(c.replies);
        EXPECT_EQ(RefuseSessionEnd({&a, &b, &cc}, question), c.refuse) << c.what;
        EXPECT_EQ(journal, c.journal) << c.what;
        // b has not started and is skipped, so exactly a and c are asked in every row.
        EXPECT_EQ(question.asked, (std::vector<std::string>{"a", "c"})) << c.what;
    }
}

}  // namespace
}  // namespace program
