/*
 * Checks that two TempDirs get different existing folders, and that leaving the scope removes one
 * together with a file in its subfolder.
 */
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(TempDir, IsFreshAndRemovedWithItsContents) {
    std::filesystem::path kept;
    {
        testsupport::TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        ASSERT_TRUE(std::filesystem::is_directory(a.path()));
        std::filesystem::create_directories(a / "sub");
        std::ofstream(a.path() / "sub" / "f.txt") << "x";
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
