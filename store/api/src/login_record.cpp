/*
 * Holds a login's fixed-size record as raw bytes: three 32-bit flags and four text fields of
 * UTF-16 units, all little-endian, at offsets the header fixes. FromBytes loads stored bytes, and
 * Set, SetText and SetInt write fields in place. Set checks all four texts before its first write,
 * so a text refused by that check leaves the record as it was.
 */
#include "store/api/login_record.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "store/api/out_text.h"

namespace stowkeeper {

LoginRecord::LoginRecord() { bytes_.fill(0); }

// A null pointer gives an all-zero record. Longer input is cut at kSize bytes, and shorter input
// leaves the tail zero.
LoginRecord LoginRecord::FromBytes(const unsigned char* bytes, std::size_t n) {
    LoginRecord record;
    if (bytes)
        std::copy(bytes, bytes + std::min<std::size_t>(n, kSize), record.bytes_.begin());
    return record;
}

void LoginRecord::Set(const std::wstring& provider, const std::wstring& account, const std::wstring& user,
                      const std::wstring& password, int rememberUser, int rememberPassword, int autoLogin) {
    CheckUtf16Length(provider, kMaxTextUnits, L"The provider");
    CheckUtf16Length(account, kMaxTextUnits, L"The account name");
    CheckUtf16Length(user, kMaxTextUnits, L"The user");
    CheckUtf16Length(password, kMaxTextUnits, L"The password");
    // The flags are written only after all four length checks have passed, so a refused text stops
    // Set before anything changes.
    SetInt(kRememberUserOffset, rememberUser);
    SetInt(kRememberPasswordOffset, rememberPassword);
    SetInt(kAutoLoginOffset, autoLogin);
    SetText(kProviderOffset, provider, L"The provider");
    SetText(kAccountOffset, account, L"The account name");
    SetText(kUserOffset, user, L"The user");
    SetText(kPasswordOffset, password, L"The password");
}

std::wstring LoginRecord::Text(int offset) const {
    std::u16string units;
    // Reads at most kTextUnits units and stops at the first zero unit: bytes 41 00 42 00 00 00
    // give "AB". A field with no zero unit yields all kTextUnits units.
    for (int i = 0; i < kTextUnits; ++i) {
        // The first byte of each unit is the low one.
        const char16_t unit = static_cast<char16_t>(bytes_[offset + 2 * i] | bytes_[offset + 2 * i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return platform::Utf16ToWide(units);
}

void LoginRecord::SetText(int offset, const std::wstring& text, const wchar_t* what) {
    CheckUtf16Length(text, kMaxTextUnits, what);
    const std::u16string units = platform::WideToUtf16(text);
    unsigned char* field = bytes_.data() + offset;
    // The whole field is zeroed first, so a shorter new text leaves no tail of the old one. The
    // zero units after it end the text for Text().
    std::fill(field, field + 2 * kTextUnits, 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
        field[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        field[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
}

int LoginRecord::Int(int offset) const {
    const std::uint32_t value = std::uint32_t(bytes_[offset]) | std::uint32_t(bytes_[offset + 1]) << 8 |
                                std::uint32_t(bytes_[offset + 2]) << 16 | std::uint32_t(bytes_[offset + 3]) << 24;
    // Bit 31 makes the value negative: bytes FF FF FF FF read back as -1, the same bytes SetInt
    // writes for -1.
    return static_cast<int>(value);
}

void LoginRecord::SetInt(int offset, int value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes_[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace stowkeeper
