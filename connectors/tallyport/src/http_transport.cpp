#include "http_transport.h"

#include <curl/curl.h>

#include "app/connector_exports.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tallyport {
namespace {

constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

std::mutex transportMutex;
bool transportReady = false;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > kMaxAnswerBytes)
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    body->append(data, bytes);
    return bytes;
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (const char* p = text; *p; ++p)
        wide.push_back(static_cast<unsigned char>(*p) < 0x80 ? static_cast<wchar_t>(*p) : L'?');
    return wide;
}

// True when a transfer failed on a connection that it reused without receiving a byte of an
// answer: the service had closed that connection, so it never saw the request, and the request
// can go again on a new connection. (The rule by which libcurl retries such a request itself.)
bool DiedUnanswered(CURL* handle, CURLcode result) {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING)
        return false;
    long connects = -1;
    long headerBytes = -1;
    curl_off_t bodyBytes = -1;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes);
    return connects == 0 && headerBytes == 0 && bodyBytes == 0;
}

// True when the transfer failed before a connection to the service was made, so that the
// request cannot have reached it.
bool FailedBeforeConnecting(CURL* handle, CURLcode result) {
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return true;
    case CURLE_OPERATION_TIMEDOUT: {  // while connecting, when no connection and no request
        curl_off_t connectTime = -1;
        long requestBytes = -1;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
        curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes);
        return connectTime == 0 && requestBytes == 0;
    }
    default:
        return false;
    }
}

std::wstring FailureMessage(CURLcode result, const char* errorText) {
    const std::wstring detail = Widen(*errorText ? errorText : curl_easy_strerror(result));
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return L"FreshBooks did not answer in time.";
    case CURLE_WRITE_ERROR:
        return L"FreshBooks sent an answer that is too large.";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return L"Could not connect to FreshBooks: " + detail;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return L"The FreshBooks server's certificate could not be verified: " + detail;
    default:
        return L"The connection to FreshBooks failed: " + detail;
    }
}

}  // namespace

std::wstring OutcomeUnknown(std::wstring cause) {
    if (!cause.empty() && cause.back() != L'.')
        cause += L'.';
    return cause + L" " + std::wstring(connector_exports::kOutcomeUnknownNote);
}

void EnsureTransport() {
    std::lock_guard lock(transportMutex);
    if (!transportReady && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
        transportReady = true;
}

void ReleaseTransport() {
    std::lock_guard lock(transportMutex);
    if (transportReady) {
        curl_global_cleanup();
        transportReady = false;
    }
}

struct HttpSession::Pool {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
    std::mutex mutex;
    std::vector<CURL*> idle;  // handles with their kept-alive connections

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Pool*>(user)->shareLocks.at(static_cast<std::size_t>(data)).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Pool*>(user)->shareLocks.at(static_cast<std::size_t>(data)).unlock();
    }

    CURL* Take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        CURL* handle = curl_easy_init();
        if (!handle)
            throw std::wstring(L"Could not prepare a connection to FreshBooks.");
        if (share)
            curl_easy_setopt(handle, CURLOPT_SHARE, share);
        return handle;
    }

    void GiveBack(CURL* handle) {
        // Nothing of the finished request may be left for the next one to point at.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(handle, CURLOPT_PASSWORD, nullptr);
        std::lock_guard lock(mutex);
        idle.push_back(handle);
    }
};

HttpSession::HttpSession() : pool_(std::make_unique<Pool>()) {
    EnsureTransport();
    pool_->share = curl_share_init();
    if (pool_->share) {
        curl_share_setopt(pool_->share, CURLSHOPT_LOCKFUNC, &Pool::Lock);
        curl_share_setopt(pool_->share, CURLSHOPT_UNLOCKFUNC, &Pool::Unlock);
        curl_share_setopt(pool_->share, CURLSHOPT_USERDATA, pool_.get());
        curl_share_setopt(pool_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(pool_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

HttpSession::~HttpSession() {
    for (CURL* handle : pool_->idle)
        curl_easy_cleanup(handle);
    if (pool_->share)
        curl_share_cleanup(pool_->share);
}

HttpAnswer HttpSession::Post(const PostRequest& request) {
    const std::unique_ptr<CURL, std::function<void(CURL*)>> curl(pool_->Take(),
                                                                 [this](CURL* h) { pool_->GiveBack(h); });

    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/xml; charset=utf-8"));
    curl_slist_append(headers.get(), "Expect:");

    HttpAnswer answer;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // libcurl sends a request again by itself when the kept-alive connection it reused dies
    // without a byte of an answer; the request may have reached the service all the same. A
    // new connection is never sent on twice, so a write goes on one, which is closed after it.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, request.write ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, request.write ? 1L : 0L);

    CURLcode result = curl_easy_perform(h);
    if (!request.write && DiedUnanswered(h, result)) {
        // The service closed the kept-alive connection before this read reached it; libcurl
        // opens a new one itself but gives up after a few such deaths in the handle's life.
        answer.body.clear();
        *errorText = '\0';
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        result = curl_easy_perform(h);
    }
    if (result != CURLE_OK) {
        std::wstring message = FailureMessage(result, errorText);
        throw request.write && !FailedBeforeConnecting(h, result) ? OutcomeUnknown(std::move(message)) : message;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace tallyport
