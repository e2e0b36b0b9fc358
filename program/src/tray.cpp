#include "program/tray.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

#include "app/catch_and_log.h"
#include "app/file_log.h"
#include "app/session_log.h"

namespace program {
namespace {

QAction* AddCommand(QMenu& menu, const QString& text, int id, bool enabled = true) {
    QAction* action = menu.addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    return action;
}

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

// Menu texts show "&" as a mnemonic mark; a link or timer name shows its own "&" as it is.
QString Escaped(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

// A long link name is cut at its end so that the menu keeps a sensible width.
QString Literal(const QMenu& menu, const std::wstring& text) {
    return Escaped(menu.fontMetrics().elidedText(Text(text), Qt::ElideRight, kMaxMenuTextWidth));
}

// A running timer's row keeps its number, its elapsed time and its state whole, which tell the
// rows apart; when the row is too wide, the project's and the task's names are cut at their end,
// each to half the room left, or to what the other one leaves when it needs less.
QString RowText(const QMenu& menu, const RunningTimersMenu::Row& row) {
    const QFontMetrics metrics = menu.fontMetrics();
    const QString dash = QStringLiteral(" - ");
    const QString project = Text(row.project);
    const QString task = Text(row.task);
    // A pixel for the kerning at each joint of the parts.
    const int room =
        std::max(0, kMaxMenuTextWidth - metrics.horizontalAdvance(Text(row.number) + dash + Text(row.end)) - 4);
    const int projectWidth = metrics.horizontalAdvance(project);
    const int taskWidth = metrics.horizontalAdvance(task);
    const int half = room / 2;
    const int projectRoom = taskWidth <= half ? room - taskWidth : std::min(projectWidth, half);
    const auto cut = [&](const QString& name, int width, int roomFor) {
        return width <= roomFor ? name : metrics.elidedText(name, Qt::ElideRight, roomFor);
    };
    return Escaped(Text(row.number) + cut(project, projectWidth, projectRoom) + dash +
                   cut(task, taskWidth, room - projectRoom) + Text(row.end));
}

// Gives the running timers' rows of `menu`, built for `shown`, the titles of `state`. Returns
// false, and leaves the menu as it is, unless the two states differ in those titles only.
bool RetitleRunningTimers(QMenu& menu, const TrayMenuState& shown, const TrayMenuState& state) {
    if (state.runningTimers.empty() || state.runningTimers.size() != shown.runningTimers.size())
        return false;
    TrayMenuState titledAsShown = state;
    for (std::size_t i = 0; i < state.runningTimers.size(); ++i) {
        RunningTimersMenu::Row& row = titledAsShown.runningTimers[i];
        const WindowId window = row.window;
        row = shown.runningTimers[i];
        row.window = window;
    }
    if (!(titledAsShown == shown))
        return false;
    QMenu* running = nullptr;
    for (QAction* action : menu.actions())
        if (QMenu* sub = action->menu(); sub && !sub->actions().isEmpty() &&
                                          sub->actions().front()->data().toInt() == kRunningTimersFirstCommand)
            running = sub;
    if (!running || running->actions().size() != static_cast<qsizetype>(state.runningTimers.size()))
        return false;
    for (std::size_t i = 0; i < state.runningTimers.size(); ++i)
        running->actions().at(static_cast<qsizetype>(i))->setText(RowText(*running, state.runningTimers[i]));
    return true;
}

}  // namespace

void BuildTrayMenu(QMenu& menu, const TrayMenuState& state) {
    menu.clear();
    if (state.showGoto) {
        QMenu* gotoMenu = menu.addMenu(QStringLiteral("Go to"));
        if (state.gotoLinks.empty())
            AddCommand(*gotoMenu, QStringLiteral("None"), kGotoFirstCommand, false);
        for (std::size_t n = 0; n < state.gotoLinks.size() && n < kGotoMaxLinks; ++n)
            AddCommand(*gotoMenu, Literal(*gotoMenu, state.gotoLinks[n].first), GotoCommand(n));
    }
    QAction* show = AddCommand(menu, QStringLiteral("Show Timer"), kShowTimer);
    QFont bold = show->font();
    bold.setBold(true);  // the default item
    show->setFont(bold);
    menu.setDefaultAction(show);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("Start New Timer"), kStartNewTimer);
    QMenu* running = menu.addMenu(QStringLiteral("Running Timers"));
    if (state.runningTimers.empty())
        AddCommand(*running, QStringLiteral("None"), kRunningTimersFirstCommand, false);
    for (std::size_t i = 0; i < state.runningTimers.size(); ++i)
        AddCommand(*running, RowText(*running, state.runningTimers[i]), kRunningTimersFirstCommand + static_cast<int>(i));
    menu.addSeparator();
    AddCommand(menu,
               !state.started  ? QStringLiteral("Start Timer")
               : state.paused ? QStringLiteral("Resume Timer")
                               : QStringLiteral("Stop Timer"),
               kStartTimer);
    AddCommand(menu, QStringLiteral("Reset Timer"), kResetTimer, state.started);
    AddCommand(menu, QStringLiteral("Log Hours"), kLogHours, state.started);
    AddCommand(menu, QStringLiteral("Browse Time Entries"), kBrowseTimeEntries);
    menu.addSeparator();
    QAction* online = AddCommand(menu, QStringLiteral("Online"), kOnline);
    online->setCheckable(true);
    online->setChecked(state.onlineMode);
    menu.addSeparator();
    QMenu* accounts = menu.addMenu(QStringLiteral("Accounts"));
    const bool mayConnect = state.onlineMode && !state.freshbooksConnected;
    AddCommand(*accounts, QStringLiteral("Connect"), kConnect, mayConnect);
    AddCommand(*accounts, QStringLiteral("Disconnect"), kDisconnect, state.freshbooksConnected);
    accounts->addSeparator();
    AddCommand(*accounts, QStringLiteral("Setup new Account"), kSetupNewAccount, mayConnect);
    AddCommand(menu, QStringLiteral("Settings"), kSettings);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("Refresh Clients && Projects list"), kRefreshLists);
    menu.addSeparator();
    QMenu* help = menu.addMenu(QStringLiteral("Help"));
    AddCommand(*help, QStringLiteral("About"), kAbout);
    AddCommand(*help, QStringLiteral("Check for updates"), kCheckForUpdates);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("E&xit"), kExit);
}

