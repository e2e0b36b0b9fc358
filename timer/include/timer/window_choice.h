#pragma once
// The client, project and task of one timer window: the one place that holds them. The window
// asks it at every fill of a list which row to choose, tells it of the user's picks, and shows
// what it holds; the line, the getters, the saved timer and a Log all read it here.
//
// How a fill chooses (FillKind):
//  - Follow: a timer that has not started, and the list of a pick of the user's and the lists
//    below it while that pick is handled: the row asked for, else (a list below the pick) the row
//    it showed when the pick began, by its id, where its new rows hold it, else the row the
//    field's text names, else the only row (BuildSelectionList); what it chose is held. So a
//    client emptied or its header picked leaves the project and task shown chosen among every
//    client's projects, never a namesake of another client; the list the user picked in takes
//    the picked row.
//  - Keep: every other fill of a started timer (a refill, a restore, Return in a closed list, the
//    client row shown or hidden, a pick of the row already chosen, a Log asking for the tasks
//    again): the held row and nothing else, "nothing" included (once the list offered rows to
//    choose from: before that, it follows). A held row that the new rows lack
//    stays held but lost: that list chooses nothing, the saved timer keeps it, the lost line names
//    it, and the Log refuses until the user picks. Where the project is lost, no task is shown
//    either, and both are named.
// A held project that moved to another client wins: the client follows it, told once.
// A cancelled creation row is no pick: a started timer's choice is what it was before it.

#include <optional>
#include <string>
#include <vector>

#include "timer/selection_rows.h"

namespace timer {

enum class FillKind { Follow, Keep };

class WindowChoice {
public:
    // The timer started (a restore starts it too): its choice is kept from now on.
    void Start() { started_ = true; }
    // The timer was reset: nothing is kept any more; the lists hold what they show.
    void End();
    bool Started() const { return started_; }

    // While a pick of the user's in `list` is handled, that list and the lists below it follow it.
    class Picking {
    public:
        Picking(WindowChoice& choice, ChoiceList list);
        ~Picking();
        Picking(const Picking&) = delete;
        Picking& operator=(const Picking&) = delete;

    private:
        WindowChoice& choice_;
        int before_;
    };
    // While the fills show exactly what is held, whether the timer has started or not (the client
    // row coming back beside a chosen project).
    class Keeping {
    public:
        explicit Keeping(WindowChoice& choice);
        ~Keeping();
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;

    private:
        WindowChoice& choice_;
        bool before_;
    };

    FillKind KindOf(ChoiceList list) const;

    // How a fill of a list would choose now (the pick under way, a Keeping scope, the row the
    // list showed when the pick began), kept for a fill whose rows come later (asked of
    // FreshBooks), which then chooses as it would have now.
    struct FillContext {
        int picking = 3;
        bool keeping = false;
        std::wstring shownBefore;
    };
    FillContext ContextOf(ChoiceList list) const;
    // While the rows asked for under `context` fill the list: its fill chooses as it would have
    // then (a timer reset since follows all the same).
    class Resuming {
    public:
        Resuming(WindowChoice& choice, ChoiceList list, const FillContext& context);
        ~Resuming();
        Resuming(const Resuming&) = delete;
        Resuming& operator=(const Resuming&) = delete;

    private:
        WindowChoice& choice_;
        int list_;
        int picking_;
        bool keeping_;
        std::wstring shownBefore_;
    };

    // A list filled from its data: `fixedRows`, then `dataRows`. Gives the rows and the row chosen
    // (see FillKind); `asked` and `typed` count only where the fill follows.
    SelectionList Fill(ChoiceList list, std::vector<ListRow> fixedRows, const std::vector<ListRow>& dataRows,
                       const std::wstring& asked, const std::wstring& typed);
    // A list that cannot be filled now (no connection, its request failed, no project to list
    // tasks for): a kept choice shows as its own row when its name is known and it is not lost;
    // a fill that follows holds nothing.
    SelectionList FillWithoutData(ChoiceList list, std::vector<ListRow> fixedRows);
    // The user picked `row` in the list (its id empty: the typing named no row).
    void Pick(ChoiceList list, const ListRow& row);
    // The dialog of the creation row just picked was cancelled. A cancel is no pick: a started
    // timer's choice is again what it was before that pick, lost rows included, and the fills
    // that follow keep it as a refill's do (no client comes in with a project of all projects);
    // a timer not started keeps the pick (its list reloads as a pick's does).
    void CancelPick();
    // A saved timer's ids, names not known yet: held and kept by the fills that follow.
    void Restore(const ChoiceIds& ids);
    // The held project's client as the data now have it (nullopt: the project is not in the data).
    // A kept project wins over a client it is not listed under: the client follows it (a client
    // row that shows none only when it comes back, a hidden one only when the project moved), and
    // the call gives true where the project moved since it was last seen (to be told, once). The
    // user's own pick of a project is only seen.
    bool FollowProjectsClient(const std::optional<std::wstring>& clientOfProject, bool clientRowShown);

    // The held row of a list (id empty: none, "0": the header).
    const ListRow& Held(ChoiceList list) const { return held_[Index(list)].row; }
    // The id of the row the list shows chosen: the held one where the list shows it, else the
    // header's (empty: the field shows a typing that names no row).
    std::wstring ShownId(ChoiceList list) const;
    bool Lost(ChoiceList list) const { return held_[Index(list)].lost; }
    // The id to save for the timer: the held one, lost or not.
    const std::wstring& IdToSave(ChoiceList list) const { return Held(list).id; }

    // After the lists were filled: with `report` (the data are complete), the text that tells of
    // lost choices not told of before; empty when there are none. `clients` false: the client
    // row does not show and is not named.
    std::wstring Report(bool clients, bool report);
    // The line that names every lost choice the user was told of; empty when there is none.
    std::wstring LostLine(bool clients) const;

    // The project whose tasks the task list holds (empty: none came), and the line of the last
    // task list's failure (empty once one comes).
    void TasksListed(const std::wstring& projectId, const std::wstring& failure);
    const std::wstring& TasksProject() const { return tasksProject_; }
    const std::wstring& TasksFailure() const { return tasksFailure_; }


private:
    struct Kept {
        ListRow row;
        bool shown = false;  // the list shows it chosen
        bool lost = false;   // a fill of the list from its data lacked it
        bool told = false;   // the user was told
        // The list offered rows to choose from while it held this: a list that never did (the
        // timer started before the lists came) is not the user's "nothing", and fills as the
        // lists below a pick do.
        bool offered = false;
    };
    static int Index(ChoiceList list) { return static_cast<int>(list); }
    void Hold(ChoiceList list, const SelectionList& filled);
    // The id a fill that follows chooses by (see FillKind::Follow), before the field's text.
    std::wstring FollowedId(ChoiceList list, const std::vector<ListRow>& dataRows, const std::wstring& asked) const;
    // The task list, where the project is held but lost.
    bool ProjectLost(ChoiceList list) const;
    // The lists that lost their held rows hold what they show (the header).
    void DropLost();

    Kept held_[3];
    bool started_ = false;
    bool keeping_ = false;
    int picking_ = 3;  // the lists from this index on follow a pick (3: none)
    ChoiceIds shownBefore_;  // what the lists showed when the pick under way began
    Kept beforePick_[3];     // the choice before the user's last pick
    std::wstring tasksProject_;
    std::wstring tasksFailure_;
    // The held project and its client as the data had them when it was last seen.
    std::wstring seenProject_, seenClient_;
};

}  // namespace timer
