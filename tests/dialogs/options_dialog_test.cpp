// The settings dialog under the offscreen platform, on real settings files in fresh user folders
// and the stand-in local store (no stored account: the "Go to" page shows no rows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hotkey_settings.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "connection_fixture.h"
#include "dialogs/options_dialog.h"
#include "settings_dialog_test_support.h"
#include "platform/paths.h"
#include "platform/qt/desktop_open.h"
#include "platform/qt/registry.h"

namespace {

namespace fs = std::filesystem;

using settingstest::Find;

// SettingsFile reads the raw file behind kSettingsKey, so tests can compare its bytes before and
// after to show that nothing was written. The logs folder lies under the test's own root.
class OptionsDialogTest : public apptest::ConnectionFixture {
protected:
    // The dialog is shown so that isVisible tells whether OK or Cancel closed it, and the
    // unique_ptr keeps it alive for the checks that follow.
    std::unique_ptr<COptionsDlg> Open() {
        auto dialog = std::make_unique<COptionsDlg>(manager);
        dialog->show();
        return dialog;
    }
    std::string SettingsFile() const { return apptest::ReadFile(platform::RegistryFileOf(kSettingsKey)); }
    // The logs folder is not created here; tests that need it create it themselves.
    fs::path logs = folders.Root() / "logs";
};

// The values follow the pages' save order, General 1, Notes 2 and Logging 3, because the test
// compares page numbers with this value. The "Go to" page is page 4.
enum class Refuser { None, General, Notes, Logging };

struct ChainCase {
    const char* name;
    Refuser refuser;
    bool ok;  // OK, else Apply
};

class SaveChainTest : public OptionsDialogTest, public ::testing::WithParamInterface<ChainCase> {};

// Every page gets an edit that would be written; the refusing page gets input it refuses.
TEST_P(SaveChainTest, PagesBeforeARefusalAreWrittenAndTheDialogStays) {
    // Each case names the page that refuses, or none, and whether OK or Apply saves.
    const ChainCase& c = GetParam();
    // The logs folder exists so the Logging page accepts its path, unless the path points into the
    // absent "gone" folder.
    fs::create_directories(logs);
    // Each setting starts at the opposite of what the edits below write, so every write can be
    // seen.
    SetAlwaysOnTop(false);
    SetLogType(100);
    SetShowGotoMenu(true);
    // The hotkey is stored before the dialog opens and must come out unchanged, since no edit here
    // touches it.
    quillmere::ledgerWeave::TMR_HOTKEY hotkey{L"Ctrl+Alt+K", (0x4Bu << 16) | 3u, L"p1", L"t1", true};
    SetHotkey(2, hotkey);
    auto dialog = Open();
    EXPECT_EQ(dialogs.connectRuns, 1);  // the "Go to" page asked to connect; declined, it shows no rows

    Find<QCheckBox>(dialog.get(), "alwaysOnTop")->setChecked(true);
    // An empty reminderMinutes is the General page's refusal.
    if (c.refuser == Refuser::General)
        Find<QLineEdit>(dialog.get(), "reminderMinutes")->setText(QString());
    Find<QPlainTextEdit>(dialog.get(), "notesTemplate")
        ->setPlainText(c.refuser == Refuser::Notes ? QStringLiteral("[[notes]]") : QStringLiteral("Did: [[NOTES]]"));
    Find<QComboBox>(dialog.get(), "logLevel")->setCurrentIndex(0);  // Trace
    // A log file inside the absent "gone" folder is refused by the Logging page.
    const fs::path logFile = c.refuser == Refuser::Logging ? logs / "gone" / "h.log" : logs / "h.log";
    Find<QLineEdit>(dialog.get(), "logPath")->setText(QString::fromStdString(logFile.string()));
    Find<QCheckBox>(dialog.get(), "showGotoMenu")->setChecked(false);

    Find<QPushButton>(dialog.get(), c.ok ? "okButton" : "applyButton")->click();

    const int refuser = static_cast<int>(c.refuser);  // pages before it wrote, it and later ones did not
    // For example, with Notes refusing (2) only General (1) is written; Notes, Logging and "Go to"
    // are not. With no refuser, every page writes.
    const auto wrote = [&](int page) { return c.refuser == Refuser::None || page < refuser; };
    EXPECT_EQ(GetAlwaysOnTop(), wrote(1));
    EXPECT_EQ(GetNotesFormat() == L"Did: [[NOTES]]", wrote(2));
    EXPECT_EQ(GetLogType() == 0, wrote(3));
    // showGotoMenu started true and the edit clears it, so a written page 4 reads false.
    EXPECT_EQ(GetShowGotoMenu(), !wrote(4));
    EXPECT_EQ(GetHotkey(2), hotkey);

    // Only OK with no refusal closes the dialog; Apply never closes it.
    const bool closes = c.ok && c.refuser == Refuser::None;
    EXPECT_EQ(dialog->isVisible(), !closes);
    if (closes) {
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(Find<QTabWidget>(dialog.get(), "pages")->currentIndex(), 0);  // still where the user looks
    ASSERT_EQ(boxes.Boxes().size(), c.refuser == Refuser::None ? 0u : 1u);
    if (c.refuser != Refuser::None) {
        ASSERT_NE(boxes.Boxes()[0].owner, nullptr);  // the refusing page: the box opens over the dialog
        // The box is owned by a widget of the refusing page, whose window is the dialog itself.
        EXPECT_EQ(boxes.Boxes()[0].owner->window(), dialog.get());
    }

    // Cancel afterwards keeps what was written.
    if (dialog->isVisible()) {
        // Cancel after a partial save leaves the file's bytes as they were: nothing already
        // written is undone.
        const std::string before = SettingsFile();
        Find<QPushButton>(dialog.get(), "cancelButton")->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(SettingsFile(), before);
    }
}

// The name generator makes each case's name field its test name.
INSTANTIATE_TEST_SUITE_P(Cases, SaveChainTest,
                         ::testing::Values(ChainCase{"OkAllSaved", Refuser::None, true},
                                           ChainCase{"ApplyAllSaved", Refuser::None, false},
                                           ChainCase{"OkGeneralRefuses", Refuser::General, true},
                                           ChainCase{"OkNotesRefuses", Refuser::Notes, true},
                                           ChainCase{"ApplyNotesRefuses", Refuser::Notes, false},
                                           ChainCase{"OkLoggingRefuses", Refuser::Logging, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Return, Enter and Escape in a line edit must neither close the dialog nor trigger a button. In
// the notes edit, Return inserts a newline.
TEST_F(OptionsDialogTest, EnterAndEscapeInAPageCloseNothingAndSaveNothing) {
    auto dialog = Open();
    auto* tabs = Find<QTabWidget>(dialog.get(), "pages");
    const std::string before = SettingsFile();
    const struct {
        int page;
        const char* edit;
    } edits[] = {{0, "countdownSeconds"}, {2, "logPath"}, {3, "linkName1"}, {3, "linkAddress3"}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        tabs->setCurrentIndex(e.page);
        QLineEdit* edit = Find<QLineEdit>(dialog.get(), e.edit);
        edit->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            // A button pressed by the key could open a window of its own: close it and note it.
            bool opened = false;
            // The single shot runs in the following processEvents. If a key had pressed a button
            // that opened a modal with its own loop, the shot runs inside that loop and closes the
            // modal, so the test does not hang.
            QTimer::singleShot(0, [&] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    opened = true;
                    modal->close();
                }
            });
            QTest::keyClick(edit, key);
            QCoreApplication::processEvents();
            EXPECT_FALSE(opened) << key;
            EXPECT_TRUE(dialog->isVisible()) << key;
        }
    }
    tabs->setCurrentIndex(1);
    QPlainTextEdit* notes = Find<QPlainTextEdit>(dialog.get(), "notesTemplate");
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    QTest::keyClick(notes, Qt::Key_Return);
    // The cursor moved to the end first, so Return appends a newline to the default template.
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("[[NOTES]]\n"));
    EXPECT_TRUE(dialog->isVisible());
    // Identical bytes show that none of the keys saved anything.
    EXPECT_EQ(SettingsFile(), before);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(OptionsDialogTest, GeneralPageBoxesEnableAndClearTheirControls) {
    auto dialog = Open();
    auto* warning = Find<QCheckBox>(dialog.get(), "warning");
    auto* countdown = Find<QCheckBox>(dialog.get(), "countdown");
    auto* seconds = Find<QLineEdit>(dialog.get(), "countdownSeconds");
    // By default warning and countdown are checked and the countdown is 10 seconds.
    ASSERT_TRUE(warning->isChecked() && countdown->isChecked());
    EXPECT_EQ(seconds->text(), QStringLiteral("10"));

    // Unchecking warning unchecks and disables countdown, sets the seconds to "0" and disables
    // them. Checking it again enables countdown, but the seconds stay disabled while countdown is
    // unchecked.
    warning->click();
    EXPECT_FALSE(countdown->isChecked());
    EXPECT_FALSE(countdown->isEnabled());
    EXPECT_EQ(seconds->text(), QStringLiteral("0"));
    EXPECT_FALSE(seconds->isEnabled());
    warning->click();
    EXPECT_TRUE(countdown->isEnabled());
    EXPECT_FALSE(seconds->isEnabled());

    // The account list is enabled only with autoLogin. With no stored account only its placeholder
    // is there, so Apply refuses and puts focus on the list.
    auto* list = Find<QComboBox>(dialog.get(), "accountList");
    EXPECT_FALSE(list->isEnabled());
    Find<QRadioButton>(dialog.get(), "autoLogin")->click();
    EXPECT_TRUE(list->isEnabled());
    Find<QPushButton>(dialog.get(), "applyButton")->click();  // the placeholder is chosen
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Please, select an account.");
    EXPECT_EQ(dialog->focusWidget(), list);

    auto* rounding = Find<QCheckBox>(dialog.get(), "rounding");
    auto* step = Find<QComboBox>(dialog.get(), "roundingStep");
    EXPECT_FALSE(step->isEnabled());
    // There are 30 rounding steps, the last "to 30 minutes". The step combo is enabled by the
    // rounding box, and round-down is the default direction.
    ASSERT_EQ(step->count(), 30);
    EXPECT_EQ(step->itemText(29), QStringLiteral("to 30 minutes"));
    rounding->click();
    EXPECT_TRUE(step->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "roundDown")->isChecked());
}

TEST_F(OptionsDialogTest, TheBrowseButtonPutsTheChosenFileIntoThePathAndStoresNothing) {
    fs::create_directories(logs);
    const QString chosen = QString::fromStdString((logs / "chosen.log").string());
    auto dialog = Open();
    const std::string before = SettingsFile();
    // The single shot runs once the file dialog's exec loop has started. It chooses the file and
    // accepts it; the path appears in the edit, but nothing is stored and no file is made.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        files->selectFile(chosen);
        static_cast<QDialog*>(files)->accept();  // as its Open button does
    });
    Find<QPushButton>(dialog.get(), "browseButton")->click();
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "logPath")->text(), chosen);
    EXPECT_EQ(SettingsFile(), before);
    EXPECT_FALSE(fs::exists(logs / "chosen.log"));
}

