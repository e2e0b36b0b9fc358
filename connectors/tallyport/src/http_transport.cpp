#include "http_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tallyport {
namespace {

constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

std::mutex transportMutex;
bool transportReady = false;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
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

}  // namespace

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

HttpAnswer Post(const PostRequest& request) {
    EnsureTransport();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw std::wstring(L"Could not prepare a connection to FreshBooks.");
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
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));

    const CURLcode result = curl_easy_perform(h);
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        throw std::wstring(L"FreshBooks did not answer in time.");
    case CURLE_WRITE_ERROR:
        throw std::wstring(L"FreshBooks sent an answer that is too large.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        throw std::wstring(L"Could not connect to FreshBooks: ") +
            Widen(*errorText ? errorText : curl_easy_strerror(result));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        throw std::wstring(L"The FreshBooks server's certificate could not be verified: ") +
            Widen(*errorText ? errorText : curl_easy_strerror(result));
    default:
        throw std::wstring(L"The connection to FreshBooks failed: ") +
            Widen(*errorText ? errorText : curl_easy_strerror(result));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace tallyport
