#pragma once
// How the store's operations report failures to the caller of an export: every failure
// becomes one thrown std::wstring.

#include <stdexcept>
#include <string>

#include "platform/text.h"
#include "store/db/object.h"

namespace stowkeeper {

inline constexpr const wchar_t* kUnexpectedErrorText = L"Unexpected error. We are sorry for the inconvenience.";

// Runs body and turns whatever it throws into a std::wstring: the persistence layer's message,
// a runtime_error's text, a thrown wide text as it is, anything else as kUnexpectedErrorText.
template <class Body>
decltype(auto) TranslateFailures(Body&& body) {
    try {
        return body();
    } catch (const FB::DbException& e) {
        throw std::wstring(e.GetMessage());
    } catch (const std::runtime_error& e) {
        throw platform::Utf8ToWide(e.what());
    } catch (const std::wstring& text) {
        throw std::wstring(text);
    } catch (...) {
        throw std::wstring(kUnexpectedErrorText);
    }
}

}  // namespace stowkeeper
