/*
 * Tests the TEA block cipher, the TeaBuffer that runs it over a byte buffer, and the parsing of a
 * cipher key from text. The block functions are checked against fixed key, plain and cipher words
 * in both directions. The buffer tests then check three things: that bytes are read as
 * little-endian words, how capacity and the number of processed blocks follow from the input
 * length, and that deciphering the cipher text restores the input. The last test fixes the key
 * text format at exactly 32 hex digits.
 */
#include "store/api/tea_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "store/api/cipher_key.h"

namespace {

using stowkeeper::TeaBuffer;
using stowkeeper::TeaKey;

// One test case for a single 64-bit block: a four-word key, the two plain words, and the two
// cipher words the encipher function must produce from them.
struct BlockVector {
    std::uint32_t key[4];
    std::uint32_t plain[2];
    std::uint32_t cipher[2];
};

// The published TEA test vectors (words as the reference implementation reads them).
const BlockVector kVectors[] = {
    {{0, 0, 0, 0}, {0x00000000, 0x00000000}, {0x41ea3a0a, 0x94baa940}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6a2f9cf3, 0xfccf3c55}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789a}, {0x00000000, 0x00000000}, {0x34e943b0, 0x900f5dcb}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789a}, {0x01020304, 0x05060708}, {0x773dc179, 0x878a81c0}},
};

// Each vector is enciphered and the result is deciphered again, so a decipher that only inverted a
// wrong encipher would still fail the first pair of checks.
TEST(TeaCipher, BlocksMatchThePublishedVectorsBothWays) {
    for (const BlockVector& v : kVectors) {
        std::uint32_t out[2], back[2];
        stowkeeper::TeaEncipherBlock(v.plain, out, v.key);
        EXPECT_EQ(out[0], v.cipher[0]);
        EXPECT_EQ(out[1], v.cipher[1]);
        stowkeeper::TeaDecipherBlock(out, back, v.key);
        EXPECT_EQ(back[0], v.plain[0]);
        EXPECT_EQ(back[1], v.plain[1]);
    }
}

// Read as little-endian 32-bit words, these plain bytes are the fourth vector's plain words, and
// the expected bytes are its cipher words laid out the same way; a big-endian buffer would give
// different bytes.
TEST(TeaCipher, BufferReadsBlocksAsLittleEndianWords) {
    const TeaKey key{{0x01234567, 0x12345678, 0x23456789, 0x3456789a}};
    const unsigned char plain[8] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05};
    TeaBuffer buffer(plain, 8, key);
    buffer.EncryptAll();
    const unsigned char expected[8] = {0x79, 0xc1, 0x3d, 0x77, 0xc0, 0x81, 0x8a, 0x87};
    EXPECT_EQ(std::vector<unsigned char>(buffer.GetData(), buffer.GetData() + 8),
              std::vector<unsigned char>(expected, expected + 8));
}

// Capacity is the length rounded down to a whole block plus one more block, and the processed
// blocks are the length rounded up to whole blocks. For example, 8 bytes give capacity 16 with one
// block processed, so the second block stays zero, and 2052 bytes give capacity 2056 with 257
// blocks.
TEST(TeaCipher, BufferSizesAndProcessedBlocks) {
    const TeaKey key = stowkeeper::DefaultCipherKey();
    struct Case {
        int n, capacity, blocks;
    };
    for (const Case c : {Case{0, 8, 0}, Case{5, 8, 1}, Case{8, 16, 1}, Case{512, 520, 64}, Case{2052, 2056, 257}}) {
        SCOPED_TRACE(c.n);
        std::vector<unsigned char> bytes(c.n, 0xA5);
        TeaBuffer buffer(bytes.data(), c.n, key);
        buffer.EncryptAll();
        EXPECT_EQ(buffer.GetLength(), c.n);
        ASSERT_EQ(buffer.GetCapacity(), c.capacity);
        // Every processed block holds cipher text; the bytes after the last one stay zero.
        for (int block = 0; block * 8 < c.capacity; ++block) {
            const unsigned char* p = buffer.GetData() + block * 8;
            // A block counts as untouched only when all eight of its bytes are zero; the input
            // bytes are 0xA5 so that copied plain text is not mistaken for padding.
            const bool allZero = std::all_of(p, p + 8, [](unsigned char b) { return b == 0; });
            EXPECT_EQ(allZero, block >= c.blocks) << "block " << block;
        }
    }
}

TEST(TeaCipher, DecipheringTheCipherTextGivesTheBytesBack) {
    std::vector<unsigned char> bytes(512);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    const TeaKey key = stowkeeper::DefaultCipherKey();
    TeaBuffer enciphered(bytes.data(), 512, key);
    enciphered.EncryptAll();
    // This guards against an EncryptAll that leaves the bytes as they were, which would make the
    // round trip below pass trivially.
    EXPECT_NE(std::vector<unsigned char>(enciphered.GetData(), enciphered.GetData() + 512), bytes);
    // A second buffer is built from the cipher text, so decryption does not depend on state left
    // in the first buffer.
    TeaBuffer deciphered(enciphered.GetData(), 512, key);
    deciphered.DecryptAll();
    EXPECT_EQ(std::vector<unsigned char>(deciphered.GetData(), deciphered.GetData() + 512), bytes);
}

TEST(TeaCipher, KeySettingTextIs32HexDigits) {
    TeaKey key{};
    // Each group of eight digits becomes one word read little-endian: "01234567" gives 0x67452301,
    // and the last group "76543210" gives 0x10325476. Upper- and lower-case digits are both
    // accepted.
    ASSERT_TRUE(stowkeeper::ParseCipherKey(L"0123456789abcdefFEDCBA9876543210", key));
    EXPECT_EQ(key.words[0], 0x67452301u);
    EXPECT_EQ(key.words[3], 0x10325476u);
    // Rejected, in order: empty text, only 16 digits, a non-hex last character, and 33 digits.
    for (const wchar_t* bad : {L"", L"0123456789abcdef", L"0123456789abcdefFEDCBA987654321g",
                               L"0123456789abcdefFEDCBA98765432100"})
        EXPECT_FALSE(stowkeeper::ParseCipherKey(bad, key)) << bad;
}

}  // namespace
