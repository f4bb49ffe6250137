#pragma once
// A test fixture that gives each test the process-wide state of a fresh process:
// an empty OptionSet, an empty node list, no document-wide targets, no pending
// break and no messages. Messages shown through ShowMessage are recorded instead
// of going to standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quirlin::test {

/// Resets the run state before and after each test.
void ResetRunState();

/// The texts ShowMessage showed since the last reset, in order.
const std::vector<std::string>& ShownMessages();

class OptionSetFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace quirlin::test
