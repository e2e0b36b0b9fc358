/*
 * Checks, loads and stores the notes template. CheckNotesTemplate collects every [[name]] in the
 * text. It accepts the text only if each name is one of five known variables and NOTES is among
 * them. SaveNotesTemplate stores the text only after that check passes.
 */
#include "dialogs/settings_page_notes_model.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/settings.h"

namespace {

const std::wstring kNotes = L"NOTES";

bool IsKnownVariable(const std::wstring& name) {
    static const std::array<std::wstring, 5> known{L"START_TIME", L"START_DATE", L"END_DATE", L"END_TIME", kNotes};
    return std::find(known.begin(), known.end(), name) != known.end();
}

}  // namespace

std::optional<std::wstring> CheckNotesTemplate(const std::wstring& notesTemplate) {
    std::vector<std::wstring> names;
    // The next search starts one past the last '[[', not past its ']]', so overlapping brackets
    // count twice: "[[[NOTES]]" yields the names "[NOTES" (unknown) and "NOTES".
    for (std::size_t open = notesTemplate.find(L"[["); open != std::wstring::npos;
         open = notesTemplate.find(L"[[", open + 1)) {
        const std::size_t close = notesTemplate.find(L"]]", open + 1);
        if (close == std::wstring::npos)
            return L"Missing closing tag ']]'";
        names.push_back(notesTemplate.substr(open + 2, close - (open + 2)));
    }
    // Names are checked only after the whole text was scanned, so a missing ']]' anywhere wins
    // over an unknown name before it. "[[]]" yields an empty name, which is unknown.
    bool hasNotes = false;
    for (const std::wstring& name : names) {
        if (!IsKnownVariable(name))
            return L"Unknown variable '" + name + L"'";
        hasNotes = hasNotes || name == kNotes;
    }
    if (!hasNotes)
        return L"[[NOTES]] variable not found.";
    return std::nullopt;
}

std::wstring LoadNotesTemplate() {
    const std::wstring stored = GetNotesFormat();
    // An empty stored format falls back to "[[NOTES]]", which itself passes the check.
    return stored.empty() ? L"[[" + kNotes + L"]]" : stored;
}

PageSaveResult SaveNotesTemplate(const std::wstring& notesTemplate) {
    if (auto reason = CheckNotesTemplate(notesTemplate))
        return PageRefusal{*std::move(reason), platform::BoxIcon::Error};
    SetNotesFormat(notesTemplate);
    return std::nullopt;
}
