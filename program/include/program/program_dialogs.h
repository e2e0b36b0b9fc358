#pragma once
// What the tray commands ask of the settings, synchronisation and time-entry windows, which
// install their implementation with SetProgramDialogs. Until then nothing is shown and the
// synchronisation counts as cancelled, so the online/offline mode stays as it is.

class QWidget;

namespace program {

class ProgramDialogs {
public:
    virtual ~ProgramDialogs() = default;
    // The modal settings dialog.
    virtual void RunSettings(QWidget* parent) = 0;
    // The modal synchronisation dialog for one direction; true when it ended with OK.
    virtual bool RunSync(bool download, bool upload) = 0;
    // The modal time-entry browser.
    virtual void RunTimeEntriesBrowser(QWidget* parent) = 0;
};

ProgramDialogs& GetProgramDialogs();
// Installs the dialogs (null: back to none). The object must outlive its use.
void SetProgramDialogs(ProgramDialogs* dialogs);

}  // namespace program
