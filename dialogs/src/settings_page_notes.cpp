/*
 * Builds the settings page for the notes template: a plain-text editor plus fixed labels naming
 * the supported [[...]] variables. The constructor fills the editor through LoadData. SaveSettings
 * passes the edited text to SaveNotesTemplate, which checks and stores it, and a refusal is shown
 * in a message box.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/session_log.h"
#include "dialogs/settings_page_notes_model.h"
#include "dialogs/settings_pages.h"
#include "settings_page_support.h"

using namespace settings_page;

CNotesOptionsDlg::CNotesOptionsDlg(QWidget* parent) : OptionsPage(parent) {
    setObjectName(QStringLiteral("notesPage"));
    QLabel* label = Label(this, "notesLabel", QStringLiteral("Notes format:"));
    template_ = new QPlainTextEdit(this);
    template_->setObjectName(QStringLiteral("notesTemplate"));
    template_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves to the next control instead of inserting a tab character into the template.
    template_->setTabChangesFocus(true);
    label->setBuddy(template_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // Stretch factor 1 gives the editor all the spare height, while the labels keep their natural
    // size.
    layout->addWidget(template_, 1);
    layout->addWidget(Label(this, "variablesLabel",
                            QStringLiteral("Here you can add some variables that will be automatically send on logging "
                                           "time to FreshBooks. Supported variables are:"),
                            true));
    layout->addWidget(Label(this, "variablesList",
                            QStringLiteral("[[START_DATE]], [[START_TIME]], [[END_DATE]], [[END_TIME]] and [[NOTES]]."),
                            true));
    layout->addWidget(Label(this, "notesVariableLabel",
                            QStringLiteral("The last variable [[NOTES]] is actually Notes that you write before "
                                           "submitting to FreshBooks."),
                            true));
    LoadData();
}

void CNotesOptionsDlg::LoadData() { template_->setPlainText(Q(LoadNotesTemplate())); }

bool CNotesOptionsDlg::SaveSettings() {
    HG_TRACE_CALL();
    // True only when the template passed the check and was stored. No focus widget is given, so
    // the focus is left where it was when the error box appears.
    return Accept(SaveNotesTemplate(W(template_->toPlainText())), this);
}
