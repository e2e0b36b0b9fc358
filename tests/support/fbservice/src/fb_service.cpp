/*
 * Imitates the FreshBooks XML API in memory for tests. The loopback server hands each HTTP request
 * to Impl::Handle, which records it, takes the first injected fault that matches, and either
 * answers from that fault or passes the request on to Reply. Reply checks the HTTP method,
 * account, credentials and XML, then Dispatch maps the API method onto the kind table and lists,
 * reads, creates, updates or deletes objects in the account's maps. API failures travel as thrown
 * ApiFailure values, which Reply writes as fail answers. One mutex in Impl guards all state;
 * Handle releases it only while the hook runs and while a Delay or late-answer fault waits.
 */
#include "testsupport/fb_service.h"

#include "http_server.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Everything the service knows about one object kind; Dispatch, ReadElements, Matches and
// AppendObject are driven by this table rather than by separate code for each kind.
struct KindInfo {
    FbKind kind;
    const char* prefix;      // "time_entry": method prefix and item element
    const char* listName;    // "time_entries"
    const char* idElement;   // "time_entry_id"
    const char* title;       // "Time entry": start of messages
    // Order matters: AppendObject writes every listed element in this order, and ReadElements
    // refuses any element that is not listed.
    std::vector<std::string> elements;  // the elements an object may carry, id first
    // Checked after the request's values are merged with what is stored, so an update that empties
    // one of these fails too.
    std::vector<std::string> required;  // elements a create must carry
};

// Built once, on the first call; it holds exactly one entry for each of the four FbKind values, so
// Info finds every valid kind.
const std::vector<KindInfo>& Kinds() {
    static const std::vector<KindInfo> kinds = {
        {FbKind::Client, "client", "clients", "client_id", "Client",
         {"client_id", "first_name", "last_name", "organization", "email", "username", "field7", "work_phone",
          "home_phone", "mobile", "fax", "notes", "p_street1", "p_street2", "p_city", "p_state", "p_country",
          "p_code", "s_street1", "s_street2", "s_city", "s_state", "s_country", "s_code"},
         {}},
        {FbKind::Project, "project", "projects", "project_id", "Project",
         {"project_id", "name", "description", "rate", "bill_method", "client_id"},
         {"name"}},
        {FbKind::Task, "task", "tasks", "task_id", "Task",
         {"task_id", "name", "billable", "rate", "description"},
         {"name"}},
        {FbKind::TimeEntry, "time_entry", "time_entries", "time_entry_id", "Time entry",
         {"time_entry_id", "project_id", "task_id", "hours", "notes", "date"},
         {"project_id", "task_id"}},
    };
    return kinds;
}

const KindInfo& Info(FbKind kind) {
    for (const auto& info : Kinds())
        if (info.kind == kind)
            return info;
    throw std::logic_error("unknown kind");
}

// Maps the part of a method name before the dot to its kind; nullptr for "staff" or any unknown
// prefix, which Dispatch reports as an unknown method and EditFirst ignores.
const KindInfo* InfoByPrefix(const std::string& prefix) {
    for (const auto& info : Kinds())
        if (prefix == info.prefix)
            return &info;
    return nullptr;
}

// Failure answers of the API, with their codes.
struct ApiFailure {
    // Thrown from Dispatch and its helpers and caught in Reply, which writes it as a fail answer;
    // FailAnswer also builds a ServiceError fault's answer from one.
    std::string error;
    std::string code;
};

// The codes of the service's own failures: a malformed or incomplete request, an unknown method,
// an id that names nothing, and a value that fails a check.
constexpr const char* kCodeBadRequest = "40010";
constexpr const char* kCodeUnknownMethod = "40040";
constexpr const char* kCodeNotFound = "50010";
constexpr const char* kCodeInvalidValue = "40020";

