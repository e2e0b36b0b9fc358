/*
 * Runs an X session manager for tests on a thread of its own: the constructor sets up the protocol
 * library, listens on a local socket, writes a cookie into an authority file and starts Serve.
 * Serve polls a wake-up pipe, the listeners and each client connection, and the library's
 * callbacks, which get a Client as their data, record events and adjust the shared counters. The
 * test's thread never touches a connection: RequestShutdown and Die queue commands that Run hands
 * to the serving thread through the pipe, while the waits and queries read counters and events
 * under the one mutex.
 */
#include "testsupport/session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

// The name of the cookie scheme written both into the authority file and into the library's table;
// the length is in bytes.
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr int kCookieLength = 16;

// The manager whose thread is serving; the protocol library's error handlers are process-wide.
std::atomic<SessionManager::Impl*> gServing{nullptr};

}  // namespace

struct SessionManager::Impl {
    // One accepted connection. Accept creates it before the session protocol starts, so NewClient
    // can find it by its ICE connection and fill in sms. Its registered and saving flags record
    // whether it is counted in the shared counters, so that Forget can take it back out of them
    // exactly once.
    struct Client {
        Impl* impl = nullptr;
        IceConn ice = nullptr;
        SmsConn sms = nullptr;
        bool registered = false;
        bool saving = false;
        bool gone = false;  // closed; the connection is no longer ours to touch
    };

    // Holds the socket name and the authority file, and is removed with them when the manager
    // goes.
    TempDir folder{"hg-xsmp"};
    std::string failure;
    std::string address;
    std::string authorityFile;
    int listenCount = 0;
    // listenCount objects from the library, freed in the destructor.
    IceListenObj* listenObjs = nullptr;
    // wake[0] is polled by Serve; Run and the destructor write to wake[1] to interrupt the poll.
    int wake[2] = {-1, -1};
    std::thread thread;

    // Touched by the serving thread only (and by the constructor and destructor around it).
    std::vector<std::unique_ptr<Client>> clients;

    // Shared with the test's thread.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::deque<std::function<void()>> commands;
    // Registered clients that are not gone, and clients asked to save that have not answered;
    // WaitForClients and WaitForSaveDone wait on these.
    std::size_t registered = 0;
    std::size_t saving = 0;
    bool cancelled = false;
    // Set by the destructor; Serve looks at it only after the pipe has woken it.
    bool stop = false;

    void Record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Each change is made under the mutex and followed by notify_all, so every WaitUntil checks
    // its condition again.
    template <typename Change>
    void Update(Change change) {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        changed.notify_all();
    }
    template <typename Done>
    bool WaitUntil(std::chrono::milliseconds timeout, Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns the condition's value at the end, so false means the time ran out with the
        // condition still false.
        return changed.wait_for(lock, timeout, done);
    }

    // Runs `command` on the serving thread and waits for it.
    void Run(std::function<void()> command) {
        // Without a serving thread the command is dropped and Run returns at once.
        if (!thread.joinable())
            return;
        // Shared with the queued command, so the flag outlives this call when the 10 s wait ends
        // before the command has run.
        auto ran = std::make_shared<bool>(false);
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back([this, command = std::move(command), ran] {
                command();
                // Set under the mutex after the command, so the waiter below sees every change the
                // command made.
                Update([&ran] { *ran = true; });
            });
        }
        // The pipe is non-blocking: a full pipe drops the byte, but a full pipe is already
        // readable, so Serve still wakes.
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
        WaitUntil(std::chrono::seconds(10), [&ran] { return *ran; });
    }

    // Gone clients are skipped, since their connection may be freed already.
    Client* Find(IceConn ice) {
        for (auto& client : clients)
            if (client->ice == ice && !client->gone)
                return client.get();
        return nullptr;
    }

    void Listen();
    void Serve();
    void Accept(IceListenObj listener);
    void Process(Client& client);
    void Close(Client& client);
    void Forget(Client& client);
    void ForEachRegistered(const std::function<void(Client&)>& action) {
        for (auto& client : clients)
            if (client->registered && !client->gone)
                action(*client);
    }

    static Status NewClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                            char** failureReason);
};

