// Shows the program's tray icon with a menu of two "Go to" links and eleven running timers, and
// reports on standard output: "AVAILABLE <0|1>", every menu item as "ITEM <path>|<enabled>|<id>",
// "ICON <x> <y> <w> <h>" once the tray host has placed the icon, and "COMMAND <id>" for each
// command chosen.
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

#include "program/tray.h"

namespace {

void PrintItems(QMenu& menu, const QString& path) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QString name = path + action->text();
        if (QMenu* sub = action->menu()) {
            PrintItems(*sub, name + "/");
            continue;
        }
        std::printf("ITEM %s|%d|%d\n", qPrintable(name), action->isEnabled() ? 1 : 0, action->data().toInt());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    program::TrayMenuState state;
    state.started = true;
    state.freshbooksConnected = true;
    state.gotoLinks = {{L"Invoices", L"https://acme.example.com/invoices"}, {L"R&D wiki", L"https://wiki.example.com"}};
    for (int i = 1; i <= 11; ++i) {
        program::TimerSlot slot;
        slot.id = i;
        slot.project = L"Website";
        slot.task = L"Design";
        slot.elapsedSeconds = i * 3600L + 900;
        slot.started = i == 1;
        state.runningTimers.push_back(
            {std::to_wstring(i) + L". ", slot.project, slot.task, program::TimerTitleEnd(slot), i});
    }
    program::Tray tray([&] { return state; });
    std::printf("AVAILABLE %d\n", tray.Available() ? 1 : 0);
    PrintItems(*tray.Menu(), "");
    std::fflush(stdout);
    QObject::connect(&tray, &program::Tray::Command, [](int id) {
        std::printf("COMMAND %d\n", id);
        std::fflush(stdout);
    });
    tray.Show(program::DefaultProgramIcon(), QStringLiteral("hourGlint running"));
    QTimer placed;
    QObject::connect(&placed, &QTimer::timeout, [&] {
        // Until the tray host has embedded it, the icon sits at the screen's origin.
        const QRect where = tray.Icon()->geometry();
        if (where.isEmpty() || where.topLeft() == QPoint(0, 0))
            return;
        placed.stop();
        std::printf("ICON %d %d %d %d\n", where.x(), where.y(), where.width(), where.height());
        std::fflush(stdout);
    });
    placed.start(100);
    return app.exec();
}