// Digits only and at most nine of them, so std::stol on the text cannot overflow: "42" passes,
// while "", "-1" and "1234567890" do not; ids in any other form name no object.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// An optional leading minus, then digits and at most one point, with at least one digit: "55.00",
// "-.5" and "3." pass; "-", ".", "1.2.3" and "1e3" fail.
bool IsDecimal(const std::string& text) {
    if (text.empty())
        return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// Checks only the shape: ten characters, a dash at index 4 and at index 7, and every character a
// digit or a dash; month and day ranges are not checked.
bool IsDate(const std::string& text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

}  // namespace

// All mutable state of the service; every member is used with `mutex` held, except `server` and
// `serving`, which the constructor sets.
struct FreshbooksService::Impl {
    // One account's data; each kind has its own id counter and map, so a client and a project may
    // both have id 1.
    struct Account {
        std::string token;
        FbFields staff;
        // Keyed by numeric id, so iteration, and with it List and the list answers, runs in id
        // order.
        std::map<FbKind, std::map<long, FbFields>> objects;
        // The highest id handed out per kind; it is never lowered, so the id of a deleted time
        // entry is not given out again.
        std::map<FbKind, long> lastId;
        // Project id to task list, kept apart from the project's fields; tasksOf and
        // ProjectTaskList add an empty entry when they read a project that has none.
        std::map<long, std::vector<FbProjectTask>> projectTasks;
    };
    // An injected fault with its counters: `seen` counts matching requests that reached it while
    // it had uses left, and `applied` counts those it acted on.
    struct ActiveFault {
        FbFault fault;
        int seen = 0;
        int applied = 0;
    };

    // A std::mutex is not recursive, so code that holds it must not call a public member; this is
    // why Handle runs the hook with the lock released.
    mutable std::mutex mutex;
    std::map<std::string, Account> accounts;
    std::vector<ActiveFault> faults;
    std::vector<FbRequest> requests;
    // Unlike `requests`, never cleared, so request numbers keep following the order of arrival
    // since the start.
    long long received = 0;  // every request since the start
    std::string hookMethod;
    std::function<void()> hook;  // see WhenRequested
    std::unique_ptr<http::LoopbackServer> server;
    // The same server for its threads that answer requests (a Delay fault waits on it): set before
    // any request can come and never changed, whereas `server` is cleared while the server's
    // destructor still ends those threads.
    http::LoopbackServer* serving = nullptr;

    http::Response Handle(const http::Request& request);
    // The service's own answer to a request that reached it (called with `mutex` held).
    http::Response Reply(const http::Request& request, const FbRequest& record,
                          std::map<std::string, Account>::iterator account, bool parsed,
                          const pugi::xml_node& root, pugi::xml_document& document, bool latin1,
                          const FbFault* fault);
    // `paging` is the fault that changes how a list answers pages, if any.
    std::string Dispatch(Account& account, const std::string& method, const pugi::xml_node& body,
                         const FbFault* paging);
    // Carries out the edit of an EditedFirst fault on the object the request names, if any
    // (called with `mutex` held).
    void EditFirst(Account& account, const std::string& method, const pugi::xml_node& body, const FbFault& fault);

    // Throws std::invalid_argument for an account that was never added; the public members rely on
    // this for their documented error.
    Account& AccountOf(const std::string& name) {
        const auto it = accounts.find(name);
        if (it == accounts.end())
            throw std::invalid_argument("unknown account " + name);
        return it->second;
    }

    // Ids start at 1 because the counter defaults to 0 and is incremented first, and the id
    // element overwrites whatever `fields` held. Example: two Adds of projects and then a
    // project.create give ids 1, 2 and 3.
    std::string Store(Account& account, FbKind kind, FbFields fields) {
        const long id = ++account.lastId[kind];
        fields[Info(kind).idElement] = std::to_string(id);
        account.objects[kind][id] = std::move(fields);
        return std::to_string(id);
    }
};

namespace {

using Impl = FreshbooksService::Impl;

// Raw output, with no indentation or line breaks, so the body holds only the text that the
// answer's elements carry.
std::string Serialize(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// A stand-alone fail document, <response status="fail"> with <error> and then <code>, used for the
// service's own failures and for ServiceError faults.
std::string FailAnswer(const ApiFailure& failure) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    auto response = document.append_child("response");
    response.append_attribute("status") = "fail";
    response.append_child("error").text() = failure.error.c_str();
    response.append_child("code").text() = failure.code.c_str();
    return Serialize(document);
}

// A fresh ok answer: the declaration plus an empty <response status="ok">, which Dispatch fills
// through `response`.
struct Answer {
    pugi::xml_document document;
    pugi::xml_node response;
    Answer() {
        auto declaration = document.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "utf-8";
        response = document.append_child("response");
        response.append_attribute("status") = "ok";
    }
};

// Writes one object under `parent` as <prefix> with every element of its kind, empty where the
// fields lack one, so answers always show the full set; `tasks` is non-null only for projects and
// then always yields a <tasks> element, empty when the list is empty.
void AppendObject(pugi::xml_node parent, const KindInfo& info, const FbFields& fields,
                  const std::vector<FbProjectTask>* tasks) {
    auto node = parent.append_child(info.prefix);
    for (const auto& element : info.elements) {
        const auto it = fields.find(element);
        node.append_child(element.c_str()).text() = it == fields.end() ? "" : it->second.c_str();
    }
    if (tasks) {
        auto list = node.append_child("tasks");
        for (const auto& task : *tasks) {
            auto item = list.append_child("task");
            item.append_child("task_id").text() = task.taskId.c_str();
            item.append_child("rate").text() = task.rate.c_str();
        }
    }
}

// Empty when the child is absent, so callers cannot tell a missing element from an empty one.
std::string Text(const pugi::xml_node& body, const char* name) {
    return body.child(name).text().as_string();
}

// A missing or empty id answers as a bad request and a malformed one as not found: "" gives
// "task_id is missing.", while "abc" or "-3" gives "Task not found.".
long IdOf(const pugi::xml_node& body, const KindInfo& info) {
    const std::string text = Text(body, info.idElement);
    if (text.empty())
        throw ApiFailure{std::string(info.idElement) + " is missing.", kCodeBadRequest};
    if (!IsNumber(text))
        throw ApiFailure{std::string(info.title) + " not found.", kCodeNotFound};
    return std::stol(text);
}

// False for a malformed id, an unknown id, or a kind with no objects yet.
bool Exists(const Impl::Account& account, FbKind kind, const std::string& id) {
    if (!IsNumber(id))
        return false;
    const auto objects = account.objects.find(kind);
    return objects != account.objects.end() && objects->second.count(std::stol(id)) > 0;
}

// Reads the elements of a create or update into `fields`; checks names, references and values.
void ReadElements(const Impl::Account& account, const KindInfo& info, const pugi::xml_node& object,
                  FbFields& fields, std::optional<std::vector<FbProjectTask>>& tasks) {
    // A later copy of the same element overwrites an earlier one; text, comments and other
    // non-element children are skipped.
    for (auto child : object.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = child.name();
        // A project's <tasks> replaces the whole list. Every task must already exist and any
        // non-empty rate must be decimal; the first bad task fails the request.
        if (info.kind == FbKind::Project && name == "tasks") {
            std::vector<FbProjectTask> list;
            for (auto task : child.children("task")) {
                const std::string taskId = task.child("task_id").text().as_string();
                const std::string rate = task.child("rate").text().as_string();
                if (!Exists(account, FbKind::Task, taskId))
                    throw ApiFailure{"Task " + taskId + " not found.", kCodeNotFound};
                if (!rate.empty() && !IsDecimal(rate))
                    throw ApiFailure{"Invalid value for rate.", kCodeInvalidValue};
                list.push_back({taskId, rate});
            }
            tasks = std::move(list);
            continue;
        }
        // The id comes from elsewhere (IdOf for an update, Store for a create), so the one sent
        // inside the object is dropped.
        if (name == info.idElement)
            continue;
        if (std::find(info.elements.begin(), info.elements.end(), name) == info.elements.end())
            throw ApiFailure{"Unknown element " + name + ".", kCodeInvalidValue};
        fields[name] = child.text().as_string();
    }
    // Runs after all elements are read, over the merged fields; an empty reference is allowed and
    // means none.
    const auto refers = [&](const char* element, FbKind kind, const char* title) {
        const auto it = fields.find(element);
        if (it != fields.end() && !it->second.empty() && !Exists(account, kind, it->second))
            throw ApiFailure{std::string(title) + " " + it->second + " not found.", kCodeNotFound};
    };
    // Only a project can reach this with a client_id from the request, since Dispatch neither
    // creates nor updates clients.
    refers("client_id", FbKind::Client, "Client");
    if (info.kind == FbKind::TimeEntry) {
        refers("project_id", FbKind::Project, "Project");
        refers("task_id", FbKind::Task, "Task");
    }
    // On an update these checks also cover stored values, so a bad value stored by Add makes the
    // update fail even when the request leaves that element alone.
    for (const char* decimal : {"rate", "hours"}) {
        const auto it = fields.find(decimal);
        if (it != fields.end() && !it->second.empty() && !IsDecimal(it->second))
            throw ApiFailure{std::string("Invalid value for ") + decimal + ".", kCodeInvalidValue};
    }
    const auto date = fields.find("date");
    if (date != fields.end() && !date->second.empty() && !IsDate(date->second))
        throw ApiFailure{"Invalid value for date.", kCodeInvalidValue};
}

// Decides whether a stored object belongs in a list answer under the request's filters; an absent
// or empty filter element does not restrict.
bool Matches(const KindInfo& info, const FbFields& fields, const pugi::xml_node& body,
             const Impl::Account& account) {
    const auto field = [&](const char* name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    // Which list filters each kind understands: projects by client, tasks by project (through
    // the project's task list), time entries by project, task and date range.
    const auto filter = [&](const char* name) { return std::string(Text(body, name)); };
    switch (info.kind) {
    case FbKind::Client:
        return true;
    case FbKind::Project:
        return filter("client_id").empty() || field("client_id") == filter("client_id");
    // Tasks carry no project field, so they match through the named project's task list; a
    // malformed project id matches no task.
    case FbKind::Task: {
        const std::string projectId = filter("project_id");
        if (projectId.empty())
            return true;
        if (!IsNumber(projectId))
            return false;
        const auto tasks = account.projectTasks.find(std::stol(projectId));
        return tasks != account.projectTasks.end() &&
               std::any_of(tasks->second.begin(), tasks->second.end(),
                           [&](const FbProjectTask& task) { return task.taskId == field("task_id"); });
    }
    // Dates are compared as text, character by character. An entry without a date compares as
    // empty text, so a date_from excludes it while a date_to alone keeps it.
    case FbKind::TimeEntry:
        for (const char* name : {"project_id", "task_id"})
            if (!filter(name).empty() && field(name) != filter(name))
                return false;
        if (!filter("date_from").empty() && field("date") < filter("date_from"))
            return false;
        if (!filter("date_to").empty() && field("date") > filter("date_to"))
            return false;
        return true;
    }
    // Reached only for a value outside the enum.
    return false;
}

// False when the UTF-8 text holds a character that XML 1.0 cannot carry.
bool IsXmlText(const char* utf8) {
    // Scans bytes, not characters. C0 controls other than tab, LF and CR fail; ED followed by A0
    // to BF encodes a surrogate; EF BF BE and EF BF BF encode U+FFFE and U+FFFF. Reading p[1] and
    // p[2] stays inside the string, because the terminator fails the earlier comparison.
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
            return false;
        if (*p == 0xED && (p[1] & 0xE0) == 0xA0)  // a surrogate
            return false;
        if (*p == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))  // U+FFFE, U+FFFF
            return false;
    }
    return true;
}

// False when a text or attribute of the request holds such a character, given raw or as a
// character reference: the service refuses such a request.
bool CarriesOnlyXmlChars(pugi::xml_document& document) {
    // The parser has already decoded character references, so a control character written as a
    // reference arrives here as its raw byte and is refused like a literal one.
    struct Walker : pugi::xml_tree_walker {
        bool ok = true;
        bool for_each(pugi::xml_node& node) override {
            ok = IsXmlText(node.value());
            for (const auto& attribute : node.attributes())
                ok = ok && IsXmlText(attribute.value());
            // Returning false stops the traversal at the first bad node.
            return ok;
        }
    } walker;
    document.traverse(walker);
    return walker.ok;
}

// Every CR LF and lone CR in the document's texts and attributes made one LF.
void KeepLineFeedsOnly(pugi::xml_document& document) {
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; the CR of a CR LF pair is dropped, and a lone CR
    // becomes LF.
    const auto feeds = [](const char* text) {
        std::string out;
        for (const char* p = text; *p; ++p)
            if (*p != '\r')
                out += *p;
            else if (p[1] != '\n')
                out += '\n';
        return out;
    };
    struct Walker : pugi::xml_tree_walker {
        decltype(feeds)& to;
        explicit Walker(decltype(feeds)& f) : to(f) {}
        // The parser has already turned literal line ends into LF, so the CRs still present came
        // from references such as &#13;; text and CDATA values are rewritten, and so are the
        // attributes of every node.
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
                node.set_value(to(node.value()).c_str());
            for (auto attribute : node.attributes())
                attribute.set_value(to(attribute.value()).c_str());
            return true;
        }
    } walker(feeds);
    document.traverse(walker);
}

