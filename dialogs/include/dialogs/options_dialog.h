#pragma once
// The settings dialog: the pages General, Notes, Logging and "Go to" in tabs, and OK, Cancel and
// Apply. OK and Apply run the pages' saves in that order and stop at the first page that refuses
// (which shows its own message); pages before it stay written, pages after it are not saved. OK
// closes the dialog only when every page saved; Apply never closes it; Cancel closes it and saves
// nothing more. Enter and Escape inside a page close nothing. Hotkey rows are not edited here.
//
// The timer window's Settings command runs it modally (class name as the session log shows it).

#include <QDialog>

#include <vector>

class ConnectionManager;
class OptionsPage;
class QTabWidget;

class COptionsDlg : public QDialog {
public:
    COptionsDlg(ConnectionManager& manager, QWidget* parent = nullptr);

    // The save chain.
    bool SaveSettings();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreatePages(ConnectionManager& manager);
    void CreateButtons();
    void OnOK();
    void OnApply();

    QTabWidget* tabs_;
    std::vector<OptionsPage*> pages_;
};
