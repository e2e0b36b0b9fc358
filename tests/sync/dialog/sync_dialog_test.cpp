// The synchronisation dialog under the offscreen platform, over the real libraries: its
// preselection, what it says when a run cannot start, a run with a failed item and its summary
// (screenshots in <build>/screenshots), and Cancel during a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>

#include "sync/dialog/sync_dialog.h"
#include "sync_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace synctest;
using platform::BoxAnswer;

// Builds "<bin>/../screenshots/<name>.png" and creates the folder first; mkpath also succeeds when
// the folder already exists. For example, "sync_dialog_summary" becomes
// ".../screenshots/sync_dialog_summary.png".
QString ScreenshotPath(const char* name) {
    const QString folder = QStringLiteral(HG_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
}

class SyncDialogTest : public SyncFixture {
protected:
    // Looks up a child widget by its object name. A missing widget is recorded as a failure that
    // names it, and null is returned.
    template <class W>
    static W* Child(const CSyncDlg& dialog, const char* name) {
        W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The direction is the object name of a radio button: "download", "upload" or "bothWays".
    static void Check(const CSyncDlg& dialog, bool projects, bool tasks, bool entries, const char* direction) {
        Child<QCheckBox>(dialog, "projects")->setChecked(projects);
        Child<QCheckBox>(dialog, "tasks")->setChecked(tasks);
        Child<QCheckBox>(dialog, "timeEntries")->setChecked(entries);
        Child<QRadioButton>(dialog, direction)->setChecked(true);
    }

    // Counts the connections a run opens, over all three kinds it uses. Zero means no run got as
    // far as connecting.
    std::size_t RunConnections() const {
        return manager.ListConnections(PROVIDER_FRESHBOOKS_DOWNLOAD).size() +
               manager.ListConnections(PROVIDER_FRESHBOOKS_UPLOAD).size() +
               manager.ListConnections(PROVIDER_LOCAL_STORE).size();
    }
};

// Projects and tasks are always checked. Time entries are checked only when the caller asks for an
// upload. Neither flag falls back to download (0); upload alone gives 1 and both give 2. The
// progress widgets stay hidden until a run starts.
TEST_F(SyncDialogTest, PreselectionFollowsTheCallersFlags) {
    const struct {
        bool download, upload;
        int direction;
        const char* radio;
        bool timeEntries;
    } cases[] = {
        {false, false, 0, "download", false},
        {true, false, 0, "download", false},
        {false, true, 1, "upload", true},
        {true, true, 2, "bothWays", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.download) + "/" + std::to_string(c.upload));
        CSyncDlg dialog(manager, c.download, c.upload, nullptr, &journal);
        dialog.show();
        EXPECT_EQ(dialog.SyncDirection(), c.direction);
        EXPECT_TRUE(Child<QRadioButton>(dialog, c.radio)->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "projects")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "tasks")->isChecked());
        EXPECT_EQ(Child<QCheckBox>(dialog, "timeEntries")->isChecked(), c.timeEntries);
        EXPECT_FALSE(Child<QLabel>(dialog, "progressText")->isVisible());
        EXPECT_FALSE(Child<QProgressBar>(dialog, "progressBar")->isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Synchronize"));
    }
}