// The UTF-8 answer encoded and declared as ISO-8859-1; characters beyond it become '?'.
std::string ToLatin1(const std::string& utf8) {
    std::string out;
    // Decodes two-byte sequences only. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is kept, and
    // C4 80 gives 0x100, which becomes '?'. A three- or four-byte sequence, or a lead byte at the
    // very end, becomes one '?', and its continuation bytes are skipped.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
            i += 2;
        } else {
            out.push_back('?');
            for (++i; i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80; ++i) {
            }
        }
    }
    // Only the first occurrence is replaced, which is the declaration that Answer and FailAnswer
    // write at the start of the document.
    const std::string declared = "encoding=\"utf-8\"";
    const auto at = out.find(declared);
    if (at != std::string::npos)
        out.replace(at, declared.size(), "encoding=\"ISO-8859-1\"");
    return out;
}

// The answer with the id of the task named in the fault shown as the fault says: the task
// elements of a list or a get that carry that name, or the id a create of it answers with.
std::string ShowTaskId(const std::string& body, const pugi::xml_node& request, const FbFault& fault) {
    // Reparses the serialized answer, keeping the declaration so that it survives Serialize; an
    // answer that does not parse, or that is not ok, is returned unchanged, so fail answers pass
    // through.
    pugi::xml_document answer;
    if (!answer.load_string(body.c_str(), pugi::parse_default | pugi::parse_declaration))
        return body;
    const pugi::xml_node response = answer.child("response");
    if (std::string(response.attribute("status").as_string()) != "ok")
        return body;
    const std::string method = request.attribute("method").as_string();
    // A create answers only the new id, so the task is recognised by the name in the request; the
    // stored task keeps its own id.
    if (method == "task.create") {
        if (Text(request.child("task"), "name") == fault.taskName)
            response.child("task_id").text() = fault.answeredId.c_str();
    } else {
        // A get answers one <task> directly under <response>, and a list answers many under
        // <tasks>; the check below skips the null node of whichever case is absent.
        std::vector<pugi::xml_node> tasks{response.child("task")};
        for (auto task : response.child("tasks").children("task"))
            tasks.push_back(task);
        for (auto task : tasks)
            if (task && Text(task, "name") == fault.taskName)
                task.child("task_id").text() = fault.answeredId.c_str();
    }
    return Serialize(answer);
}

}  // namespace

