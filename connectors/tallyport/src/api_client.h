#pragma once
// Calls of the FreshBooks classic XML API for one account and token.
//
// A client and its copies send their requests through one HttpSession, which keeps its
// connections to the service alive; they may be used from several threads at once.
//
// Every call is an HTTP POST of <?xml ...?><request method="...">...</request>; the answer is
// <response status="ok">...</response> or <response status="fail"><error/><code/></response>.
// Every failure is thrown as a std::wstring message that never holds the token. A write (any
// method but a list, get or staff.current) is sent once only; when it went out and no readable
// answer came back, its message ends in connector_exports::kOutcomeUnknownNote, as the
// service may have carried it out. A fail answer or an HTTP error status means it did not.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <pugixml.hpp>

namespace tallyport {

class HttpSession;

struct ClientSettings {
    std::string endpointTemplate;
    std::chrono::milliseconds timeout{60000};
    std::string userAgent;
};

class ApiClient {
public:
    // Checks the account name and the address; throws std::wstring when either is refused.
    ApiClient(std::wstring account, std::wstring token, ClientSettings settings);

    // Builds the body of the request with `fill` and returns the answer's <response> node, whose
    // status is "ok", inside `answer`.
    using Filler = std::function<void(pugi::xml_node request)>;
    pugi::xml_node Call(const std::string& method, const Filler& fill, pugi::xml_document& answer) const;

    // Which list a paged read asks for and how its items are told apart.
    struct ListSpec {
        std::string method;       // "time_entry.list"
        const char* listElement;  // "time_entries"
        const char* itemElement;  // "time_entry"
        const char* idElement;    // "time_entry_id"
    };

    // Reads a paged list from the page that `fill` asks for (<page>, default 1) through its
    // last page, and hands every item element to `each`. A read from the first page with no
    // page size, or the default one of 25, asks for the largest page the service gives (100
    // items), as it reads the same items in fewer requests; any other page or page size is
    // kept. The last page is the answer's pages, bounded by its total over its per_page. A
    // service that does not follow the paging (answers another page than the one asked, or
    // repeats the previous page's first item) ends the read with a message.
    void ListAll(const ListSpec& list, const Filler& fill,
                 const std::function<void(const pugi::xml_node& item)>& each) const;

    const std::wstring& Account() const { return account_; }

    // The message with every occurrence of the token masked.
    std::wstring Scrub(std::wstring message) const;

private:
    std::wstring account_;
    std::wstring token_;
    std::string tokenUtf8_;
    std::string url_;
    ClientSettings settings_;
    std::shared_ptr<HttpSession> session_;
};

// True for the methods that change data at the service (create, update, delete).
bool IsWriteMethod(const std::string& method);

// Appends an XML fragment (elements without a common root) to `parent`; throws std::wstring
// when the fragment is not well-formed.
void AppendFragment(pugi::xml_node parent, const std::wstring& fragment);

// UTF-8 and wide text.
std::wstring Wide(const char* utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace tallyport
