/*
 * Records in a registry key, for each local item, the new id it is written back with, so that a
 * later run can look it up. Each value name joins the object type, the lower-cased account and the
 * local id, the last two hex-encoded from UTF-8. Find reports nothing when the value is missing,
 * unreadable or empty. Note reports whether the write succeeded, and StrikeOut deletes the value.
 */
#include "sync/dialog/write_back_journal.h"

#include <cwctype>

#include "platform/numbers.h"
#include "platform/qt/registry.h"
#include "platform/text.h"

namespace syncrun {
namespace {

// Hex digits of the UTF-8 bytes: value names may not hold the separators of the settings file.
std::wstring Hex(const std::wstring& text) {
    // Each byte becomes two digits, high nibble first; for example, byte 0x4A becomes "4a".
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (unsigned char c : platform::WideToUtf8(text)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Accounts are the same whatever their letter case, as the connection manager compares them.
std::wstring ValueName(int objectType, const std::wstring& account, const std::wstring& localId) {
    return L"t" + platform::FormatLong(objectType) + L"_" + Hex(Lower(account)) + L"_" + Hex(localId);
}

}  // namespace

WriteBackJournal::WriteBackJournal(std::wstring registryKey) : key_(std::move(registryKey)) {}

std::wstring WriteBackJournal::DefaultKey() { return L"Software\\Quillmere\\LedgerWeave\\PendingWriteBacks"; }

std::optional<std::wstring> WriteBackJournal::Find(int objectType, const std::wstring& account,
                                                   const std::wstring& localId) const {
    std::wstring newId;
    // An empty stored id counts as absent, so a note made with an empty newId is never found.
    if (platform::ReadRegistryString(key_, ValueName(objectType, account, localId), newId) != platform::kRegistryOk ||
        newId.empty())
        return std::nullopt;
    return newId;
}

bool WriteBackJournal::Note(int objectType, const std::wstring& account, const std::wstring& localId,
                            const std::wstring& newId) {
    return platform::WriteRegistryString(key_, ValueName(objectType, account, localId), newId) ==
           platform::kRegistryOk;
}

void WriteBackJournal::StrikeOut(int objectType, const std::wstring& account, const std::wstring& localId) {
    // The result of the delete is not checked.
    platform::DeleteRegistryValue(ValueName(objectType, account, localId), key_);
}

}  // namespace syncrun
