// Gives the test program its QApplication before any test runs.
#include <gtest/gtest.h>

#include "app_test_support.h"

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { apptest::EnsureApplication(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