namespace {

using Impl = SessionManager::Impl;
using Client = SessionManager::Impl::Client;

Client& Of(SmPointer data) { return *static_cast<Client*>(data); }

// Every register request gets a fresh id, or a fixed one when the library generates none. Only a
// successful reply counts the client, which is what WaitForClients waits for.
Status OnRegisterClient(SmsConn sms, SmPointer data, char* previousId) {
    Client& client = Of(data);
    std::free(previousId);  // a new id each time: this manager restores no sessions
    char* id = SmsGenerateClientID(sms);
    const Status ok = SmsRegisterClientReply(sms, id ? id : const_cast<char*>("hg-test-client"));
    std::free(id);
    if (ok) {
        client.registered = true;
        client.impl->Update([&] { ++client.impl->registered; });
        client.impl->Record("register");
    }
    return ok;
}

// Interaction is granted at once, so "interact" follows "interact-request" directly in the events.
void OnInteractRequest(SmsConn sms, SmPointer data, int) {
    Client& client = Of(data);
    client.impl->Record("interact-request");
    SmsInteract(sms);
    client.impl->Record("interact");
}

void OnInteractDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    Impl& impl = *Of(data).impl;
    impl.Record(cancelShutdown ? "interact-done cancel" : "interact-done");
    if (!cancelShutdown)
        return;
    // Every registered client is told, the one that cancelled included; the saving count is left
    // to their save-yourself-done answers.
    impl.Update([&] { impl.cancelled = true; });
    impl.ForEachRegistered([](Client& each) { SmsShutdownCancelled(each.sms); });
    impl.Record("shutdown-cancelled");
}

void OnSaveYourselfRequest(SmsConn, SmPointer data, int, Bool, int, Bool, Bool) {
    Of(data).impl->Record("save-yourself-request");
}

void OnSaveYourselfPhase2Request(SmsConn sms, SmPointer data) {
    // The only client waits for no one else: its second phase may start at once.
    Of(data).impl->Record("save-yourself-phase2-request");
    SmsSaveYourselfPhase2(sms);
}

void OnSaveYourselfDone(SmsConn, SmPointer data, Bool success) {
    Client& client = Of(data);
    client.impl->Record(success ? "save-yourself-done" : "save-yourself-done failure");
    // Only a done from a client that was asked, and only its first, lowers the count: a
    // spontaneous or repeated done is recorded but cannot take the unsigned count below zero.
    if (client.saving) {
        client.saving = false;
        client.impl->Update([&] { --client.impl->saving; });
    }
}

// The reasons are the callback's to free; then the client is closed as any other.
void OnCloseConnection(SmsConn, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    Client& client = Of(data);
    client.impl->Close(client);
}

// The properties are freed without being kept, so OnGetProperties has none to return.
void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void OnGetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Errors are recorded only while a manager is serving; otherwise they are dropped.
void RecordError(const char* layer, int minorOpcode, int errorClass, int severity) {
    if (Impl* impl = gServing.load())
        impl->Record(std::string("error ") + layer + " opcode " + std::to_string(minorOpcode) + " class " +
                     std::to_string(errorClass) + " severity " + std::to_string(severity));
}

void OnIceError(IceConn, Bool, int minorOpcode, unsigned long, int errorClass, int severity, IcePointer) {
    RecordError("ice", minorOpcode, errorClass, severity);
}

void OnSmsError(SmsConn, Bool, int minorOpcode, unsigned long, int errorClass, int severity, SmPointer) {
    RecordError("xsmp", minorOpcode, errorClass, severity);
}

// The library's own handler ends the process; a broken connection is only a closed client here.
void OnIceIoError(IceConn) {}

}  // namespace

// Called by the library when a new connection starts the session protocol. The Client that Accept
// made for that ICE connection takes the SmsConn; without one the client is refused with a reason.
// Each callback gets that Client as its data, which is how it reaches the manager.
Status Impl::NewClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                       char** failureReason) {
    Impl& impl = *static_cast<Impl*>(data);
    Client* client = impl.Find(SmsGetIceConnection(sms));
    if (!client) {
        *failureReason = strdup("Unknown connection.");
        return 0;
    }
    client->sms = sms;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {OnRegisterClient, client};
    callbacks->interact_request = {OnInteractRequest, client};
    callbacks->interact_done = {OnInteractDone, client};
    callbacks->save_yourself_request = {OnSaveYourselfRequest, client};
    callbacks->save_yourself_phase2_request = {OnSaveYourselfPhase2Request, client};
    callbacks->save_yourself_done = {OnSaveYourselfDone, client};
    callbacks->close_connection = {OnCloseConnection, client};
    callbacks->set_properties = {OnSetProperties, client};
    callbacks->delete_properties = {OnDeleteProperties, client};
    callbacks->get_properties = {OnGetProperties, client};
    return 1;
}

