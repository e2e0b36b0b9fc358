/*
 * Shows a tick box for the 'Go to' menu and kLinkRows pairs of name and link edits, while
 * GotoLinksModel holds all the data. LoadData makes the model load and copies it into the widgets.
 * SaveSettings copies the widgets back into the model, lets the model plan and write, and then
 * redisplays what the model holds.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

#include "app/session_log.h"
#include "dialogs/settings_pages.h"
#include "settings_page_support.h"

using namespace settings_page;

CGoToOptionsDlg::CGoToOptionsDlg(ConnectionManager& manager, QWidget* parent) : OptionsPage(parent), model_(manager) {
    setObjectName(QStringLiteral("gotoPage"));
    showMenu_ = Check(this, "showGotoMenu", QStringLiteral("Show the 'Go to' sub-menu item"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, "nameHeading", QStringLiteral("Name:")), 0, 0);
    grid->addWidget(Label(this, "linkHeading", QStringLiteral("Link to naviagate to:")), 0, 1);
    // Grid row 0 holds the headings, so edit row n goes in grid row n+1. The object names count
    // from 1, as in linkName1.
    for (int row = 0; row < kLinkRows; ++row) {
        const QByteArray number = QByteArray::number(row + 1);
        names_[row] = Edit(this, ("linkName" + number).constData(), kLinkNameMax);
        links_[row] = Edit(this, ("linkAddress" + number).constData(), kLinkAddressMax);
        grid->addWidget(names_[row], row + 1, 0);
        grid->addWidget(links_[row], row + 1, 1);
    }
    // The link column takes twice as much spare width as the name column.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "gotoIntro",
                            QStringLiteral("You can define here 'Go to' sub-menu items that hourGlint will add to its menu "
                                           "and will navigate to the link as specified when selected"),
                            true));
    layout->addWidget(showMenu_);
    layout->addSpacing(6);
    layout->addWidget(Label(this, "itemsLabel", QStringLiteral("Items to add:")));
    layout->addLayout(grid);
    layout->addStretch(1);
    LoadData();
}

void CGoToOptionsDlg::LoadData() {
    model_.Load();
    ShowRows();
}

// Only the texts are copied into the model. Each row's stored id stays in the model, so every edit
// row keeps its link's identity across saves.
void CGoToOptionsDlg::Gather() {
    model_.showMenu = showMenu_->isChecked();
    for (int row = 0; row < kLinkRows; ++row) {
        model_.rows[row].name = W(names_[row]->text());
        model_.rows[row].link = W(links_[row]->text());
    }
}

void CGoToOptionsDlg::ShowRows() {
    showMenu_->setChecked(model_.showMenu);
    for (int row = 0; row < kLinkRows; ++row) {
        // The pairs point into the model, so one loop body fills both the name edit and the link
        // edit of a row.
        for (auto [edit, text] : {std::pair{names_[row], &model_.rows[row].name}, {links_[row], &model_.rows[row].link}}) {
            edit->setText(Q(*text));
            edit->setCursorPosition(0);  // an address that does not fit shows its start
        }
    }
}

bool CGoToOptionsDlg::SaveSettings() {
    HG_TRACE_CALL();
    Gather();
    // After a write, Save reloads the model. After a refusal, the model still holds the text that
    // Gather put into it, so the user's input comes back unchanged.
    const bool saved = model_.Save(this);
    ShowRows();  // what is stored now, after a save that wrote
    return saved;
}
