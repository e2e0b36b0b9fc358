/*
 * Builds the logging page, where the log level and log file are chosen; the changes apply on the
 * next start. LoadData fills the combo and the path from the model's LoggingPageState, and
 * SaveSettings rebuilds a state from the same list of levels and the current index and passes the
 * model's result to Accept. The browse button picks a file in a file dialog. The show button keeps
 * an existing log readable by its owner only and then opens it on the desktop.
 */
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "app/catch_and_log.h"
#include "app/session_log.h"
#include "dialogs/settings_pages.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/qt/desktop_open.h"
#include "settings_page_support.h"

using namespace settings_page;

namespace {

constexpr int kPathMax = 4096;  // PATH_MAX

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A small button just wide enough for its text, in the font and the look it has when shown: the
// frame and padding that its style (a style sheet of the window it opens from among them) puts
// around the text are measured, not assumed.
class NarrowButton : public QPushButton {
public:
    NarrowButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        // With a fixed size policy, the button stays at the width of its size hint in the grid.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        constexpr int kSpare = 6;  // beside the text, inside the padding
        QStyleOptionButton option;
        initStyleOption(&option);
        // Contents measured on a 100-pixel rect give the frame and padding as 100 minus the
        // content width. Example: contents of 84 give 16, and a text 12 pixels wide gives a width
        // of 12+16+6 = 34. The height comes from the normal push-button hint.
        option.rect.setWidth(100);
        const int around = 100 - style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        return {fontMetrics().horizontalAdvance(text()) + around + kSpare, QPushButton::sizeHint().height()};
    }
    // Layouts cannot squeeze the button below its hint.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

CLoggingOptionsDlg::CLoggingOptionsDlg(QWidget* parent) : OptionsPage(parent) {
    setObjectName(QStringLiteral("loggingPage"));
    level_ = new QComboBox(this);
    level_->setObjectName(QStringLiteral("logLevel"));
    path_ = Edit(this, "logPath", kPathMax);
    auto* browse = new NarrowButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    QPushButton* show = Button(this, "showButton", QStringLiteral("Show"));
    QLabel* levelLabel = Label(this, "levelLabel", QStringLiteral("Log type:"));
    QLabel* pathLabel = Label(this, "pathLabel", QStringLiteral("Log file path:"));
    levelLabel->setBuddy(level_);
    pathLabel->setBuddy(path_);

    auto* grid = new QGridLayout;
    grid->addWidget(levelLabel, 0, 0);
    // Left alignment keeps the combo at its own width instead of filling the column.
    grid->addWidget(level_, 0, 1, Qt::AlignLeft);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(path_, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(show, 2, 1, Qt::AlignLeft);
    // Only the path column takes spare width, so the edit grows and the browse button stays
    // narrow.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "restartNote",
                            QStringLiteral("Changes made to the logging options take effect on the next start of the program"),
                            true));
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(browse, &QPushButton::clicked, this, &CLoggingOptionsDlg::OnBrowse);
    connect(show, &QPushButton::clicked, this, &CLoggingOptionsDlg::OnShow);
    LoadData();
}

void CLoggingOptionsDlg::LoadData() {
    const LoggingPageState state = LoadLoggingPage();
    // The levels are kept so that SaveSettings maps the combo index back through the same list,
    // including a Warning entry that the model lists only when Warning is the stored level.
    levels_ = state.levels;
    level_->clear();
    for (const LogLevelItem& item : levels_)
        level_->addItem(Q(item.text), item.level);
    // The model picks the entry that matches the stored level, or the last entry when no entry
    // matches.
    level_->setCurrentIndex(static_cast<int>(state.selected));
    path_->setText(Q(state.path));
    // Putting the cursor at the start makes a path too long for the edit show its beginning.
    path_->setCursorPosition(0);
}

void CLoggingOptionsDlg::OnBrowse() {
    HG_TRACE_CALL();
    CatchAndLog(L"LoggingOptions_Browse", [&] {
        // AcceptOpen with AnyFile lets the user name a file that does not exist yet. The default
        // suffix adds .log to a name typed without one.
        QFileDialog dialog(this, QString(), path_->text(), QStringLiteral("hourGlint Log File (*.log)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("log"));
        if (!path_->text().isEmpty())
            dialog.selectFile(path_->text());
        // Only the first selected file is used. A cancelled dialog leaves the path as it was.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path_->setText(dialog.selectedFiles().constFirst());
    });
}

void CLoggingOptionsDlg::OnShow() {
    HG_TRACE_CALL();
    const std::wstring path = W(path_->text());
    // An empty path does nothing.
    if (path.empty())
        return;
    try {
        // The log is the user's alone, also when something else has let others read it.
        const std::filesystem::path file = platform::PathFromText(path);
        std::error_code error;
        // The error_code overload does not throw. A missing or non-regular file yields false, so
        // only an existing regular file has its permissions narrowed, and opening is still
        // attempted either way.
        if (std::filesystem::is_regular_file(file, error))
            platform::KeepFilePrivate(file);
        platform::OpenLocalFile(path);
    } catch (...) {
        // Nothing of the page's own is shown for a file that cannot be shown; the log keeps why.
        LogFailure(L"LoggingOptions_Show", 0, CurrentExceptionMessage());
    }
}

bool CLoggingOptionsDlg::SaveSettings() {
    HG_TRACE_CALL();
    LoggingPageState state;
    state.levels = levels_;
    // currentIndex is -1 for an empty combo, and it is clamped to 0.
    state.selected = static_cast<std::size_t>(std::max(0, level_->currentIndex()));
    state.path = W(path_->text());
    return Accept(SaveLoggingPage(state), this);
}