// Carries out one API call for an account and returns the text of an ok answer, or throws
// ApiFailure. The caller holds `mutex`, so each call sees the account, and leaves it, as a whole.
std::string Impl::Dispatch(Account& account, const std::string& method, const pugi::xml_node& body,
                           const FbFault* paging) {
    Answer answer;
    // staff.current names no kind; the staff record's elements are written in map order, that is,
    // by name.
    if (method == "staff.current") {
        auto staff = answer.response.append_child("staff");
        for (const auto& [name, value] : account.staff)
            staff.append_child(name.c_str()).text() = value.c_str();
        return Serialize(answer.document);
    }

    const auto dot = method.find('.');
    const KindInfo* info = dot == std::string::npos ? nullptr : InfoByPrefix(method.substr(0, dot));
    const std::string verb = dot == std::string::npos ? std::string() : method.substr(dot + 1);
    // Clients can only be read, and only time entries can be deleted, so "client.create" or
    // "task.delete" answers as an unknown method.
    const bool known = info && (verb == "list" || verb == "get" ||
                                (info->kind != FbKind::Client && (verb == "create" || verb == "update")) ||
                                (info->kind == FbKind::TimeEntry && verb == "delete"));
    if (!known)
        throw ApiFailure{"Unknown method " + method + ".", kCodeUnknownMethod};

    auto& objects = account.objects[info->kind];
    // Only projects show a task list in answers; operator[] adds an empty list for a project that
    // has none.
    const auto tasksOf = [&](long id) -> const std::vector<FbProjectTask>* {
        if (info->kind != FbKind::Project)
            return nullptr;
        return &account.projectTasks[id];
    };

    if (verb == "list") {
        const std::string pageText = Text(body, "page");
        const std::string perPageText = Text(body, "per_page");
        // A missing page means 1, and a malformed one becomes 0, which the paging check then
        // refuses.
        const long asked = pageText.empty() ? 1 : (IsNumber(pageText) ? std::stol(pageText) : 0);
        const bool firstPage = paging && (paging->kind == FbFault::Kind::PageIgnored ||
                                          paging->kind == FbFault::Kind::PageRepeated);
        // The first-page faults serve page 1 for any valid page asked for; page 0 still fails.
        const long page = firstPage && asked >= 1 ? 1 : asked;
        // 25 per page by default; the check below allows 1 to 100.
        const long perPage = perPageText.empty() ? 25 : (IsNumber(perPageText) ? std::stol(perPageText) : 0);
        if (page < 1 || perPage < 1 || perPage > 100)
            throw ApiFailure{"Invalid paging.", kCodeInvalidValue};
        std::vector<long> ids;
        for (const auto& [id, fields] : objects)
            if (Matches(*info, fields, body, account))
                ids.push_back(id);
        const long total = static_cast<long>(ids.size());
        // Ceiling division with at least one page: 53 matches at 25 per page give (53 + 24) / 25 =
        // 3 pages, and no matches still give 1.
        const long pages = std::max(1L, (total + perPage - 1) / perPage);
        const bool claims = paging && paging->kind == FbFault::Kind::ClaimsPages;
        auto list = answer.response.append_child(info->listName);
        // PageRepeated shows page 1's items under the label of the page asked for, while
        // PageIgnored labels them page 1.
        list.append_attribute("page") = paging && paging->kind == FbFault::Kind::PageRepeated ? asked : page;
        list.append_attribute("per_page") = perPage;
        list.append_attribute("pages") = claims ? paging->pages : static_cast<long long>(pages);
        if (!(claims && paging->dropTotal))
            list.append_attribute("total") = total;
        // The index range of the page: page 3 of 53 matches at 25 per page covers indices 50 to
        // 52, and a page past the end gives an empty list with the true totals.
        for (long i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
            AppendObject(list, *info, objects[ids[static_cast<std::size_t>(i)]], tasksOf(ids[static_cast<std::size_t>(i)]));
        return Serialize(answer.document);
    }

    if (verb == "create") {
        const auto object = body.child(info->prefix);
        if (!object)
            throw ApiFailure{std::string("The ") + info->prefix + " element is missing.", kCodeBadRequest};
        FbFields fields;
        std::optional<std::vector<FbProjectTask>> tasks;
        // Validation and the required checks run before Store, so a refused create stores nothing
        // and uses up no id.
        ReadElements(account, *info, object, fields, tasks);
        for (const auto& element : info->required)
            if (fields[element].empty())
                throw ApiFailure{element + " is required.", kCodeBadRequest};
        const std::string id = Store(account, info->kind, std::move(fields));
        if (tasks)
            account.projectTasks[std::stol(id)] = std::move(*tasks);
        // A create answers with the new id element alone.
        answer.response.append_child(info->idElement).text() = id.c_str();
        return Serialize(answer.document);
    }

    // An update names its object inside <prefix>; get and delete put the id directly in <request>.
    const pugi::xml_node holder = verb == "update" ? body.child(info->prefix) : body;
    if (!holder)
        throw ApiFailure{std::string("The ") + info->prefix + " element is missing.", kCodeBadRequest};
    const long id = IdOf(holder, *info);
    const auto it = objects.find(id);
    if (it == objects.end())
        throw ApiFailure{std::string(info->title) + " not found.", kCodeNotFound};

    if (verb == "get") {
        AppendObject(answer.response, *info, it->second, tasksOf(id));
    } else if (verb == "update") {
        // Starts from the stored fields, so elements the update leaves out keep their values; the
        // task list is replaced only when the update sends <tasks>.
        FbFields fields = it->second;
        std::optional<std::vector<FbProjectTask>> tasks;
        ReadElements(account, *info, holder, fields, tasks);
        for (const auto& element : info->required)
            if (fields[element].empty())
                throw ApiFailure{element + " is required.", kCodeBadRequest};
        // Written only after every check has passed, so a refused update leaves the object as it
        // was.
        it->second = std::move(fields);
        if (tasks)
            account.projectTasks[id] = std::move(*tasks);
    } else {  // delete
        // Removes the object only; lastId keeps its value.
        objects.erase(it);
    }
    return Serialize(answer.document);
}

// Accepts both request shapes: the object inside <prefix> (an update) or the id directly in
// <request> (a get or delete). A list, an unknown kind, a malformed id or an id that names nothing
// leaves the data untouched. An element the kind does not list is stored but left out of answers,
// since AppendObject writes only listed elements.
void Impl::EditFirst(Account& account, const std::string& method, const pugi::xml_node& body,
                     const FbFault& fault) {
    const KindInfo* info = InfoByPrefix(method.substr(0, method.find('.')));
    if (!info)
        return;
    const pugi::xml_node holder = body.child(info->prefix) ? body.child(info->prefix) : body;
    const std::string id = Text(holder, info->idElement);
    auto& objects = account.objects[info->kind];
    if (IsNumber(id) && objects.count(std::stol(id)))
        objects[std::stol(id)][fault.element] = fault.value;
}

// Runs on a server thread for each HTTP request. The request is recorded and counted before any
// fault or check, so refused, unauthorised and hung-up requests are all recorded.
http::Response Impl::Handle(const http::Request& request) {
    // The path names the account: /<account>/api/2.1/xml-in
    const std::string suffix = "/api/2.1/xml-in";
    std::string accountName;
    // The account is the text between the leading slash and the suffix, at least one character
    // long: "/acme/api/2.1/xml-in" gives "acme". Any other path leaves the name empty, which finds
    // no account.
    if (request.target.size() > suffix.size() + 1 && request.target[0] == '/' &&
        request.target.compare(request.target.size() - suffix.size(), suffix.size(), suffix) == 0)
        accountName = request.target.substr(1, request.target.size() - suffix.size() - 1);

    FbRequest record;
    record.account = accountName;
    record.userAgent = request.Header("user-agent");
    record.acceptEncoding = request.Header("accept-encoding");
    record.body = request.body;
    pugi::xml_document document;
    // As an XML parser reads it: line ends made LF, references kept, a text of blanks only kept.
    const bool parsed = document.load_string(request.body.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    // When parsing fails, or the root is not <request>, root is null and the method reads as
    // empty.
    const pugi::xml_node root = document.child("request");
    record.method = root.attribute("method").as_string();

    // The hook is copied under the lock and called with the lock released, so it may call the
    // service's members. It runs before recording, so counts read inside it leave out this
    // request.
    std::function<void()> arrived;
    {
        std::lock_guard hookLock(mutex);
        if (hookMethod.empty() || hookMethod == record.method)
            arrived = hook;
    }
    if (arrived)
        arrived();

    std::unique_lock lock(mutex);
    const auto account = accounts.find(accountName);
    if (account != accounts.end()) {
        // Only the user name is compared with the token; the password is ignored, and credentials
        // without a colon fail. For an unknown account, authorised stays false.
        const std::string authorization = request.Header("authorization");
        std::string credentials;
        if (authorization.rfind("Basic ", 0) == 0 && http::DecodeBase64(authorization.substr(6), credentials)) {
            const auto colon = credentials.find(':');
            record.authorised = colon != std::string::npos && credentials.substr(0, colon) == account->second.token;
        }
    }
    requests.push_back(record);
    const long long number = ++received;

    // An injected fault that matches this request.
    std::optional<FbFault> fault;
    // The first fault in injection order that passes the method and number filters and has uses
    // left takes the request. `seen` grows only for those requests, so with skip 2 the third such
    // request is the first one hit.
    for (auto& active : faults) {
        if (!active.fault.method.empty() && active.fault.method != record.method)
            continue;
        if (active.fault.requestNumber != 0 && active.fault.requestNumber != number)
            continue;
        if (active.applied >= active.fault.times)
            continue;
        if (active.seen++ < active.fault.skip)
            continue;
        ++active.applied;
        fault = active.fault;
        break;
    }
    // The faults that return here answer before the account, credential and XML checks, so nothing
    // is applied, and even a request to an unknown account gets the fault's answer.
    if (fault) {
        switch (fault->kind) {
        case FbFault::Kind::ServiceError:
            return {200, "application/xml; charset=utf-8", FailAnswer({fault->error, fault->code}), false};
        case FbFault::Kind::HttpStatus:
            return {fault->httpStatus, "text/plain", fault->error, false};
        case FbFault::Kind::NotXml:
            return {200, "text/html", "<html><body>Service temporarily unavailable", false};
        case FbFault::Kind::Hangup:
            // Status 0 with hangup set: the connection is closed without an answer.
            return {0, "", "", true};
        case FbFault::Kind::Verbatim:
            return {200, "application/xml", fault->body, false};
        case FbFault::Kind::Delay:
            // Released during the wait so that other requests and test calls can go on; the
            // request is then carried out on the data as it stands after the wait.
            lock.unlock();
            serving->WaitUnlessStopping(fault->delay);
            lock.lock();
            break;
        case FbFault::Kind::Latin1:
        case FbFault::Kind::PageIgnored:
        case FbFault::Kind::PageRepeated:
        case FbFault::Kind::ClaimsPages:
        case FbFault::Kind::StoreThenHangup:
        case FbFault::Kind::StoreThenLateAnswer:
        case FbFault::Kind::TaskIdShown:
            break;  // shape or hold back the answer below
        // Rewrites the parsed request itself, before Reply validates and dispatches it.
        case FbFault::Kind::LineFeedsOnly:
            KeepLineFeedsOnly(document);
            break;
        case FbFault::Kind::EditedFirst:
            // Made before Reply's checks, so the edit happens even when the request is then
            // refused.
            if (account != accounts.end())
                EditFirst(account->second, record.method, root, *fault);
            break;
        }
    }

    const auto kindIs = [&](FbFault::Kind kind) { return fault && fault->kind == kind; };
    // Reply gives Dispatch the fault only when it is not Latin1, and Dispatch acts only on the
    // paging kinds.
    http::Response response = Reply(request, record, account, parsed, root, document,
                                      kindIs(FbFault::Kind::Latin1), fault ? &*fault : nullptr);
    if (kindIs(FbFault::Kind::TaskIdShown))
        response.body = ShowTaskId(response.body, root, *fault);
    // The request was applied; only its answer goes astray.
    if (kindIs(FbFault::Kind::StoreThenHangup))
        response.hangup = true;
    // The lock is released before the wait, so the stored write is visible to other requests and
    // to the test while the answer is held back.
    if (kindIs(FbFault::Kind::StoreThenLateAnswer)) {
        lock.unlock();
        serving->WaitUnlessStopping(fault->delay);
    }
    return response;
}

// Checks run in a fixed order: a method other than POST gets 405, an unknown account 404, failed
// credentials 401; unparsable XML, a root other than <request> or a forbidden character then gets
// a 200 fail answer with 40010.
http::Response Impl::Reply(const http::Request& request, const FbRequest& record,
                            std::map<std::string, Account>::iterator account, bool parsed,
                            const pugi::xml_node& root, pugi::xml_document& document, bool latin1,
                            const FbFault* fault) {
    if (request.method != "POST")
        return {405, "text/plain", "Use POST.", false};
    if (account == accounts.end())
        return {404, "text/plain", "No such account.", false};
    if (!record.authorised)
        return {401, "text/plain", "Authentication failed.", false};
    if (!parsed || !root || !CarriesOnlyXmlChars(document))
        return {200, "application/xml; charset=utf-8", FailAnswer({"Invalid XML request.", kCodeBadRequest}), false};
    std::string body;
    try {
        // A request with no method attribute reaches Dispatch with an empty name and ends in the
        // unknown-method fail answer.
        body = Dispatch(account->second, record.method, root, latin1 ? nullptr : fault);
    } catch (const ApiFailure& failure) {
        body = FailAnswer(failure);
    }
    if (latin1)
        return {200, "application/xml; charset=ISO-8859-1", ToLatin1(body), false};
    return {200, "application/xml; charset=utf-8", body, false};
}

// The handler captures the raw Impl pointer; it stays valid because the destructor stops the
// server before impl_ is destroyed.
FreshbooksService::FreshbooksService() : impl_(std::make_unique<Impl>()) {
    // No request can come before the constructor has returned: only then is the port known.
    auto server = std::make_unique<http::LoopbackServer>([impl = impl_.get()](const http::Request& request) {
        return impl->Handle(request);
    });
    impl_->serving = server.get();
    impl_->server = std::move(server);
}

FreshbooksService::~FreshbooksService() {
    // Destroyed first, while impl_ still exists, so handler threads that finish during the
    // server's destruction still find Impl.
    impl_->server.reset();
}

std::uint16_t FreshbooksService::Port() const {
    return impl_->server->Port();
}

std::string FreshbooksService::EndpointTemplate() const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/{account}/api/2.1/xml-in";
}

std::string FreshbooksService::EndpointFor(const std::string& account) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/" + account + "/api/2.1/xml-in";
}

