#include "tests/support/option_set_fixture.h"

#include <memory>

#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/requester.h"

namespace quirlin::test {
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
