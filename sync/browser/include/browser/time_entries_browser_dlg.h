#pragma once
// CTimeEntriesBrowserDlg: the modal "Time entries" window (the class name is the one the session
// log's trace lines show). It lists the time entries of the data connection between two days,
// From and To, with their project, task and client names, sortable by any column, and exports
// the last load as a CSV file that is then opened through the desktop.
//
// The first load runs at construction with both days set to today by the clock; "Display" loads
// again. A load that fails shows its message in an error box and leaves the list and the CSV
// text empty. "Export" asks for a file, suggesting one named after the range of the last load,
// writes the CSV text of that load to it as one whole and only then opens it; a file that cannot
// be written or opened is reported and nothing opens. The folder written to is remembered as the
// next export's.
//
//     CTimeEntriesBrowserDlg browser(ConnectionManager::GetInstance(), platform::OleDateNowLocal, this);
//     browser.exec();

#include <QDate>
#include <QDialog>

#include <functional>
#include <string>

#include "browser/csv_writer.h"

class BaseListCtrl;
class ConnectionManager;
class QDateEdit;
class QPushButton;

class CTimeEntriesBrowserDlg : public QDialog {
    Q_OBJECT

public:
    // The local time now, as an OLE date.
    using Clock = std::function<double()>;
    // Asks for the path of the file to export to, starting from the suggested one; an empty path
    // when the user cancelled.
    using SavePathChooser = std::function<std::wstring(QWidget* owner, const std::wstring& suggested)>;

    CTimeEntriesBrowserDlg(ConnectionManager& manager, Clock clock, QWidget* parent = nullptr);
    ~CTimeEntriesBrowserDlg() override;

    // Puts another way of asking for the export path in place of the file dialog.
    void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

    // The CSV text of the last load, without the byte-order mark.
    const std::string& GetCsvText() const { return csv_.Text(); }
    BaseListCtrl& GetList() const { return *list_; }

    void LoadData();

private:
    void CreateControls();
    void SetupControls();
    void OnDisplay();
    void OnExport();

    ConnectionManager& manager_;
    Clock clock_;
    SavePathChooser chooseSavePath_;
    QDate loadedFrom_;  // the range of the last load
    QDate loadedTo_;
    QDateEdit* fromDate_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QPushButton* displayButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    BaseListCtrl* list_ = nullptr;
    CsvWriter csv_;
};

// The file the export suggests for the entries from `from` to `to`:
// "time-entries-<from>-<to>.csv" (days as yyyy-mm-dd) in the folder of the last export while it
// exists, else in the user's documents folder, else in the home folder.
std::wstring SuggestedCsvPath(const QDate& from, const QDate& to);

// The file dialog of the export, opened on the suggested file: a new file or one to replace
// (after asking), "*.csv" files, the extension "csv" added to a name without one.
std::wstring AskCsvSavePath(QWidget* owner, const std::wstring& suggested);