// Process-wide, overwrites earlier values and takes no lock; only streams that the connector opens
// afterwards see the new values.
void FreshbooksService::DirectConnectorHere(std::chrono::milliseconds timeout) const {
    ::setenv("HG_FRESHBOOKS_ENDPOINT", EndpointTemplate().c_str(), 1);
    ::setenv("HG_FRESHBOOKS_TIMEOUT_MS", std::to_string(timeout.count()).c_str(), 1);
}

// Calling it again for an existing account replaces the token and resets the staff record, but
// keeps the account's objects and id counters.
void FreshbooksService::AddAccount(const std::string& account, const std::string& token) {
    std::lock_guard lock(impl_->mutex);
    auto& entry = impl_->accounts[account];
    entry.token = token;
    entry.staff = {{"staff_id", "1"}, {"username", account}};
}

// Replaces the whole record, so staff_id and username must be sent again if they are wanted.
void FreshbooksService::SetStaff(const std::string& account, FbFields fields) {
    std::lock_guard lock(impl_->mutex);
    impl_->AccountOf(account).staff = std::move(fields);
}

// Shares the id counter with API creates, so ids from Add and from creates interleave.
std::string FreshbooksService::Add(const std::string& account, FbKind kind, FbFields fields) {
    std::lock_guard lock(impl_->mutex);
    return impl_->Store(impl_->AccountOf(account), kind, std::move(fields));
}

