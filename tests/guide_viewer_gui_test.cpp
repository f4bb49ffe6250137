// How the viewer tells a failure where a display is (offscreen here): as a
// desktop notification when one can be shown, else in a message box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "system/requester.h"
#include "tests/support/desktop_stand_ins.h"
#include "tests/support/scratch_dir.h"
#include "workbench/guide_viewer.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// Calls TellViewFailure once for each kind of notifier and checks which way the failure was told.
// The search path is narrowed to a scratch folder that holds a recording notify-send or nothing,
// and a requester hook takes the message boxes. The hook is a plain function that can't carry
// state, so the boxes are gathered in this variable, which the test empties first.
std::vector<std::string> boxes;

int TakeBox(const char* title, const char* body, const char* gadget) {
    boxes.push_back(std::string(title) + "|" + body + "|" + gadget);
    return 0;
}

struct Notifier {
    const char* name;
    int status;   // -1: there is no notify-send
    bool boxShown;
};

const Notifier kNotifiers[] = {
    {"Missing", -1, true},
    {"Failing", 1, true},
    {"Working", 0, false},
};

class ViewFailureTest : public testing::TestWithParam<Notifier> {};

TEST_P(ViewFailureTest, IsABoxOnlyWhereNoNotificationCanBeShown) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "bin");
    if (GetParam().status >= 0)
        test::WriteRecordingCommand(dir / "bin", "notify-send", dir / "told", GetParam().status);
    // Copied to a string, since the pointer from getenv may not outlive the setenv below.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    boxes.clear();
    sys::SetRequesterHook(TakeBox);
    TellViewFailure("Reader.guide does not exist.");
    sys::SetRequesterHook(nullptr);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(boxes, GetParam().boxShown ? std::vector<std::string>{"Quirlin Viewer|Reader.guide does not exist.|OK"}
                                         : std::vector<std::string>{});
    if (GetParam().status >= 0) {
        // Holds for the failing notifier too: it was asked first, and the box came after. The "--"
        // keeps a text that starts with a dash from being read as an option.
        EXPECT_EQ(test::ReadFile(dir / "told"),
                  "--app-name=Quirlin Viewer\n--icon=quirlin-gui\n--\nQuirlin Viewer\nReader.guide does not exist.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Notifiers, ViewFailureTest, testing::ValuesIn(kNotifiers),
                         [](const testing::TestParamInfo<Notifier>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quirlin
