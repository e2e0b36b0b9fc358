#pragma once
// The local store's message boxes as the program's own: the library hands its questions to
// this hook instead of showing boxes of its own. The library calls the hook with its own lock
// held, so a box shown here keeps every other thread out of the library until it is closed.
// That is why only the GUI thread shows a box: a question from any other thread is answered No
// at once (and an error or notice from there goes to the failure log), and the library only
// asks while the program starts, before the list loader runs.

class StowkeeperDLL;

// The hook: non-zero is Yes. `context` is unused.
int AnswerStorePrompt(int kind, const wchar_t* caption, const wchar_t* text, void* context);

// Installs the hook in the library (loading it when needed).
void InstallStorePrompt(StowkeeperDLL& library);
// Removes it again, before the library goes away.
void RemoveStorePrompt(StowkeeperDLL& library);
