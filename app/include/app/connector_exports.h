#pragma once
// The entry points of the two connector libraries by ordinal, as the program calls them. Texts
// go in as zero-terminated wide texts; failures come out as thrown std::wstring messages.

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

// libbillport.so
inline constexpr unsigned kBillportGetBlinksaleStream = 3;
using BillportGetStreamFn = DataStream* (*)(const wchar_t* account, const wchar_t* user, const wchar_t* password);

// The optional export, by name, called just before a library is unloaded.
inline constexpr const char* kReleaseAllSymbol = "ReleaseAll_COMObjects";
using ReleaseAllFn = void (*)();

}  // namespace connector_exports
