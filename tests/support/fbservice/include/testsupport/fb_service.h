#pragma once
// A local stand-in for the FreshBooks classic XML API, for tests.
//
// The service listens on 127.0.0.1 at a free port and answers, for every account it knows,
//     POST /<account>/api/2.1/xml-in
// with HTTP Basic authentication (the account's token as the user name). Requests and answers
// are the API's XML documents:
//     <request method="project.list"><page>1</page><per_page>25</per_page></request>
//     <response status="ok"><projects page="1" per_page="25" pages="1" total="2">...</projects></response>
//     <response status="fail"><error>Project not found.</error><code>50010</code></response>
// Methods: client.list/get, project.list/get/create/update, task.list/get/create/update,
// time_entry.list/get/create/update/delete, staff.current.
//
// A project carries its task list with a rate per task:
//     <tasks><task><task_id>3</task_id><rate>55.00</rate></task>...</tasks>
// and a create or update that sends <tasks> replaces the list (a task sent without a rate
// has none). A request whose text holds a character that XML 1.0 cannot carry is refused as
// invalid XML. A request is read as any XML parser reads it: a literal CR LF or lone CR in a text
// becomes one LF, a character reference (&#13;) stays the character it names, a text of blanks
// only is a value. Answers write what
// is stored, a CR as it is.
//
// Data lives in memory per account; ids are assigned from 1 upwards per object kind. A refused
// token answers HTTP 401, an unknown account HTTP 404. All members may be called from any thread
// while the service runs.
//
// Faults. A test injects an FbFault; it matches requests by API method ("" for any), lets
// `skip` matching requests through (AfterSkipping), or matches only the request of one number
// (OnRequest, counted over every request since the service started: RequestsReceived() + 1 is
// the next one), and then applies to `times` requests (one unless said otherwise):
//     service.InjectFault(FbFault::HttpFails("time_entry.create", 500));       // HTTP 500
//     service.InjectFault(FbFault::ServiceFails("task.create", "No.", "40020")); // a fail answer
//     service.InjectFault(FbFault::StoresThenHangsUp("time_entry.create"));   // the write is
//         applied, then the connection is closed without an answer
//     service.InjectFault(FbFault::StoresThenAnswersLate("project.create", 3s)); // applied at
//         once, answered only after 3 s (past the connector's time-out)
//     service.InjectFault(FbFault::HangsUp("").OnRequest(service.RequestsReceived() + 2));
//         // the second request from now is dropped unanswered and not applied
// Also: Garbled (not XML), Slow (waits, then applies and answers), AnswersWith (a set body),
// InLatin1, ShowsTaskIdAs (a task answered with no id, another's or an unknown one),
// KeepsLineFeedsOnly, EditedFirst (an edit made elsewhere right before a request), and the paging
// faults. Every request is recorded, whatever a fault does with it:
// RequestCount("time_entry.create") tells how many creates arrived.
//
// Typical use with the FreshBooks connector (libtallyport.so):
//     testsupport::FreshbooksService service;
//     service.AddAccount("acme", "token-1");
//     service.Add("acme", testsupport::FbKind::Client, {{"organization", "Acme"}});
//     service.DirectConnectorHere();   // before the connector's stream is opened
//     ... open the stream for ("acme", "token-1") through the connector's ordinal 3 ...

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The elements of one object, element name to text, as the XML API carries them
// (e.g. {"name", "Website"}, {"client_id", "3"}). A project's task list is kept apart.
using FbFields = std::map<std::string, std::string>;

enum class FbKind { Client, Project, Task, TimeEntry };

// One task of a project's task list, with the project's rate for it (empty: none).
struct FbProjectTask {
    std::string taskId;
    std::string rate;
    bool operator==(const FbProjectTask&) const = default;
};