void Impl::Listen() {
    char error[256] = {};
    // Registers NewClient with this manager as its data; the error handlers are replaced only once
    // this succeeded.
    if (!SmsInitialize("hourGlint tests", "1.0", &Impl::NewClient, this, nullptr, sizeof error, error)) {
        failure = std::string("the session protocol cannot be set up: ") + error;
        return;
    }
    IceSetErrorHandler(OnIceError);
    SmsSetErrorHandler(OnSmsError);
    IceSetIOErrorHandler(OnIceIoError);

    // A full path as the port names the local socket after our own folder (on Linux an abstract
    // socket, which no file permission guards: hence the cookie below). The network transports
    // refuse a path as their port, and say so on standard error.
    std::string socketPath = (folder / "socket").string();
    if (!IceListenForWellKnownConnections(socketPath.data(), &listenCount, &listenObjs, sizeof error, error)) {
        failure = std::string("cannot listen: ") + error;
        return;
    }

    // Only local clients that hold our cookie are let in: the cookie goes into the authority
    // file that the client is pointed at, and into the library's own table for the check.
    char* cookie = IceGenerateMagicCookie(kCookieLength);
    authorityFile = (folder / "authority").string();
    // O_EXCL with mode 0600: the file must be new and is readable by its owner only. If it cannot
    // be made, file stays null and the loop below sets failure.
    const int fd = ::open(authorityFile.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    std::vector<IceAuthDataEntry> entries;
    for (int i = 0; i < listenCount; ++i) {
        char* id = IceGetListenConnectionString(listenObjs[i]);
        const std::string networkId = id ? id : "";
        std::free(id);
        // Only local addresses get a cookie and go into SESSION_MANAGER; several are joined with
        // commas.
        if (networkId.rfind("local/", 0) != 0)
            continue;
        address += (address.empty() ? "" : ",") + networkId;
        // One entry each for ICE and XSMP, all with the same cookie.
        for (const char* protocol : {"ICE", "XSMP"}) {
            IceAuthDataEntry entry{const_cast<char*>(protocol), strdup(networkId.c_str()),
                                   const_cast<char*>(kCookieName), kCookieLength, cookie};
            entries.push_back(entry);
            IceAuthFileEntry fileEntry{entry.protocol_name, 0,          const_cast<char*>(""), entry.network_id,
                                       entry.auth_name,     kCookieLength, cookie};
            // A failed write sets failure, which keeps the constructor from starting the serving
            // thread.
            if (!file || !IceWriteAuthFileEntry(file, &fileEntry))
                failure = "the authority file cannot be written";
        }
    }
    if (file)
        std::fclose(file);
    else if (fd >= 0)
        ::close(fd);
    IceSetPaAuthData(static_cast<int>(entries.size()), entries.data());  // copies them
    // The network ids were duplicated for the table and are freed once it has taken its copy.
    for (IceAuthDataEntry& entry : entries)
        std::free(entry.network_id);
    std::free(cookie);
    if (address.empty() && failure.empty())
        failure = "no local listening address";
}

// A failed accept leaves no Client behind; a successful one is only a connection until NewClient
// attaches the protocol.
void Impl::Accept(IceListenObj listener) {
    IceAcceptStatus status = IceAcceptFailure;
    IceConn ice = IceAcceptConnection(listener, &status);
    if (!ice || status != IceAcceptSuccess)
        return;
    auto client = std::make_unique<Client>();
    client->impl = this;
    client->ice = ice;
    clients.push_back(std::move(client));
}

// Does nothing for a gone client. Shutdown negotiation is turned off so that IceCloseConnection
// closes at once without asking the peer; Forget then takes the client out of the counts.
void Impl::Close(Client& client) {
    if (client.gone)
        return;
    if (client.sms)
        SmsCleanUp(client.sms);
    IceSetShutdownNegotiation(client.ice, False);
    IceCloseConnection(client.ice);
    Forget(client);
}

// Marks the client gone and takes it out of registered and saving where it was counted; "close" is
// recorded for registered clients only.
void Impl::Forget(Client& client) {
    if (client.gone)
        return;
    client.gone = true;
    Update([&] {
        if (client.registered)
            --registered;
        if (client.saving)
            --saving;
    });
    if (client.registered)
        Record("close");
}

void Impl::Process(Client& client) {
    const IceProcessMessagesStatus status = IceProcessMessages(client.ice, nullptr, nullptr);
    if (status == IceProcessMessagesConnectionClosed) {
        // The library has freed the connection already.
        Forget(client);
        return;
    }
    // A read error or a rejected connection is closed here; a connection the library closed itself
    // was only forgotten above, since it is freed already.
    if (status == IceProcessMessagesIOError || IceConnectionStatus(client.ice) == IceConnectRejected)
        Close(client);
}

// Each pass rebuilds the poll set: index 0 is the wake pipe, 1 to listenCount are the listeners,
// then one entry per live client, in the order of polled.
void Impl::Serve() {
    gServing = this;
    while (true) {
        std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
        for (int i = 0; i < listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(listenObjs[i]), POLLIN, 0});
        std::vector<Client*> polled;
        for (auto& client : clients) {
            if (client->gone)
                continue;
            fds.push_back({IceConnectionNumber(client->ice), POLLIN, 0});
            polled.push_back(client.get());
        }
        // Waits without limit; a failed poll, such as one interrupted by a signal, is retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char drain[64];
            (void)!::read(wake[0], drain, sizeof drain);
            std::deque<std::function<void()>> due;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop)
                    break;
                // Commands run outside the lock because they call Record and Update, which take
                // the same mutex.
                due.swap(commands);
            }
            for (auto& command : due)
                command();
        }
        for (int i = 0; i < listenCount; ++i)
            if (fds[1 + i].revents)
                Accept(listenObjs[i]);
        // Skips a client that became gone after the poll set was built.
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (fds[1 + listenCount + i].revents && !polled[i]->gone)
                Process(*polled[i]);
        // Gone clients are freed only here, after every callback of this pass that could reach
        // them.
        std::erase_if(clients, [](const auto& client) { return client->gone; });
    }
    gServing = nullptr;
}