QIcon DefaultProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = qMax<qreal>(1.5, size / 12.0);
        const QRectF face(pen, pen, size - 2 * pen, size - 2 * pen);
        painter.setPen(QPen(QColor(0x1f, 0x4e, 0x79), pen));
        painter.setBrush(QColor(0xf4, 0xf7, 0xfb));
        painter.drawEllipse(face);
        const QPointF centre = face.center();
        painter.setPen(QPen(QColor(0x1f, 0x4e, 0x79), pen, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre, centre + QPointF(0, -face.height() * 0.32));
        painter.setPen(QPen(QColor(0xc0, 0x39, 0x2b), pen, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre, centre + QPointF(face.width() * 0.26, face.height() * 0.1));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

Tray::Tray(std::function<TrayMenuState()> state, QObject* parent)
    : QObject(parent), state_(std::move(state)), menu_(new QMenu), icon_(new QSystemTrayIcon(this)) {
    icon_->setContextMenu(menu_);
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        HG_TRACE_CALL();
        CatchAndLog(L"TrayCommand", [&] { emit Command(action->data().toInt()); });
    });
    // Where the tray host does say so, the menu is brought up to date just before it opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] { CatchAndLog(L"TrayMenu", [&] { Update(); }); });
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        HG_TRACE_CALL();
        // Tray hosts of the StatusNotifier kind report a click as one activation (Trigger).
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            CatchAndLog(L"TrayActivated", [&] { emit ShowRequested(); });
    });
    Update();
}

Tray::~Tray() {
    icon_->hide();
    delete menu_;
}

bool Tray::Available() const {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    static bool told = false;
    if (!available && !told) {
        told = true;
        file_log(GetFailureLogPath()).Write(L"No notification area: the main timer window carries the menu");
    }
    return available;
}

void Tray::Show(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void Tray::SetTip(const QString& tip) { icon_->setToolTip(tip); }
void Tray::SetIcon(const QIcon& icon) {
    // Asked again at every look at the connection: the host hears of a change only.
    if (icon_->icon().cacheKey() != icon.cacheKey())
        icon_->setIcon(icon);
}

void Tray::Refresh() {
    if (!menu_->isVisible())
        Update();
}

void Tray::Update() {
    TrayMenuState state = state_();
    if (shown_ && state == *shown_)
        return;
    if (!shown_ || !RetitleRunningTimers(*menu_, *shown_, state))
        BuildTrayMenu(*menu_, state);
    shown_ = std::move(state);
}

}  // namespace program
