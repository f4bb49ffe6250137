#include "tests/support/option_set_fixture.h"

#include "engine/conversion_run.h"
#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "system/break_signal.h"
#include "system/requester.h"

namespace quirlin::test {
namespace {

std::vector<std::string> shownMessages;

int RecordMessage(const char* /*title*/, const char* body, const char* /*gadget*/) {
    shownMessages.emplace_back(body);
    return 0;
}

}  // namespace

void ResetRunState() {
    options = OptionSet{};
    TextLabels = TextLabelSet{};
    StartedFromWorkbench = false;
    ArgumentsReady = false;
    UsagePrinted = false;
    MessageBuffer.clear();
    MessagesShown = 0;
    HeadFileText = nullptr;
    FootFileText = nullptr;
    sys::NewList(NodeList);
    GuideIndexName.clear();
    GuideHelpName.clear();
    sys::SetSignal(0, sys::SIGBREAKF_CTRL_C);
    shownMessages.clear();
}

const std::vector<std::string>& ShownMessages() { return shownMessages; }

void OptionSetFixture::SetUp() {
    ResetRunState();
    sys::SetRequesterHook(RecordMessage);
}

void OptionSetFixture::TearDown() {
    sys::SetRequesterHook(nullptr);
    ResetRunState();
}

}  // namespace quirlin::test