void FreshbooksService::SetProjectTasks(const std::string& account, const std::string& projectId,
                                        std::vector<std::string> taskIds) {
    // Every task gets an empty rate, which answers show as an empty <rate>.
    std::vector<FbProjectTask> tasks;
    for (auto& taskId : taskIds)
        tasks.push_back({std::move(taskId), {}});
    SetProjectTaskList(account, projectId, std::move(tasks));
}

void FreshbooksService::SetProjectTaskList(const std::string& account, const std::string& projectId,
                                           std::vector<FbProjectTask> tasks) {
    std::lock_guard lock(impl_->mutex);
    // The project need not exist; std::stol throws std::invalid_argument for a non-numeric id.
    impl_->AccountOf(account).projectTasks[std::stol(projectId)] = std::move(tasks);
}

std::optional<FbFields> FreshbooksService::Get(const std::string& account, FbKind kind,
                                               const std::string& id) const {
    std::lock_guard lock(impl_->mutex);
    // operator[] creates an empty map for a kind with no objects yet.
    auto& objects = impl_->AccountOf(account).objects[kind];
    // A malformed id is reported as absent rather than thrown.
    if (!IsNumber(id))
        return std::nullopt;
    const auto it = objects.find(std::stol(id));
    if (it == objects.end())
        return std::nullopt;
    return it->second;
}

