/*
 * Keeps one process-wide list of registered secrets, in wide and UTF-8 forms, and masks their
 * occurrences in log text. RegisterSecret adds a secret once under a mutex and keeps both lists
 * sorted longest first. MaskSecrets and MaskSecretsA take the same mutex and replace each secret,
 * in that order, with eight asterisks.
 */
#include "app/secrets.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace {

struct SecretStore {
    std::mutex mutex;
    std::vector<std::wstring> wide;
    std::vector<std::string> narrow;
};

SecretStore& Store() {
    static SecretStore store;
    return store;
}

template <class Text>
Text MaskAll(Text text, const std::vector<Text>& secrets, const Text& mask) {
    for (const Text& secret : secrets) {
        // The next search starts just past the inserted mask, so text already masked is not
        // searched again; "abcdXabcd" with the secret "abcd" becomes "********X********".
        for (auto at = text.find(secret); at != Text::npos; at = text.find(secret, at + mask.size()))
            text.replace(at, secret.size(), mask);
    }
    return text;
}

}  // namespace

void RegisterSecret(const std::wstring& secret) {
    // Secrets shorter than four characters are not registered, so they are never masked.
    if (secret.size() < 4)
        return;
    SecretStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (std::find(store.wide.begin(), store.wide.end(), secret) != store.wide.end())
        return;
    store.wide.push_back(secret);
    store.narrow.push_back(platform::WideToUtf8(secret));
    // Longer secrets first, so that a secret inside another one never leaves a piece behind.
    auto longerFirst = [](const auto& a, const auto& b) { return a.size() > b.size(); };
    std::stable_sort(store.wide.begin(), store.wide.end(), longerFirst);
    std::stable_sort(store.narrow.begin(), store.narrow.end(), longerFirst);
}

std::wstring MaskSecrets(std::wstring text) {
    SecretStore& store = Store();
    std::lock_guard lock(store.mutex);
    return MaskAll(std::move(text), store.wide, std::wstring(L"********"));
}

std::string MaskSecretsA(std::string text) {
    SecretStore& store = Store();
    std::lock_guard lock(store.mutex);
    return MaskAll(std::move(text), store.narrow, std::string("********"));
}
