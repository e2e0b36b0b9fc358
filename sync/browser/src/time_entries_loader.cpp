/*
 * Fills a list view and a CSV writer with the FreshBooks time entries of a day range, naming each
 * entry's project, task and client. The connection overload of LoadTimeEntries first passes every
 * entry's project and task id to NameResolver, which loads each project, task and client once per
 * load and keeps their names in maps. Only after that does it write the heading and then one row
 * and one record per entry, in the order the connection lists them. The manager overload checks
 * the day order and looks up the data connection before handing over.
 */
#include "browser/time_entries_loader.h"

#include <map>
#include <tuple>

#include "app/connection_manager.h"
#include "browser/csv_writer.h"
#include "browser/list_rows.h"
#include "ledgerweave/request_params.h"
#include "ledgerweave/work_objects.h"

namespace {

namespace lw = quillmere::ledgerWeave;

// The names of the projects, tasks and clients met in one load, each read once.
class NameResolver {
public:
    // Holds the connection by reference, so the resolver must not outlive it; the maps start empty
    // and fill only through AddProject and AddTask.
    explicit NameResolver(lw::Connection& connection) : connection_(connection) {}

    void AddProject(const std::wstring& projectId) {
        // A project already met returns here, which also skips its client: the link to that client
        // was recorded on the first call.
        if (projectNames_.contains(projectId))
            return;
        lw::FreshbooksParams params;
        params.SetProjectId(projectId);
        auto project = connection_.Create<lw::FreshbooksProject>();
        project->Load(&params);
        projectNames_[projectId] = project->GetName();
        const std::wstring clientId = project->GetClientId();
        // A project with an empty client id gets no projectClients_ entry, so ClientName later
        // gives an empty string for it.
        if (clientId.empty())
            return;
        projectClients_[projectId] = clientId;
        // Projects that share a client load that client once; a later project only records its
        // link.
        if (clientNames_.contains(clientId))
            return;
        lw::FreshbooksParams clientParams;
        clientParams.SetClientId(clientId);
        auto client = connection_.Create<lw::FreshbooksClient>();
        client->Load(&clientParams);
        clientNames_[clientId] = client->GetDisplayName();
    }

    void AddTask(const std::wstring& taskId) {
        if (taskNames_.contains(taskId))
            return;
        lw::FreshbooksParams params;
        params.SetTaskId(taskId);
        auto task = connection_.Create<lw::FreshbooksTask>();
        task->Load(&params);
        taskNames_[taskId] = task->GetName();
    }

    // Ids never added give an empty string rather than failing.
    std::wstring ProjectName(const std::wstring& projectId) const { return Find(projectNames_, projectId); }
    std::wstring TaskName(const std::wstring& taskId) const { return Find(taskNames_, taskId); }
    // Empty when the project has no client.
    std::wstring ClientName(const std::wstring& projectId) const {
        const auto client = projectClients_.find(projectId);
        return client == projectClients_.end() ? std::wstring() : Find(clientNames_, client->second);
    }

private:
    // Uses find rather than operator[], so the const readers never insert keys.
    static std::wstring Find(const std::map<std::wstring, std::wstring>& names, const std::wstring& id) {
        const auto it = names.find(id);
        return it == names.end() ? std::wstring() : it->second;
    }

    lw::Connection& connection_;
    std::map<std::wstring, std::wstring> projectNames_;
    std::map<std::wstring, std::wstring> projectClients_;
    std::map<std::wstring, std::wstring> clientNames_;
    std::map<std::wstring, std::wstring> taskNames_;
};

// Compares year, month and day in that order and ignores the time of day: two values on the same
// day at different hours are not later, while day 12 against day 11 of the same month and year is.
bool IsLaterDay(const platform::CalendarTime& a, const platform::CalendarTime& b) {
    return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

}  // namespace

const std::vector<std::wstring>& TimeEntryHeadings() {
    // Built once on first call; the returned reference stays valid for the program's life.
    static const std::vector<std::wstring> headings{L"Project", L"Task", L"Client", L"Notes", L"Hours", L"Date"};
    return headings;
}

const std::wstring& GetDateOrderText() {
    static const std::wstring text = L"From Date should be equal or less than To Date";
    return text;
}

void LoadTimeEntries(ConnectionManager& manager, const platform::CalendarTime& from, const platform::CalendarTime& to,
                     BaseListRows& rows, CsvWriter& csv) {
    // Throws the message text itself as a std::wstring, before any connection is asked for.
    if (IsLaterDay(from, to))
        throw GetDateOrderText();
    const ConnectionEntry entry = manager.GetDataConnection(true);
    // With no data connection the load ends quietly: rows and csv are left untouched, not even the
    // heading is written.
    if (!entry)
        return;
    LoadTimeEntries(*entry->GetConnection(), from, to, rows, csv);
}

void LoadTimeEntries(lw::Connection& connection, const platform::CalendarTime& from, const platform::CalendarTime& to,
                     BaseListRows& rows, CsvWriter& csv) {
    lw::FreshbooksParams params;
    params.SetDateFrom(from);
    params.SetDateTo(to);
    auto entries = connection.Create<lw::FreshbooksTimeEntries>();
    entries->Load(&params);
    const int n = entries->GetCount();

    // Every name is loaded before the heading and the first row, so all loads of names happen
    // before anything is written to rows or csv.
    NameResolver names(connection);
    for (int i = 0; i < n; ++i) {
        names.AddProject(entries->GetProjectId(i));
        names.AddTask(entries->GetTaskId(i));
    }

    csv.WriteHeader(TimeEntryHeadings());
    // One buffer is reused for every entry; each slot is overwritten on every pass.
    std::vector<std::wstring> texts(kTimeEntryColumns);
    ListRow row;
    for (int j = 0; j < n; ++j) {
        const std::wstring projectId = entries->GetProjectId(j);
        texts[kProjectColumn] = names.ProjectName(projectId);
        texts[kTaskColumn] = names.TaskName(entries->GetTaskId(j));
        texts[kClientColumn] = names.ClientName(projectId);
        texts[kNotesColumn] = entries->GetNotes(j);
        texts[kHoursColumn] = entries->GetHours(j);
        texts[kDateColumn] = entries->GetDate(j);
        // The row is emptied and rebuilt from the texts' C strings for each entry.
        row.clear();
        for (const std::wstring& text : texts)
            row.emplace_back(text.c_str());
        rows.AddRow(row);
        csv.WriteRecord(texts);
    }
}
