/*
 * Holds the state that option tests share: one desktop state, one run record and the list of
 * messages shown. The global references alias members of the desktop state, so a change through
 * `options` is seen by code that reads the desktop. Both the requester hook and the console's
 * message hook append to the same list, which keeps the messages in order. The fixture resets
 * before hooking and unhooks before resetting again.
 */
#include "tests/support/option_set_fixture.h"

#include <memory>

#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/requester.h"
#include "tests/support/desktop_fixture.h"

namespace quirlin {

// The function builds its static on the first call, so the state exists before this reference
// binds to it.
OptionSet& options = test::TestDesktop().options;
std::array<GadgetState, kGadgetCount>& SettingsGadgets = test::TestDesktop().gadgets;
SettingsWindowState& SettingsWindow = test::TestDesktop().window;
std::string& ProgramIconPath = test::TestDesktop().programIconPath;
std::string& UserIconPath = test::TestDesktop().userIconPath;

}  // namespace quirlin

namespace quirlin::test {

DesktopState& TestDesktop() {
    // Lent to the window's code for the whole test program, as the desktop
    // program's main lends its own.
    static DesktopState desktop;
    // Declared after `desktop`, so it is destroyed first and never outlives what it refers to.
    static DesktopBinding binding(desktop);
    return desktop;
}

namespace {

std::vector<std::string> shownMessages;
std::unique_ptr<Run> testRun;

int RecordMessage(const char* /*title*/, const char* body, const char* /*gadget*/) {
    shownMessages.emplace_back(body);
    return 0;
}

}  // namespace

void ResetRunState() {
    options = OptionSet{};
    // Replaces the record, so a reference kept from an earlier TestRun() dangles after a reset.
    testRun = std::make_unique<Run>(options, TestConsole());
    sys::SetSignal(0, sys::SIGBREAKF_CTRL_C);
    shownMessages.clear();
}

const std::vector<std::string>& ShownMessages() { return shownMessages; }

const RunConsole& TestConsole() {
    static const RunConsole console = [] {
        RunConsole recording;
        recording.message = [](const std::string& text) { shownMessages.push_back(text); };
        return recording;
    }();
    return console;
}

Run& TestRun() {
    if (!testRun)
        testRun = std::make_unique<Run>(options, TestConsole());
    // Copied on each call, so an option set after SetUp still reaches the run.
    testRun->options = options;
    return *testRun;
}

void OptionSetFixture::SetUp() {
    ResetRunState();
    sys::SetRequesterHook(RecordMessage);
}

void OptionSetFixture::TearDown() {
    sys::SetRequesterHook(nullptr);
    ResetRunState();
}

}  // namespace quirlin::test
