// Two conversions at the same time on two threads of one process: each owns its
// run record, so each gives exactly the pages, console text and messages that
// it gives alone. The test command also runs this under ThreadSanitizer.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// Enough nodes and text that the two runs overlap for a good while.
std::string GuideText(const char* name, int nodes) {
    // The index line names the node Words, which is added after the loop, so that reference has a
    // target.
    std::string text = std::string("@database ") + name + "\n@author \"A. Writer\"\n@index Words\n";
    for (int i = 0; i < nodes; ++i) {
        text += "@node N" + std::to_string(i) + " \"Node " + std::to_string(i) + "\"\n";
        // Each of the forty lines holds a style change, a link, a web address, a mail address, two
        // bytes above 0x7F and the characters that HTML reserves. The link goes to the next node,
        // so the last one points nowhere: with 60 nodes, N59 links to N60, which is not defined.
        for (int line = 0; line < 40; ++line)
            text += "@{b}Line@{ub} " + std::to_string(line) + " of " + name +
                    ": see @{\"the next\" link N" + std::to_string(i + 1) +
                    "} or www.orvandel.example/x, mail ann@orvandel.test \xE4\xF6 <&>\n";
        text += "@{\"broken\" unknown N0}\n@endnode\n";
    }
    text += "@node Words\nThe index.\n@endnode\n";
    return text;
}

// The files are keyed by their bare names, so results from different drawers can be compared.
struct Converted {
    Outcome outcome = Outcome::Failed;
    std::string console, messages;
    std::map<std::string, std::string> files;
};

// The options point into this object's own strings and both callbacks capture this, so a Job must
// stay where it was built and outlive its run.
struct Job {
    std::string guide, drawer;
    OptionSet options;
    std::string console, messages;
    RunConsole where;

    Job(const std::string& guidePath, const std::string& drawerPath, void (*set)(OptionSet&))
        : guide(guidePath), drawer(drawerPath) {
        // The defaults go in first so that set can override them.
        SetLabelDefaults(options);
        set(options);
        options.FILE = guide.c_str();
        options.TO = drawer.c_str();
        where.write = [this](std::string_view text) { console.append(text); };
        where.message = [this](const std::string& text) { messages += text + "\n"; };
    }

    // Call this only after the run has ended, because the callbacks append to the same strings
    // without a lock.
    Converted Result(Outcome outcome) const {
        Converted c{outcome, console, messages, {}};
        for (const auto& entry : std::filesystem::directory_iterator(drawer))
            c.files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
        return c;
    }
};

void FirstOptions(OptionSet& o) {
    o.IMAGES = 1;
    o.FOOTER = 1;
    o.VERBATIM = 1;
    o.HOMEURL = "http://home.example/";
}

// None of these settings is used in FirstOptions, so an option that leaked from one run to the
// other would show in the output.
void SecondOptions(OptionSet& o) {
    o.SINGLEFILE = 1;
    o.SHOWALL = 1;
    o.NOEMAIL = 1;
    o.MSDOS = 1;
}

void ExpectSame(const Converted& together, const Converted& alone, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(together.outcome, alone.outcome);
    EXPECT_EQ(together.console, alone.console);
    EXPECT_EQ(together.messages, alone.messages);
    // Equal counts, together with each name found below, prove that the two sets of names are the
    // same, with no extra file on either side.
    ASSERT_EQ(together.files.size(), alone.files.size());
    for (const auto& [name, content] : alone.files) {
        auto it = together.files.find(name);
        ASSERT_NE(it, together.files.end()) << name;
        // A plain comparison keeps whole pages out of the failure text.
        EXPECT_TRUE(it->second == content) << name << " differs";
    }
}

TEST(ParallelRuns, TwoGuidesWithTheirOwnOptionsGiveWhatEachGivesAlone) {
    ScratchDir dir;
    // The 60 numbered nodes and Words make 61, which the later check for more than 60 files relies
    // on.
    test::WriteFile(dir / "one.guide", GuideText("one", 60));
    test::WriteFile(dir / "two.guide", GuideText("two", 45));
    for (const char* sub : {"one-alone", "two-alone", "one-both", "two-both"})
        std::filesystem::create_directory(dir / sub);

    Job oneAlone(dir / "one.guide", dir / "one-alone", FirstOptions);
    Job twoAlone(dir / "two.guide", dir / "two-alone", SecondOptions);
    const Converted expectedOne = oneAlone.Result(RunConversion(oneAlone.options, oneAlone.where));
    const Converted expectedTwo = twoAlone.Result(RunConversion(twoAlone.options, twoAlone.where));
    // The runs did something worth comparing: many pages, warnings, images.
    ASSERT_GT(expectedOne.files.size(), 60u);
    ASSERT_NE(expectedOne.console.find("command skipped"), std::string::npos);
    ASSERT_EQ(expectedTwo.files.count("main.html"), 1u);

    Job oneBoth(dir / "one.guide", dir / "one-both", FirstOptions);
    Job twoBoth(dir / "two.guide", dir / "two-both", SecondOptions);
    // Each thread writes only its own outcome, and both are read after the joins.
    Outcome first = Outcome::Failed, second = Outcome::Failed;
    std::thread a([&] { first = RunConversion(oneBoth.options, oneBoth.where); });
    std::thread b([&] { second = RunConversion(twoBoth.options, twoBoth.where); });
    a.join();
    b.join();

    ExpectSame(oneBoth.Result(first), expectedOne, "first guide");
    ExpectSame(twoBoth.Result(second), expectedTwo, "second guide");
}

}  // namespace
}  // namespace quirlin
