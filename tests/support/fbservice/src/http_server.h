#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests. Each connection runs on its own thread, so that
// several clients can be served at once, and is kept alive for further requests unless the
// client or the server's network settings close it. Answers can go out gzip-compressed, and
// fixed delays per new connection and per request stand in for the costs of a real network.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport::http {

struct Request {
    std::string method;                          // "POST"
    std::string target;                          // "/acme/api/2.1/xml-in"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string Header(const std::string& lowerName) const;
};

// How the server behaves as a network peer; may be changed while it runs (new settings apply
// to the requests that arrive afterwards).
struct NetworkOptions {
    enum class Close {
        Never,                    // keeps every connection alive (until 10 s without a request)
        AfterEachAnswer,          // says "Connection: close" in every answer and closes
        SilentlyAfterEachAnswer,  // answers as if kept alive, then closes
    };
    Close close = Close::Never;
    bool compress = false;  // gzip answers for clients that accept it
    std::chrono::milliseconds perConnection{0};  // before the first request of a connection is read
    std::chrono::milliseconds perRequest{0};     // before each request is answered
};

struct Response {
    int status = 200;
    std::string contentType = "application/xml; charset=utf-8";
    std::string body;
    bool hangup = false;  // close the connection without answering
};

class LoopbackServer {
public:
    using Handler = std::function<Response(const Request&)>;

    // Listens on 127.0.0.1 at a free port. Throws std::runtime_error when it cannot.
    explicit LoopbackServer(Handler handler);
    // Stops accepting, wakes handlers waiting in WaitUnlessStopping and joins every thread.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return port_; }

    void SetNetwork(const NetworkOptions& options);
    NetworkOptions Network();
    // The connections accepted since the server started.
    std::size_t ConnectionsAccepted();

    // For handlers: waits `duration`, or less when the server stops. False when it stopped.
    bool WaitUnlessStopping(std::chrono::milliseconds duration);

private:
    struct Connection {
        int fd;
        std::thread thread;
        bool done = false;
    };

    void AcceptLoop();
    void Serve(Connection* connection);
    // Reads, answers and writes one request; false when the connection is to be closed.
    bool Exchange(int fd, std::string& pending);
    void JoinFinished();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::list<Connection> connections_;
    NetworkOptions network_;
    std::size_t accepted_ = 0;
};

// Decodes standard base64; false when the text is not base64.
bool DecodeBase64(const std::string& text, std::string& out);

}  // namespace testsupport::http
