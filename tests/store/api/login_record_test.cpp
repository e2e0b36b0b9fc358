/*
 * Tests the fixed-size login record: four texts stored as little-endian UTF-16 at byte offsets 0,
 * 510, 1020 and 1530, followed by three integer flags at 2040, 2044 and 2048. The tests round-trip
 * a record through FromBytes, check that a text of more than 254 code units makes Set throw a
 * std::wstring and leaves the record unchanged, and check that a shorter stored form reads its
 * missing bytes as zero.
 */
#include "store/api/login_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stowkeeper::LoginRecord;

TEST(LoginRecord, FieldsLieAtTheirOffsetsAsLittleEndianUtf16) {
    LoginRecord record;
    record.Set(L"fb", L"acme", L"t\u00F6ken", L"pw\U0001F600", 1, 0, 7);
    const unsigned char* b = record.Bytes();
    EXPECT_EQ(b[0], 'f');
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[510], 'a');
    // "ö" is the user's second code unit, so its low byte is at 1020 + 2.
    EXPECT_EQ(b[1020 + 2], 0xF6);  // ö
    // U+1F600 becomes the pair D83D DE00, and follows "pw", so it starts at 1530 + 4.
    EXPECT_EQ(b[1530 + 4], 0x3D);  // high surrogate D83D, low byte first
    EXPECT_EQ(b[1530 + 5], 0xD8);
    EXPECT_EQ(b[2040], 1);
    EXPECT_EQ(b[2044], 0);
    EXPECT_EQ(b[2048], 7);
    const LoginRecord back = LoginRecord::FromBytes(b, LoginRecord::kSize);
    EXPECT_EQ(back.Provider(), L"fb");
    EXPECT_EQ(back.Account(), L"acme");
    EXPECT_EQ(back.User(), L"t\u00F6ken");
    EXPECT_EQ(back.Password(), L"pw\U0001F600");
    EXPECT_EQ(back.RememberUser(), 1);
    EXPECT_EQ(back.AutoLogin(), 7);
}

TEST(LoginRecord, TextsUpTo254CodeUnitsFitLongerOnesAreRefused) {
    LoginRecord record;
    const std::wstring longest(254, L'x');
    record.Set(longest, longest, longest, longest, 1, 1, 0);
    EXPECT_EQ(record.Password(), longest);

    // 253 characters and one outside the basic plane take 255 code units.
    for (const std::wstring& tooLong : {std::wstring(255, L'x'), std::wstring(253, L'x') + L"\U0001F600"}) {
        EXPECT_THROW(record.Set(L"fb", L"acme", tooLong, L"", 1, 1, 0), std::wstring);
        EXPECT_EQ(record.User(), longest) << "a refused Set leaves the record unchanged";
    }
    try {
        record.Set(L"fb", std::wstring(300, L'a'), L"", L"", 0, 0, 0);
        FAIL();
    } catch (const std::wstring& message) {
        EXPECT_EQ(message, L"The account name is longer than 254 characters.");
    }
}

TEST(LoginRecord, ShorterStoredFormReadsMissingBytesAsZero) {
    LoginRecord full;
    full.Set(L"fb", L"acme", L"user", L"secret", 1, 1, 1);
    // Cut inside the password: its remaining units and the three flags read as zero.
    const LoginRecord cut = LoginRecord::FromBytes(full.Bytes(), 1530 + 4);
    EXPECT_EQ(cut.User(), L"user");
    EXPECT_EQ(cut.Password(), L"se");
    EXPECT_EQ(cut.RememberUser(), 0);
    EXPECT_EQ(cut.RememberPassword(), 0);
    // No bytes at all give a record with every text empty.
    const LoginRecord empty = LoginRecord::FromBytes(nullptr, 0);
    EXPECT_EQ(empty.Provider(), L"");
}

}  // namespace
