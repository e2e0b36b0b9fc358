// Shows the settings dialog on its Logging page, opened from a timer window, and a timer window whose project and task have
// names of several lengths, on a 1280 x 800 screen of Qt's offscreen platform at the scale given
// (QT_SCALE_FACTOR), with the real FreshBooks connector talking to the local FreshBooks service.
// Reports on standard output, in the screen's own (scaled) pixels:
//   BUTTON <text width> <room>
// the width of the "..." button's text in the button's own font, and the width the button's style
// gives its text; then for every timer window, named by its names ("short", "60" or "130"
// characters, no blank) and its state ("not-started", "running" or "paused"):
//   CASE <names> <state> <whole> <ends>
// <whole> 1 when the info line draws its whole text in its width, <ends> 1 when that text begins
// with the project's name, holds the task's, and ends with the state whole; and
//   TEXT <names> <state> <the info line's text>
// Pictures of the screen go to the folder given: settings_logging_scale<scale>.png and
// timer_info_<names>_scale<scale>.png (the running window).
//   hg_scaled_windows_probe <scale> <folder>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/connection_manager.h"
#include "app/data_cache.h"
#include "app/library_binding.h"
#include "app/settings.h"
#include "../timer/await_lists.h"
#include "app_test_support.h"
#include "dialogs/options_dialog.h"
#include "platform/oledate.h"
#include "platform/paths.h"
#include "probe_screen.h"
#include "testsupport/fb_service.h"
#include "timer/clock.h"
#include "timer/controls.h"
#include "timer/timer_window.h"

