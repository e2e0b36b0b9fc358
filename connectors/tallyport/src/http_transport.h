#pragma once
// HTTP POST through libcurl, with certificate checks on and redirects off.

#include <chrono>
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

// Sends the request and returns the answer of any HTTP status. Throws std::wstring when no
// answer arrives (the service cannot be reached, does not answer in time, sends too much).
// Thread-safe: every call uses its own transfer.
HttpAnswer Post(const PostRequest& request);

// libcurl's process-wide set-up: made before the first transfer, undone by ReleaseTransport.
void EnsureTransport();
void ReleaseTransport();

}  // namespace tallyport
