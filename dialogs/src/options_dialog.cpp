/*
 * Settings dialog with the four pages in tabs and OK, Cancel and Apply below them. OK and Apply
 * run each page's SaveSettings in tab order and stop at the first page that returns false. OK
 * closes the dialog only when every page saved. An exception while saving is caught and logged,
 * and the dialog stays open.
 */
#include "dialogs/options_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/connection_manager.h"
#include "app/session_log.h"
#include "dialogs/settings_pages.h"

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

COptionsDlg::COptionsDlg(ConnectionManager& manager, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    CreatePages(manager);
    CreateButtons();
    // Enter in a page presses no button: no button is the default one, nor becomes it with focus.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    tabs_->setCurrentIndex(0);
}

void COptionsDlg::CreatePages(ConnectionManager& manager) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pages"));
    // The pages are made without a parent; addTab reparents each one to the tab widget. pages_
    // keeps them in tab order.
    const std::pair<OptionsPage*, const char*> pages[] = {
        {new CTimerManagerDlg(manager.GetStore()), "General"},
        {new CNotesOptionsDlg, "Notes"},
        {new CLoggingOptionsDlg, "Logging"},
        {new CGoToOptionsDlg(manager), "Go to"},
    };
    for (const auto& [page, title] : pages) {
        tabs_->addTab(page, QString::fromLatin1(title));
        pages_.push_back(page);
    }
}

void COptionsDlg::CreateButtons() {
    QPushButton* ok = Button(this, "okButton", QStringLiteral("OK"));
    QPushButton* cancel = Button(this, "cancelButton", QStringLiteral("Cancel"));
    QPushButton* apply = Button(this, "applyButton", QStringLiteral("Apply"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {ok, cancel, apply})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &COptionsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &COptionsDlg::OnApply);
}

bool COptionsDlg::SaveSettings() {
    for (OptionsPage* page : pages_)
        if (!page->SaveSettings())
            return false;
    return true;
}

void COptionsDlg::OnOK() {
    HG_TRACE_CALL();
    bool saved = false;
    CatchAndLog(L"OptionsDlg_OK", [&] { saved = SaveSettings(); });
    // An exception leaves saved false, so the dialog stays open.
    if (saved)
        accept();
}

void COptionsDlg::OnApply() {
    HG_TRACE_CALL();
    // The result is ignored: a page that refuses shows its own message, and Apply never closes the
    // dialog.
    CatchAndLog(L"OptionsDlg_Apply", [&] { SaveSettings(); });
}

void COptionsDlg::keyPressEvent(QKeyEvent* event) {
    // Escape inside a page closes nothing; the buttons and the close box end the dialog.
    const QWidget* focus = focusWidget();
    // Escape while a button outside the pages has focus still reaches QDialog, which rejects the
    // dialog.
    if (event->key() == Qt::Key_Escape && focus && tabs_->isAncestorOf(focus)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
