/*
 * Tests SharedLibrary against two test libraries whose paths come from build-defined macros. The
 * library with an ordinal table is checked for lookup by ordinal, for named symbols, and for
 * reloading after unload. Refusals come as a thrown std::wstring, which LoadError turns into a
 * value so each case can check that the message names the path.
 */
#include "platform/shared_library.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::SharedLibrary;

// Returns "loaded" when construction does not throw; the library is then unloaded as it leaves
// scope.
std::wstring LoadError(const std::filesystem::path& path) {
    try {
        SharedLibrary library(path);
        return L"loaded";
    } catch (const std::wstring& message) {
        return message;
    }
}

// Widens the path bytewise, which matches only where the path is ASCII.
bool Contains(const std::wstring& text, const std::string& part) {
    return text.find(std::wstring(part.begin(), part.end())) != std::wstring::npos;
}

TEST(SharedLibraryTest, FindsEntriesByOrdinal) {
    SharedLibrary library(HG_TEST_ORDINALS_LIBRARY);

    using Add = int (*)(int, int);
    using Name = const wchar_t* (*)();
    // Ordinal yields a void*, so it is cast back to the entry's function type before the call.
    const auto add = reinterpret_cast<Add>(library.Ordinal(1));
    const auto name = reinterpret_cast<Name>(library.Ordinal(3));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_STREQ(name(), L"ordinals");

    // An unused slot, an empty slot, the first index past the table and the largest unsigned value
    // must each give null.
    EXPECT_EQ(library.Ordinal(0), nullptr);   // unused
    EXPECT_EQ(library.Ordinal(2), nullptr);   // no entry
    EXPECT_EQ(library.Ordinal(4), nullptr);   // past the table
    EXPECT_EQ(library.Ordinal(~0u), nullptr);
}

TEST(SharedLibraryTest, OnlyTheTableAndNamedExportsAreVisible) {
    SharedLibrary library(HG_TEST_ORDINALS_LIBRARY);
    using Optional = int (*)();
    const auto optional = reinterpret_cast<Optional>(library.Symbol("hg_test_optional_export"));
    ASSERT_NE(optional, nullptr);
    EXPECT_EQ(optional(), 7);
    // A function not marked for export, and a name the library does not define, are not found by
    // name.
    EXPECT_EQ(library.Symbol("hg_test_hidden_function"), nullptr);
    EXPECT_EQ(library.Symbol("ReleaseAll_COMObjects"), nullptr);
    EXPECT_NE(library.Symbol("hg_ordinal_table"), nullptr);
}

TEST(SharedLibraryTest, RefusalsNameThePath) {
    const std::filesystem::path present(HG_TEST_ORDINALS_LIBRARY);
    const struct {
        const char* what;
        std::filesystem::path path;
    } cases[] = {
        {"relative path", present.filename()},
        {"missing file", present.parent_path() / "libhg_not_there.so"},
        {"not a library", std::filesystem::path(HG_TEST_BIN_DIR) / "platform_test"},
        {"library without ordinal table", HG_TEST_NO_ORDINALS_LIBRARY},
    };
    for (const auto& c : cases) {
        const std::wstring error = LoadError(c.path);
        EXPECT_NE(error, L"loaded") << c.what;
        // The message must contain the path as given.
        EXPECT_TRUE(Contains(error, c.path.string())) << c.what << ": " << std::string(error.begin(), error.end());
    }
}

// Each iteration's destructor unloads the library before the next load.
TEST(SharedLibraryTest, LoadsAgainAfterUnloading) {
    for (int i = 0; i < 3; ++i) {
        SharedLibrary library(HG_TEST_ORDINALS_LIBRARY);
        EXPECT_NE(library.Ordinal(1), nullptr);
    }
}

}  // namespace
