/*
 * Sends FreshBooks classic XML API requests for one account and turns every failure into a thrown
 * std::wstring. Call builds the request, posts it through the client's HttpSession, maps HTTP
 * statuses and fail answers to messages, and marks an unreadable answer to a write as having an
 * unknown outcome. ListAll repeats Call page by page, rewrites the page and page size in each
 * request, checks that the service pages as asked, and stops at the last page.
 */
#include "api_client.h"

#include "app/connector_exports.h"
#include "endpoint.h"
#include "http_transport.h"
#include "platform/text.h"
#include "xml_text.h"

#include <algorithm>
#include <sstream>

namespace tallyport {
namespace {

constexpr int kMaxPages = 100000;  // bounds the request loop of one list
constexpr long long kDefaultPerPage = 25;
constexpr long long kLargestPerPage = 100;
// The longest error or code text kept from a fail answer; text of 600 characters becomes its first
// 500 followed by "...".
constexpr std::size_t kMaxServiceText = 500;

std::wstring Shorten(std::wstring text) {
    if (text.size() > kMaxServiceText)
        text = text.substr(0, kMaxServiceText) + L"...";
    return text;
}

}  // namespace

bool IsWriteMethod(const std::string& method) {
    // The verb is the text after the last '.', or the whole name when there is none;
    // "time_entry.list" gives "list" and "time_entry.create" gives "create".
    const std::string verb = method.substr(method.rfind('.') + 1);
    return verb != "list" && verb != "get" && verb != "current";
}

std::wstring Wide(const char* utf8) {
    return platform::Utf8ToWide(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return platform::WideToUtf8(wide);
}

void AppendFragment(pugi::xml_node parent, const std::wstring& fragment) {
    if (fragment.empty())
        return;
    // The fragment goes through platform::XmlCarriable before the UTF-8 conversion, and
    // append_buffer parses it as sibling nodes under parent.
    const std::string utf8 = Utf8(platform::XmlCarriable(fragment));
    const pugi::xml_parse_result result = parent.append_buffer(utf8.data(), utf8.size(), pugi::parse_default,
                                                               pugi::encoding_utf8);
    if (!result)
        throw std::wstring(L"The request parameters are not valid XML.");
}

ApiClient::ApiClient(std::wstring account, std::wstring token, ClientSettings settings)
    : account_(std::move(account)), token_(std::move(token)), tokenUtf8_(Utf8(token_)),
      settings_(std::move(settings)) {
    url_ = AccountEndpoint(settings_.endpointTemplate, account_);
    session_ = std::make_shared<HttpSession>();
}

std::wstring ApiClient::Scrub(std::wstring message) const {
    if (token_.empty())
        return message;
    // The next search starts three characters past the match, the length of "***", so the mask is
    // not searched again; a token that occurs twice gets two masks.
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
    const std::string body = RequestText(request);

    const bool write = IsWriteMethod(method);
    HttpAnswer http;
    try {
        // Post failures thrown as text are scrubbed of the token before they are rethrown; other
        // exception types pass through unchanged.
        http = session_->Post({url_, tokenUtf8_, "X", settings_.userAgent, body, settings_.timeout, write});
    } catch (const std::wstring& message) {
        throw Scrub(message);
    }
    // An answer that cannot be read leaves open whether the service carried a write out.
    const auto unreadable = [write](std::wstring message) { return write ? OutcomeUnknown(std::move(message)) : message; };
    // Statuses are checked before the body is parsed, and these messages are never marked as
    // having an unknown outcome.
    if (http.status == 401 || http.status == 403)
        throw std::wstring(L"FreshBooks refused the authentication token for the account \"") + account_ + L"\".";
    if (http.status == 404)
        throw std::wstring(L"FreshBooks does not know the account \"") + account_ + L"\".";
    if (http.status != 200)
        throw std::wstring(L"FreshBooks answered with the HTTP status ") + std::to_wstring(http.status) + L".";

    answer.reset();
    // Blank text is kept: a value made only of blanks is a value.
    const pugi::xml_parse_result parsed = answer.load_buffer(
        http.body.data(), http.body.size(), pugi::parse_default | pugi::parse_ws_pcdata, DeclaredEncoding(http.body));
    const pugi::xml_node response = answer.child("response");
    if (!parsed || !response)
        throw unreadable(L"FreshBooks sent an answer that is not a valid XML response.");
    const std::string status = response.attribute("status").as_string();
    if (status == "fail") {
        std::wstring message(connector_exports::kRefusedHead);
        const std::wstring error = Shorten(NodeWideText(response.child("error")));
        const std::wstring code = Shorten(NodeWideText(response.child("code")));
        if (!error.empty())
            message += L": " + error;
        if (!code.empty())
            message += L" (code " + code + L")";
        // A period closes the message unless the service's text already ends in one.
        if (message.back() != L'.')
            message += L".";
        throw Scrub(message);
    }
    if (status != "ok")
        throw unreadable(L"FreshBooks sent an answer without a valid status.");
    return response;
}

void ApiClient::ListAll(const ListSpec& list, const Filler& fill,
                        const std::function<void(const pugi::xml_node& item)>& each) const {
    std::wstring listName = Wide(list.listElement);
    std::replace(listName.begin(), listName.end(), L'_', L' ');
    const auto notPaged = [&](const std::wstring& detail) {
        return std::wstring(L"FreshBooks did not page the list of ") + listName + L" as asked (" + detail +
               L"), so the list was not loaded.";
    };
    // A page of 0 means the start is not yet known; the first request's filler reads the starting
    // page and page size from what fill wrote.
    long long page = 0;
    long long lastPage = 1;
    long long requestedPerPage = 0;
    std::string previousFirstId;
    for (int round = 0; round < kMaxPages; ++round) {
        pugi::xml_document answer;
        const pugi::xml_node response = Call(
            list.method,
            [&](pugi::xml_node request) {
                if (fill)
                    fill(request);
                pugi::xml_node pageNode = request.child("page");
                if (!pageNode)
                    pageNode = request.append_child("page");
                pugi::xml_node perPageNode = request.child("per_page");
                if (page == 0) {
                    // A missing page reads as 1, and a non-number or any value below 1 is raised
                    // to 1.
                    page = std::max(1LL, pageNode.text().as_llong(1));
                    requestedPerPage = perPageNode.text().as_llong(0);
                    // Only a read from page 1 with no per_page, or with 25, is widened to 100;
                    // page 3 with no per_page keeps the service's own page size.
                    if (page == 1 && (!perPageNode || requestedPerPage == kDefaultPerPage))
                        requestedPerPage = kLargestPerPage;
                }
                // Once chosen, 100 is written into every later request, overriding any per_page
                // that fill sets again.
                if (requestedPerPage == kLargestPerPage) {
                    if (!perPageNode)
                        perPageNode = request.append_child("per_page");
                    perPageNode.text() = requestedPerPage;
                }
                // The page node is rewritten each round, so every request asks for the counted
                // page rather than the one fill wrote.
                pageNode.text() = page;
            },
            answer);
        const pugi::xml_node items = response.child(list.listElement);
        if (!items)
            throw std::wstring(L"FreshBooks sent an answer without the expected list.");
        const pugi::xml_attribute answeredPage = items.attribute("page");
        if (answeredPage && answeredPage.as_llong() != page)
            throw notPaged(L"page " + std::to_wstring(page) + L" was asked, page " +
                           Wide(answeredPage.value()) + L" came back");
        const pugi::xml_node first = items.child(list.itemElement);
        if (!first)
            return;
        const std::string firstId = NodeText(first.child(list.idElement));
        // A first item whose id matches the previous page's first item means the page was not
        // advanced; an empty id is never compared.
        if (round > 0 && !firstId.empty() && firstId == previousFirstId)
            throw notPaged(L"page " + std::to_wstring(page) + L" repeats page " + std::to_wstring(page - 1));
        previousFirstId = firstId;
        for (const pugi::xml_node& item : items.children(list.itemElement))
            each(item);

        // The last page: as the answer says, but never beyond what its total fills.
        lastPage = std::max(1LL, items.attribute("pages").as_llong(1));
        const long long perPage = items.attribute("per_page").as_llong(requestedPerPage);
        const pugi::xml_attribute total = items.attribute("total");
        if (total && perPage > 0)
            lastPage = std::min(lastPage, std::max(1LL, (total.as_llong() + perPage - 1) / perPage));
        if (page >= lastPage)
            return;
        ++page;
    }
    throw std::wstring(L"FreshBooks sent more pages than a list may have.");
}

}  // namespace tallyport
