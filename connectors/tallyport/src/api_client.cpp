#include "api_client.h"

#include "endpoint.h"
#include "http_transport.h"
#include "platform/text.h"

#include <sstream>

namespace tallyport {
namespace {

constexpr int kMaxPages = 100000;  // bounds the request loop of one list
constexpr std::size_t kMaxServiceText = 500;

std::wstring Shorten(std::wstring text) {
    if (text.size() > kMaxServiceText)
        text = text.substr(0, kMaxServiceText) + L"...";
    return text;
}

}  // namespace

std::wstring Wide(const char* utf8) {
    return platform::Utf8ToWide(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return platform::WideToUtf8(wide);
}

void AppendFragment(pugi::xml_node parent, const std::wstring& fragment) {
    if (fragment.empty())
        return;
    const std::string utf8 = Utf8(fragment);
    const pugi::xml_parse_result result = parent.append_buffer(utf8.data(), utf8.size(), pugi::parse_default,
                                                               pugi::encoding_utf8);
    if (!result)
        throw std::wstring(L"The request parameters are not valid XML.");
}

ApiClient::ApiClient(std::wstring account, std::wstring token, ClientSettings settings)
    : account_(std::move(account)), token_(std::move(token)), tokenUtf8_(Utf8(token_)),
      settings_(std::move(settings)) {
    url_ = AccountEndpoint(settings_.endpointTemplate, account_);
}

std::wstring ApiClient::Scrub(std::wstring message) const {
    if (token_.empty())
        return message;
    for (auto pos = message.find(token_); pos != std::wstring::npos; pos = message.find(token_, pos + 3))
        message.replace(pos, token_.size(), L"***");
    return message;
}

pugi::xml_node ApiClient::Call(const std::string& method, const Filler& fill, pugi::xml_document& answer) const {
    pugi::xml_document request;
    auto declaration = request.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    auto root = request.append_child("request");
    root.append_attribute("method") = method.c_str();
    if (fill)
        fill(root);
    std::ostringstream body;
    request.save(body, "", pugi::format_raw);

    HttpAnswer http;
    try {
        http = Post({url_, tokenUtf8_, "X", settings_.userAgent, body.str(), settings_.timeout});
    } catch (const std::wstring& message) {
        throw Scrub(message);
    }
    if (http.status == 401 || http.status == 403)
        throw std::wstring(L"FreshBooks refused the authentication token for the account \"") + account_ + L"\".";
    if (http.status == 404)
        throw std::wstring(L"FreshBooks does not know the account \"") + account_ + L"\".";
    if (http.status != 200)
        throw std::wstring(L"FreshBooks answered with the HTTP status ") + std::to_wstring(http.status) + L".";

    answer.reset();
    const pugi::xml_parse_result parsed = answer.load_buffer(http.body.data(), http.body.size(),
                                                             pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node response = answer.child("response");
    if (!parsed || !response)
        throw std::wstring(L"FreshBooks sent an answer that is not a valid XML response.");
    const std::string status = response.attribute("status").as_string();
    if (status == "fail") {
        std::wstring message = L"FreshBooks refused the request";
        const std::wstring error = Shorten(Wide(response.child("error").text().as_string()));
        const std::wstring code = Shorten(Wide(response.child("code").text().as_string()));
        if (!error.empty())
            message += L": " + error;
        if (!code.empty())
            message += L" (code " + code + L")";
        if (message.back() != L'.')
            message += L".";
        throw Scrub(message);
    }
    if (status != "ok")
        throw std::wstring(L"FreshBooks sent an answer without a valid status.");
    return response;
}

void ApiClient::ListAll(const std::string& method, const char* listElement, const char* itemElement,
                        const Filler& fill, const std::function<void(const pugi::xml_node& item)>& each) const {
    long page = 0;
    for (int round = 0; round < kMaxPages; ++round) {
        pugi::xml_document answer;
        const pugi::xml_node response = Call(
            method,
            [&](pugi::xml_node request) {
                if (fill)
                    fill(request);
                pugi::xml_node pageNode = request.child("page");
                if (!pageNode) {
                    pageNode = request.append_child("page");
                    pageNode.text() = 1;
                }
                if (page == 0)
                    page = pageNode.text().as_llong(1) > 0 ? static_cast<long>(pageNode.text().as_llong(1)) : 1;
                pageNode.text() = static_cast<long long>(page);
            },
            answer);
        const pugi::xml_node list = response.child(listElement);
        if (!list)
            throw std::wstring(L"FreshBooks sent an answer without the expected list.");
        bool any = false;
        for (const pugi::xml_node& item : list.children(itemElement)) {
            any = true;
            each(item);
        }
        const long pages = list.attribute("pages").as_int(1);
        if (!any || page >= pages)
            return;
        ++page;
    }
    throw std::wstring(L"FreshBooks sent more pages than a list may have.");
}

}  // namespace tallyport
