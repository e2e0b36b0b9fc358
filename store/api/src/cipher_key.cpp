/*
 * Yields the TEA key that enciphers stored credentials. When the per-user setting named by
 * kCipherKeySetting holds text, that text must be 32 hex digits; when it is missing or empty, the
 * key comes from the built-in bytes. Both paths end in KeyFromBytes, which packs 16 bytes into
 * four 32-bit words.
 */
#include "store/api/cipher_key.h"

#include <string>

#include "store/api/user_settings.h"

namespace stowkeeper {
namespace {

constexpr unsigned char kBuiltInKey[16] = {0x5a, 0x1c, 0x9e, 0x47, 0xb3, 0x08, 0xd2, 0x6f,
                                           0x91, 0xe4, 0x3b, 0x7a, 0x0c, 0x55, 0xe8, 0x21};

// Word w is made from bytes 4w to 4w+3, with the first byte lowest: bytes 01 02 03 04 give
// 0x04030201.
TeaKey KeyFromBytes(const unsigned char bytes[16]) {
    TeaKey key{};
    for (int w = 0; w < 4; ++w) {
        const unsigned char* p = bytes + 4 * w;
        key.words[w] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24;
    }
    return key;
}

// Gives 0 to 15 for a digit in either case and -1 for any other character, which ParseCipherKey
// takes as a refusal.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

}  // namespace

TeaKey DefaultCipherKey() { return KeyFromBytes(kBuiltInKey); }

// Exactly 32 digits, two per byte with the high digit first: "1f..." makes the first byte 0x1F.
// The key is assigned only after all 16 bytes parse, so a false return leaves it as it was.
bool ParseCipherKey(std::wstring_view hex, TeaKey& key) {
    if (hex.size() != 32)
        return false;
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    key = KeyFromBytes(bytes);
    return true;
}

// A missing or empty setting falls back to the default key, but a present, malformed one throws
// instead of falling back.
TeaKey StoreCipherKey() {
    const std::optional<std::wstring> text = ReadUserSetting(kCipherKeySetting);
    if (!text || text->empty())
        return DefaultCipherKey();
    TeaKey key{};
    if (!ParseCipherKey(*text, key))
        throw std::wstring(L"The setting StoreCipherKey must hold 32 hexadecimal digits.");
    return key;
}

}  // namespace stowkeeper
