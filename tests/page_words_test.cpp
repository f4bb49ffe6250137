// What a run tells the listener of its console (a collection's search): the
// title and every text a visitor reads on each page, each once, in every mode;
// the pages are the same bytes whether a listener is set or not.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/page_words.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// Everything told, as one text: "[page|title] text<end>" for each page, a
// character that the run's decoder read as {U+XXXX}.
struct Recorder : PageWords {
    std::string told;
    // The title comes through the same Text calls as the body, so the bar here and the bracket
    // from TitleEnded are what show where it begins and ends.
    void PageStarted(std::string_view pageName) override { told += "[" + std::string(pageName) + "|"; }
    void TitleEnded() override { told += "] "; }
    // Pieces are joined without a mark, so the tests fix the text and its order but not how it is
    // cut into calls.
    void Text(std::string_view text) override { told.append(text); }
    void Character(char32_t c) override {
        // Even eight hex digits fit: "{U+", the digits, "}" and the final zero take 13 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "{U+%04X}", static_cast<unsigned>(c));
        told += code;
    }
    void PageEnded() override { told += "<end>\n"; }
};

struct Converted {
    std::string told;
    // File name to content, so comparing two maps checks the set of pages as well as their bytes.
    std::map<std::string, std::string> files;
};

// Runs one whole conversion in a folder of its own. The switches are words looked for inside the
// string, so "single full" turns on both.
Converted Convert(const std::string& guideText, const std::string& switches, bool listen) {
    ScratchDir dir;
    const std::string guide = dir / "t.guide", drawer = dir / "out";
    test::WriteFile(guide, guideText);
    std::filesystem::create_directory(drawer);
    OptionSet options;
    SetLabelDefaults(options);
    options.FULLFORMAT = switches.find("full") != std::string::npos;
    options.SINGLEFILE = switches.find("single") != std::string::npos;
    if (switches.find("utf8") != std::string::npos)
        options.CHARSET = "UTF-8";
    // The option set keeps bare pointers, so guide and drawer must outlive the run.
    options.FILE = guide.c_str();
    options.TO = drawer.c_str();
    Recorder recorder;
    // Adapts the run's events to the recorder: TellWords turns an event into PageWords calls. It
    // holds a reference, so the recorder is declared first.
    struct Words final : RunListener {
        PageWords& words;
        explicit Words(PageWords& to) : words(to) {}
        void Event(const RunEvent& event) override { TellWords(words, event); }
    } heard(recorder);
    RunConsole console;
    console.progress = false;
    // Empty functions discard the run's output, leaving the listener and the files as the only
    // results.
    console.write = [](std::string_view) {};
    console.message = [](const std::string&) {};
    if (listen)
        console.listener = &heard;
    // ASSERT cannot be used in a function that returns a value, so a failed run is recorded and
    // its results are still returned.
    EXPECT_EQ(RunConversion(options, console), Outcome::Ok);
    Converted converted{recorder.told, {}};
    for (const auto& entry : std::filesystem::directory_iterator(drawer))
        converted.files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
    return converted;
}

// Covers the awkward spots: a label wrapped over two lines, told with a blank at the break, and a
// command still open at @endnode, told as it was written.
const std::string kGuide =
    "@database t\n@node Main \"The Title\"\n"
    "Hi @{\"the link\" link Two} and @{\"run\" system ls} end.\n"
    "Mail ann@orvandel.test or www.orvandel.example now.\n"
    "A @{\"wrapped\n"
    "label\" link Two} tail.\n"
    "An @{\"open one\n"
    "@endnode\n"
    "@node Two \"Second\"\n@{b}Bold@{ub}@{line}next\n@endnode\n";

const std::string kAccents =
    "@database t\n@node Main \"Caf\xC3\xA9\"\n\xC3\xA9t\xC3\xA9 @{\"L\xC3\xA9\" link Main} @{\"\xC3\xA0\n@endnode\n";

struct WordsCase {
    const char* what;
    const std::string* guide;
    std::string switches;
    std::string told;
};

const std::string kToldPlain =
    "[main.html|The Title] Hi the link and run end.\nMail ann@orvandel.test or www.orvandel.example now.\n"
    "A wrapped label tail.\nAn @{\"open one\n<end>\n[two.html|Second] Boldnext\n<end>\n";
// Differs from kToldPlain in one place: @{line} between Bold and next is told as a blank here, and
// as nothing there.
const std::string kToldFull =
    "[main.html|The Title] Hi the link and run end.\nMail ann@orvandel.test or www.orvandel.example now.\n"
    "A wrapped label tail.\nAn @{\"open one\n<end>\n[two.html|Second] Bold next\n<end>\n";

// The rows copy kToldPlain and kToldFull during start-up, so those strings must stay defined above
// this table. The accent rows use the same guide bytes: without CHARSET they arrive unchanged
// through Text, with UTF-8 the pair C3 A9 arrives as one Character, U+00E9.
const WordsCase kWordsCases[] = {
    {"first versions", &kGuide, "", kToldPlain},
    {"full format", &kGuide, "full", kToldFull},
    {"single file", &kGuide, "single", kToldPlain},
    {"single file full format", &kGuide, "single full", kToldFull},
    {"ISO-8859-1", &kAccents, "", "[main.html|Caf\xC3\xA9] \xC3\xA9t\xC3\xA9 L\xC3\xA9 @{\"\xC3\xA0\n<end>\n"},
    {"UTF-8", &kAccents, "utf8",
     "[main.html|Caf{U+00E9}] {U+00E9}t{U+00E9} L{U+00E9} @{\"{U+00E0}\n<end>\n"},
    {"UTF-8 full format", &kAccents, "utf8 full",
     "[main.html|Caf{U+00E9}] {U+00E9}t{U+00E9} L{U+00E9} @{\"{U+00E0}\n<end>\n"},
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.what; }

class PageWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(PageWordsTest, EveryTextOfThePagesIsToldOnce) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(Convert(*c.guide, c.switches, true).told, c.told);
}

TEST_P(PageWordsTest, PagesAreTheSameWithoutAListener) {
    const WordsCase& c = GetParam();
    // Two separate runs that differ only in the listener, so a listener that altered a page would
    // show here.
    EXPECT_EQ(Convert(*c.guide, c.switches, true).files, Convert(*c.guide, c.switches, false).files);
}

INSTANTIATE_TEST_SUITE_P(Modes, PageWordsTest, testing::ValuesIn(kWordsCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

}  // namespace
}  // namespace quirlin
