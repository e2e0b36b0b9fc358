// Shows the two questions that carry a timer's names ("Log Hours?" and the log-hours
// confirmation) and builds the tray's "Running Timers" rows for names of several lengths, on a
// 1280 x 800 screen of Qt's offscreen platform at the scale given (QT_SCALE_FACTOR), over a timer
// window in the screen's lower right corner as the program places it. Reports one line per case
// on standard output:
//   CASE <what> <names> <width> <height> <screen width> <screen height> <inside> <ends>
// in the screen's own (scaled) pixels, the window with its frame: <inside> 1 when the window and
// its buttons lie on the screen, <ends> 1 when the text shows the beginning of the project's name and, whole, the hours,
// respectively the elapsed time and the state. Then "TEXT <what> <names> <text>" with the text
// shown ("\n" for a line break). Pictures of the screen go to the folder given, named
// "<what>_<names>_scale<scale>.png". <names> is "short", "60", "130" or "130-unbroken" (no blank).
//   hg_confirmation_probe <scale> <folder>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe_screen.h"
#include "program/close_dialog.h"
#include "program/timer_windows.h"
#include "program/tray.h"
#include "timer/dialogs.h"

namespace {

struct Names {
    const char* label;  // "short", or the names' length
    QString project;
    QString task;
};

// Words up to `length` characters, with a mark at the end that the test can find.
QString Name(const QString& words, int length) {
    QString name;
    while (name.size() < length)
        name += words;
    return name.left(length - 3) + QStringLiteral("END");
}

QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); }

bool Inside(const QRect& screen, const QWidget* widget) {
    return screen.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

class Probe {
public:
    Probe(QString scale, QString folder) : scale_(std::move(scale)), folder_(std::move(folder)) {
        screen_ = QGuiApplication::primaryScreen()->availableGeometry();
        // The timer window, where the program puts a new one: by the tray, in the lower right.
        timer_.setWindowTitle(QStringLiteral("hourGlint"));
        timer_.setGeometry(screen_.right() - 300, screen_.bottom() - 160, 280, 130);
        timer_.show();
    }

    void CloseQuestion(const Names& names) {
        const QString end = QStringLiteral(" - 01:15:00 (running)");
        program::CloseTimerConfirmation dialog(names.project + " - " + names.task + end, true, &timer_);
        dialog.show();
        QApplication::processEvents();
        const auto* title = dialog.findChild<QLabel*>(QStringLiteral("timerTitle"));
        const QString shown = title ? title->text() : QString();
        const QString joined = QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const bool ends = joined.startsWith(names.project.left(12)) && joined.endsWith(end);
        Report("close", names, dialog, {dialog.YesButton(), dialog.NoButton(), dialog.CancelButton()}, ends, shown);
    }

    void LogQuestion(const Names& names) {
        CLogHoursDlg dialog(names.project.toStdWString(), names.task.toStdWString(), L"01:15:00", L"1.25", &timer_);
        dialog.show();
        QApplication::processEvents();
        const QString shown = dialog.Question();
        const bool ends = shown.startsWith(QStringLiteral("Log 01:15:00 (1.25) hours to\n")) &&
                          shown.contains("'" + names.task.left(12)) && shown.contains("'" + names.project.left(12));
        Report("log", names, dialog,
               {dialog.findChild<QPushButton*>(QStringLiteral("okButton")),
                dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))},
               ends, shown);
    }

    void RunningTimers(const Names& names) {
        program::TrayMenuState state;
        state.runningTimers = {{L"1. ", names.project.toStdWString(), names.task.toStdWString(), L" - 01:15:00 (running)", 1},
                               {L"2. ", names.task.toStdWString(), names.project.toStdWString(), L" - 10:00:05 (paused)", 2}};
        QMenu menu;
        program::BuildTrayMenu(menu, state);
        QMenu* running = nullptr;
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("Running Timers"))
                running = action->menu();
        // As the tray opens it: the menu at the icon in the lower right, the rows beside it.
        menu.popup(screen_.bottomRight());
        QApplication::processEvents();
        running->popup(QPoint(menu.geometry().left() - running->sizeHint().width(), menu.geometry().top()));
        QApplication::processEvents();
        bool ends = true;
        int widest = 0;
        QString shown;
        for (int row = 0; row < 2; ++row) {
            const QString text = running->actions().at(row)->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            widest = std::max(widest, running->fontMetrics().horizontalAdvance(text));
            ends = ends && text.startsWith(row == 0 ? QStringLiteral("1. ") + names.project.left(6)
                                                    : QStringLiteral("2. ") + names.task.left(6)) &&
                   text.endsWith(row == 0 ? QStringLiteral(" - 01:15:00 (running)") : QStringLiteral(" - 10:00:05 (paused)"));
            shown += (row ? QStringLiteral("\n") : QString()) + text;
        }
        Report("rows", names, *running, {}, ends && widest <= program::kMaxMenuTextWidth, shown);
    }

private:
    void Report(const char* what, const Names& names, QWidget& window, const std::vector<QWidget*>& buttons, bool ends,
                const QString& shown) {
        // The window's own area: where the frame around it goes is the window manager's to say.
        bool inside = screen_.contains(window.geometry());
        for (const QWidget* button : buttons)
            inside = inside && button && button->isVisible() && Inside(screen_, button);
        std::printf("CASE %s %s %d %d %d %d %d %d\n", what, names.label, window.frameGeometry().width(),
                    window.frameGeometry().height(), screen_.width(), screen_.height(), inside ? 1 : 0, ends ? 1 : 0);
        std::printf("TEXT %s %s %s\n", what, names.label, qPrintable(OneLine(shown)));
        std::fflush(stdout);
        const QString file = QStringLiteral("%1/%2_%3_scale%4.png").arg(folder_, what, names.label, scale_);
        window.screen()->grabWindow(0).save(file);
    }

    QString scale_;
    QString folder_;
    QRect screen_;
    QWidget timer_;
};

}  // namespace

int main(int argc, char** argv) {
    const probe::ProbeScreen screen(argc, argv);
    if (!screen.Ready())
        return 2;
    QApplication app(argc, argv);
    Probe probe(screen.Scale(), screen.Folder());
    const std::vector<Names> cases = {
        {"short", QStringLiteral("Website"), QStringLiteral("Design")},
        {"60", Name(QStringLiteral("Northern Lights Regional Cooperative "), 60),
         Name(QStringLiteral("Design of the autumn campaign pages "), 60)},
        {"130", Name(QStringLiteral("Northern Lights Regional Cooperative "), 130),
         Name(QStringLiteral("Design of the autumn campaign pages "), 130)},
        {"130-unbroken", Name(QStringLiteral("NorthernLightsRegionalCooperative"), 130),
         Name(QStringLiteral("DesignOfTheAutumnCampaignPages"), 130)},
    };
    for (const Names& names : cases) {
        probe.CloseQuestion(names);
        probe.LogQuestion(names);
        probe.RunningTimers(names);
    }
    return 0;
}
