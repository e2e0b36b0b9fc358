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
    // A write (create, update, delete) is not repeatable: it goes on a new connection, which
    // cannot turn out to be one the service had already closed, and is never sent twice.
    bool write = false;
};

// The message of a write that went out without a usable answer: the cause, then the note by
// which the caller knows that the service may have carried the write out
// (connector_exports::kOutcomeUnknownNote).
std::wstring OutcomeUnknown(std::wstring cause);

// The HTTP side of one stream. Its libcurl handles keep their connections alive between
// requests, so that a read pays one round trip rather than new TCP and TLS handshakes too; a
// handle serves one request at a time, so two threads that post at once use two handles (and
// two connections). The handles share DNS answers and TLS sessions. A connection that the
// service closed is opened again when the next read needs it, and a read that found its
// kept-alive connection closed before any answer came is sent again on a new one. A write
// always goes on a new connection of its own, closed after it, and is sent once only. Answers
// are asked for compressed, in every encoding that libcurl was built with.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and returns the answer of any HTTP status. Throws std::wstring when no
    // answer arrives (the service cannot be reached, does not answer in time, sends too much);
    // for a write that went out, the message is an OutcomeUnknown one. Thread-safe.
    HttpAnswer Post(const PostRequest& request);

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// libcurl's process-wide set-up: made before the first transfer, undone by ReleaseTransport.
void EnsureTransport();
void ReleaseTransport();

}  // namespace tallyport
