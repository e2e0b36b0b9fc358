/*
 * Tracks, for the client, project and task lists, which row each list holds, and decides how each
 * refill of a list chooses its selected row. A fill either follows the asked id, building the list
 * normally and holding its selection, or keeps the held row by its id, marking it lost when the
 * new data lack it. Picking, Keeping and Resuming are scope guards: they set the shared picking_,
 * keeping_ and shownBefore_ state for the fills made during their life and put the old values back
 * when destroyed. Pick snapshots every held row so that CancelPick can return to them, and Restore
 * loads a started timer's saved ids. A lost row is reported once by Report, then named by LostLine
 * until it is found again or a pick or End drops it.
 */
#include "timer/window_choice.h"

#include <algorithm>
#include <iterator>

namespace timer {

namespace {

// Indexed like held_: client 0, project 1, task 2.
const wchar_t* const kListNames[] = {L"client", L"project", L"task"};

// An empty list gives an empty string; for example, two lost lists give "Not in the lists:
// project, task (kept saved).".
std::wstring NotInTheLists(const std::vector<std::wstring>& lost) {
    if (lost.empty())
        return {};
    std::wstring text = L"Not in the lists: " + lost[0];
    for (std::size_t i = 1; i < lost.size(); ++i)
        text += L", " + lost[i];
    return text + L" (kept saved).";
}

// The fixed rows come first and the data rows follow; the first row is selected, or -1 when there
// are no rows at all.
SelectionList Unchosen(std::vector<ListRow> fixedRows, const std::vector<ListRow>& dataRows) {
    SelectionList list;
    list.fixedRows = static_cast<int>(fixedRows.size());
    list.rows = std::move(fixedRows);
    list.rows.insert(list.rows.end(), dataRows.begin(), dataRows.end());
    list.selected = list.rows.empty() ? -1 : 0;
    return list;
}

}  // namespace

WindowChoice::Picking::Picking(WindowChoice& choice, ChoiceList list) : choice_(choice), before_(choice.picking_) {
    // A picking_ of 3 means no pick is under way, so only the outermost pick takes the snapshot
    // that FollowedId and ContextOf read.
    if (before_ == 3)  // the lists as the user saw them when the pick began
        for (int i = 0; i < 3; ++i)
            choice_.shownBefore_[i] = choice_.ShownId(static_cast<ChoiceList>(i));
    // Nested picks keep the topmost list: a task pick (2) made inside a project pick (1) leaves
    // picking_ at 1.
    choice_.picking_ = std::min(before_, Index(list));
}

WindowChoice::Picking::~Picking() { choice_.picking_ = before_; }

WindowChoice::Keeping::Keeping(WindowChoice& choice) : choice_(choice), before_(choice.keeping_) {
    choice_.keeping_ = true;
}

WindowChoice::Keeping::~Keeping() { choice_.keeping_ = before_; }

WindowChoice::FillContext WindowChoice::ContextOf(ChoiceList list) const {
    // Only a list below the pick carries its snapshot along; the others get an empty id.
    return {picking_, keeping_, picking_ < Index(list) ? shownBefore_[Index(list)] : std::wstring()};
}

// Puts a context taken earlier by ContextOf back in place for one list, so that a fill done later
// runs as it would have run then.
WindowChoice::Resuming::Resuming(WindowChoice& choice, ChoiceList list, const FillContext& context)
    : choice_(choice), list_(Index(list)), picking_(choice.picking_), keeping_(choice.keeping_),
      shownBefore_(choice.shownBefore_[Index(list)]) {
    choice_.picking_ = context.picking;
    choice_.keeping_ = context.keeping;
    choice_.shownBefore_[list_] = context.shownBefore;
}

WindowChoice::Resuming::~Resuming() {
    choice_.picking_ = picking_;
    choice_.keeping_ = keeping_;
    choice_.shownBefore_[list_] = shownBefore_;
}

FillKind WindowChoice::KindOf(ChoiceList list) const {
    if (keeping_)
        return FillKind::Keep;
    // A started timer keeps the lists above the one being picked. For example, with picking_ at 1,
    // the client list (0) keeps its row and the task list (2) follows; with picking_ at 3, every
    // list keeps.
    return started_ && Index(list) < picking_ ? FillKind::Keep : FillKind::Follow;
}

bool WindowChoice::ProjectLost(ChoiceList list) const {
    const Kept& project = held_[Index(ChoiceList::Project)];
    return list == ChoiceList::Task && IsRealId(project.row.id) && project.lost;
}

void WindowChoice::Hold(ChoiceList list, const SelectionList& filled) {
    Kept& held = held_[Index(list)];
    held.row = filled.selected >= 0 ? filled.rows[static_cast<std::size_t>(filled.selected)] : ListRow{};
    held.shown = true;
    held.lost = held.told = false;
    // A list is offered only when it has data rows beyond its fixed ones.
    held.offered = filled.rows.size() > static_cast<std::size_t>(filled.fixedRows);
}

std::wstring WindowChoice::FollowedId(ChoiceList list, const std::vector<ListRow>& dataRows,
                                     const std::wstring& asked) const {
    const auto holds = [&](const std::wstring& id) {
        return std::any_of(dataRows.begin(), dataRows.end(), [&](const ListRow& row) { return row.id == id; });
    };
    // A fixed row's id is taken as asked; a real id is taken only if the data still hold it.
    if (!asked.empty() && (!IsRealId(asked) || holds(asked)))
        return asked;
    // A list below a pick keeps the row it showed, by its id: never a namesake by the field's text.
    const std::wstring& before = shownBefore_[Index(list)];
    if (Index(list) > picking_ && IsRealId(before) && holds(before))
        return before;
    return asked;
}

SelectionList WindowChoice::Fill(ChoiceList list, std::vector<ListRow> fixedRows, const std::vector<ListRow>& dataRows,
                                 const std::wstring& asked, const std::wstring& typed) {
    Kept& held = held_[Index(list)];
    // An empty held row that was never offered data also takes a normal fill, so that the first
    // data can choose.
    if (KindOf(list) == FillKind::Follow || (!IsRealId(held.row.id) && !held.offered)) {
        SelectionList filled =
            BuildSelectionList(std::move(fixedRows), dataRows, FollowedId(list, dataRows, asked), typed);
        Hold(list, filled);
        return filled;
    }
    SelectionList filled = Unchosen(std::move(fixedRows), dataRows);
    // Nothing held stays with the first fixed row, never a data row that happens to be the only
    // one.
    if (!IsRealId(held.row.id)) {
        held = Kept{filled.rows.front(), true, false, false, true};  // nothing stays nothing, never the only row
        return filled;
    }
    // Where the project is lost, no task stands beside it.
    const auto found = ProjectLost(list) ? filled.rows.end()
                                   : std::find_if(filled.rows.begin() + filled.fixedRows, filled.rows.end(),
                                                  [&](const ListRow& row) { return row.id == held.row.id; });
    // The search starts past the fixed rows, so a fixed row never matches a held data id. When
    // nothing is found, the list stays on its first row and the held row is marked lost.
    if (found == filled.rows.end()) {
        held.shown = false;
        held.lost = true;
        return filled;
    }
    filled.selected = static_cast<int>(found - filled.rows.begin());
    held.row = *found;  // its name as the data have it now
    held.shown = held.offered = true;
    held.lost = held.told = false;
    return filled;
}

SelectionList WindowChoice::FillWithoutData(ChoiceList list, std::vector<ListRow> fixedRows) {
    SelectionList filled = Unchosen(std::move(fixedRows), {});
    Kept& held = held_[Index(list)];
    if (KindOf(list) == FillKind::Follow) {
        Hold(list, filled);
        return filled;
    }
    if (!IsRealId(held.row.id)) {
        held.row = filled.rows.front();
        held.shown = true;
        return filled;
    }
    // With no data, the held row is shown as a row of its own, but only with a name to show and
    // with neither it nor its project lost.
    held.shown = !held.lost && !ProjectLost(list) && !held.row.text.empty();
    if (held.shown) {
        filled.rows.push_back(held.row);
        filled.selected = static_cast<int>(filled.rows.size()) - 1;
    }
    return filled;
}

void WindowChoice::Pick(ChoiceList list, const ListRow& row) {
    // The snapshot is taken before DropLost, so CancelPick brings lost rows back as well.
    std::copy(std::begin(held_), std::end(held_), std::begin(beforePick_));
    // The user's own choice ends what the lists had lost: they hold what they show.
    DropLost();
    Kept& held = held_[Index(list)];
    held = Kept{row, true, false, false, true};
    // An empty id picks no row, so no name is held for it.
    if (row.id.empty())
        held.row.text.clear();
}

void WindowChoice::CancelPick() {
    if (!started_)
        return;
    std::copy(std::begin(beforePick_), std::end(beforePick_), std::begin(held_));
    // The pick is over: the fills that follow keep, as every other fill of a started timer does.
    picking_ = 3;
}

void WindowChoice::End() {
    started_ = false;
    DropLost();
}

void WindowChoice::DropLost() {
    for (Kept& held : held_)
        if (held.lost)
            held = Kept{{L"", kHeaderId}, true, false, false, true};
}

void WindowChoice::Restore(const ChoiceIds& ids) {
    started_ = true;
    // Saved ids come back without names and unshown; an id that is not real becomes empty.
    for (std::size_t i = 0; i < ids.size(); ++i)
        held_[i] = Kept{{L"", IsRealId(ids[i]) ? ids[i] : std::wstring()}, false, false, false, true};
    // The client last seen is the saved one, so data naming another client for this project count
    // as a move.
    seenProject_ = Held(ChoiceList::Project).id;
    seenClient_ = IsRealId(Held(ChoiceList::Client).id) ? Held(ChoiceList::Client).id : kHeaderId;
}

bool WindowChoice::FollowProjectsClient(const std::optional<std::wstring>& clientOfProject, bool clientRowShown) {
    const std::wstring& project = Held(ChoiceList::Project).id;
    if (!IsRealId(project) || !clientOfProject)
        return false;
    // A client that is not real is stored as the header id, so the comparisons below treat every
    // "no client" alike.
    const std::wstring to = IsRealId(*clientOfProject) ? *clientOfProject : kHeaderId;
    // Moved: the data name another client for the project than when it was last seen (a restored
    // timer's project was last seen with its saved client).
    const bool moved = seenProject_ == project && seenClient_ != to;
    seenProject_ = project;
    seenClient_ = to;
    Kept& client = held_[Index(ChoiceList::Client)];
    // No change is needed when the client already matches, including when neither side is a real
    // id.
    if (client.row.id == to || (!IsRealId(client.row.id) && !IsRealId(to)))
        return false;
    if (KindOf(ChoiceList::Project) == FillKind::Follow)
        return false;  // the user's own pick
    // No client beside a project of all projects stays so, but where the row comes back; a hidden
    // row's client follows only a move.
    if ((!IsRealId(client.row.id) && !keeping_) || (!clientRowShown && !moved))
        return false;
    // Returns true only when the data moved the project; a shown client row can be replaced
    // without a move and still return false.
    client = Kept{{L"", to}, false, false, false, true};
    return moved;
}

std::wstring WindowChoice::ShownId(ChoiceList list) const {
    const Kept& held = held_[Index(list)];
    return held.shown ? held.row.id : kHeaderId;
}

std::wstring WindowChoice::Report(bool clients, bool report) {
    std::vector<std::wstring> lost;
    // Without clients the scan starts at the project list. With report false nothing is marked
    // told and the result is empty.
    for (int i = clients ? 0 : 1; i < 3; ++i) {
        Kept& held = held_[i];
        if (report && IsRealId(held.row.id) && held.lost && !held.told) {
            held.told = true;
            lost.push_back(kListNames[i]);
        }
    }
    return NotInTheLists(lost);
}

std::wstring WindowChoice::LostLine(bool clients) const {
    // Names only the lost rows that Report has already told, leaving out the newly lost ones.
    std::vector<std::wstring> lost;
    for (int i = clients ? 0 : 1; i < 3; ++i)
        if (IsRealId(held_[i].row.id) && held_[i].lost && held_[i].told)
            lost.push_back(kListNames[i]);
    return NotInTheLists(lost);
}

void WindowChoice::TasksListed(const std::wstring& projectId, const std::wstring& failure) {
    // The project and failure of the last task listing are stored as given.
    tasksProject_ = projectId;
    tasksFailure_ = failure;
}

}  // namespace timer
