/*
 * Loads libbillport.so and checks that of ordinals 1 to 3 only 3 is bound. Calling it with an
 * account, a user name and a password must throw a wide-string message rather than return a
 * stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "ledgerweave/data_stream.h"
#include "platform/shared_library.h"

namespace {

using GetBlinksaleStreamFn = quillmere::ledgerWeave::DataStream* (*)(const wchar_t*, const wchar_t*, const wchar_t*);

TEST(Billport, RefusesEveryBlinksaleConnectionWithAMessage) {
    platform::SharedLibrary library(std::string(HG_TEST_BIN_DIR) + "/libbillport.so");
    auto* open = reinterpret_cast<GetBlinksaleStreamFn>(library.Ordinal(3));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(library.Ordinal(1), nullptr);
    EXPECT_EQ(library.Ordinal(2), nullptr);
    try {
        open(L"acme", L"ann", L"secret");
        FAIL() << "a Blinksale stream was returned";
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"Blinksale connections are not supported.");
    }
}

}  // namespace
