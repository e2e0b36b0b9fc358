#pragma once
// Where the connector sends an account's API calls.
//
// The address is a template in which "{account}" stands for the account name; by default
// "https://{account}.freshbooks.com/api/2.1/xml-in". The environment variable
// HG_FRESHBOOKS_ENDPOINT replaces it (a compatible service elsewhere, or a local one for tests).
// Only https is accepted, except plain http to this machine's loopback addresses.

#include <chrono>
#include <string>
#include <string_view>

namespace tallyport {

inline constexpr const char* kDefaultEndpointTemplate = "https://{account}.freshbooks.com/api/2.1/xml-in";
inline constexpr const char* kEndpointVariable = "HG_FRESHBOOKS_ENDPOINT";
inline constexpr const char* kTimeoutVariable = "HG_FRESHBOOKS_TIMEOUT_MS";
inline constexpr std::chrono::milliseconds kDefaultTimeout{60000};

// An account name becomes part of a host name: 1 to 63 ASCII letters, digits and hyphens.
bool IsAccountName(std::wstring_view account);

// The template from the environment, or the default one.
std::string EndpointTemplateFromEnvironment();

// The time a request may take, from the environment (milliseconds), or the default.
std::chrono::milliseconds TimeoutFromEnvironment();

// The API address of an account. Throws std::wstring when the account name is not a valid
// name or when the resulting address is neither https nor http to a loopback address.
std::string AccountEndpoint(const std::string& endpointTemplate, std::wstring_view account);

// True for https, and for http whose host is localhost, 127.0.0.0/8 or ::1.
bool IsAllowedAddress(const std::string& url);

}  // namespace tallyport
