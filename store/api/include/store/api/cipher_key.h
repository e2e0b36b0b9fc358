#pragma once
// The key under which the store enciphers credentials.

#include <string_view>

#include "store/api/tea_buffer.h"

namespace stowkeeper {

// Name of the per-user setting (group "Settings" of the program's settings) that may replace
// the built-in key: 32 hexadecimal digits, the key's 16 bytes in order, each word read
// little-endian from its four bytes. Stored credentials are readable only with the key that
// wrote them.
inline constexpr const char* kCipherKeySetting = "StoreCipherKey";

// The built-in key, used while the setting is absent or empty.
TeaKey DefaultCipherKey();

// The key of 32 hexadecimal digits; false when the text is anything else.
bool ParseCipherKey(std::wstring_view hex, TeaKey& key);

// The setting's key, or the built-in one when it is absent or empty. Throws std::wstring when
// the setting holds something that is not a key.
TeaKey StoreCipherKey();

}  // namespace stowkeeper
