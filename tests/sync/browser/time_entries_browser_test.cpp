// The "Time entries" window on the real local store, under the offscreen platform: loading by
// date range, sorting by header clicks, the column layout kept across openings, and the export.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/file_log.h"
#include "browser/base_list_ctrl.h"
#include "browser/time_entries_browser_dlg.h"
#include "browser/time_entries_loader.h"
#include "browser_store_fixture.h"
#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/qt/desktop_open.h"
#include "platform/qt/registry.h"

namespace {

using Texts = std::vector<std::wstring>;

// The list's name is the value name under all three layout keys, and its sort direction is stored
// under the same name with "_asc" added.
const std::wstring kListName = L"TimeEntriesList";

// This opener records each URL it is asked to open. Setting opens to false makes Open report
// failure, as a desktop with no program for the file would.
class RecordingOpener : public platform::DesktopOpener {
public:
    bool Open(const QUrl& url) override {
        urls.push_back(url);
        return opens;
    }
    std::vector<QUrl> urls;
    bool opens = true;
};

class TimeEntriesBrowserTest : public browsertest::BrowserStoreFixture {
protected:
    void SetUp() override {
        BrowserStoreFixture::SetUp();
        // Deleting the stored order, widths, sort column and direction before each test means a
        // layout saved by an earlier test cannot change the columns or the sort order under test.
        for (const std::wstring& key : {kListColOrderKey, kListColWidthKey, kListColSortKey}) {
            platform::DeleteRegistryValue(kListName, key);
            platform::DeleteRegistryValue(kListName + L"_asc", key);
        }
    }

    std::unique_ptr<CTimeEntriesBrowserDlg> Open() {
        // The window is given a function that returns kToday, so the default range, which starts
        // and ends on today, is the same on every run.
        auto browser = std::make_unique<CTimeEntriesBrowserDlg>(manager, [] { return kToday; });
        // This replaces the file dialog. It records each suggested path and returns savePath, and
        // an empty savePath stands for a cancelled dialog.
        browser->SetSavePathChooser([this](QWidget*, const std::wstring& suggested) {
            suggestions.push_back(suggested);
            return savePath;
        });
        browser->show();
        return browser;
    }