std::vector<FbFields> FreshbooksService::List(const std::string& account, FbKind kind) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<FbFields> result;
    for (const auto& [id, fields] : impl_->AccountOf(account).objects[kind])
        result.push_back(fields);
    return result;
}

std::vector<std::string> FreshbooksService::ProjectTasks(const std::string& account,
                                                         const std::string& projectId) const {
    std::vector<std::string> ids;
    // Goes through ProjectTaskList, which takes the lock, so this member takes none itself.
    for (const auto& task : ProjectTaskList(account, projectId))
        ids.push_back(task.taskId);
    return ids;
}

std::vector<FbProjectTask> FreshbooksService::ProjectTaskList(const std::string& account,
                                                              const std::string& projectId) const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy; an unknown project yields an empty list and leaves an empty entry behind.
    return impl_->AccountOf(account).projectTasks[std::stol(projectId)];
}

void FreshbooksService::SetNetwork(const FbNetwork& network) {
    http::NetworkOptions options;
    // The cast maps by underlying value, so FbNetwork::Close and http::NetworkOptions::Close must
    // list their members in the same order.
    options.close = static_cast<http::NetworkOptions::Close>(network.close);
    options.compress = network.compress;
    options.perConnection = network.perConnection;
    options.perRequest = network.perRequest;
    impl_->server->SetNetwork(options);
}

