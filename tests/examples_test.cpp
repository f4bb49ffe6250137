// The examples of each mode: a guide of tests/examples and the page it becomes,
// byte for byte, converted by the built command with the example's options.
// `<name>.guide` is the guide, `<name>.html` its page main.html ("@SITE@" for
// "http://" and the site's host), and `<name>.console`, where there is one,
// what the command prints. An example of several pages names them: the first
// is `<name>.html`, the second `<name>.2.html` and so on.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/page_text.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = QUIRLIN_TEST_EXAMPLES;

struct Example {
    const char* name;                    // the files' name in tests/examples
    std::vector<std::string> options;    // after "<name>.guide TO <drawer>"
    std::vector<std::string> pages = {"main.html"};   // every file the command writes
};

const Example kExampleTable[] = {
    {"default", {}},
    {"full_format", {"FULLFORMAT"}},
    {"iso_8859_1", {"CHARSET=ISO-8859-1"}},
    {"utf_8", {"CHARSET=UTF-8"}},
    {"auto_utf_8", {"CHARSET=AUTO"}},
    {"auto_latin_1", {"CHARSET=AUTO"}},
    {"iso_8859_2", {"CHARSET=ISO-8859-2"}},
    {"amigapl", {"CHARSET=AmigaPL"}},
    {"windows_1250", {"CHARSET=Windows-1250"}},
    {"windows_1251", {"CHARSET=Windows-1251"}},
    {"iso_8859_5", {"CHARSET=ISO-8859-5"}},
    {"koi8_r", {"CHARSET=KOI8-R"}},
    // Links that name a node otherwise than its page does, addresses as link
    // targets, and a guide without "Main", whose Contents is its first page.
    {"links", {}, {"start.html", "fear_.html", "fl\xE4" "chen.html", "docs/intro.html", "www.amiga.org.html"}},
    {"links_single", {"SINGLEFILE"}},
};

class GuideExample : public testing::TestWithParam<Example> {};

TEST_P(GuideExample, BecomesExactlyTheExpectedPage) {
    const Example& example = GetParam();
    const std::string base = kExamples + "/" + example.name;
    ASSERT_TRUE(test::FileExists(base + ".guide")) << base << ".guide";
    ASSERT_TRUE(test::FileExists(base + ".html")) << base << ".html";
    test::ScratchDir dir;
    fs::create_directory(dir / "out");
    fs::copy_file(base + ".guide", dir / (std::string(example.name) + ".guide"));
    std::vector<std::string> args = {std::string(example.name) + ".guide", "TO", "out"};
    args.insert(args.end(), example.options.begin(), example.options.end());
    const test::CommandResult r = test::RunQuirlin(args, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const std::set<std::string> pages(example.pages.begin(), example.pages.end());
    std::set<std::string> written;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir / "out"))
        if (!entry.is_directory())
            written.insert(entry.path().lexically_relative(dir / "out").string());
    EXPECT_EQ(written, pages);
    for (std::size_t k = 0; k < example.pages.size(); ++k) {
        const std::string file = k == 0 ? base + ".html" : base + "." + std::to_string(k + 1) + ".html";
        ASSERT_TRUE(test::FileExists(file)) << file;
        const std::string page = test::ReadFile(fs::path(dir / "out") / example.pages[k]);
        const std::string expected = test::WithSite(test::ReadFile(file));
        test::ExpectSameText(page, expected, fs::path(file).filename().string());
        EXPECT_EQ(page, expected) << example.pages[k];
    }
    if (test::FileExists(base + ".console")) {
        EXPECT_EQ(r.out, test::ReadFile(base + ".console"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GuideExample, testing::ValuesIn(kExampleTable),
                         [](const auto& info) { return test::CaseName(info.param.name); });

// Every example in the folder is in the table, so none lies there untried.
TEST(GuideExamples, EveryGuideOfTheFolderIsInTheTable) {
    std::set<std::string> inTable, inFolder;
    for (const Example& example : kExampleTable)
        inTable.insert(example.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(kExamples))
        inFolder.insert(entry.path().filename().string().substr(0, entry.path().filename().string().find('.')));
    EXPECT_EQ(inFolder, inTable);
}

}  // namespace
}  // namespace quirlin
