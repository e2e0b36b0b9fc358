/*
 * Table tests for the tallyport endpoint helpers. An account name passes IsAccountName, and builds
 * an endpoint, only if it has 1 to 63 characters taken from ASCII letters, digits and hyphens. The
 * empty name, 64 characters, and any dot, slash, colon, at sign, bracket, backquote, brace, blank,
 * control or non-ASCII character fail, and AccountEndpoint then throws a std::wstring.
 * AccountEndpoint puts the name wherever {account} stands in a template. IsAllowedAddress takes
 * https to any host but plain http only to 127.x.x.x, localhost or [::1].
 */
#include <gtest/gtest.h>

#include <string>

#include "endpoint.h"

namespace {

using tallyport::AccountEndpoint;
using tallyport::IsAllowedAddress;

TEST(TallyportEndpoint, AcceptsOnlyDnsLabelsAsAccountNames) {
    const struct {
        std::wstring account;
        bool valid;
    } cases[] = {
        {L"acme", true},
        {L"Acme-Design-2", true},
        {std::wstring(63, L'a'), true},
        {L"aA0", true},  // the first of each allowed range
        {L"zZ9", true},  // and the last
        {L"a/", false},  // and the characters just outside them
        {L"a:", false},
        {L"a@", false},
        {L"a[", false},
        {L"a`", false},
        {L"a{", false},
        {L"", false},
        {std::wstring(64, L'a'), false},
        {L"evil.com", false},            // would move the host to another domain
        {L"evil.com/x?", false},
        {L"acme@attacker", false},       // would turn the account into user info
        {L"acme:443", false},
        {L"a b", false},
        {L"caf\u00e9", false},
        {L"acme\r\nHost: x", false},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE wants a narrow string, so each wchar_t is cut down to a char. That only
        // blurs the label of the non-ASCII case, not the check itself.
        SCOPED_TRACE(std::string(c.account.begin(), c.account.end()));
        EXPECT_EQ(tallyport::IsAccountName(c.account), c.valid);
        if (c.valid) {
            EXPECT_NO_THROW(AccountEndpoint(tallyport::kDefaultEndpointTemplate, c.account));
        } else {
            EXPECT_THROW(AccountEndpoint(tallyport::kDefaultEndpointTemplate, c.account), std::wstring);
        }
    }
}

TEST(TallyportEndpoint, PutsTheAccountIntoTheTemplate) {
    EXPECT_EQ(AccountEndpoint(tallyport::kDefaultEndpointTemplate, L"acme"),
              "https://acme.freshbooks.com/api/2.1/xml-in");
    EXPECT_EQ(AccountEndpoint("http://127.0.0.1:8080/{account}/api/2.1/xml-in", L"acme"),
              "http://127.0.0.1:8080/acme/api/2.1/xml-in");
    // A template without the {account} placeholder comes back unchanged, and the account is simply
    // not used.
    EXPECT_EQ(AccountEndpoint("https://books.example.org/xml-in", L"acme"), "https://books.example.org/xml-in");
}

TEST(TallyportEndpoint, AllowsPlainHttpOnlyToLoopbackAddresses) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://acme.freshbooks.com/api/2.1/xml-in", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost:1234/x", true},
        {"http://[::1]:1234/x", true},
        {"http://acme.freshbooks.com/api/2.1/xml-in", false},
        {"http://10.0.0.1/x", false},
        {"http://128.0.0.1/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://[::ffff:10.0.0.1]/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsAllowedAddress(c.url), c.allowed);
    }
    // A valid account does not make a plain-http template to a non-loopback host acceptable:
    // building the endpoint throws.
    EXPECT_THROW(AccountEndpoint("http://{account}.freshbooks.com/api/2.1/xml-in", L"acme"), std::wstring);
}

}  // namespace
