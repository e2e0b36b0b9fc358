#pragma once
// Typed access to the store's own SETTINGS keys. No method opens a transaction: writers run
// inside the caller's. Reading a missing key creates it with its default.

#include <atomic>
#include <optional>
#include <string>

namespace stowkeeper {

inline constexpr const wchar_t* kSettingVersion = L"version";
inline constexpr const wchar_t* kLastAccountLoginBinId = L"LAST_ACCOUNT_LOGIN_BIN_ID";
inline constexpr const wchar_t* kLastFbClientId = L"LAST_FB_CLIENT_ID";
inline constexpr const wchar_t* kLastFbInvoiceId = L"LAST_FB_INVOICE_ID";
inline constexpr const wchar_t* kLastFbItemId = L"LAST_FB_ITEM_ID";
inline constexpr const wchar_t* kLastFbPaymentId = L"LAST_FB_PAYMENT_ID";
inline constexpr const wchar_t* kLastFbProjectId = L"LAST_FB_PROJECT_ID";
inline constexpr const wchar_t* kLastFbTaskId = L"LAST_FB_TASK_ID";
inline constexpr const wchar_t* kLastFbTimeEntryId = L"LAST_FB_TIME_ENTRY_ID";
inline constexpr const wchar_t* kSettingOffline = L"HOUR_GLINT_OFFLINE";
inline constexpr const wchar_t* kSettingDatabaseIdentity = L"DATABASE_IDENTITY";
inline constexpr const wchar_t* kSettingOfflineAccountName = L"HOUR_GLINT_OFFLINE_ACCOUNT_NAME";
// The BIN_SETTINGS row holding the enciphered user of the offline account.
inline constexpr const wchar_t* kBinSettingOfflineAccountUser = L"HOUR_GLINT_OFFLINE_ACCOUNT_USER";

class StoreSettings {
public:
    // Made on first use; it holds nothing that needs the database when it ends.
    static StoreSettings& GetInstance();

    double GetVersion();
    // One of the counter keys, "LAST_ACCOUNT_LOGIN_BIN_ID" to "LAST_FB_TIME_ENTRY_ID".
    int GetLastId(const std::wstring& counterKey);
    void SetLastId(const std::wstring& counterKey, int value);

    // Read once and kept until SetHourGlintOffline, which forgets the kept value before it writes.
    bool GetHourGlintOffline();
    void SetHourGlintOffline(bool offline);
    // The kept value, when there is one. It needs no database, so it may be read without the
    // store's lock, while another thread has the database for a long operation.
    std::optional<bool> KeptHourGlintOffline() const;

    // Forgets the kept values: the next database may hold others (at shutdown).
    void ForgetKeptValues() { offline_.store(kNotKept); }

    std::wstring GetHourGlintOfflineAccountName();
    void SetHourGlintOfflineAccountName(const std::wstring& name);

    // The database's identity, made (32 random hex digits) and stored on first use.
    std::wstring GetDatabaseIdentity();

private:
    StoreSettings() = default;

    static constexpr int kNotKept = -1;
    std::atomic<int> offline_{kNotKept};  // 0 or 1 once read
};

}  // namespace stowkeeper
