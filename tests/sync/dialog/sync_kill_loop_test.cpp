// Synchronisation killed at random moments: a child process makes items offline and runs uploads
// and runs both ways against the local FreshBooks service until SIGKILL stops it, again and
// again (HG_SYNC_KILLS times, 20 unless set); then a clean run. Afterwards every item made
// offline is exactly once at the service and once in the local store, linked to each other,
// every edit has reached the service and no upload note is left open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "testsupport/fb_service.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::FbKind;

struct LocalRow {
    std::string id, hours, project;
    bool synced = false, linked = false;
};

struct Figures {
    int duplicates = 0, missing = 0, lostEdits = 0;
    std::size_t open = 99, entries = 0, names = 0;
};

// The local rows a child printed against what the service holds: every item once on both sides,
// linked to each other, every edit at the service. With `allSynced`, every local row must also be
// written back.
Figures Compare(const testsupport::FreshbooksService& service, const std::vector<std::string>& lines,
                bool allSynced = true) {
    std::map<std::string, LocalRow> entries, names;  // entries by notes, tasks and projects by kind and name
    std::map<std::string, int> localCount;
    Figures figures;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string kind, id, name, hours, project, synced, linked;
        words >> kind;
        if (kind == "open") {
            words >> figures.open;
            continue;
        }
        words >> id >> name;
        if (kind == "entry")
            words >> hours >> project;
        words >> synced >> linked;
        const std::string key = kind == "entry" ? name : kind + " " + name;
        ++localCount[key];
        (kind == "entry" ? entries : names)[key] = {id, hours, project, synced == "synced", linked == "linked"};
    }

    std::map<std::string, int> atService;
    for (const auto& e : service.List("acme", FbKind::TimeEntry)) {
        const std::string notes = e.at("notes");
        if (++atService[notes] > 1)
            ++figures.duplicates;
        const auto local = entries.find(notes);
        if (local == entries.end()) {
            ++figures.missing;
            continue;
        }
        EXPECT_EQ(local->second.id, e.at("time_entry_id")) << notes;
        EXPECT_EQ(local->second.project, e.at("project_id")) << notes;
        EXPECT_TRUE(local->second.synced) << notes;
        if (std::atof(local->second.hours.c_str()) != std::atof(e.at("hours").c_str()))
            ++figures.lostEdits;
    }
    for (FbKind kind : {FbKind::Task, FbKind::Project}) {
        const std::string prefix = kind == FbKind::Task ? "task " : "project ";
        for (const auto& o : service.List("acme", kind)) {
            const std::string key = prefix + o.at("name");
            if (++atService[key] > 1)
                ++figures.duplicates;
            const auto local = names.find(key);
            if (local == names.end()) {
                ++figures.missing;
            } else {
                EXPECT_EQ(local->second.id, o.at(kind == FbKind::Task ? "task_id" : "project_id")) << key;
                EXPECT_TRUE(local->second.synced) << key;
            }
        }
    }
    for (const auto& [key, count] : localCount) {
        if (count > 1)
            figures.duplicates += count - 1;
        if (allSynced && !atService.contains(key))
            ++figures.missing;
    }
    if (allSynced)
        for (const auto& group : {entries, names})
            for (const auto& [key, row] : group) {
                EXPECT_TRUE(row.synced) << key;
                EXPECT_TRUE(row.linked) << key;
            }
    figures.entries = entries.size();
    figures.names = names.size();
    return figures;
}

// The local FreshBooks service with project "Site" and task "Design" (ids 1), the folders of a
// child's store and journal, and the child program.
class SyncKillLoop : public ::testing::Test {
protected:
    void SetUp() override {
        service.AddAccount("acme", "tok-acme-1234");
        const std::string site = service.Add("acme", FbKind::Project, {{"name", "Site"}});
        const std::string design = service.Add("acme", FbKind::Task, {{"name", "Design"}});
        ASSERT_EQ(site, "1");
        ASSERT_EQ(design, "1");
        service.SetProjectTasks("acme", site, {design});
        RunToEnd("init", 0);
    }