    static QDateEdit& Date(CTimeEntriesBrowserDlg& browser, const char* name) {
        return *browser.findChild<QDateEdit*>(name);
    }
    static void Click(CTimeEntriesBrowserDlg& browser, const char* button) {
        QTest::mouseClick(browser.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Loads the range through the window's own controls.
    static void Display(CTimeEntriesBrowserDlg& browser, QDate from, QDate to) {
        Date(browser, "fromDate").setDate(from);
        Date(browser, "toDate").setDate(to);
        Click(browser, "displayButton");
    }
    static void ClickHeader(BaseListCtrl& list, int column) {
        QHeaderView* header = list.horizontalHeader();
        // sectionViewportPosition takes a logical index, so this clicks the middle of the wanted
        // column even after columns have been moved.
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        // The click goes to the header's viewport, so the list's own click handling runs and flips
        // the direction, just as a user's click would.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }
    // The texts of a column as the list shows them, top to bottom.
    static Texts Column(BaseListCtrl& list, int column) {
        Texts texts;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            texts.push_back(list.model()->index(row, column).data().toString().toStdWString());
        return texts;
    }
    static int SelectedRow(BaseListCtrl& list) {
        const QModelIndexList rows = list.selectionModel()->selectedRows();
        // Returns -1 when no rows or several rows are selected, so that a test can tell those
        // cases apart from a single selected row.
        return rows.size() == 1 ? rows.front().row() : -1;
    }

    // Today is 6 March 2024.
    static constexpr double kToday = 45357.5;
    std::wstring savePath;
    std::vector<std::wstring> suggestions;  // what each export suggested
    RecordingOpener opener;
    // Desktop opens made during these tests reach opener, which lets the export tests check which
    // file would have been opened.
    platform::ScopedDesktopOpener openerScope{opener};
};

TEST_F(TimeEntriesBrowserTest, ItOpensOnTodaySortsByClickedHeadersAndKeepsTheSelectedPosition) {
    SaveClient(L"c1", L"Northwind");
    SaveTask(L"t1", L"Design");
    SaveTask(L"t2", L"Review");
    SaveProject(L"p1", L"Website", L"c1");
    SaveProject(L"p2", L"Intranet", L"");
    SaveEntry(L"p1", L"t1", L"9.5", L"Header layout", L"2024-03-06");
    SaveEntry(L"p2", L"t2", L"10", L"Release checks", L"2024-03-06");
    SaveEntry(L"p1", L"t2", L"1.25", L"Logo colours", L"2024-03-04");
    SaveEntry(L"p2", L"t1", L"2", L"Search page", L"2024-03-01");
    SaveEntry(L"p1", L"t1", L"0.5", L"Footer links", L"2024-02-29");

    const auto browser = Open();
    BaseListCtrl& list = browser->GetList();
    // With Fatal reporting, any inconsistency in the model's signals or indexes during the test
    // stops it at once.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(browser->windowTitle(), "Time entries");
    EXPECT_EQ(Date(*browser, "fromDate").date(), QDate(2024, 3, 6));
    EXPECT_EQ(Date(*browser, "toDate").date(), QDate(2024, 3, 6));
    // Today's entries, sorted by the first column ascending.
    EXPECT_EQ(Column(list, kProjectColumn), (Texts{L"Intranet", L"Website"}));
    EXPECT_EQ(Column(list, kClientColumn), (Texts{L"", L"Northwind"}));
    // At first nothing has been selected, so the row at position 0 is selected.
    EXPECT_EQ(SelectedRow(list), 0);

    Display(*browser, QDate(2024, 3, 1), QDate(2024, 3, 6));
    EXPECT_EQ(Column(list, kProjectColumn), (Texts{L"Intranet", L"Intranet", L"Website", L"Website"}));

    // Hours sort by their text, and the first click sorts descending.
    ClickHeader(list, kHoursColumn);
    // Hours compare as text, and in descending order "9.50" comes before "2.00", which comes
    // before "10.00", which comes before "1.25". Numeric order would place "10.00" first.
    EXPECT_EQ(Column(list, kHoursColumn), (Texts{L"9.50", L"2.00", L"10.00", L"1.25"}));
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorSection(), kHoursColumn);
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The selection stays at its position while the rows move under it.
    list.selectRow(2);
    // After the notes sort, "Logo colours" now stands at position 2, even though a different row
    // was there when position 2 was selected.
    ClickHeader(list, kNotesColumn);
    EXPECT_EQ(Column(list, kNotesColumn), (Texts{L"Header layout", L"Logo colours", L"Release checks", L"Search page"}));
    EXPECT_EQ(SelectedRow(list), 2);
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Loading the same range again keeps both the notes sort and the selected position.
    Display(*browser, QDate(2024, 3, 1), QDate(2024, 3, 6));
    EXPECT_EQ(SelectedRow(list), 2);
    EXPECT_EQ(Column(list, kNotesColumn).front(), L"Header layout");

    list.setFocus();
    // HG_BUILD_DIR comes from the build, and the image is written to a screenshots folder under
    // it, which mkpath creates when it is missing.
    const QString folder = QStringLiteral(HG_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(browser->grab().save(folder + "/time_entries_browser.png"));
    // No message box was raised anywhere in this test.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TimeEntriesBrowserTest, TheColumnLayoutSurvivesClosingAndReopening) {
    SaveTask(L"t1", L"Design");
    SaveProject(L"p1", L"Website", L"");
    SaveEntry(L"p1", L"t1", L"1", L"Older", L"2024-03-05");
    SaveEntry(L"p1", L"t1", L"2", L"Newer", L"2024-03-06");
    {
        const auto browser = Open();
        BaseListCtrl& list = browser->GetList();
        EXPECT_EQ(list.ColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        // These are the default widths of the six columns, listed by column number rather than by
        // on-screen position.
        EXPECT_EQ(list.ColumnWidths(), (std::vector<int>{100, 100, 100, 150, 60, 80}));
        QHeaderView* header = list.horizontalHeader();
        // moveSection takes positions on screen, so Notes is moved from its current position to
        // the front. resizeSection takes the column number, so the width lands on Notes wherever
        // it stands.
        header->moveSection(header->visualIndex(kNotesColumn), 0);
        header->resizeSection(kNotesColumn, 220);
        // The first click on Date sorts descending. Leaving the block destroys the window, and the
        // values read below show that the layout had been stored by then.
        ClickHeader(list, kDateColumn);
    }
    std::wstring order, widths;
    platform::ReadRegistryString(kListColOrderKey, kListName, order);
    platform::ReadRegistryString(kListColWidthKey, kListName, widths);
    // The order lists column numbers from left to right, so Notes (3) comes first. The widths stay
    // listed by column number, with Notes' 220 in fourth place.
    EXPECT_EQ(order, L"3;0;1;2;4;5;");
    EXPECT_EQ(widths, L"100 100 100 220 60 80 ");

    const auto browser = Open();
    BaseListCtrl& list = browser->GetList();
    EXPECT_EQ(list.ColumnOrder(), (std::vector<int>{3, 0, 1, 2, 4, 5}));
    EXPECT_EQ(list.ColumnWidths(), (std::vector<int>{100, 100, 100, 220, 60, 80}));
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorSection(), kDateColumn);
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    Display(*browser, QDate(2024, 3, 1), QDate(2024, 3, 6));
    // The date column is sorted descending, so the entry from 6 March comes before the one from 5
    // March.
    EXPECT_EQ(Column(list, kNotesColumn), (Texts{L"Newer", L"Older"}));
    // A reload keeps the layout.
    EXPECT_EQ(list.ColumnOrder(), (std::vector<int>{3, 0, 1, 2, 4, 5}));
    EXPECT_EQ(list.ColumnWidths()[kNotesColumn], 220);
}

TEST_F(TimeEntriesBrowserTest, AStoredLayoutThatDoesNotFitTheListIsNotApplied) {
    // Column 0 appears twice in this order, so it is rejected and the default order is used
    // instead. The widths name only two columns, so the other four get 50. Column 42 does not
    // exist, so the list sorts by column 0, and the "_asc" value of 1 makes that sort descending.
    platform::WriteRegistryString(kListColOrderKey, kListName, L"0;0;1;2;3;4;");
    platform::WriteRegistryString(kListColWidthKey, kListName, L"80 90 ");
    platform::WriteRegistryDword(kListColSortKey, kListName, 42);
    platform::WriteRegistryDword(kListColSortKey, kListName + L"_asc", 1);
    SaveTask(L"t1", L"Design");
    SaveProject(L"p1", L"Alpha", L"");
    SaveProject(L"p2", L"Beta", L"");
    SaveEntry(L"p1", L"t1", L"1", L"a", L"2024-03-06");
    SaveEntry(L"p2", L"t1", L"1", L"b", L"2024-03-06");

    const auto browser = Open();
    BaseListCtrl& list = browser->GetList();
    EXPECT_EQ(list.ColumnOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.ColumnWidths(), (std::vector<int>{80, 90, 50, 50, 50, 50}));
    // Sorted by the first column, in the stored direction.
    EXPECT_EQ(Column(list, kProjectColumn), (Texts{L"Beta", L"Alpha"}));
    EXPECT_EQ(list.horizontalHeader()->sortIndicatorSection(), kProjectColumn);
}

// Notes as they are stored, and as a spreadsheet must read them from the file.
const struct {
    std::wstring stored;
    std::wstring read;
} kNotes[] = {
    {L"Plain work", L"Plain work"},
    {L"Said \"done\", then left", L"Said \"done\", then left"},
    {L"Line one\r\nLine two", L"Line one\r\nLine two"},
    {L"Z\u00FCrich caf\u00E9 \u2013 \u20AC 12", L"Z\u00FCrich caf\u00E9 \u2013 \u20AC 12"},
    {L"=1+1", L"'=1+1"},
    {L"-2", L"'-2"},
    {L"@SUM(A1:A2)", L"'@SUM(A1:A2)"},
    {L"", L""},
};

TEST_F(TimeEntriesBrowserTest, TheExportHoldsEveryEntryInLoadOrderAsPythonsCsvModuleReadsIt) {
    const struct {
        std::wstring id, name, client;
    } projects[] = {{L"p1", L"Website", L"Northwind"}, {L"p2", L"Caf\u00E9 r\u00E9seau", L""}, {L"p3", L"A, B", L"\"Q\" Ltd"}};
    for (const auto& p : projects) {
        if (!p.client.empty())
            SaveClient(L"c-" + p.id, p.client);
        SaveProject(p.id, p.name, p.client.empty() ? L"" : L"c-" + p.id);
    }
    SaveTask(L"t1", L"Design");
    SaveTask(L"t2", L"Build");
    std::vector<Texts> expected{{L"Project", L"Task", L"Client", L"Notes", L"Hours", L"Date"}};
    // Entry i uses project i % 3, note i % 8 and task t2 when i is odd. Its hours are 0.25 * (1 +
    // i % 37); for example, i = 36 gives 9.25, written as "9.25". Its day is 1 + i % 31, padded
    // with a zero below 10; i = 8 gives "2024-03-09" and i = 9 gives "2024-03-10".
    const int entries = 300;
    for (int i = 0; i < entries; ++i) {
        const auto& project = projects[i % 3];
        const auto& note = kNotes[i % std::size(kNotes)];
        const std::wstring hours = platform::FormatFixed2(0.25 * (1 + i % 37));
        const std::wstring date = L"2024-03-" + std::wstring(i % 31 < 9 ? L"0" : L"") + std::to_wstring(1 + i % 31);
        SaveEntry(project.id, i % 2 ? L"t2" : L"t1", hours, note.stored, date);
        expected.push_back({project.name, i % 2 ? L"Build" : L"Design", project.client, note.read, hours, date});
    }

    const auto browser = Open();
    Display(*browser, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(browser->GetList().model()->rowCount(), entries);
    ClickHeader(browser->GetList(), kNotesColumn);  // the file keeps the order of the load

    testsupport::TempDir folder("browser-export");
    const std::filesystem::path file = folder / "March entries.csv";
    // The stubbed dialog returns this path, so the export writes to the temporary folder.
    savePath = platform::PathText(file);
    Click(*browser, "exportButton");
    // If a box was shown, the failure message prints the text of the first one.
    ASSERT_TRUE(boxes.Boxes().empty()) << platform::WideToUtf8(boxes.Boxes().front().text);
    ASSERT_EQ(opener.urls.size(), 1u);
    // After a successful export, the desktop is asked to open the saved file by its local file
    // URL.
    EXPECT_EQ(opener.urls.front(), QUrl::fromLocalFile(QString::fromStdWString(savePath)));
    EXPECT_EQ(apptest::ReadFile(file).substr(0, 3), "\xEF\xBB\xBF");

    QProcess python;
    // The script reads the file with Python's csv module and prints the records as a JSON array of
    // arrays of strings. The test waits at most 30 seconds for it to finish.
    python.start("python3", {HG_READ_CSV_SCRIPT, QString::fromStdWString(savePath)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray records = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The expected records include the header row, so there are 301 of them for 300 entries.
    ASSERT_EQ(records.size(), static_cast<qsizetype>(expected.size()));
    for (qsizetype r = 0; r < records.size(); ++r) {
        const QJsonArray fields = records[r].toArray();
        ASSERT_EQ(fields.size(), 6) << "record " << r;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            // Fields are compared in load order. The notes sort on screen must not reorder the
            // file, and formula-like notes must come back with their "'" prefix.
            EXPECT_EQ(fields[f].toString().toStdWString(), expected[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)])
                << "record " << r << ", field " << f;
        }
    }
}

TEST_F(TimeEntriesBrowserTest, AFailedLoadOrExportIsReportedAndNothingOpens) {
    SaveTask(L"t1", L"Design");
    SaveProject(L"p1", L"Website", L"");
    SaveEntry(L"p1", L"t1", L"1", L"Today", L"2024-03-06");
    const auto browser = Open();
    ASSERT_EQ(browser->GetList().model()->rowCount(), 1);

    // The from date lies after the to date, so the load fails. An error box appears, the list
    // empties, the CSV text becomes empty and the message is written to the failure log.
    Display(*browser, QDate(2024, 3, 7), QDate(2024, 3, 6));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"From Date should be equal or less than To Date");
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(browser->GetList().model()->rowCount(), 0);
    EXPECT_EQ(browser->GetCsvText(), "");
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath())
                  .find("[imeEntriesBrowserDlg::LoadData(0)]From Date should be equal or less than To Date"),
              std::string::npos);

    // Cancelling the file dialog does nothing.
    savePath.clear();
    // An empty path returned by the dialog means that nothing is written and no box appears, so
    // the count stays at 1.
    Click(*browser, "exportButton");
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    testsupport::TempDir folder("browser-export");
    // This folder does not exist, so writing fails. The error box names the path, and the desktop
    // is never asked to open anything.
    savePath = platform::PathText(folder / "missing" / "entries.csv");
    Click(*browser, "exportButton");
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[1].text.find(savePath), std::wstring::npos);
    EXPECT_TRUE(opener.urls.empty());

