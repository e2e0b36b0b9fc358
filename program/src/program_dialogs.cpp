/*
 * Holds the program's dialogs behind one global pointer. Passing null to SetProgramDialogs
 * restores a do-nothing set, so GetProgramDialogs always returns a usable object, and a sync
 * through it reports false.
 */
#include "program/program_dialogs.h"

namespace program {
namespace {

class NoDialogs : public ProgramDialogs {
public:
    void RunSettings(QWidget*) override {}
    bool RunSync(bool, bool) override { return false; }
    void RunTimeEntriesBrowser(QWidget*) override {}
};

NoDialogs g_none;
ProgramDialogs* g_dialogs = &g_none;

}  // namespace

ProgramDialogs& GetProgramDialogs() { return *g_dialogs; }
void SetProgramDialogs(ProgramDialogs* dialogs) { g_dialogs = dialogs ? dialogs : &g_none; }

}  // namespace program
