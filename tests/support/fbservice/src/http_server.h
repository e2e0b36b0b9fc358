#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one request per connection, each connection
// on its own thread, so that several clients can be served at once.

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
    void JoinFinished();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::list<Connection> connections_;
};

// Decodes standard base64; false when the text is not base64.
bool DecodeBase64(const std::string& text, std::string& out);

}  // namespace testsupport::http