SessionManager::SessionManager() : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    // Non-blocking, so Run's and the destructor's writes never block the test's thread.
    if (::pipe2(impl.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        impl.failure = "no pipe";
        return;
    }
    impl.Listen();
    // Without a serving thread Run does nothing and the waits time out, while Failure() tells why.
    if (impl.failure.empty())
        impl.thread = std::thread([&impl] { impl.Serve(); });
}

// stop is set under the mutex before the wake-up byte goes out, so the woken Serve sees it and
// leaves its loop. Once the thread is joined, the remaining clients are closed here on the test's
// thread, which is then the only one touching them.
SessionManager::~SessionManager() {
    Impl& impl = *impl_;
    if (impl.thread.joinable()) {
        impl.Update([&impl] { impl.stop = true; });
        const char byte = 1;
        (void)!::write(impl.wake[1], &byte, 1);
        impl.thread.join();
    }
    for (auto& client : impl.clients)
        impl.Close(*client);
    if (impl.listenObjs)
        IceFreeListenObjs(impl.listenCount, impl.listenObjs);
    for (int fd : impl.wake)
        if (fd >= 0)
            ::close(fd);
}

const std::string& SessionManager::Failure() const { return impl_->failure; }

std::map<std::string, std::string> SessionManager::Environment() const {
    return {{"SESSION_MANAGER", impl_->address}, {"ICEAUTHORITY", impl_->authorityFile}};
}

bool SessionManager::WaitForClients(std::size_t count, std::chrono::milliseconds timeout) {
    // An exact match: with more clients than count the wait goes on as well.
    return impl_->WaitUntil(timeout, [this, count] { return impl_->registered == count; });
}

void SessionManager::RequestShutdown() {
    Impl& impl = *impl_;
    // cancelled is reset for the new shutdown, and each registered client is marked and counted as
    // saving before its request goes out. With no registered client, saving stays 0 and
    // WaitForSaveDone returns true at once.
    impl.Run([&impl] {
        impl.Update([&impl] { impl.cancelled = false; });
        impl.ForEachRegistered([&impl](Client& client) {
            client.saving = true;
            impl.Update([&impl] { ++impl.saving; });
            SmsSaveYourself(client.sms, SmSaveBoth, True, SmInteractStyleAny, False);
            impl.Record("save-yourself");
        });
    });
}

bool SessionManager::WaitForSaveDone(std::chrono::milliseconds timeout) {
    return impl_->WaitUntil(timeout, [this] { return impl_->saving == 0; });
}

bool SessionManager::ShutdownCancelled() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->cancelled;
}

void SessionManager::Die() {
    Impl& impl = *impl_;
    // Only registered clients are told; the test then waits for them to close with
    // WaitForClients(0, ...).
    impl.Run([&impl] {
        impl.ForEachRegistered([&impl](Client& client) {
            SmsDie(client.sms);
            impl.Record("die");
        });
    });
}

// A copy taken under the mutex, so the serving thread may go on recording.
std::vector<std::string> SessionManager::Events() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->events;
}

void SessionManager::ClearEvents() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->events.clear();
}

}  // namespace testsupport
