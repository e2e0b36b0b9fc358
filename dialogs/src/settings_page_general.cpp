/*
 * Builds the general settings page: tick boxes, two radio choices, an account combo and two
 * digit-only count edits. Clicking any box that gates other controls reruns the page's rules. Data
 * moves only through GeneralPageState. LoadData shows the state that LoadGeneralPage builds from
 * the stored accounts. OnRuleClicked gathers the widgets into a state, applies ApplyGeneralRules
 * and shows the result, and SaveSettings gathers again and passes the state to SaveGeneralPage,
 * focusing the field that a refusal names, so enabling and resetting are decided in the model, not
 * in the widgets.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/catch_and_log.h"
#include "app/library_binding.h"
#include "app/session_log.h"
#include "dialogs/settings_pages.h"
#include "settings_page_support.h"

using namespace settings_page;

namespace {

constexpr int kIndent = 22;
constexpr int kCountDigits = 9;  // the counts stay within the settings' range

// Radios added to one QButtonGroup are exclusive by default, which makes the two login choices one
// choice and the three rounding directions another.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, QButtonGroup* group) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QString::fromLatin1(name));
    group->addButton(radio);
    return radio;
}

// The validator accepts only strings of digits, including the empty string. The fixed width is the
// advance of seven zeros plus 12 pixels, and right alignment keeps the number against the units
// label.
QLineEdit* CountEdit(QWidget* parent, const char* name) {
    QLineEdit* edit = Edit(parent, name, kCountDigits);
    // The validator is parented to the edit, so it is deleted with the edit.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// AdjustToContents lets the combo grow to its longest item. The account list also gets a floor of
// 24 characters below.
QComboBox* List(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

// A row of widgets, indented by `indent`, ending in a stretch.
QHBoxLayout* Row(int indent, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    return row;
}

}  // namespace

// CreateControls must run before LoadData, because Show writes into every widget that
// CreateControls makes.
CTimerManagerDlg::CTimerManagerDlg(StowkeeperDLL& store, QWidget* parent) : OptionsPage(parent), store_(store) {
    setObjectName(QStringLiteral("generalPage"));
    CreateControls();
    LoadData();
}

void CTimerManagerDlg::CreateControls() {
    // Both groups are children of the page. Keeping them separate keeps the login choice and the
    // rounding direction independent of each other.
    auto* loginGroup = new QButtonGroup(this);
    auto* roundGroup = new QButtonGroup(this);
    startWithLogin_ = Check(this, "startWithLogin", QStringLiteral("Start hourGlint when I log in"));
    alwaysOnTop_ = Check(this, "alwaysOnTop",
                         QStringLiteral("Keep the timer window always on top (affects new timer windows only)"));
    hideOnMinimize_ = Check(this, "hideOnMinimize", QStringLiteral("Hide the timer on minimize"));
    autoLogin_ = Radio(this, "autoLogin",
                       QStringLiteral("Always login with this FreshBooks account when I start the program"), loginGroup);
    QLabel* accountsLabel = Label(this, "accountsLabel", QStringLiteral("FreshBooks Accounts:"));
    accountList_ = List(this, "accountList");
    accountList_->setMinimumContentsLength(24);
    accountsLabel->setBuddy(accountList_);
    chooseAccount_ = Radio(this, "chooseAccount", QStringLiteral("Show me the Accounts list to choose from"), loginGroup);
    checkNewerVersion_ = Check(this, "checkNewerVersion", QStringLiteral("Check for a newer version on start"));

    warning_ = Check(this, "warning",
                     QStringLiteral("Sometimes I could press \u2018SUBMIT\u2019 by mistake, so show me a warning\n"
                                    "before submitting the hours to FreshBooks"));
    countdown_ = Check(this, "countdown", QStringLiteral("for"));
    countdown_->setLayoutDirection(Qt::RightToLeft);  // the text on the left of its box
    countdownSeconds_ = CountEdit(this, "countdownSeconds");

    stopOnScreenSaver_ = Check(this, "stopOnScreenSaver", QStringLiteral("Stop the timer when Screen Saver activates"));
    autoResume_ = Check(this, "autoResume", QStringLiteral("Auto resume the timer after Screen Saver disapears"));
    reminder_ = Check(this, "reminder", QStringLiteral("Show me a reminder while timer is running every"));
    reminderMinutes_ = CountEdit(this, "reminderMinutes");
    resetSelection_ = Check(this, "resetSelection", QStringLiteral("Reset project/task selection on log/reset time."));

    rounding_ = Check(this, "rounding", QStringLiteral("Round hours when submitting time to FreshBooks"));
    roundUp_ = Radio(this, "roundUp", QStringLiteral("Up"), roundGroup);
    roundDown_ = Radio(this, "roundDown", QStringLiteral("Down"), roundGroup);
    roundNearest_ = Radio(this, "roundNearest", QStringLiteral("Nearest"), roundGroup);
    roundingStep_ = List(this, "roundingStep");
    // Each step's minutes are stored as item data. Gather reads currentData and Show looks items
    // up with findData, so the item text is only a label.
    for (const RoundingStep& step : RoundingSteps())
        roundingStep_->addItem(Q(step.text), step.minutes);

    logOnStartDay_ = Check(this, "logOnStartDay",
                           QStringLiteral("Set the time entry Date to the date when the timer was first started"));
    multipleTimers_ = Check(this, "multipleTimers", QStringLiteral("Allow multiple timers to run simultaneously"));
    autoSave_ = Check(this, "autoSave", QStringLiteral("Auto-save locally"));

    // The widgets are stacked in reading order. Row indents the controls that depend on the box
    // above them by kIndent pixels.
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{startWithLogin_, alwaysOnTop_, hideOnMinimize_, autoLogin_})
        layout->addWidget(widget);
    layout->addLayout(Row(kIndent, {accountsLabel, accountList_}));
    for (QWidget* widget : std::initializer_list<QWidget*>{chooseAccount_, checkNewerVersion_, Line(this), warning_})
        layout->addWidget(widget);
    layout->addLayout(Row(kIndent, {countdown_, countdownSeconds_, Label(this, "secondsLabel", QStringLiteral("seconds"))}));
    layout->addWidget(Line(this));
    layout->addWidget(stopOnScreenSaver_);
    layout->addLayout(Row(kIndent, {autoResume_}));
    layout->addLayout(Row(0, {reminder_, reminderMinutes_, Label(this, "minutesLabel", QStringLiteral("minutes"))}));
    layout->addWidget(resetSelection_);
    layout->addWidget(Line(this));
    layout->addWidget(rounding_);
    layout->addLayout(Row(kIndent, {roundUp_, roundDown_, roundNearest_, roundingStep_}));
    layout->addWidget(Line(this));
    layout->addLayout(Row(kIndent, {logOnStartDay_}));
    layout->addLayout(Row(kIndent, {multipleTimers_, autoSave_}));
    layout->addStretch(1);

    // Only buttons whose state enables or resets another control run the rules. Both login radios
    // are listed because clicking either one changes autoLogin. Because clicked is emitted for
    // user clicks and not for setChecked, the calls in Show do not re-enter OnRuleClicked.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{autoLogin_, chooseAccount_, warning_, countdown_,
                                                                           stopOnScreenSaver_, reminder_, rounding_})
        connect(button, &QAbstractButton::clicked, this, &CTimerManagerDlg::OnRuleClicked);
}

// If the store lookup does not complete, accounts stays empty, and LoadGeneralPage still yields a
// list that holds its no-account entry at index 0.
void CTimerManagerDlg::LoadData() {
    std::map<long, std::wstring> accounts;
    CatchAndLog(L"Settings_LoadData", [&] {
        StowkeeperMap stored(store_);
        store_.GetAllAccounts(L"freshbooks", &stored);
        accounts = stored.Get();
    });
    // LoadGeneralPage has already applied the rules, so the enabled flags in this state are set
    // for the first Show.
    Show(LoadGeneralPage(accounts));
}

// Example: unticking the warning box gathers warning false. The rules then turn countdown off and
// disable it, and then set countdownSeconds to "0" and disable it because countdown is now false.
// Show writes all of this back in one pass.
void CTimerManagerDlg::OnRuleClicked() {
    HG_TRACE_CALL();
    CatchAndLog(L"Settings_Rule", [&] {
        GeneralPageState state = Gather();
        ApplyGeneralRules(state);
        Show(state);
    });
}

// Every field is read from its widget except the enabled flags, which OnRuleClicked recomputes
// before Show and which SaveGeneralPage does not read.
GeneralPageState CTimerManagerDlg::Gather() const {
    GeneralPageState state;
    state.startWithLogin = startWithLogin_->isChecked();
    state.alwaysOnTop = alwaysOnTop_->isChecked();
    state.hideOnMinimize = hideOnMinimize_->isChecked();
    state.autoLogin = autoLogin_->isChecked();
    // The list comes from the member copy, so the index taken below refers to the same list that
    // filled the combo.
    state.accounts = accounts_;
    // currentIndex is -1 when the combo is empty, and clamping to 0 picks the no-account entry
    // that the model puts first.
    state.account = static_cast<std::size_t>(std::max(0, accountList_->currentIndex()));
    state.checkNewerVersion = checkNewerVersion_->isChecked();
    state.warning = warning_->isChecked();
    state.countdown = countdown_->isChecked();
    state.countdownSeconds = W(countdownSeconds_->text());
    state.stopOnScreenSaver = stopOnScreenSaver_->isChecked();
    state.autoResume = autoResume_->isChecked();
    state.reminder = reminder_->isChecked();
    state.reminderMinutes = W(reminderMinutes_->text());
    state.resetSelection = resetSelection_->isChecked();
    state.rounding = rounding_->isChecked();
    // After Show, exactly one of the three radios is checked. If neither Up nor Nearest is
    // checked, the mode reads as Down.
    state.roundMode = roundUp_->isChecked() ? kRoundUp : roundNearest_->isChecked() ? kRoundNearest : kRoundDown;
    // The item data holds the step's minutes. With no current item, currentData is invalid and
    // toInt yields 0.
    state.roundMinutes = roundingStep_->currentData().toInt();
    state.logOnStartDay = logOnStartDay_->isChecked();
    state.multipleTimers = multipleTimers_->isChecked();
    state.autoSave = autoSave_->isChecked();
    return state;
}

void CTimerManagerDlg::Show(const GeneralPageState& state) {
    // The combo is rebuilt only when the list changed, so a rules pass after a click keeps its
    // items. The current index is set below in either case.
    if (state.accounts != accounts_) {
        accounts_ = state.accounts;
        accountList_->clear();
        for (const AccountChoice& account : accounts_)
            accountList_->addItem(Q(account.name), static_cast<qlonglong>(account.id));
    }
    startWithLogin_->setChecked(state.startWithLogin);
    alwaysOnTop_->setChecked(state.alwaysOnTop);
    hideOnMinimize_->setChecked(state.hideOnMinimize);
    (state.autoLogin ? autoLogin_ : chooseAccount_)->setChecked(true);
    accountList_->setCurrentIndex(static_cast<int>(state.account));
    accountList_->setEnabled(state.enabled.accountList);
    checkNewerVersion_->setChecked(state.checkNewerVersion);
    warning_->setChecked(state.warning);
    countdown_->setChecked(state.countdown);
    countdown_->setEnabled(state.enabled.countdown);
    countdownSeconds_->setText(Q(state.countdownSeconds));
    countdownSeconds_->setEnabled(state.enabled.countdownSeconds);
    stopOnScreenSaver_->setChecked(state.stopOnScreenSaver);
    autoResume_->setChecked(state.autoResume);
    autoResume_->setEnabled(state.enabled.autoResume);
    reminder_->setChecked(state.reminder);
    reminderMinutes_->setText(Q(state.reminderMinutes));
    reminderMinutes_->setEnabled(state.enabled.reminderMinutes);
    resetSelection_->setChecked(state.resetSelection);
    rounding_->setChecked(state.rounding);
    (state.roundMode == kRoundUp ? roundUp_ : state.roundMode == kRoundNearest ? roundNearest_ : roundDown_)
        ->setChecked(true);
    // findData gives -1 for minutes that no step holds. Clamping selects the first step: for
    // example, 45 selects "to 1 minute".
    roundingStep_->setCurrentIndex(std::max(0, roundingStep_->findData(state.roundMinutes)));
    // The three direction radios and the step list are enabled or disabled together, following the
    // rounding box.
    for (QWidget* control : std::initializer_list<QWidget*>{roundUp_, roundDown_, roundNearest_, roundingStep_})
        control->setEnabled(state.enabled.rounding);
    logOnStartDay_->setChecked(state.logOnStartDay);
    multipleTimers_->setChecked(state.multipleTimers);
    autoSave_->setChecked(state.autoSave);
}

// SaveGeneralPage checks everything before it writes any setting, so a refusal leaves the stored
// settings untouched.
bool CTimerManagerDlg::SaveSettings() {
    HG_TRACE_CALL();
    const PageSaveResult result = SaveGeneralPage(Gather());
    QWidget* focus = nullptr;
    // The refused field is mapped to the widget that should take focus. focus stays null when
    // nothing was refused or when the field has no widget here.
    if (result && result->field == kAccountListField)
        focus = accountList_;
    else if (result && result->field == kCountdownSecondsField)
        focus = countdownSeconds_;
    else if (result && result->field == kReminderMinutesField)
        focus = reminderMinutes_;
    // The page's answer is whatever Accept makes of the model's result, the page and the widget to
    // focus.
    return Accept(result, this, focus);
}