std::size_t FreshbooksService::ConnectionsAccepted() const {
    return impl_->server->ConnectionsAccepted();
}

void FreshbooksService::InjectFault(FbFault fault) {
    std::lock_guard lock(impl_->mutex);
    // Appended with fresh counters, so earlier faults keep priority when several match one
    // request.
    impl_->faults.push_back({std::move(fault), 0, 0});
}

void FreshbooksService::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    // Removes spent faults as well, together with all their counters.
    impl_->faults.clear();
}

void FreshbooksService::WhenRequested(std::string method, std::function<void()> hook) {
    std::lock_guard lock(impl_->mutex);
    // One hook at a time: each call replaces both the method and the hook.
    impl_->hookMethod = std::move(method);
    impl_->hook = std::move(hook);
}

std::vector<FbRequest> FreshbooksService::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<FbRequest> FreshbooksService::Requests(const std::string& method) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<FbRequest> result;
    for (const auto& request : impl_->requests)
        if (request.method == method)
            result.push_back(request);
    return result;
}

std::size_t FreshbooksService::RequestCount(const std::string& method) const {
    std::lock_guard lock(impl_->mutex);
    // Counts only requests since the last ClearRequests, comparing the method text exactly; ""
    // counts requests that named no method.
    return static_cast<std::size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                                  [&](const FbRequest& request) { return request.method == method; }));
}

long long FreshbooksService::RequestsReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

void FreshbooksService::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    // Leaves `received` alone, so RequestsReceived and the numbers used by OnRequest keep counting
    // from the start.
    impl_->requests.clear();
}

}  // namespace testsupport