// What the service does to a request that a fault matches.
struct FbFault {
    enum class Kind {
        ServiceError,  // answers <response status="fail"> with `error` and `code`
        HttpStatus,    // answers `httpStatus` with a short text body
        NotXml,        // answers 200 with a body that is not XML
        Delay,         // waits `delay`, then applies the request and answers (for time-outs)
        Hangup,        // closes the connection without answering (on a kept-alive connection a
                       // client sends the request again on a new one, as after an idle close)
        StoreThenHangup,      // applies the request, then closes the connection without answering
        StoreThenLateAnswer,  // applies the request, then answers only after `delay`
        Verbatim,      // answers 200 with `body` as it stands (application/xml)
        Latin1,        // answers normally, but the document encoded and declared as ISO-8859-1
        PageIgnored,   // a list answers its first page, labelled page 1, whatever page was asked
        PageRepeated,  // a list answers its first page, labelled as the page asked
        ClaimsPages,   // a list claims `pages` pages; without its total when `dropTotal`
        TaskIdShown,   // answers normally, but a task named `taskName` shows `answeredId` as its id
        LineFeedsOnly,  // stores every line end of the request's texts as LF, references included
        EditedFirst,    // sets `element` of the object the request names to `value`, then carries it out
    };
    Kind kind = Kind::ServiceError;
    std::string method;  // the API method it applies to ("task.list"); empty: every request
    int skip = 0;        // matching requests let through before the fault applies
    int times = 1;       // matching requests it then applies to
    long long requestNumber = 0;  // only the request of that number (1: the first ever); 0: any
    std::string error = "Injected failure.";
    std::string code = "50000";
    int httpStatus = 500;
    std::chrono::milliseconds delay{0};
    std::string body;
    long long pages = 0;
    bool dropTotal = false;
    std::string taskName;    // TaskIdShown: the task whose id is shown wrongly
    std::string answeredId;  // TaskIdShown: the id shown in its place ("" for none)
    std::string element;     // EditedFirst: the element changed
    std::string value;       // EditedFirst: its new text

    // The usual faults, for `method` ("" for every request).
    static FbFault ServiceFails(std::string method, std::string error = "Injected failure.",
                                std::string code = "50000") {
        FbFault f;
        f.method = std::move(method);
        f.error = std::move(error);
        f.code = std::move(code);
        return f;
    }
    static FbFault HttpFails(std::string method, int status) {
        FbFault f = Of(Kind::HttpStatus, std::move(method));
        f.httpStatus = status;
        return f;
    }
    static FbFault Garbled(std::string method) { return Of(Kind::NotXml, std::move(method)); }
    static FbFault Slow(std::string method, std::chrono::milliseconds delay) {
        FbFault f = Of(Kind::Delay, std::move(method));
        f.delay = delay;
        return f;
    }
    static FbFault HangsUp(std::string method) { return Of(Kind::Hangup, std::move(method)); }
    // The request is applied (a write is stored) but its answer is lost: the connection is
    // closed without one, or the answer comes after `delay`.
    static FbFault StoresThenHangsUp(std::string method) { return Of(Kind::StoreThenHangup, std::move(method)); }
    static FbFault StoresThenAnswersLate(std::string method, std::chrono::milliseconds delay) {
        FbFault f = Of(Kind::StoreThenLateAnswer, std::move(method));
        f.delay = delay;
        return f;
    }
    static FbFault AnswersWith(std::string method, std::string body) {
        FbFault f = Of(Kind::Verbatim, std::move(method));
        f.body = std::move(body);
        return f;
    }
    static FbFault InLatin1(std::string method) { return Of(Kind::Latin1, std::move(method)); }
    // The paging faults apply to every matching request.
    static FbFault IgnoresPage(std::string method) { return Always(Of(Kind::PageIgnored, std::move(method))); }
    static FbFault RepeatsFirstPage(std::string method) {
        return Always(Of(Kind::PageRepeated, std::move(method)));
    }
    static FbFault ClaimsPageCount(std::string method, long long pages, bool dropTotal) {
        FbFault f = Always(Of(Kind::ClaimsPages, std::move(method)));
        f.pages = pages;
        f.dropTotal = dropTotal;
        return f;
    }
    // The task named `taskName` shows `answeredId` ("" for none) as its id in the method's
    // answers: in a list or a get, and as the answer of the create that made it (which stores the
    // task under its own id all the same). Applies to every matching request.
    static FbFault ShowsTaskIdAs(std::string method, std::string taskName, std::string answeredId) {
        FbFault f = Always(Of(Kind::TaskIdShown, std::move(method)));
        f.taskName = std::move(taskName);
        f.answeredId = std::move(answeredId);
        return f;
    }
    // Every line end (CR LF, lone CR) in the texts of the method's requests is stored as LF, also
    // where the request wrote it as a reference: a service that keeps only line feeds. Applies to
    // every matching request.
    static FbFault KeepsLineFeedsOnly(std::string method) { return Always(Of(Kind::LineFeedsOnly, std::move(method))); }
    // The object that a request of the method names by its id (a get, an update) is edited
    // elsewhere right before the request is carried out: its `element` becomes `value`.
    static FbFault EditedFirst(std::string method, std::string element, std::string value) {
        FbFault f = Of(Kind::EditedFirst, std::move(method));
        f.element = std::move(element);
        f.value = std::move(value);
        return f;
    }
    // Lets `n` matching requests through first.
    FbFault& AfterSkipping(int n) {
        skip = n;
        return *this;
    }
    // Applies to the request of that number only (see FreshbooksService::RequestsReceived).
    FbFault& OnRequest(long long number) {
        requestNumber = number;
        return *this;
    }

private:
    static FbFault Always(FbFault f) {
        f.times = 1 << 30;
        return f;
    }
    static FbFault Of(Kind kind, std::string method) {
        FbFault f;
        f.kind = kind;
        f.method = std::move(method);
        return f;
    }
};

