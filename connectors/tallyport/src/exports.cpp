// The library's entry points: its ordinal table and the optional release hook.

#include <cwchar>
#include <mutex>
#include <string>

#include "api_client.h"
#include "endpoint.h"
#include "http_transport.h"
#include "platform/shared_library.h"
#include "tally_stream.h"

namespace tallyport {
namespace {

constexpr std::size_t kVersionBufferChars = 30;  // the caller's buffer, terminator included

std::mutex programMutex;
std::string userAgent = "hourGlint";

std::wstring Text(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring();
}

// Printable ASCII only: the text goes into an HTTP header.
std::string HeaderText(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        if (c >= 0x20 && c < 0x7F)
            out.push_back(static_cast<char>(c));
    return out;
}

// Ordinal 3: the online data stream of an account, after a first request has shown that the
// service accepts the account and its token.
quillmere::ledgerWeave::DataStream* GetFreshbooksStream(const wchar_t* account, const wchar_t* token) {
    const std::wstring tokenText = Text(token);
    if (tokenText.empty())
        throw std::wstring(L"The FreshBooks authentication token is empty.");
    ClientSettings settings;
    settings.endpointTemplate = EndpointTemplateFromEnvironment();
    settings.timeout = TimeoutFromEnvironment();
    {
        std::lock_guard lock(programMutex);
        settings.userAgent = userAgent;
    }
    auto* stream = new TallyStream(ApiClient(Text(account), tokenText, std::move(settings)));
    try {
        stream->CheckAccess();
    } catch (...) {
        stream->Release();
        throw;
    }
    return stream;
}

// Ordinal 5: the newer-version check. No update service is asked and nothing is downloaded:
// the newest version known is the one the program has, so it is reported back and the program
// goes on.
int CheckForNewerVersion(const wchar_t* /*appName*/, const wchar_t* /*second*/, const wchar_t* version,
                         wchar_t* newestVersion, int /*flag*/) {
    if (newestVersion) {
        const std::wstring current = Text(version).substr(0, kVersionBufferChars - 1);
        std::wmemcpy(newestVersion, current.c_str(), current.size() + 1);
    }
    return 0;
}

// Ordinal 8: the program's name and version, sent as the User-Agent of every request.
void InitProgram(const wchar_t* appName, const wchar_t* version) {
    std::string agent = HeaderText(Text(appName));
    const std::string versionText = HeaderText(Text(version));
    if (agent.empty())
        agent = "hourGlint";
    if (!versionText.empty())
        agent += "/" + versionText;
    std::lock_guard lock(programMutex);
    userAgent = agent;
    EnsureTransport();
}

void* const kEntries[] = {
    nullptr,                                          // 0: unused
    nullptr,                                          // 1
    nullptr,                                          // 2
    reinterpret_cast<void*>(&GetFreshbooksStream),    // 3
    nullptr,                                          // 4
    reinterpret_cast<void*>(&CheckForNewerVersion),   // 5
    nullptr,                                          // 6
    nullptr,                                          // 7
    reinterpret_cast<void*>(&InitProgram),            // 8
};
const HgOrdinalTable kTable{sizeof kEntries / sizeof kEntries[0], kEntries};

}  // namespace
}  // namespace tallyport

extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void) {
    return &tallyport::kTable;
}

// Called by the program just before it unloads the library.
extern "C" HG_EXPORT void ReleaseAll_COMObjects(void) {
    tallyport::ReleaseTransport();
}
