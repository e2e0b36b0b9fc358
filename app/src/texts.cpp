/*
 * Returns fixed display texts as references to function-local statics, which are built on first
 * use and stay valid for the rest of the program.
 */
#include "app/texts.h"

const std::wstring& GetAppName() {
    static const std::wstring text = L"hourGlint";
    return text;
}

const std::wstring& GetFreshbooksDisplayName() {
    static const std::wstring text = L"Freshbooks";
    return text;
}

const std::wstring& GetOfflineDisplayName() {
    static const std::wstring text = L"Local Store";
    return text;
}

const std::wstring& GetCatchAllErrorText() {
    static const std::wstring text = L"Unexpected error occurred.";
    return text;
}
