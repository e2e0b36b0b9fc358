#pragma once
// What the dialogs ask of the timer window without linking it: rebuilding the "Go to" menus after
// the links were saved. The timer window registers its loader at start-up; until then the call
// does nothing. Called on the GUI thread only.

#include <functional>

// Registers the loader (an empty function: none).
void SetGotoMenusLoader(std::function<void()> loader);

// Runs the registered loader, if any.
void RunGotoMenusLoader();
