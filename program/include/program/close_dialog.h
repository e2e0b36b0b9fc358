#pragma once
// "Log Hours?": asks, for one started timer that is being closed, whether to log its hours
// first. Yes logs; No does not log, and its keep box decides whether the saved timer stays;
// Cancel stops the closing. When several timers are closed together, one answer may be given
// for all of them.

#include <QDialog>

#include "program/close_paths.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace program {

class CloseTimerConfirmation : public QDialog {
    Q_OBJECT
public:
    CloseTimerConfirmation(const QString& title, bool offerForAll, QWidget* parent = nullptr);

    // After the dialog ended: its answer and boxes (both false after Cancel).
    CloseReply Reply() const;

    QPushButton* YesButton() const { return yes_; }
    QPushButton* NoButton() const { return no_; }
    QPushButton* CancelButton() const { return cancel_; }
    QCheckBox* KeepBox() const { return keep_; }
    QCheckBox* AllBox() const { return all_; }

private:
    void Finish(CloseAnswer answer);

    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* cancel_;
    QCheckBox* keep_;
    QCheckBox* all_;
    bool offerForAll_;
    CloseReply reply_;
};

// The question of the closing paths through this dialog, modal to `parent`.
class DialogCloseQuestion : public CloseQuestion {
public:
    explicit DialogCloseQuestion(QWidget* parent) : parent_(parent) {}
    CloseReply Ask(const std::wstring& title, bool offerForAll) override;

private:
    QWidget* parent_;
};

}  // namespace program