// One request as the service received it.
struct FbRequest {
    std::string account;
    std::string method;     // empty when the body named none
    bool authorised = false;
    std::string userAgent;
    std::string acceptEncoding;  // the Accept-Encoding header
    std::string body;
};

// How the service behaves as a network peer. By default it keeps connections alive (HTTP/1.1,
// closing one after 10 s without a request), answers uncompressed and at once.
struct FbNetwork {
    enum class Close {
        Never,
        AfterEachAnswer,          // "Connection: close" in every answer, as many services do
        SilentlyAfterEachAnswer,  // answers as if it kept the connection, then drops it
    };
    Close close = Close::Never;
    bool compress = false;  // gzip answers for clients that accept it
    // Stand-ins for a real network: a new connection costs `perConnection` (the handshakes)
    // before its first request is read, and every request `perRequest` (the round trip).
    std::chrono::milliseconds perConnection{0};
    std::chrono::milliseconds perRequest{0};
};

class FreshbooksService {
public:
    // Starts serving on 127.0.0.1 at a free port. Throws std::runtime_error when it cannot.
    FreshbooksService();
    // Stops serving; requests still waiting on a Delay fault are answered at once or dropped.
    ~FreshbooksService();
    FreshbooksService(const FreshbooksService&) = delete;
    FreshbooksService& operator=(const FreshbooksService&) = delete;

    std::uint16_t Port() const;
    // "http://127.0.0.1:<port>/{account}/api/2.1/xml-in": the address template that the
    // connector takes in place of the real service's.
    std::string EndpointTemplate() const;
    // The address of one account's API.
    std::string EndpointFor(const std::string& account) const;

    // The members below that name an account throw std::invalid_argument for an account that
    // was not added.

    // Sets the environment variables that the connector reads when it opens a stream: the
    // address template of this service (HG_FRESHBOOKS_ENDPOINT) and the time a request may take
    // (HG_FRESHBOOKS_TIMEOUT_MS), short so that tests of slow answers stay fast.
    void DirectConnectorHere(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000)) const;

    // Adds an account with its token and a staff record (staff_id 1, username = account).
    void AddAccount(const std::string& account, const std::string& token);
    void SetStaff(const std::string& account, FbFields fields);

    // Stores a new object and returns its id; the id element in `fields` is ignored.
    std::string Add(const std::string& account, FbKind kind, FbFields fields);
    // A project's task list, without rates or with them.
    void SetProjectTasks(const std::string& account, const std::string& projectId,
                         std::vector<std::string> taskIds);
    void SetProjectTaskList(const std::string& account, const std::string& projectId,
                            std::vector<FbProjectTask> tasks);

    // The stored object (with its id element), or nothing.
    std::optional<FbFields> Get(const std::string& account, FbKind kind, const std::string& id) const;
    // Every stored object of that kind, in id order.
    std::vector<FbFields> List(const std::string& account, FbKind kind) const;
    std::vector<std::string> ProjectTasks(const std::string& account, const std::string& projectId) const;
    std::vector<FbProjectTask> ProjectTaskList(const std::string& account, const std::string& projectId) const;

    void SetNetwork(const FbNetwork& network);
    // The connections that clients opened to the service since it started.
    std::size_t ConnectionsAccepted() const;

    void InjectFault(FbFault fault);
    void ClearFaults();

    // Calls `hook` on the service's own thread as each request of `method` ("" for every
    // request) arrives, before it is recorded and before a fault delays or answers it: while the
    // client that sent it waits for the answer. An empty hook removes it. The hook may call the
    // service's members.
    void WhenRequested(std::string method, std::function<void()> hook);

    // Every request received so far, in order of arrival.
    std::vector<FbRequest> Requests() const;
    // The requests of one method.
    std::vector<FbRequest> Requests(const std::string& method) const;
    // How many requests of that method arrived (since the last ClearRequests).
    std::size_t RequestCount(const std::string& method) const;
    // Every request received since the service started, ClearRequests or not: the number of
    // the last one, for faults injected OnRequest.
    long long RequestsReceived() const;
    void ClearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
