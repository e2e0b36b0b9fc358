#pragma once
// A progress that shows nothing and never asks to stop: for runs outside a test's view.

#include "sync/dialog/sync_phases.h"

namespace synctest {

class QuietProgress : public syncrun::SyncProgress {
public:
    void SetText(const std::wstring&) override {}
    void SetRange(int) override {}
    void SetPosition(int) override {}
    bool CancelRequested() override { return false; }
    QWidget* Owner() const override { return nullptr; }
};

}  // namespace synctest
