#pragma once
// The entry points of the two connector libraries by ordinal, as the program calls them. Texts
// go in as zero-terminated wide texts; failures come out as thrown std::wstring messages.
//
// Writes through a FreshBooks stream (Save and Delete: a create, update or delete at the
// service) are not repeatable, so the connector never sends one twice by itself. When a write
// fails, its message tells the caller which of two things happened:
//   - refused: the service answered and did not carry the write out (a fail answer, an HTTP
//     error status), or the request never left (no connection could be made). The write may
//     be sent again.
//   - outcome unknown: the request went out but no readable answer came back (the connection
//     died after sending, the answer did not come in time, or it was not a valid response).
//     The service may have carried the write out. The message ends in kOutcomeUnknownNote;
//     IsOutcomeUnknown tells. Look at the service before sending the write again.
// Reads never end in an unknown outcome: a read whose kept-alive connection turned out to be
// closed is sent once more on a new connection, and any other failure is just a failure.

#include <string_view>

namespace quillmere::ledgerWeave {
class DataStream;
}

namespace connector_exports {

using DataStream = quillmere::ledgerWeave::DataStream;

// libtallyport.so
inline constexpr unsigned kTallyportGetFreshbooksStream = 3;
inline constexpr unsigned kTallyportCheckForNewerVersion = 5;
inline constexpr unsigned kTallyportInitProgram = 8;
inline constexpr int kNewestVersionChars = 29;  // the longest newest-version text
using TallyportGetStreamFn = DataStream* (*)(const wchar_t* account, const wchar_t* token);
using CheckForNewerVersionFn = int (*)(const wchar_t* appName, const wchar_t* second, const wchar_t* version,
                                       wchar_t* newestVersion, int flag);
using TallyportInitProgramFn = void (*)(const wchar_t* appName, const wchar_t* version);
inline constexpr std::wstring_view kOutcomeUnknownNote = L"The request may have reached FreshBooks.";
inline bool IsOutcomeUnknown(std::wstring_view message) {
    return message.ends_with(kOutcomeUnknownNote);
}
// A request that FreshBooks answered with a fail answer (it gave or carried out nothing, and
// said why): the message begins with kRefusedHead.
inline constexpr std::wstring_view kRefusedHead = L"FreshBooks refused the request";
inline bool IsRefused(std::wstring_view message) {
    return message.starts_with(kRefusedHead);
}

// libbillport.so
inline constexpr unsigned kBillportGetBlinksaleStream = 3;
using BillportGetStreamFn = DataStream* (*)(const wchar_t* account, const wchar_t* user, const wchar_t* password);

// The optional export, by name, called just before a library is unloaded.
inline constexpr const char* kReleaseAllSymbol = "ReleaseAll_COMObjects";
using ReleaseAllFn = void (*)();

}  // namespace connector_exports
