/*
 * Holds one replaceable callback that loads the Goto menus; running it does nothing while no
 * callback is set.
 */
#include "app/timer_hooks.h"

#include <utility>

namespace {

std::function<void()>& GotoMenusLoader() {
    static std::function<void()> loader;
    return loader;
}

}  // namespace

void SetGotoMenusLoader(std::function<void()> loader) { GotoMenusLoader() = std::move(loader); }

void RunGotoMenusLoader() {
    if (const auto& loader = GotoMenusLoader())
        loader();
}