// The cases share one manager and run in order. The second case leaves two accounts online, and
// the third disconnects them all. Each failed start must show exactly one error box and leave no
// connection open.
TEST_F(SyncDialogTest, ARunThatCannotStartSaysWhyAndLeavesTheDialogOpen) {
    service.AddAccount("bravo", "tok-bravo-5678");
    const struct {
        const char* name;
        bool anything;
        std::function<void()> connections;
        std::wstring text;
    } cases[] = {
        {"nothing chosen", false, [] {}, syncrun::GetNothingSelectedText()},
        {"two accounts online", true, [&] { manager.Connect(PROVIDER_FRESHBOOKS, L"bravo", L"tok-bravo-5678", L""); },
         syncrun::GetSeveralOnlineConnectionsText()},
        {"no account online", true, [&] { manager.DisconnectAll(); }, syncrun::GetNoOnlineConnectionText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.connections();
        CSyncDlg dialog(manager, false, true, nullptr, &journal);
        Check(dialog, c.anything, c.anything, c.anything, "bothWays");
        const std::size_t before = boxes.Boxes().size();
        // The zero-time shot runs once exec() has started its event loop. Synchronize returns with
        // the dialog still open and the choices still enabled, then Cancel rejects the dialog.
        QTimer::singleShot(0, [&] {
            Child<QPushButton>(dialog, "synchronize")->click();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(Child<QProgressBar>(dialog, "progressBar")->isVisible());
            EXPECT_TRUE(Child<QCheckBox>(dialog, "tasks")->isEnabled());
            Child<QPushButton>(dialog, "cancel")->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().text, c.text);
        EXPECT_EQ(shown.back().icon, platform::BoxIcon::Error);
        EXPECT_EQ(RunConnections(), 0u);
    }
}

TEST_F(SyncDialogTest, AnUploadJournalThatCannotBeKeptStopsTheRunBeforeAnythingIsSent) {
    // An offline task gives the upload something to send, so the run needs its journal.
    SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});
    // The program's data folder is a file.
    testsupport::TempDir data("sync-journal");
    std::filesystem::create_directories(data.path() / "Quillmere");
    std::ofstream(data.path() / "Quillmere" / "LedgerWeave") << "not a folder";
    // The program's data folder under XDG_DATA_HOME is made a plain file, so the journal inside it
    // cannot be created.
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());

    CSyncDlg dialog(manager, false, true);
    QTimer::singleShot(0, [&] {
        Child<QPushButton>(dialog, "synchronize")->click();
        EXPECT_TRUE(Child<QPushButton>(dialog, "synchronize")->isEnabled());
        Child<QPushButton>(dialog, "cancel")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    const std::string journal = (data.path() / "Quillmere" / "LedgerWeave" / "upload-journal").string();
    // rfind(text, 0) == 0 checks only that the box text starts with this sentence, naming the
    // journal path and the folder that is a file. The text after "Make sure" is not checked.
    EXPECT_EQ(platform::WideToUtf8(shown[0].text)
                  .rfind("The synchronization cannot keep its upload journal \"" + journal + "\", so nothing more is "
                         "sent to FreshBooks: \"" + (data.path() / "Quillmere" / "LedgerWeave").string() +
                         "\" is not a folder.\nMake sure",
                         0),
              0u)
        << platform::WideToUtf8(shown[0].text);
    // No request changed anything at the service.
    EXPECT_EQ(Writes(), 0u);
}

TEST_F(SyncDialogTest, DontSynchronizeAcceptsWithoutOpeningAnything) {
    CSyncDlg dialog(manager, true, false, nullptr, &journal);
    // The click is queued before exec(), so it runs inside the dialog's loop. The check after
    // exec() then finds no connection opened and no client list asked for.
    QTimer::singleShot(0, Child<QPushButton>(dialog, "dontSynchronize"), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(RunConnections(), 0u);
    EXPECT_TRUE(service.Requests("client.list").empty());
}

TEST_F(SyncDialogTest, ARunShowsItsProgressAsksAboutAFailedItemAndEndsWithASummary) {
    const std::string project = service.Add("acme", FbKind::Project, {{"name", "Website relaunch"}});
    const std::string task = service.Add("acme", FbKind::Task, {{"name", "Design"}});
    service.SetProjectTasks("acme", project, {task});
    for (const char* hours : {"1.00", "2.00", "3.00"})
        service.Add("acme", FbKind::TimeEntry,
                    {{"project_id", project}, {"task_id", task}, {"hours", hours}, {"date", "2024-03-01"}});
    // The first time_entry.get passes, and the second fails with the service's message. The
    // question therefore comes at the second of three entries, "2/3".
    service.InjectFault(testsupport::FbFault::ServiceFails("time_entry.get", "Time entry is locked.").AfterSkipping(1));
    const std::wstring offline = SaveOffline(lw::kFreshbooksTask, {{2, L"Offline task"}});

    CSyncDlg dialog(manager, true, true, nullptr, &journal);
    QString progressAtQuestion;
    // The action runs while the question is open, inside the run. It captures the progress text
    // and checks that the bar is shown and Synchronize is disabled.
    ActingBoxes answers({{BoxAnswer::Continue, [&] {
                              progressAtQuestion = Child<QLabel>(dialog, "progressText")->text();
                              EXPECT_TRUE(Child<QProgressBar>(dialog, "progressBar")->isVisible());
                              EXPECT_FALSE(Child<QPushButton>(dialog, "synchronize")->isEnabled());
                              EXPECT_TRUE(dialog.grab().save(ScreenshotPath("sync_dialog_running")));
                          }}});
    QTimer::singleShot(0, [&] {
        Child<QPushButton>(dialog, "synchronize")->click();
        EXPECT_TRUE(dialog.grab().save(ScreenshotPath("sync_dialog_summary")));
        EXPECT_FALSE(Child<QPushButton>(dialog, "synchronize")->isVisible());
        EXPECT_TRUE(Child<QLabel>(dialog, "summary")->isVisible());
        Child<QPushButton>(dialog, "cancel")->click();  // now "Close"
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);

    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].rfind(L"Download of time entry with id '2' failed with error:\r\n", 0), 0u);
    EXPECT_EQ(progressAtQuestion, QStringLiteral("Downloading time entries ... 2/3"));
    EXPECT_TRUE(answers.shown.empty());
    const syncrun::SyncTally& tally = dialog.LastTally();
    // One project, one task and two of the three entries: 1 + 1 + 2 = 4. The offline task is the
    // one upload, and the entry Continue skipped is the one passed over.
    EXPECT_EQ(tally.downloaded, 4);  // project, task and two of the three entries
    EXPECT_EQ(tally.uploaded, 1);
    EXPECT_EQ(tally.passedOver, 1);
    EXPECT_EQ(Child<QPushButton>(dialog, "cancel")->text(), QStringLiteral("Close"));
    EXPECT_EQ(Child<QLabel>(dialog, "summary")->text().toStdWString(), syncrun::SummaryText(tally, true));
    // After the send the row is kept under the service's id, so no row is found under its old
    // local id.
    EXPECT_EQ(Local<lw::FreshbooksTask>(offline)->GetLocalId(), 0);  // sent and renamed
}

TEST_F(SyncDialogTest, CancelDuringARunStopsBeforeTheNextItemAndLeavesTheDialogIdle) {
    for (const char* name : {"One", "Two", "Three"})
        service.Add("acme", FbKind::Task, {{"name", name}});
    // Every task.get fails, so the run asks about the first task it reads.
    service.InjectFault(testsupport::FbFault::ServiceFails("task.get"));

    CSyncDlg dialog(manager, true, false, nullptr, &journal);
    Check(dialog, false, true, false, "download");
    // At the question about the first task the user presses the dialog's Cancel, then Continue.
    ActingBoxes answers({{BoxAnswer::Continue, [&] {
                              QTimer::singleShot(0, Child<QPushButton>(dialog, "cancel"), &QPushButton::click);
                          }}});
    QTimer::singleShot(0, [&] {
        Child<QPushButton>(dialog, "synchronize")->click();
        EXPECT_TRUE(dialog.isVisible());
        // After the stopped run the dialog is idle again: Synchronize is enabled with its own
        // text, and the summary says the run stopped.
        EXPECT_TRUE(Child<QPushButton>(dialog, "synchronize")->isEnabled());
        EXPECT_EQ(Child<QPushButton>(dialog, "synchronize")->text(), QStringLiteral("Synchronize"));
        EXPECT_TRUE(Child<QLabel>(dialog, "summary")->text().startsWith(QStringLiteral("Synchronization stopped.")));
        Child<QPushButton>(dialog, "cancel")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.shown, std::vector<std::wstring>{L"Operation cancelled."});
    EXPECT_EQ(service.Requests("task.get").size(), 1u);  // the later tasks were never tried
}

}  // namespace