// The opener records each URL and reports success. ScopedDesktopOpener installs it for the scope,
// so no desktop application is started.
class RecordingOpener : public platform::DesktopOpener {
public:
    bool Open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

TEST_F(OptionsDialogTest, ShowOpensOnlyAnExistingFileThroughTheDesktop) {
    fs::create_directories(logs);
    // The file name has a space, a semicolon and $( ), so the check shows the path reaches the
    // opener unchanged as a local file URL.
    const fs::path file = logs / "a b;$(x).log";
    std::ofstream(file) << "line\n";
    RecordingOpener opener;
    platform::ScopedDesktopOpener scope(opener);
    auto dialog = Open();
    auto* path = Find<QLineEdit>(dialog.get(), "logPath");
    auto* show = Find<QPushButton>(dialog.get(), "showButton");
    // An empty path, a missing file and a folder are each shown in turn; only the existing file
    // reaches the opener.
    for (const fs::path& shown : {fs::path(), logs / "missing.log", logs, file}) {
        path->setText(QString::fromStdString(shown.string()));
        show->click();
    }
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The session log is the user's alone wherever it is made or met: by the Logging page's test
// open on OK, by its "Show", and by the log of a start that finds a file others may read.
TEST_F(OptionsDialogTest, TheLogFileIsTheUsersAloneAfterOkShowAndAStart) {
    fs::create_directories(logs);
    ::chmod(logs.c_str(), 0755);
    RecordingOpener opener;
    platform::ScopedDesktopOpener scope(opener);
    // ok chooses Trace and the path, then clicks OK; the dialog closes and the path is stored.
    const auto ok = [&](const fs::path& file) {
        auto dialog = Open();
        Find<QComboBox>(dialog.get(), "logLevel")->setCurrentIndex(0);  // Trace
        Find<QLineEdit>(dialog.get(), "logPath")->setText(QString::fromStdString(file.string()));
        Find<QPushButton>(dialog.get(), "okButton")->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(GetLogFilePath(), platform::PathText(file));
    };
    const auto show = [&](const fs::path& file) {
        auto dialog = Open();
        Find<QLineEdit>(dialog.get(), "logPath")->setText(QString::fromStdString(file.string()));
        Find<QPushButton>(dialog.get(), "showButton")->click();
        ASSERT_FALSE(opener.opened.empty());
        EXPECT_EQ(opener.opened.back(), QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    // start builds a Logger from the stored path and level, as a start does, and that Logger
    // writes "Starting new session" to the file.
    const auto start = [&](const fs::path& file) {
        SetLogType(0);
        SetLogFilePath(platform::PathText(file));
        Logger log(platform::PathFromText(GetLogFilePath()).string(), GetLogType());
        EXPECT_NE(apptest::ReadFile(file).find("Starting new session"), std::string::npos);
    };
    const struct {
        const char* what;
        const char* name;
        bool existing;  // made 0644 beforehand
        std::function<void(const fs::path&)> act;
    } cases[] = {
        {"OK makes a new file", "new.log", false, ok},
        {"OK narrows an existing one", "ok.log", true, ok},
        {"Show narrows it", "show.log", true, show},
        {"a start narrows it", "start.log", true, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = logs / c.name;
        // An existing file gets a line and mode 0644, to show it is narrowed in place and not
        // replaced.
        if (c.existing) {
            std::ofstream(file) << "an earlier session\n";
            ::chmod(file.c_str(), 0644);
        }
        c.act(file);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        // Only the permission bits are compared, and they must be 0600.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        if (c.existing) {
            // rfind with position 0 checks that the file still begins with the earlier line, so
            // new lines were appended and nothing was truncated.
            EXPECT_EQ(apptest::ReadFile(file).rfind("an earlier session\n", 0), 0u) << "the lines stay";
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
