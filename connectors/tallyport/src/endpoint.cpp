/*
 * Builds and checks the address to which an account's API calls go. AccountEndpoint validates the
 * account name with IsAccountName and puts it in place of every "{account}" in a template, usually
 * the one EndpointTemplateFromEnvironment returns. It then accepts the result only if
 * IsAllowedAddress passes it, and throws a std::wstring message otherwise. IsAllowedAddress parses
 * the address with libcurl's URL API and, for plain http, leaves the decision to IsLoopbackHost.
 * TimeoutFromEnvironment stands apart and falls back to the default on any value it cannot use.
 */
#include "endpoint.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace tallyport {

bool IsAccountName(std::wstring_view account) {
    // 63 is the longest label a DNS host name may have, since the name becomes one label of the
    // host.
    if (account.empty() || account.size() > 63)
        return false;
    for (wchar_t c : account) {
        // Only ASCII is accepted, so AccountEndpoint can narrow each wchar_t to a char as it
        // stands.
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
        if (!ok)
            return false;
    }
    return true;
}

std::string EndpointTemplateFromEnvironment() {
    const char* value = std::getenv(kEndpointVariable);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::string(value) : std::string(kDefaultEndpointTemplate);
}

std::chrono::milliseconds TimeoutFromEnvironment() {
    const char* value = std::getenv(kTimeoutVariable);
    if (!value || !*value)
        return kDefaultTimeout;
    char* end = nullptr;
    // Base 10 with the end pointer checked, so "500ms", "abc" or "0" and "-5" all give the
    // default, while "1500" gives 1500 ms.
    const long long ms = std::strtoll(value, &end, 10);
    if (*end != '\0' || ms <= 0)
        return kDefaultTimeout;
    return std::chrono::milliseconds(ms);
}

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A part that cannot be read comes back empty, and an empty scheme or host matches none of the
    // tests made on it.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::unique_ptr<char, CurlTextDeleter> holder(text);
    return std::string(text);
}

bool IsLoopbackHost(std::string host) {
    if (host == "localhost")
        return true;
    // libcurl gives an IPv6 host in brackets; "[::1]" becomes "::1" so inet_pton can read it.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace

bool IsAllowedAddress(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    // An address that libcurl cannot parse is refused.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    // Any https host is accepted; only http is limited to loopback.
    if (scheme == "https")
        return true;
    return scheme == "http" && IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST));
}

std::string AccountEndpoint(const std::string& endpointTemplate, std::wstring_view account) {
    if (!IsAccountName(account))
        throw std::wstring(L"The account name \"") + std::wstring(account) +
            L"\" is not valid: use only letters, digits and hyphens, at most 63 characters.";
    const std::string name(account.begin(), account.end());  // ASCII, checked above
    std::string url = endpointTemplate;
    const std::string placeholder = "{account}";
    for (auto pos = url.find(placeholder); pos != std::string::npos; pos = url.find(placeholder, pos + name.size()))
        url.replace(pos, placeholder.size(), name);
    // The check runs on the finished address, so a template is judged together with the name put
    // into it.
    if (!IsAllowedAddress(url))
        throw std::wstring(
            L"The FreshBooks address must use https; plain http is only allowed to this computer.");
    return url;
}

}  // namespace tallyport