namespace {

using testsupport::FbKind;

// A clock that stands still: the pictures show a fixed time.
class StillClock : public timer::Clock {
public:
    timer::UtcSeconds NowUtc() const override { return 1709629442; }  // 2024-03-05 09:04:02 UTC
};

struct Names {
    const char* label;
    std::string project;
    std::string task;
};

// `length` characters of `word` repeated, ending in a mark that shows whether the end is kept.
std::string Name(const std::string& word, std::size_t length) {
    std::string name;
    while (name.size() < length)
        name += word;
    return name.substr(0, length - 3) + "END";
}

class Probe {
public:
    Probe(ConnectionManager& manager, FreshbooksDataCache& cache, QString scale, QString folder)
        : manager_(manager), cache_(cache), scale_(std::move(scale)), folder_(std::move(folder)) {
        screen_ = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void LoggingPage() {
        // Opened from a timer window, as its Settings command does: the window's look applies.
        CSkinedTimerDlg window(TimerServices{manager_, cache_, clock_, nullptr, false}, nullptr);
        COptionsDlg dialog(manager_, &window);
        auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("pages"));
        for (int page = 0; tabs && page < tabs->count(); ++page)
            if (tabs->tabText(page) == QStringLiteral("Logging"))
                tabs->setCurrentIndex(page);
        dialog.show();
        dialog.move(screen_.center() - dialog.rect().center());
        QApplication::processEvents();
        auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("browseButton"));
        int textWidth = -1, room = -1;
        if (browse && browse->isVisible()) {
            // What the button's style draws its text in, as the button paints itself.
            QStyleOptionButton option;
            option.initFrom(browse);
            option.text = browse->text();
            if (browse->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            if (browse->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            room = browse->style()->subElementRect(QStyle::SE_PushButtonContents, &option, browse).width();
            textWidth = browse->fontMetrics().horizontalAdvance(browse->text());
        }
        std::printf("BUTTON %d %d\n", textWidth, room);
        std::fflush(stdout);
        Shoot(QStringLiteral("settings_logging"));
    }

    void TimerWindow(const Names& names) {
        CSkinedTimerDlg window(TimerServices{manager_, cache_, clock_, nullptr, false}, nullptr);
        window.OnTimer(CSkinedTimerDlg::kConnectionTimer);
        cache_.StopLoader(true);
        window.OnTimer(CSkinedTimerDlg::kListTimer);
        Choose(window, CSkinedTimerDlg::kProjectList, names.project);
        Choose(window, CSkinedTimerDlg::kTaskList, names.task);
        // Where the program puts a new timer: by the tray, in the lower right.
        window.move(screen_.right() - window.width() - 20, screen_.bottom() - window.height() - 40);
        window.show();
        Report(window, names, "not-started");
        window.OnStartOrPause();
        Report(window, names, "running");
        Shoot(QStringLiteral("timer_info_") + QString::fromLatin1(names.label));
        window.OnStartOrPause();
        Report(window, names, "paused");
        window.hide();
    }

private:
    static void Choose(CSkinedTimerDlg& window, int id, const std::string& text) {
        auto* list = window.findChild<QComboBox*>(QStringLiteral("control%1").arg(id));
        const int row = list ? list->findText(QString::fromStdString(text)) : -1;
        if (row < 0) {
            std::fprintf(stderr, "no row %s\n", text.c_str());
            return;
        }
        list->setCurrentIndex(row);
        emit list->activated(row);
        timertest::AwaitLists();  // the task list the pick asked for
    }

    void Report(CSkinedTimerDlg& window, const Names& names, const char* state) {
        // Past the life of any message (the loader's "Projects loaded." among them): the default line.
        for (int tick = 0; tick < 7; ++tick)
            window.OnTimer(CSkinedTimerDlg::kListTimer);
        QApplication::processEvents();
        const auto* line = window.findChild<COwnerLabel*>(QStringLiteral("control%1").arg(CSkinedTimerDlg::kInfoLine));
        const QString shown = line ? line->ShownText() : QString();
        const bool whole = line && shown == line->GetText() && line->fontMetrics().horizontalAdvance(shown) <= line->width();
        const QString project = QString::fromStdString(names.project), task = QString::fromStdString(names.task);
        const QString end = QStringLiteral(" (") + QString::fromLatin1(state).replace(QLatin1Char('-'), QLatin1Char(' ')) +
                            QStringLiteral(")");
        const bool ends = shown.startsWith(project.left(6)) && shown.contains(QStringLiteral(" - ") + task.left(6)) &&
                          shown.endsWith(end);
        std::printf("CASE %s %s %d %d\n", names.label, state, whole ? 1 : 0, ends ? 1 : 0);
        std::printf("TEXT %s %s %s\n", names.label, state, shown.toUtf8().constData());
        std::fflush(stdout);
    }

    void Shoot(const QString& name) {
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/%2_scale%3.png").arg(folder_, name, scale_);
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    }

    ConnectionManager& manager_;
    FreshbooksDataCache& cache_;
    StillClock clock_;
    QString scale_;
    QString folder_;
    QRect screen_;
};

}  // namespace

int main(int argc, char** argv) {
    const probe::ProbeScreen screen(argc, argv);
    if (!screen.Ready())
        return 2;
    // The settings in folders of the probe's own, read once the application is there.
    apptest::UserFolders folders;
    QApplication app(argc, argv);
    SetRunningReminderOnMinutes(0);
    SetLogFilePath(platform::PathText(std::filesystem::path(folders.Root()) / "hourGlint.log"));

    const std::vector<Names> cases = {
        {"short", "Website", "Design"},
        {"60", Name("NorthernLightsRegionalCooperative", 60), Name("DesignOfTheAutumnCampaignPages", 60)},
        {"130", Name("NorthernLightsRegionalCooperative", 130), Name("DesignOfTheAutumnCampaignPages", 130)},
    };
    testsupport::FreshbooksService service;
    service.AddAccount("acme", "tok-acme-1234");
    for (const Names& names : cases) {
        const std::string project = service.Add("acme", FbKind::Project, {{"name", names.project}});
        service.SetProjectTasks("acme", project, {service.Add("acme", FbKind::Task, {{"name", names.task}})});
    }
    setenv("HG_FRESHBOOKS_ENDPOINT", service.EndpointTemplate().c_str(), 1);
    const std::filesystem::path bin = HG_TEST_BIN_DIR;
    apptest::BoxRecorder boxes;
    StowkeeperDLL store{apptest::FakeLibrary("stowkeeper")};
    TallyportDLL tallyport{bin / "libtallyport.so"};
    BillportDLL billport{bin / "libbillport.so"};
    apptest::ScriptedDialogs dialogs;
    ConnectionManager manager{&store, &tallyport, &billport, &dialogs};
    manager.Connect(PROVIDER_FRESHBOOKS, L"acme", L"tok-acme-1234", L"");
    FreshbooksDataCache cache{manager, [] { return platform::OleDateFromCalendar({2024, 3, 5, 9, 4, 2}); }};

    Probe probe(manager, cache, screen.Scale(), screen.Folder());
    probe.LoggingPage();
    for (const Names& names : cases)
        probe.TimerWindow(names);
    cache.StopLoader(true);
    for (const auto& box : boxes.Boxes())
        std::fprintf(stderr, "box: %ls\n", box.text.c_str());
    return boxes.Boxes().empty() ? 0 : 3;
}