    std::vector<std::string> RunToEnd(const char* mode, int life) {
        dbtest::ChildProcess process(child, {mode, std::to_string(life), journal}, environment);
        std::vector<std::string> lines;
        for (std::string line; (line = process.ReadLine(120000)) != "end" && !line.empty();)
            lines.push_back(line);
        EXPECT_EQ(process.Wait(), 0) << mode;
        return lines;
    }

    // A child that kills itself: true when it died of SIGKILL after saying it works.
    bool DiesOfItself(const char* mode, int life) {
        dbtest::ChildProcess process(child, {mode, std::to_string(life), journal}, environment);
        EXPECT_EQ(process.ReadLine(60000), "working") << mode;
        const int status = process.Wait();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    testsupport::FreshbooksService service;
    testsupport::TempDir folder{"sync-kill"};
    const std::string data = (folder.path() / "data").string(), config = (folder.path() / "config").string();
    const std::string journal = (folder.path() / "data" / "upload-journal").string();
    const std::vector<std::string> environment = {
        "XDG_DATA_HOME=" + data, "XDG_CONFIG_HOME=" + config, "HG_FRESHBOOKS_ENDPOINT=" + service.EndpointTemplate(),
        "HG_FRESHBOOKS_TIMEOUT_MS=5000"};
    const std::string child = std::string(HG_TEST_BIN_DIR) + "/sync_kill_child";
};

void ExpectClean(const Figures& figures) {
    EXPECT_GT(figures.entries, 1u);
    EXPECT_EQ(figures.duplicates, 0);
    EXPECT_EQ(figures.missing, 0);
    EXPECT_EQ(figures.lostEdits, 0);
    EXPECT_EQ(figures.open, 0u);
}

TEST_F(SyncKillLoop, KilledRunsLeaveNeitherDuplicatesNorGapsNorNotes) {
    int kills = 20;
    if (const char* setting = std::getenv("HG_SYNC_KILLS"))
        kills = std::atoi(setting);
    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << ", " << kills << " kills" << std::endl;
    std::mt19937 random(seed);

    int killed = 0;
    // A life takes seconds; its first upload starts a few hundred milliseconds after "working".
    std::uniform_int_distribution<int> moment(0, 1500);
    for (int life = 1; life <= kills; ++life) {
        dbtest::ChildProcess process(child, {"work", std::to_string(life), journal}, environment);
        ASSERT_EQ(process.ReadLine(60000), "working") << "life " << life;
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        process.Kill(SIGKILL);
        const int status = process.Wait();
        killed += WIFSIGNALED(status) ? 1 : 0;
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "life " << life;
    }
    const Figures figures = Compare(service, RunToEnd("final", kills + 1));
    std::cout << killed << " of " << kills << " lives killed; " << figures.entries << " time entries, "
              << figures.names << " tasks and projects; duplicates " << figures.duplicates << ", missing "
              << figures.missing << ", lost edits " << figures.lostEdits << ", open notes " << figures.open
              << std::endl;
    ExpectClean(figures);
}

// Killed right after an upload note is struck out: its item's write-back must be stored by then.
TEST_F(SyncKillLoop, AKillRightAfterANoteIsStruckLosesNoWriteBack) {
    ASSERT_TRUE(DiesOfItself("strike", 1));
    ExpectClean(Compare(service, RunToEnd("final", 2)));
}

// Killed while a question about a failed item is open: what the run sent before it is written
// back in the store, not waiting in an open batch.
TEST_F(SyncKillLoop, AKillWhileAQuestionIsOpenKeepsWhatWasSavedBeforeIt) {
    service.InjectFault(testsupport::FbFault::ServiceFails("time_entry.create").AfterSkipping(1));
    ASSERT_TRUE(DiesOfItself("question", 1));
    ASSERT_EQ(service.List("acme", FbKind::TimeEntry).size(), 1u);  // one entry went before the question
    {
        SCOPED_TRACE("as the kill left it");
        const Figures figures = Compare(service, RunToEnd("rows", 2), false);
        EXPECT_EQ(figures.missing, 0);
        EXPECT_EQ(figures.duplicates, 0);
    }
    ExpectClean(Compare(service, RunToEnd("final", 2)));
}

}  // namespace
