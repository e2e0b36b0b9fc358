#pragma once
// The credentials of a stored login: a fixed record of 2052 bytes, all integers little-endian.
//
//   offset    0  provider          255 UTF-16 code units, zero-terminated
//   offset  510  account           255 UTF-16 code units, zero-terminated
//   offset 1020  user              255 UTF-16 code units, zero-terminated
//   offset 1530  password          255 UTF-16 code units, zero-terminated
//   offset 2040  rememberUser      32-bit integer, non-zero: the user is kept
//   offset 2044  rememberPassword  32-bit integer, non-zero: the password is kept
//   offset 2048  autoLogin         32-bit integer
//
// Each text holds at most 254 code units; readers stop at the terminating zero.

#include <array>
#include <cstddef>
#include <string>

namespace stowkeeper {

class LoginRecord {
public:
    static constexpr int kSize = 2052;
    static constexpr int kTextUnits = 255;
    static constexpr int kMaxTextUnits = kTextUnits - 1;

    // All bytes zero: four empty texts, every flag 0.
    LoginRecord();

    // The record in stored form. Bytes missing from a shorter form read as zero; bytes beyond
    // kSize are ignored.
    static LoginRecord FromBytes(const unsigned char* bytes, std::size_t n);

    // Stores the three integers, then the four texts. Throws std::wstring naming the field when a
    // text takes more than 254 UTF-16 code units; the record is then unchanged.
    void Set(const std::wstring& provider, const std::wstring& account, const std::wstring& user,
             const std::wstring& password, int rememberUser, int rememberPassword, int autoLogin);

    std::wstring Provider() const { return Text(kProviderOffset); }
    std::wstring Account() const { return Text(kAccountOffset); }
    std::wstring User() const { return Text(kUserOffset); }
    std::wstring Password() const { return Text(kPasswordOffset); }
    void SetUser(const std::wstring& user) { SetText(kUserOffset, user, L"The user"); }
    void SetPassword(const std::wstring& password) { SetText(kPasswordOffset, password, L"The password"); }

    int RememberUser() const { return Int(kRememberUserOffset); }
    int RememberPassword() const { return Int(kRememberPasswordOffset); }
    int AutoLogin() const { return Int(kAutoLoginOffset); }

    const unsigned char* Bytes() const { return bytes_.data(); }

private:
    static constexpr int kProviderOffset = 0;
    static constexpr int kAccountOffset = 510;
    static constexpr int kUserOffset = 1020;
    static constexpr int kPasswordOffset = 1530;
    static constexpr int kRememberUserOffset = 2040;
    static constexpr int kRememberPasswordOffset = 2044;
    static constexpr int kAutoLoginOffset = 2048;

    std::wstring Text(int offset) const;
    void SetText(int offset, const std::wstring& text, const wchar_t* what);
    int Int(int offset) const;
    void SetInt(int offset, int value);

    std::array<unsigned char, kSize> bytes_;
};

}  // namespace stowkeeper
