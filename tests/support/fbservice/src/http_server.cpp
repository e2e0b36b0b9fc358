/*
 * A loopback HTTP/1.1 server that hands each parsed request to a caller-supplied handler and
 * writes back its Response. The constructor binds a kernel-chosen port and starts AcceptLoop,
 * which gives each accepted socket a Connection in a std::list and a thread running Serve. Serve
 * calls Exchange repeatedly, and each call reads one request with ReadRequest, runs the handler
 * and writes the answer. stopping_, connections_, network_ and accepted_ are shared by all threads
 * under mutex_, and the destructor relies on that to wake and join them in order. DecodeBase64 is
 * a standalone helper.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace testsupport::http {
namespace {

// The header cap is checked before each recv, so a header block can reach about 64 KiB plus one 8
// KiB read before the connection is dropped. A larger declared body gets a 413 instead.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Leading trim drops spaces and tabs, and trailing trim also drops '\r'. For example, "  gzip\r"
// becomes "gzip", and an all-blank string becomes empty.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE. A
// return of 0 or any error other than EINTR gives false.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Codes without an entry still produce a valid status line with the generic phrase "Status".
const char* ReasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Reads one request from the socket, after what `data` already holds of it, and leaves in
// `data` what came after it; false when the peer sent no complete, well-formed request.
bool ReadRequest(int fd, std::string& data, Request& request, Response& early, bool& http10) {
    char buffer[8192];
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeaderBytes)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }

    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    // The second search starts after the first space. When there is no first space, npos is passed
    // and find yields npos. For example, "POST /x HTTP/1.1" gives sp1=4 and sp2=7, so the method
    // is "POST" and the target is "/x".
    const auto sp2 = requestLine.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    http10 = requestLine.substr(sp2 + 1) == "HTTP/1.0";

    // Header lines without a colon are skipped. For a repeated name, the last value wins because
    // the map entry is overwritten.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }

    // Bytes already received past the blank line start the body. data is cleared here and refilled
    // at the end with whatever follows this request.
    std::string body = data.substr(headerEnd + 4);
    data.clear();
    // Chunked bodies are not parsed. The 411 goes out without reading the body, and Exchange then
    // closes the connection so those bytes are never taken as a request.
    if (!request.Header("transfer-encoding").empty()) {
        early.status = 411;
        early.body = "Send the body with a Content-Length.";
        return true;
    }
    std::size_t length = 0;
    const std::string lengthText = request.Header("content-length");
    if (!lengthText.empty()) {
        // Only plain digits are accepted, so "+5" or "-1" drop the connection. The 9-digit limit
        // keeps stoul far below overflow.
        if (lengthText.find_first_not_of("0123456789") != std::string::npos || lengthText.size() > 9)
            return false;
        length = std::stoul(lengthText);
    }
    if (length > kMaxBodyBytes) {
        early.status = 413;
        early.body = "Request too large.";
        return true;
    }
    // 100 Continue is sent only while part of the body is still missing.
    if (Lower(request.Header("expect")) == "100-continue" && body.size() < length)
        SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    while (body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    // Pipelined bytes beyond the body stay in data for the next Exchange. With length 5 and body
    // "helloGET /", data becomes "GET /" and the body becomes "hello".
    data = body.substr(length);
    body.resize(length);
    request.body = std::move(body);
    return true;
}

bool AcceptsGzip(const Request& request) {
    return Lower(request.Header("accept-encoding")).find("gzip") != std::string::npos;
}

// windowBits of 15+16 selects the gzip wrapper. Because the output is sized from deflateBound, a
// single deflate call with Z_FINISH must reach Z_STREAM_END, and anything else throws.
std::string Gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace

std::string Request::Header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports. The socket
// is closed before throwing so nothing leaks.
LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t size = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// Shutting down live sockets under the lock makes their blocked recv calls return. The notify ends
// waits in WaitUnlessStopping, and shutting down the listening socket wakes accept4. The accept
// thread is joined before the connections because it is the only thread that adds to connections_.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& connection : connections_)
            if (!connection.done)
                ::shutdown(connection.fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    for (auto& connection : connections_)
        connection.thread.join();
}

void LoopbackServer::SetNetwork(const NetworkOptions& options) {
    std::lock_guard lock(mutex_);
    network_ = options;
}

NetworkOptions LoopbackServer::Network() {
    std::lock_guard lock(mutex_);
    return network_;
}

std::size_t LoopbackServer::ConnectionsAccepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// Returns true only when the whole duration passed without stopping_ being set.
bool LoopbackServer::WaitUnlessStopping(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        // accept4 is called outside the lock so other threads can use mutex_ while it blocks.
        // After the destructor's shutdown it fails, and stopping_ ends the loop.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (fd < 0) {
            // These errors are transient, so accepting continues. Any other error ends the accept
            // loop for good.
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            return;
        }
        ++accepted_;
        // An idle connection's recv fails after 10 s, so ReadRequest returns false and Serve
        // closes it.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Finished threads are reaped here so the list does not grow with every connection.
        JoinFinished();
        connections_.push_back(Connection{fd, {}, false});
        // std::list never relocates its elements, and an entry is erased only after its thread is
        // done and joined, so this pointer stays valid for Serve.
        Connection* connection = &connections_.back();
        connection->thread = std::thread([this, connection] { Serve(connection); });
    }
}

// Called with mutex_ held.
void LoopbackServer::JoinFinished() {
    // done is set while the serving thread holds mutex_, and that thread has released the mutex
    // before this loop can take it. So joining under the lock cannot deadlock.
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->done) {
            it->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void LoopbackServer::Serve(Connection* connection) {
    const int fd = connection->fd;
    // If the server stops during the per-connection delay, no request is read at all.
    const auto delay = Network().perConnection;
    if (delay.count() == 0 || WaitUnlessStopping(delay)) {
        std::string pending;
        while (Exchange(fd, pending)) {
        }
    }
    // Closing and marking done under the lock stops the destructor from shutting down an fd that
    // is already closed and possibly reused.
    std::lock_guard lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    connection->done = true;
}

bool LoopbackServer::Exchange(int fd, std::string& pending) {
    Request request;
    Response response;
    // Status 0 marks that ReadRequest produced no early answer.
    response.status = 0;
    bool http10 = false;
    if (!ReadRequest(fd, pending, request, response, http10))
        return false;
    const NetworkOptions network = Network();
    // If the server stops during the per-request delay, the request is dropped unanswered.
    if (network.perRequest.count() > 0 && !WaitUnlessStopping(network.perRequest))
        return false;
    // An answer before the whole request was read (411, 413) ends the connection.
    const bool early = response.status != 0;
    if (!early) {
        try {
            response = handler_(request);
        } catch (const std::exception& e) {
            response = Response{500, "text/plain", e.what(), false};
        }
    }
    if (response.hangup)
        return false;
    const bool close = early || http10 || network.close == NetworkOptions::Close::AfterEachAnswer ||
                       Lower(request.Header("connection")) == "close";
    std::string headers = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) +
                          "\r\nContent-Type: " + response.contentType;
    // Compression happens after the handler runs, so Content-Length carries the compressed size.
    if (network.compress && AcceptsGzip(request)) {
        response.body = Gzip(response.body);
        headers += "\r\nContent-Encoding: gzip";
    }
    headers += "\r\nContent-Length: " + std::to_string(response.body.size());
    if (close)
        headers += "\r\nConnection: close";
    if (!SendAll(fd, headers + "\r\n\r\n" + response.body))
        return false;
    // With SilentlyAfterEachAnswer, no "Connection: close" header is sent, yet false still closes
    // the connection.
    return !close && network.close == NetworkOptions::Close::Never;
}

// Each character adds 6 bits, and a byte is emitted whenever 8 or more bits are pending. For
// "TWE=", T=19 and W=22 give 1238, whose top 8 bits are 77 ('M'). Adding E=4 gives 79236, whose
// next byte is 97 ('a'), so the result is "Ma".
bool DecodeBase64(const std::string& text, std::string& out) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    unsigned value = 0;
    int bits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        const auto pos = alphabet.find(text[i]);
        if (pos == std::string::npos)
            return false;
        value = (value << 6) | static_cast<unsigned>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    // After the first '=', only more '=' characters may follow.
    for (; i < text.size(); ++i)
        if (text[i] != '=')
            return false;
    return true;
}

}  // namespace testsupport::http
