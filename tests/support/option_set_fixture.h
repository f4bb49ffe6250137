#pragma once
// A test fixture that gives each test a fresh start: an empty OptionSet, a new
// run record with no nodes and no document-wide targets, no pending break and
// no messages. Messages that a run tells are recorded instead of going to
// standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run.h"

namespace quirlin {

/// The options the tests set and run with: those of the test's desktop state
/// (tests/support/desktop_fixture.h), so that the window's code sees them too.
extern OptionSet& options;

}  // namespace quirlin

namespace quirlin::test {

/// Resets the state before and after each test.
void ResetRunState();

/// The texts that runs and ShowMessage showed since the last reset, in order.
const std::vector<std::string>& ShownMessages();

/// The console of the tests' runs: progress as in a shell start, console text
/// to standard output, messages recorded.
const RunConsole& TestConsole();

/// The run record that the tests hand to the writers: its nodes and targets
/// stay until the next reset, and its options are those that `options` holds at
/// the moment of the call.
Run& TestRun();

class OptionSetFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace quirlin::test
