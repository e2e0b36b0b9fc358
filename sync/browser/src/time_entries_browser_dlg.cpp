/*
 * Builds the Time entries dialog, loads the entries of the chosen days into its list and CSV text,
 * and exports that text. The constructor creates the controls, then sets the columns and both
 * dates to today, and only then loads, since LoadData reads the dates. Each load records its
 * range, which the export uses to name the suggested file; the export path comes through
 * chooseSavePath_, by default the file dialog below.
 */
#include "browser/time_entries_browser_dlg.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "app/texts.h"
#include "browser/base_list_ctrl.h"
#include "browser/time_entries_loader.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "platform/qt/desktop_open.h"
#include "platform/qt/message_box.h"

namespace {

const wchar_t kListName[] = L"TimeEntriesList";

// Only the calendar day of the OLE date is kept; CalendarOf gives back that day at midnight.
QDate DateOf(double ole) {
    platform::CalendarTime time{};
    platform::CalendarFromOleDate(ole, time);
    return QDate(time.year, time.month, time.day);
}

platform::CalendarTime CalendarOf(const QDate& date) { return {date.year(), date.month(), date.day(), 0, 0, 0}; }

QDateEdit* CreateDateEdit(const QString& name, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    return edit;
}

// Default widths in pixels, used until a stored layout replaces them; hours and date are
// right-aligned.
std::vector<ListColumn> TimeEntryColumns() {
    const std::vector<std::wstring>& headings = TimeEntryHeadings();
    const auto column = [&](int index, Qt::Alignment alignment, int width) {
        return ListColumn{QString::fromStdWString(headings[static_cast<std::size_t>(index)]), alignment, width};
    };
    return {column(kProjectColumn, Qt::AlignLeft, 100), column(kTaskColumn, Qt::AlignLeft, 100),
            column(kClientColumn, Qt::AlignLeft, 100),  column(kNotesColumn, Qt::AlignLeft, 150),
            column(kHoursColumn, Qt::AlignRight, 60),   column(kDateColumn, Qt::AlignRight, 80)};
}

}  // namespace

CTimeEntriesBrowserDlg::CTimeEntriesBrowserDlg(ConnectionManager& manager, Clock clock, QWidget* parent)
    : QDialog(parent), manager_(manager), clock_(std::move(clock)), chooseSavePath_(AskCsvSavePath) {
    CreateControls();
    SetupControls();
    LoadData();
}

CTimeEntriesBrowserDlg::~CTimeEntriesBrowserDlg() = default;

void CTimeEntriesBrowserDlg::CreateControls() {
    setWindowTitle(QStringLiteral("Time entries"));
    setSizeGripEnabled(false);
    fromDate_ = CreateDateEdit(QStringLiteral("fromDate"), this);
    toDate_ = CreateDateEdit(QStringLiteral("toDate"), this);
    displayButton_ = new QPushButton(QStringLiteral("Display"), this);
    displayButton_->setObjectName(QStringLiteral("displayButton"));
    exportButton_ = new QPushButton(QStringLiteral("Export"), this);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setAutoDefault(false);  // Enter in a date field loads; it never exports
    list_ = new BaseListCtrl(false, this);
    list_->setObjectName(QStringLiteral("timeEntriesList"));
    // The list name must be set before SetupControls inserts the columns, since the stored layout
    // is looked up by it there and saved by it on destruction.
    list_->SetListName(kListName);

    auto* controls = new QHBoxLayout;
    controls->addWidget(fromDate_);
    controls->addWidget(toDate_);
    controls->addWidget(displayButton_);
    controls->addStretch(1);
    controls->addWidget(exportButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(controls);
    layout->addWidget(list_, 1);
    setFixedSize(640, 340);

    connect(displayButton_, &QPushButton::clicked, this, &CTimeEntriesBrowserDlg::OnDisplay);
    connect(exportButton_, &QPushButton::clicked, this, &CTimeEntriesBrowserDlg::OnExport);
}

void CTimeEntriesBrowserDlg::SetupControls() {
    list_->InsertColumns(TimeEntryColumns());
    const QDate today = DateOf(clock_());
    fromDate_->setDate(today);
    toDate_->setDate(today);
}

void CTimeEntriesBrowserDlg::LoadData() {
    HG_TRACE_CALL();
    // The selection is remembered and the model emptied for its views before the rows and the CSV
    // text are cleared, so a failed load leaves both empty.
    list_->RememberSelection();
    list_->Rows().ClearRows();
    csv_.Clear();
    // The range is recorded before loading, so the export suggests it even when the load failed.
    loadedFrom_ = fromDate_->date();
    loadedTo_ = toDate_->date();
    CatchAndLog(L"imeEntriesBrowserDlg::LoadData", [&] {
        LoadTimeEntries(manager_, CalendarOf(loadedFrom_), CalendarOf(loadedTo_), list_->Rows(), csv_);
    });
    // Runs after a failure as well; without it the model would keep reporting no rows.
    list_->Refresh();
}

void CTimeEntriesBrowserDlg::OnDisplay() {
    HG_TRACE_CALL();
    LoadData();
}

void CTimeEntriesBrowserDlg::OnExport() {
    HG_TRACE_CALL();
    CatchAndLog(L"CTimeEntriesBrowserDlg::OnExport", [&] {
        const std::wstring path = chooseSavePath_(this, SuggestedCsvPath(loadedFrom_, loadedTo_));
        if (path.empty())
            return;
        const std::filesystem::path file = platform::PathFromText(path);
        // A failed write throws and leaves the lambda before the folder is remembered or the file
        // opened.
        WriteCsvFile(file, csv_.Text());
        SetExportFolder(platform::PathText(file.parent_path()));
        try {
            platform::OpenLocalFile(path);
        } catch (const std::wstring&) {
            // Nothing here opens CSV files: the file is written all the same, which is what counts.
            platform::ShowMessageBox(this, platform::BoxIcon::Information, GetAppName(),
                                     L"The entries were saved as \"" + path + L"\". No program here opens the file.");
        }
    });
}

// Example: from and to on the same day D give time-entries-D-D.csv, with D as yyyy-MM-dd. Each
// folder candidate is used only when it is a non-empty path to an existing directory; the home
// folder is the last resort.
std::wstring SuggestedCsvPath(const QDate& from, const QDate& to) {
    const QString name =
        QStringLiteral("time-entries-%1-%2.csv").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    QString folder = QString::fromStdWString(GetExportFolder());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(name).toStdWString();
}

std::wstring AskCsvSavePath(QWidget* owner, const std::wstring& suggested) {
    const QFileInfo start(QString::fromStdWString(suggested));
    QFileDialog dialog(owner);
    // The folder and the file name are set apart, so the dialog opens in the folder with the name
    // already filled in.
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.csv"));
    // Qt appends the default suffix only to a name without one; in save mode the dialog asks
    // before replacing an existing file.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdWString();
}
