#pragma once
// Run-time libraries and their entry points by ordinal.
//
// Every library that the program loads at run time exports exactly one C function,
//     extern "C" HG_EXPORT const HgOrdinalTable* hg_ordinal_table(void);
// whose table maps each ordinal to its entry point: entries[n] for ordinal n (1 <= n < count),
// null where the library has no entry of that ordinal; entries[0] is unused. Everything else
// in such a library is built with hidden visibility, apart from optional named exports that
// a caller looks up by name.

#include <filesystem>

#define HG_EXPORT __attribute__((visibility("default")))

extern "C" {
struct HgOrdinalTable {
    unsigned count;
    void* const* entries;
};
typedef const HgOrdinalTable* (*HgOrdinalTableFunction)(void);
}

namespace platform {

inline constexpr const char* kOrdinalTableSymbol = "hg_ordinal_table";

class SharedLibrary {
public:
    // Loads the library at an absolute path (all symbols bound at once, kept local to it) and
    // fetches its ordinal table. Throws std::wstring naming the path when the path is not
    // absolute, the library cannot be loaded, or it has no ordinal table.
    explicit SharedLibrary(const std::filesystem::path& absolutePath);
    // Unloads the library: entry points fetched from it must not be used afterwards.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The entry point of ordinal n; null when the library has none.
    void* Ordinal(unsigned n) const;

    // An optional named export; null when the library has none.
    void* Symbol(const char* name) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    const HgOrdinalTable* table_ = nullptr;
};

}  // namespace platform