    // A file the desktop cannot open (no program for CSV) is saved all the same: the box says so
    // and where, and is no error.
    opener.opens = false;
    savePath = platform::PathText(folder / "entries.csv");
    Click(*browser, "exportButton");
    EXPECT_EQ(opener.urls.size(), 1u);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    const std::wstring told = boxes.Boxes()[2].text;
    EXPECT_NE(told.find(L"saved"), std::wstring::npos) << platform::WideToUtf8(told);
    EXPECT_NE(told.find(savePath), std::wstring::npos) << platform::WideToUtf8(told);
    EXPECT_EQ(boxes.Boxes()[2].icon, platform::BoxIcon::Information);
    // The failed load left no CSV text, so the saved file holds only the byte order mark.
    EXPECT_EQ(apptest::ReadFile(folder / "entries.csv"), "\xEF\xBB\xBF");  // the failed load left no text
}

// The export writes to any file name the user gives: accents, other scripts, emoji and spaces,
// in a folder named in another script.
TEST_F(TimeEntriesBrowserTest, TheExportWritesFilesNamedInAnyScript) {
    SaveTask(L"t1", L"Design");
    SaveProject(L"p1", L"Website", L"");
    SaveEntry(L"p1", L"t1", L"1.5", L"Überarbeitung", L"2024-03-06");
    const auto browser = Open();
    testsupport::TempDir root("browser-export");
    // The folder path is built as text with "/" and then turned back into a path, so both the
    // folder name and the file names pass through the text conversions.
    const std::wstring folder = platform::PathText(root.path()) + L"/Документы";
    std::filesystem::create_directories(platform::PathFromText(folder));
    for (const std::wstring name : {L"Zeiten März.csv", L"時間記録.csv", L"⏱ hours 😀.csv", L" two  spaces .csv"}) {
        SCOPED_TRACE(platform::WideToUtf8(name));
        savePath = folder + L"/" + name;
        Click(*browser, "exportButton");
        ASSERT_TRUE(boxes.Boxes().empty()) << platform::WideToUtf8(boxes.Boxes().front().text);
        // The file is read through its UTF-8 path, and the note must appear in it as UTF-8 bytes
        // after the byte order mark.
        const std::string bytes = apptest::ReadFile(platform::WideToUtf8(savePath));
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(bytes.find("\xC3\x9C" "berarbeitung"), std::string::npos);
        ASSERT_FALSE(opener.urls.empty());
        EXPECT_EQ(opener.urls.back(), QUrl::fromLocalFile(QString::fromStdWString(savePath)));
    }
    // Each of the four exports asked the desktop to open its own file exactly once.
    EXPECT_EQ(opener.urls.size(), 4u);
}

// Where the export's file dialog starts: the last export's folder while it exists, else the
// documents folder, else home; the name comes from the range of the last load.
TEST_F(TimeEntriesBrowserTest, SaveAsSuggestsANameFromTheLoadedRangeInTheUsualFolder) {
    testsupport::TempDir home("browser-home");
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    // HOME points at an empty temporary folder, so the home and Documents folders the export
    // chooses between are under the test's control. The original value is put back at the end.
    setenv("HOME", home.path().c_str(), 1);
    const std::wstring homeText = platform::PathText(home.path());
    const std::wstring documents = homeText + L"/Documents";
    const std::wstring name = L"time-entries-2024-03-01-2024-03-13.csv";

    SaveTask(L"t1", L"Design");
    const auto browser = Open();
    Display(*browser, QDate(2024, 3, 1), QDate(2024, 3, 13));
    // The name comes from the range of the last load, 1 to 13 March, not from the date shown in
    // the control.
    Date(*browser, "toDate").setDate(QDate(2024, 3, 20));  // not loaded: the list still shows the 13th

    savePath.clear();  // cancelled
    // There is no Documents folder yet, so the first suggestion points into home. Once the folder
    // exists, the second suggestion points into Documents.
    Click(*browser, "exportButton");  // no documents folder yet
    std::filesystem::create_directories(home.path() / "Documents");
    Click(*browser, "exportButton");
    const std::filesystem::path other = home.path() / "exports, older";
    std::filesystem::create_directories(other);
    savePath = platform::PathText(other / "mine.csv");
    // The suggestion is made before this export writes, so it still points into Documents. The
    // next export then suggests the folder just written to.
    Click(*browser, "exportButton");
    Click(*browser, "exportButton");  // the folder written to last
    std::filesystem::remove_all(other);
    savePath.clear();
    // The last export's folder has been removed, so the suggestion falls back to Documents.
    Click(*browser, "exportButton");  // that folder is gone

    EXPECT_EQ(suggestions, (std::vector<std::wstring>{homeText + L"/" + name, documents + L"/" + name,
                                                      documents + L"/" + name, platform::PathText(other) + L"/" + name,
                                                      documents + L"/" + name}));
    EXPECT_TRUE(boxes.Boxes().empty());
    setenv("HOME", keptHome.c_str(), 1);
}

// The real file dialog opens in the suggested folder with the suggested name filled in.
TEST_F(TimeEntriesBrowserTest, TheFileDialogOpensOnTheSuggestedFile) {
    testsupport::TempDir folder("browser-export");
    const std::filesystem::path suggested = folder.path() / "time-entries-2024-03-01-2024-03-13.csv";
    QString shownFolder, shownName;
    // The single-shot timer fires once the dialog's modal event loop is running. It inspects the
    // active modal widget, saves a screenshot and rejects the dialog, so AskCsvSavePath returns an
    // empty path.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        shownFolder = files->directory().absolutePath();
        // The name field is looked up by its object name. If it is not found, shownName stays
        // empty and the final check fails.
        if (auto* nameEdit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = nameEdit->text();
        const QString shots = QStringLiteral(HG_BUILD_DIR "/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(files->grab().save(shots + "/time_entries_save_as.png"));
        files->reject();
    });
    EXPECT_EQ(AskCsvSavePath(nullptr, platform::PathText(suggested)), L"");
    EXPECT_EQ(shownFolder.toStdWString(), platform::PathText(folder.path()));
    EXPECT_EQ(shownName, QStringLiteral("time-entries-2024-03-01-2024-03-13.csv"));
}

}  // namespace
