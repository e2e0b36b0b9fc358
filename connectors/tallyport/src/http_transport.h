#pragma once
// HTTP POST through libcurl, with certificate checks on and redirects off.

#include <chrono>
#include <memory>
#include <string>

namespace tallyport {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

struct PostRequest {
    std::string url;
    std::string user;      // HTTP Basic authentication
    std::string password;
    std::string userAgent;
    std::string body;      // sent as application/xml
    std::chrono::milliseconds timeout{60000};
};

// The HTTP side of one stream. Its libcurl handles keep their connections alive between
// requests, so that a request pays one round trip rather than new TCP and TLS handshakes too; a
// handle serves one request at a time, so two threads that post at once use two handles (and
// two connections). The handles share DNS answers and TLS sessions. A connection that the
// service closed is opened again by libcurl when the next request needs it. Answers are asked
// for compressed, in every encoding that libcurl was built with.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and returns the answer of any HTTP status. Throws std::wstring when no
    // answer arrives (the service cannot be reached, does not answer in time, sends too much).
    // Thread-safe.
    HttpAnswer Post(const PostRequest& request);

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// libcurl's process-wide set-up: made before the first transfer, undone by ReleaseTransport.
void EnsureTransport();
void ReleaseTransport();

}  // namespace tallyport
