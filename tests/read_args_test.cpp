// The keyword-template parser against the command's own template.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/option_set.h"
#include "engine/option_table.h"
#include "system/read_args.h"

namespace quirlin {
namespace {

struct Parsed {
    bool ok = false;
    OptionSet set;
};

// Parses into a fresh option set that holds the label defaults, as a shell start does.
Parsed Parse(const std::vector<std::string>& args, std::unique_ptr<sys::RDArgs>& keep) {
    Parsed result;
    SetLabelDefaults(result.set);
    keep = ParseArguments(result.set, args);
    result.ok = keep != nullptr;
    return result;
}

std::string Text(const char* slot) { return slot ? slot : "<absent>"; }

struct TextCase {
    std::vector<std::string> args;
    const char* OptionSet::*slot;
    const char* expected;  // nullptr: absent
};

const TextCase kTextCases[] = {
    {{"doc.guide"}, &OptionSet::FILE, "doc.guide"},
    {{"doc.guide", "TO", "out"}, &OptionSet::TO, "out"},
    {{"doc.guide", "TO=out"}, &OptionSet::TO, "out"},
    {{"doc.guide", "to=out"}, &OptionSet::TO, "out"},
    {{"TO", "out", "doc.guide"}, &OptionSet::FILE, "doc.guide"},
    {{"doc.guide", "TO="}, &OptionSet::TO, ""},
    {{"doc.guide", "URL", "http://a.b/"}, &OptionSet::HOMEURL, "http://a.b/"},
    {{"doc.guide", "HOMEURL=http://a.b/"}, &OptionSet::HOMEURL, "http://a.b/"},
    {{"doc.guide", "FIND", "Look"}, &OptionSet::FIND, "Look"},
    {{"doc.guide", "search=Look"}, &OptionSet::FIND, "Look"},
    {{"doc.guide", "FINDURL=x"}, &OptionSet::SEARCHURL, "x"},
    {{"doc.guide", "LA", "docs/"}, &OptionSet::LINKADD, "docs/"},
    {{"doc.guide", "BAR= - "}, &OptionSet::BAR, " - "},
    {{"doc.guide", "TO", "a", "TO", "b"}, &OptionSet::TO, "b"},
    {{"doc.guide", "CSS=a=b"}, &OptionSet::CSS, "a=b"},
    {{"FILE=doc.guide"}, &OptionSet::FILE, "doc.guide"},
    // A value that looks like a keyword is still the keyword's value.
    {{"doc.guide", "TO", "IMAGES"}, &OptionSet::TO, "IMAGES"},
    // The label defaults survive a parse that does not name them.
    {{"doc.guide"}, &OptionSet::PREV, "&lt; Browse"},
    {{"doc.guide"}, &OptionSet::NEXT, "Browse &gt;"},
    {{"doc.guide"}, &OptionSet::BAR, " | "},
    {{"doc.guide"}, &OptionSet::RETRACE, nullptr},
    {{"doc.guide", "PREV=Back"}, &OptionSet::PREV, "Back"},
    {{"doc.guide", "PREV=Back"}, &OptionSet::HOME, "Home"},
};

TEST(ReadArgs, FillsTextSlots) {
    for (const TextCase& c : kTextCases) {
        std::unique_ptr<sys::RDArgs> keep;
        Parsed p = Parse(c.args, keep);
        ASSERT_TRUE(p.ok) << testing::PrintToString(c.args);
        EXPECT_EQ(Text(p.set.*c.slot), Text(c.expected)) << testing::PrintToString(c.args);
    }
}

TEST(ReadArgs, SwitchesByEitherName) {
    struct SwitchCase {
        const char* arg;
        long OptionSet::*slot;
    };
    const SwitchCase cases[] = {
        {"VER", &OptionSet::VERBATIM},  {"verbatim", &OptionSet::VERBATIM}, {"IMG", &OptionSet::IMAGES},
        {"Images", &OptionSet::IMAGES}, {"FTR", &OptionSet::FOOTER},        {"NL", &OptionSet::NOLINKS},
        {"NE", &OptionSet::NOEMAIL},    {"NW", &OptionSet::NOWARN},         {"SF", &OptionSet::SINGLEFILE},
        {"NOHTML", &OptionSet::NOHTML}, {"noauto", &OptionSet::NOAUTO},     {"MSDOS", &OptionSet::MSDOS},
    };
    for (const SwitchCase& c : cases) {
        std::unique_ptr<sys::RDArgs> keep;
        Parsed p = Parse({"doc.guide", c.arg}, keep);
        ASSERT_TRUE(p.ok) << c.arg;
        EXPECT_NE(p.set.*c.slot, 0) << c.arg;
        // Only the named switch is on.
        int on = 0;
        for (const OptionRow& slot : OptionTable()) {
            if (slot.flag && p.set.*slot.flag)
                ++on;
        }
        EXPECT_EQ(on, 1) << c.arg;
    }
}

TEST(ReadArgs, FileAloneLeavesEverySwitchOff) {
    std::unique_ptr<sys::RDArgs> keep;
    Parsed p = Parse({"doc.guide"}, keep);
    ASSERT_TRUE(p.ok);
    for (const OptionRow& slot : OptionTable()) {
        if (slot.flag) {
            EXPECT_EQ(p.set.*slot.flag, 0);
        }
    }
}

TEST(ReadArgs, RefusesWhatDoesNotFit) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                   // no FILE
        {"TO", "out"},                        // no FILE
        {"a.guide", "b.guide"},               // a second file
        {"a.guide", "TO"},                    // keyword without its value
        {"a.guide", "NOSUCH=1", "x"},         // FILE and a surplus word
        {"a.guide", "IMAGES=yes"},            // a switch takes no value
        {"a.guide", "PREV"},                  // keyword at the end
    };
    for (const auto& args : cases) {
        std::unique_ptr<sys::RDArgs> keep;
        Parsed p = Parse(args, keep);
        EXPECT_FALSE(p.ok) << testing::PrintToString(args);
        // A failed parse writes nothing.
        EXPECT_EQ(p.set.FILE, nullptr) << testing::PrintToString(args);
    }
}

TEST(ReadArgs, KeywordNamesMatchWholeNamesOnly) {
    // "TOO" is no keyword: it is the file name.
    std::unique_ptr<sys::RDArgs> keep;
    Parsed p = Parse({"TOO"}, keep);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Text(p.set.FILE), "TOO");
    EXPECT_EQ(p.set.TO, nullptr);
}

}  // namespace
}  // namespace quirlin
