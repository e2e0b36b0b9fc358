#include "tally_stream.h"

#include <map>
#include <vector>

#include "field_bag.h"
#include "ledgerweave/object.h"
#include "ledgerweave/request_params.h"
#include "object_map.h"

namespace tallyport {

using quillmere::ledgerWeave::Object;
using quillmere::ledgerWeave::ObjectProviderData;
using quillmere::ledgerWeave::RequestParams;

namespace {

using Values = std::map<std::pair<int, int>, std::wstring>;  // (field, index) -> text

const ObjectKind& KindOrThrow(int type, bool& isList, const wchar_t* action) {
    const ObjectKind* kind = KindOfType(type, isList);
    if (!kind)
        throw std::wstring(L"The FreshBooks connection cannot ") + action + L" " + TypeName(type) + L".";
    return *kind;
}

// The kind of a single object that the action (save, delete) is offered for.
const ObjectKind& EntityKindOrThrow(int type, const wchar_t* action, bool ObjectKind::*offered) {
    bool isList = false;
    const ObjectKind& kind = KindOrThrow(type, isList, action);
    if (isList || !(kind.*offered))
        throw std::wstring(L"The FreshBooks connection cannot ") + action + L" " + (isList ? L"lists of " : L"") +
            kind.plural + L".";
    return kind;
}

void ReadElements(const pugi::xml_node& node, const std::vector<FieldElement>& fields, int index, Values& out) {
    for (const auto& [field, element] : fields)
        out[{field, index}] = Wide(node.child(element).text().as_string());
}

// Replaces what the loaded layer held with the values read.
void Fill(ObjectProviderData& layer, const Values& values) {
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

template <class Step>
auto TallyStream::Guarded(Step step) const {
    try {
        return step();
    } catch (const std::wstring& message) {
        throw client_.Scrub(message);
    } catch (const std::exception& e) {
        throw client_.Scrub(L"The FreshBooks request failed: " + Wide(e.what()));
    }
}

void TallyStream::CheckAccess() const {
    Guarded([&] {
        pugi::xml_document answer;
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
    delete this;
}

void TallyStream::LoadObject(Object& object, RequestParams* params) const {
    const int type = object.GetType();
    ObjectProviderData& loaded = Layer(object.GetReadData());
    Values values;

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
    const std::wstring fragment = params ? (isList ? params->ToListXml() : params->ToGetXml()) : std::wstring();
    const auto fill = [&](pugi::xml_node request) { AppendFragment(request, fragment); };
    const std::string prefix = kind.prefix;

    if (isList) {
        int index = 0;
        client_.ListAll(prefix + ".list", kind.listElement, kind.prefix, fill, [&](const pugi::xml_node& item) {
            ReadElements(item, kind.items, index++, values);
        });
    } else {
        pugi::xml_document probe;
        AppendFragment(probe, fragment);
        if (probe.child(kind.single.front().element).text().empty())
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
    Fill(loaded, values);
}

int TallyStream::SaveObject(Object& object) const {
    const int type = object.GetType();
    const ObjectKind& kind = EntityKindOrThrow(type, L"save", &ObjectKind::saves);
    ObjectProviderData& changes = Layer(object.GetWriteData());
    ObjectProviderData& loaded = Layer(object.GetReadData());

    const std::wstring id = object.ReadValue(1);
    const bool create = id.empty();
    const std::string prefix = kind.prefix;
    pugi::xml_document answer;
    const pugi::xml_node response = client_.Call(
        prefix + (create ? ".create" : ".update"),
        [&](pugi::xml_node request) {
            pugi::xml_node node = request.append_child(kind.prefix);
            for (const auto& [field, element] : kind.single) {
                const std::wstring value = object.ReadValue(field);
                // A new object carries what it holds; an update also carries what was emptied.
                const bool send = field == 1 ? !create : (!value.empty() || (!create && changes.IsChanged(field, 0)));
                if (send)
                    node.append_child(element).text() = Utf8(value).c_str();
            }
            if (type == kProject) {
                const int count = object.ReadCount(kProjectTaskCountField);
                const bool rewrite = object.ReadValue(kProjectTasksModifiedField) == kTasksModifiedMarker;
                if (rewrite || (create && count > 0)) {
                    pugi::xml_node tasks = node.append_child("tasks");
                    for (int i = 0; i < count; ++i) {
                        const std::wstring taskId = object.ReadValue(kProjectTaskIdField, i);
                        if (!taskId.empty())
                            tasks.append_child("task").append_child("task_id").text() = Utf8(taskId).c_str();
                    }
                }
            }
        },
        answer);

    std::wstring savedId = id;
    if (create) {
        savedId = Wide(response.child(kind.single.front().element).text().as_string());
        if (savedId.empty())
            throw std::wstring(L"FreshBooks did not send the id of the new ") + kind.singular + L".";
    }
    changes.SetValue(1, 0, savedId);
    loaded.SetValue(1, 0, savedId);
    return 0;
}

void TallyStream::DeleteObject(Object& object) const {
    const ObjectKind& kind = EntityKindOrThrow(object.GetType(), L"delete", &ObjectKind::deletes);
    const std::wstring id = object.ReadValue(1);
    if (id.empty())
        throw std::wstring(L"The ") + kind.singular + L" has no FreshBooks id, so it cannot be deleted.";
    pugi::xml_document answer;
    client_.Call(
        std::string(kind.prefix) + ".delete",
        [&](pugi::xml_node request) { request.append_child(kind.single.front().element).text() = Utf8(id).c_str(); },
        answer);
}

}  // namespace tallyport
