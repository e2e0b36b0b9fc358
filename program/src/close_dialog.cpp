/*
 * Asks, in a modal dialog, whether a closing timer's hours should be logged, and hands the answer
 * back as a CloseReply. The constructor lays out the texts, the two check boxes and the Yes, No
 * and Cancel buttons. Yes and No go through Finish, which records the boxes and ends the dialog.
 * DialogCloseQuestion::Ask shows the dialog with exec() and returns whatever Finish stored.
 */
#include "program/close_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "app/settings.h"
#include "platform/qt/text_fit.h"

namespace program {
namespace {

// With kBesideText, a screen that allows the full 640 pixels leaves 544 for the timer title.
constexpr int kMaxWidth = 640;       // the widest the question grows
constexpr int kBesideText = 96;      // the picture, the margins and the spacing beside the texts
// Past three lines, FitTextInLines takes text out of the middle of the title instead of wrapping
// further.
constexpr int kMaxTitleLines = 3;

}  // namespace

// When offerForAll is false, the "all" box stays hidden and Finish neither reads it into the reply
// nor stores it as a setting.
CloseTimerConfirmation::CloseTimerConfirmation(const QString& title, bool offerForAll, QWidget* parent)
    : QDialog(parent), offerForAll_(offerForAll) {
    setWindowTitle(QStringLiteral("Log Hours?"));
    auto* picture = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    picture->setAlignment(Qt::AlignTop);
    auto* question = new QLabel(QStringLiteral("Would you like to log the hours?"), this);
    auto* timer = new QLabel(this);
    timer->setObjectName(QStringLiteral("timerTitle"));
    timer->setAlignment(Qt::AlignCenter);
    timer->setTextFormat(Qt::PlainText);
    QFont bold = timer->font();
    bold.setBold(true);
    timer->setFont(bold);
    // However long the names, the question keeps a sensible width on the screen: the title wraps,
    // and a very long one gives up its middle, keeping the project's start, and its end with the
    // elapsed time and the state.
    const int textWidth = platform::WidthOnScreen(parent ? parent : this, kMaxWidth) - kBesideText;
    // The title is plain text in bold, and it is measured in that bold font, so the fitted lines
    // match what is drawn.
    timer->setText(platform::FitTextInLines(title, bold, textWidth, kMaxTitleLines));
    keep_ = new QCheckBox(QStringLiteral("Keep the timer (if not paused it will continue to run in the background)"), this);
    keep_->setToolTip(QStringLiteral("If not paused, timer will continue to count the time."));
    all_ = new QCheckBox(QStringLiteral("Do this for all open timers"), this);
    all_->setVisible(offerForAll);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QDialogButtonBox(this);
    yes_ = buttons->addButton(QStringLiteral("Yes"), QDialogButtonBox::YesRole);
    no_ = buttons->addButton(QStringLiteral("No"), QDialogButtonBox::NoRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Enter answers Yes, except while the keep box disables it.
    yes_->setDefault(true);

    auto* text = new QVBoxLayout;
    text->addWidget(question);
    text->addWidget(timer);
    text->addSpacing(6);
    text->addWidget(keep_);
    text->addWidget(all_);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(buttons);
    // The dialog takes the size of its contents, so the width limit on the title also bounds the
    // whole dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A kept timer is not logged: Yes is offered only while the keep box is clear.
    connect(keep_, &QCheckBox::toggled, this, [this](bool kept) { yes_->setEnabled(!kept); });
    connect(yes_, &QPushButton::clicked, this, [this] { Finish(CloseAnswer::Yes); });
    connect(no_, &QPushButton::clicked, this, [this] { Finish(CloseAnswer::No); });
    // Cancel, Escape and the close button only reject, so Finish does not run and reply_ keeps the
    // values it had when the dialog was made.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CloseTimerConfirmation::Finish(CloseAnswer answer) {
    HG_TRACE_CALL();
    CatchAndLog(L"CloseTimerConfirmation", [&] {
        reply_.answer = answer;
        reply_.keep = keep_->isChecked();
        // sameForAll can be true only when the box was offered.
        reply_.sameForAll = offerForAll_ && all_->isChecked();
        if (offerForAll_)
            SetDoSameForAllTimers(all_->isChecked());
    });
    // done() sits outside CatchAndLog, so the dialog closes even if recording the reply throws.
    // Yes gives Accepted (1), No gives 2, and a reject gives Rejected (0), so the three results
    // stay apart.
    done(answer == CloseAnswer::Yes ? QDialog::Accepted : 2);
}

CloseReply CloseTimerConfirmation::Reply() const { return reply_; }

CloseReply DialogCloseQuestion::Ask(const std::wstring& title, bool offerForAll) {
    CloseTimerConfirmation dialog(QString::fromStdWString(title), offerForAll, parent_);
    dialog.exec();
    return dialog.Reply();
}

}  // namespace program
