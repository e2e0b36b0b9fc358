#pragma once
// The four pages of the settings dialog (COptionsDlg). Each page loads itself from the settings
// when it is made and writes them in SaveSettings, which the dialog runs as one chain; the
// logic lives in the page models (settings_page_*_model.h), the pages only move values between
// the models and their controls. Class names are the ones the session log shows in its trace
// lines. Controls carry object names, so tests find them. The classes declare no signals or
// slots of their own (handlers are connected as member functions), so they need no meta-object.

#include <QWidget>

#include "dialogs/settings_page_general_model.h"
#include "dialogs/settings_page_links_model.h"
#include "dialogs/settings_page_logging_model.h"

class ConnectionManager;
class StowkeeperDLL;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// A page of the settings dialog.
class OptionsPage : public QWidget {
public:
    using QWidget::QWidget;
    // Validates and writes the page's settings; false when it refused its input (after its own
    // message) or failed.
    virtual bool SaveSettings() = 0;
};

// "General": start-up, automatic login, the log-hours warning, screen saver, reminder, rounding.
class CTimerManagerDlg : public OptionsPage {
public:
    CTimerManagerDlg(StowkeeperDLL& store, QWidget* parent = nullptr);
    bool SaveSettings() override;

private:
    void CreateControls();
    void LoadData();
    void OnRuleClicked();
    GeneralPageState Gather() const;
    void Show(const GeneralPageState& state);

    StowkeeperDLL& store_;
    std::vector<AccountChoice> accounts_;
    QCheckBox* startWithLogin_;
    QCheckBox* alwaysOnTop_;
    QCheckBox* hideOnMinimize_;
    QRadioButton* autoLogin_;
    QComboBox* accountList_;
    QRadioButton* chooseAccount_;
    QCheckBox* checkNewerVersion_;
    QCheckBox* warning_;
    QCheckBox* countdown_;
    QLineEdit* countdownSeconds_;
    QCheckBox* stopOnScreenSaver_;
    QCheckBox* autoResume_;
    QCheckBox* reminder_;
    QLineEdit* reminderMinutes_;
    QCheckBox* resetSelection_;
    QCheckBox* rounding_;
    QRadioButton* roundUp_;
    QRadioButton* roundDown_;
    QRadioButton* roundNearest_;
    QComboBox* roundingStep_;
    QCheckBox* logOnStartDay_;
    QCheckBox* multipleTimers_;
    QCheckBox* autoSave_;
};

// "Notes": the notes template.
class CNotesOptionsDlg : public OptionsPage {
public:
    explicit CNotesOptionsDlg(QWidget* parent = nullptr);
    bool SaveSettings() override;

private:
    void LoadData();

    QPlainTextEdit* template_;
};

// "Logging": the session log's level and file.
class CLoggingOptionsDlg : public OptionsPage {
public:
    explicit CLoggingOptionsDlg(QWidget* parent = nullptr);
    bool SaveSettings() override;

private:
    void LoadData();
    void OnBrowse();
    void OnShow();

    std::vector<LogLevelItem> levels_;
    QComboBox* level_;
    QLineEdit* path_;
};

// "Go to": the links of the "Go to" sub-menu.
class CGoToOptionsDlg : public OptionsPage {
public:
    CGoToOptionsDlg(ConnectionManager& manager, QWidget* parent = nullptr);
    bool SaveSettings() override;

private:
    void LoadData();
    void Gather();
    void ShowRows();

    GotoLinksModel model_;
    QCheckBox* showMenu_;
    std::array<QLineEdit*, kLinkRows> names_{};
    std::array<QLineEdit*, kLinkRows> links_{};
};
