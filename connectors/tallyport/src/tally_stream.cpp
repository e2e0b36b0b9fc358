/*
 * Implements the ledgerWeave data stream over the FreshBooks XML API through client_. Save,
 * Delete, Load and CheckAccess each run their work inside Guarded, which turns std::wstring and
 * std::exception failures into std::wstring messages passed through client_.Scrub. LoadObject
 * replaces an object's read layer with what a get, list or staff.current call returns. SaveObject
 * sends a create or an update built from the object's fields, with a project's task list and its
 * known rates, then writes the resulting id into both layers. DeleteObject sends a delete by id.
 * The ObjectKind tables decide which element carries each field and which actions are offered.
 */
#include "tally_stream.h"

#include <map>
#include <optional>
#include <vector>

#include "field_bag.h"
#include "http_transport.h"
#include "ledgerweave/object.h"
#include "ledgerweave/request_params.h"
#include "object_map.h"
#include "xml_text.h"

namespace tallyport {

using quillmere::ledgerWeave::Object;
using quillmere::ledgerWeave::ObjectProviderData;
using quillmere::ledgerWeave::RequestParams;

namespace {

using Values = std::map<std::pair<int, int>, std::wstring>;  // (field, index) -> text

// A type that KindOfType does not know gives a message such as "The FreshBooks connection cannot
// load invoices."
const ObjectKind& KindOrThrow(int type, bool& isList, const wchar_t* action) {
    const ObjectKind* kind = KindOfType(type, isList);
    if (!kind)
        throw std::wstring(L"The FreshBooks connection cannot ") + action + L" " + TypeName(type) + L".";
    return *kind;
}

// The kind of a single object that the action (save, delete) is offered for.
const ObjectKind& EntityKindOrThrow(int type, const wchar_t* action, bool ObjectKind::*offered) {
    // offered points at ObjectKind::saves or ObjectKind::deletes.
    bool isList = false;
    const ObjectKind& kind = KindOrThrow(type, isList, action);
    // List types are refused for either action; deleting type 17 gives "cannot delete lists of
    // tasks.", and saving a client gives "cannot save clients." because its saves flag is false.
    if (isList || !(kind.*offered))
        throw std::wstring(L"The FreshBooks connection cannot ") + action + L" " + (isList ? L"lists of " : L"") +
            kind.plural + L".";
    return kind;
}

void ReadElements(const pugi::xml_node& node, const std::vector<FieldElement>& fields, int index, Values& out) {
    // Every listed field gets an entry at the given index, so all of a list item's fields share
    // that item's index.
    for (const auto& [field, element] : fields)
        out[{field, index}] = NodeWideText(node.child(element));
}

// The task ids to send with a project: its list when it was changed, or when a new project has
// one; nothing when the service's list stays as it is.
std::optional<std::vector<std::wstring>> ChangedTaskList(const Object& project, bool create) {
    const int count = project.ReadCount(kProjectTaskCountField);
    const bool rewrite = project.ReadValue(kProjectTasksModifiedField) == kTasksModifiedMarker;
    // The list is sent when the marker is set, even with a count of 0, which sends an empty tasks
    // element; it is also sent for a new project with tasks. An existing project without the
    // marker gives nullopt, and the service keeps its list.
    if (!rewrite && !(create && count > 0))
        return std::nullopt;
    std::vector<std::wstring> ids;
    for (int i = 0; i < count; ++i) {
        std::wstring taskId = project.ReadValue(kProjectTaskIdField, i);
        // Empty slots are skipped, so the count counts slots rather than ids.
        if (!taskId.empty())
            ids.push_back(std::move(taskId));
    }
    return ids;
}

void AppendProjectTasks(pugi::xml_node project, const std::vector<std::wstring>& taskIds, const TaskRates& rates) {
    pugi::xml_node tasks = project.append_child("tasks");
    for (const std::wstring& taskId : taskIds) {
        pugi::xml_node task = tasks.append_child("task");
        SetText(task.append_child("task_id"), taskId);
        const auto rate = rates.find(taskId);
        // A rate goes with a task only when the service already had a non-empty one for it; tasks
        // new to the project go without.
        if (rate != rates.end() && !rate->second.empty())
            SetText(task.append_child("rate"), rate->second);
    }
}

// Replaces what the loaded layer held with the values read.
void Fill(ObjectProviderData& layer, const Values& values) {
    // Clearing first keeps fields missing from the answer from holding values from an earlier
    // load.
    layer.Clear();
    for (const auto& [key, text] : values)
        layer.SetValue(key.first, key.second, text);
}

ObjectProviderData& Layer(ObjectProviderData* layer) {
    if (!layer)
        throw std::wstring(L"The object has no data layer.");
    return *layer;
}

}  // namespace

TallyStream::TallyStream(ApiClient client) : client_(std::move(client)) {}

// Guarded returns whatever the step returns, so Save gets its int and Load gets void through the
// same wrapper.
template <class Step>
auto TallyStream::Guarded(Step step) const {
    try {
        return step();
    } catch (const std::wstring& message) {
        throw client_.Scrub(message);
    } catch (const std::exception& e) {
        // Other standard exceptions become a message carrying their widened what() text.
        throw client_.Scrub(L"The FreshBooks request failed: " + Wide(e.what()));
    }
}

void TallyStream::CheckAccess() const {
    Guarded([&] {
        pugi::xml_document answer;
        // The staff.current answer is thrown away; only a failure matters, and GetFreshbooksStream
        // then releases the stream and rethrows.
        client_.Call("staff.current", nullptr, answer);
    });
}

int TallyStream::Save(Object* object) {
    return Guarded([&] {
        if (!object)
            throw std::wstring(L"No object was given to save.");
        return SaveObject(*object);
    });
}

int TallyStream::Delete(Object* object) {
    return Guarded([&] {
        if (!object)
            throw std::wstring(L"No object was given to delete.");
        DeleteObject(*object);
        return 0;
    });
}

void TallyStream::Load(Object* object, RequestParams* params) {
    Guarded([&] {
        if (!object)
            throw std::wstring(L"No object was given to load.");
        LoadObject(*object, params);
    });
}

ObjectProviderData* TallyStream::CreateProviderData(int objectType) {
    return new FieldBag(objectType);
}

void TallyStream::Release() {
    // The stream was made with new in GetFreshbooksStream, so nothing may use it after Release.
    delete this;
}

void TallyStream::LoadObject(Object& object, RequestParams* params) const {
    const int type = object.GetType();
    ObjectProviderData& loaded = Layer(object.GetReadData());
    Values values;

    // Staff is not in the ObjectKind tables: staff_id goes to field 1 and username to field 2, and
    // any params are ignored.
    if (type == kStaff) {
        pugi::xml_document answer;
        const pugi::xml_node staff = client_.Call("staff.current", nullptr, answer).child("staff");
        if (!staff)
            throw std::wstring(L"FreshBooks sent an answer without the staff record.");
        ReadElements(staff, {{1, "staff_id"}, {2, "username"}}, 0, values);
        Fill(loaded, values);
        return;
    }

    bool isList = false;
    const ObjectKind& kind = KindOrThrow(type, isList, L"load");
    // The params become a list or a get fragment to match the type; without params the fragment is
    // empty.
    const std::wstring fragment = params ? (isList ? params->ToListXml() : params->ToGetXml()) : std::wstring();
    const auto fill = [&](pugi::xml_node request) { AppendFragment(request, fragment); };
    const std::string prefix = kind.prefix;

    if (isList) {
        int index = 0;
        // The spec gives the "<prefix>.list" method, the list element, the item element and the id
        // element of an item.
        const ApiClient::ListSpec list{prefix + ".list", kind.listElement, kind.prefix, kind.items.front().element};
        // index grows across every item ListAll passes on, so the items get indexes 0, 1, 2 in the
        // order they come.
        client_.ListAll(list, fill, [&](const pugi::xml_node& item) { ReadElements(item, kind.items, index++, values); });
    } else {
        pugi::xml_document probe;
        AppendFragment(probe, fragment);
        // The fragment is parsed locally first, so a get without the id element fails before any
        // request is sent.
        if (NodeText(probe.child(kind.single.front().element)).empty())
            throw std::wstring(L"A FreshBooks ") + kind.singular + L" can only be loaded by its id.";
        pugi::xml_document answer;
        const pugi::xml_node node = client_.Call(prefix + ".get", fill, answer).child(kind.prefix);
        if (!node)
            throw std::wstring(L"FreshBooks sent an answer without the ") + kind.singular + L".";
        ReadElements(node, kind.single, 0, values);
        // A loaded project carries no task ids, as the local store answers it: its callers read
        // the project's tasks as a task list, append them and the new one, and save the project.
        if (type == kProject)
            values[{kProjectTaskCountField, 0}] = L"0";
    }
    // The values replace the read layer only after every call has succeeded, so a failure leaves
    // it as it was.
    Fill(loaded, values);
}

// Reads the rates the service holds for a project's tasks; task 5 with rate "40" and task 6
// without one give {"5": "40", "6": ""}.
TaskRates TallyStream::ProjectTaskRates(const std::wstring& projectId) const {
    pugi::xml_document answer;
    const pugi::xml_node project =
        client_
            .Call("project.get",
                  [&](pugi::xml_node request) { SetText(request.append_child("project_id"), projectId); }, answer)
            .child("project");
    if (!project)
        throw std::wstring(L"FreshBooks sent an answer without the project.");
    TaskRates rates;
    for (const pugi::xml_node& task : project.child("tasks").children("task"))
        rates[NodeWideText(task.child("task_id"))] = NodeWideText(task.child("rate"));
    return rates;
}

int TallyStream::SaveObject(Object& object) const {
    const int type = object.GetType();
    // Only single kinds with saves set get past this check, so list types, clients and staff are
    // refused here.
    const ObjectKind& kind = EntityKindOrThrow(type, L"save", &ObjectKind::saves);
    ObjectProviderData& changes = Layer(object.GetWriteData());
    ObjectProviderData& loaded = Layer(object.GetReadData());

    const std::wstring id = object.ReadValue(1);
    // An object without a service id in field 1 is created; one with an id is updated.
    const bool create = id.empty();
    const std::string prefix = kind.prefix;

    // A project's task list is sent when it was changed (or a new project has one). The service
    // keeps a rate per task of a project, so the tasks it already has go with their rates.
    std::optional<std::vector<std::wstring>> taskIds;
    TaskRates taskRates;
    if (type == kProject) {
        taskIds = ChangedTaskList(object, create);
        // Rates are fetched only for an update that sends a task list, because a new project has
        // none on the service yet.
        if (taskIds && !create)
            taskRates = ProjectTaskRates(id);
    }

    pugi::xml_document answer;
    const pugi::xml_node response = client_.Call(
        prefix + (create ? ".create" : ".update"),
        [&](pugi::xml_node request) {
            pugi::xml_node node = request.append_child(kind.prefix);
            // Field 1 goes only with an update, as the id of the object to change. An update also
            // sends a field that was emptied if the write layer marks it changed, for example
            // cleared notes.
            for (const auto& [field, element] : kind.single) {
                const std::wstring value = object.ReadValue(field);
                // A new object carries what it holds; an update also carries what was emptied.
                const bool send = field == 1 ? !create : (!value.empty() || (!create && changes.IsChanged(field, 0)));
                if (send)
                    SetText(node.append_child(element), value);
            }
            if (taskIds)
                AppendProjectTasks(node, *taskIds, taskRates);
        },
        answer);

    std::wstring savedId = id;
    if (create) {
        savedId = NodeWideText(response.child(kind.single.front().element));
        // The create has gone through but its id is unknown, so the message says the object may
        // exist on the service.
        if (savedId.empty())
            throw OutcomeUnknown(std::wstring(L"FreshBooks did not send the id of the new ") + kind.singular + L".");
    }
    // The id is written to both layers so that a later save of the same object updates it instead
    // of creating another.
    changes.SetValue(1, 0, savedId);
    loaded.SetValue(1, 0, savedId);
    return 0;
}

void TallyStream::DeleteObject(Object& object) const {
    const ObjectKind& kind = EntityKindOrThrow(object.GetType(), L"delete", &ObjectKind::deletes);
    const std::wstring id = object.ReadValue(1);
    // Without an id, nothing is sent to the service.
    if (id.empty())
        throw std::wstring(L"The ") + kind.singular + L" has no FreshBooks id, so it cannot be deleted.";
    pugi::xml_document answer;
    client_.Call(
        std::string(kind.prefix) + ".delete",
        [&](pugi::xml_node request) { SetText(request.append_child(kind.single.front().element), id); },
        answer);
}

}  // namespace tallyport
