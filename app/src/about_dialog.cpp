/*
 * Builds the About box: the program icon beside a column with the linked program name, the
 * version, a linked provider line with its trademark note, and a rights line, all above one Close
 * button. Each label gets an object name, so widgets can be found by name. Only the two links use
 * rich text.
 */
#include "app/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/texts.h"
#include "app/version.h"

namespace {

// The address goes into the href as given, but the visible text is HTML-escaped, so a name
// containing '<' or '&' shows literally. External links open in the system browser.
QLabel* Link(const QString& objectName, const char* address, const QString& text, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromLatin1(address), text.toHtmlEscaped()),
                             parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    return label;
}

// Plain text format keeps markup-like characters literal, and word wrap lets long lines such as
// the trademark note fold.
QLabel* Text(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

const char* CAboutDlg::MakerSite() { return "https://www.quillmere.com/"; }
const char* CAboutDlg::FreshBooksSite() { return "https://www.freshbooks.com/"; }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const QString appName = QString::fromStdWString(GetAppName());
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About ") + appName);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("programIcon"));
    // Falls back to a standard style icon when the application has no window icon, so the label
    // never gets an empty pixmap.
    const QIcon programIcon =
        QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : QApplication::windowIcon();
    icon->setPixmap(programIcon.pixmap(32, 32));

    auto* texts = new QVBoxLayout;
    texts->addWidget(Link(QStringLiteral("makerLink"), MakerSite(), appName, this));
    texts->addWidget(
        Text(QStringLiteral("versionLabel"), QStringLiteral("Version ") + QString::fromStdWString(GetProgramVersion()), this));
    auto* freshBooks = new QHBoxLayout;
    freshBooks->addWidget(Link(QStringLiteral("freshBooksLink"), FreshBooksSite(), QStringLiteral("FreshBooks"), this));
    // The stretch factor of 1 gives the note the spare width, so the link keeps its natural size.
    freshBooks->addWidget(Text(QStringLiteral("freshBooksNote"),
                               QStringLiteral("is a trademark of its owner, used here by permission."), this),
                          1);
    texts->addLayout(freshBooks);
    texts->addWidget(Text(QStringLiteral("rightsLine"), QStringLiteral("Copyright \u00A9 Quillmere. All rights reserved."), this));

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    // Close has the reject role, so both the button and Escape end the dialog through reject().
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}
