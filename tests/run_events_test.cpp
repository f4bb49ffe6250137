// The events of a run: what its listener is told, in order, with the lines of
// the guide and its bytes; and the console's warnings, which are made from
// the same events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/run.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// Turns the events of a conversion into lines of text and compares whole sequences of them.
// Convert writes a guide into a scratch folder, runs the engine with a Recorder as its listener,
// and returns the recorded lines beside the text the console was given, so that a test can hold
// one against the other. KindName and FoundName supply the words for those lines. Further tests
// build warning events by hand to check how they are grouped, and look at the failure events of a
// file that is no guide and of an unknown character set.
const char* KindName(EventKind kind) {
    switch (kind) {
    case EventKind::Progress: return "progress";
    case EventKind::CharacterSet: return "set";
    case EventKind::DocumentMeta: return "meta";
    case EventKind::NodeStart: return "node";
    case EventKind::NodeEnd: return "end";
    case EventKind::PageBegun: return "page";
    case EventKind::PageEnded: return "page-end";
    case EventKind::Link: return "link";
    case EventKind::Warning: return "warning";
    case EventKind::Failure: return "failure";
    case EventKind::TitleEnded: return "title-end";
    case EventKind::Command: return "command";
    case EventKind::Text: return "text";
    case EventKind::Address: return "address";
    case EventKind::Character: return "char";
    }
    // The switch has no default, so a compiler that checks enum switches can point at a kind added
    // later. A value outside the cases is printed as a question mark.
    return "?";
}

const char* FoundName(TargetFound found) {
    switch (found) {
    case TargetFound::None: return "none";
    case TargetFound::OwnPage: return "own";
    case TargetFound::OtherFile: return "other";
    case TargetFound::Elsewhere: return "elsewhere";
    }
    return "?";
}

// Every event as one line of text; the warnings as the console says them.
struct Recorder final : RunListener {
    std::vector<std::string> lines;
    void Event(const RunEvent& e) override {
        // Each line opens with the guide's line number and the kind. Events that belong to no line
        // of the guide show 0, as in "0 progress [Scanning AmigaGuide document]".
        std::string line = std::to_string(e.line) + " " + KindName(e.kind);
        switch (e.kind) {
        case EventKind::DocumentMeta:
            // Adds the command's word and then falls through for the bracketed text, which gives
            // "1 meta @database [T]".
            line += " " + std::string(e.word);
            [[fallthrough]];
        case EventKind::Progress:
        case EventKind::CharacterSet:
        case EventKind::Command:
        case EventKind::Text:
        case EventKind::Address:
            line += " [" + std::string(e.text) + "]";
            break;
        case EventKind::Character:
            line += " " + std::to_string(e.number);
            break;
        case EventKind::TitleEnded:
            break;
        case EventKind::NodeStart:
        case EventKind::PageBegun:
        case EventKind::PageEnded:
            // Empty fields keep their bars, so a missing title is visible: the page of node Two,
            // which has none, reads "8 page [Two|two.html|]".
            line += " [" + std::string(e.name) + "|" + std::string(e.page) + "|" + std::string(e.title) + "]";
            break;
        case EventKind::NodeEnd:
            break;
        case EventKind::Link:
            // The order is label, word, target, how it resolved, page, name. For the guide's @next
            // this gives "[|next|Gone One|own|gone_one.html|main.html]": no label, and the page
            // that holds the command in the last place.
            line += " [" + std::string(e.label) + "|" + std::string(e.word) + "|" + std::string(e.target) + "|" +
                    FoundName(e.resolved) + "|" + std::string(e.page) + "|" + std::string(e.name) + "]";
            break;
        case EventKind::Warning:
            line += " " + WarningSentence(e);
            // The sentence ends in a newline, which would break the rule of one event to a line.
            // The blank added before it means the string is never empty here.
            line.pop_back();
            break;
        case EventKind::Failure:
            // The number of the enumerator; the failure test builds its expected lines with the
            // same cast, so reordering the enum does not break it.
            line += " " + std::to_string(static_cast<int>(e.failure)) + " [" + std::string(e.name) + "]";
            break;
        }
        lines.push_back(line);
    }
};

struct Converted {
    std::vector<std::string> events;
    std::string console;
    // One string instead of a vector, because GoogleTest shows a line by line difference when two
    // strings of several lines do not match.
    std::string Stream() const {
        std::string joined;
        for (const std::string& event : events)
            joined += event + "\n";
        return joined;
    }
};

// Runs one guide from a scratch folder that is gone again on return, so the result holds copies
// alone. The optional function adjusts the options for a case; without it the label defaults
// stand.
Converted Convert(const std::string& guide, void (*set)(OptionSet&) = nullptr) {
    ScratchDir dir;
    test::WriteFile(dir / "a.guide", guide);
    const std::string file = dir / "a.guide";
    OptionSet options;
    SetLabelDefaults(options);
    options.FILE = file.c_str();
    options.TO = dir.path.c_str();
    // Called after the defaults, FILE and TO are in place, so that a case can override them.
    if (set)
        set(options);
    Recorder recorder;
    Converted out;
    RunConsole console;
    console.progress = false;
    // Appended without a separator: the line breaks in the console text are those the run wrote
    // itself.
    console.write = [&out](std::string_view text) { out.console.append(text); };
    console.message = [](const std::string&) {};
    // The recorder is borrowed and lives on this stack frame, which outlasts the run.
    console.listener = &recorder;
    (void)RunConversion(options, console);
    out.events = recorder.lines;
    return out;
}

const char* const kGuide =
    "@database T\n"
    "@author \"Ann Example\"\n"
    "@node Main \"Top\"\n"
    "@next \"Gone One\"\n"
    "@{b}Text @{\"To two\" link Two} and @{\"B\" beep}\n"
    "@{\"far\" link \"x:y/z\" 3} @{\"tab\" link\tTwo}\n"
    "@endnode\n"
    "@node Two\n"
    "@{\"open\" link\n"
    "@node two \"Again\"\n"
    "@endnode\n";

TEST(RunEvents, AGuideIsToldInTheOrderItIsReadAndWritten) {
    const Converted run = Convert(kGuide);
    const std::vector<std::string> expected = {
        "0 progress [Quirlin 3.7]",
        "0 set [ISO-8859-1]",
        "0 progress [Scanning AmigaGuide document]",
        "3 node [Main|main.html|]",
        "7 end",
        "8 node [Two|two.html|]",
        "10 end",
        "10 node [two|two.html|]",
        "10 warning Line 10: WARNING: the node of line 8 has the page two.html already; this node gets none!",
        "11 end",
        // A navigation command's target once every node is known and the links are mended.
        "4 link [|next|Gone One|own|gone_one.html|main.html]",
        "0 progress [Converting into HTML]",
        "1 meta @database [T]",
        "2 meta @author [Ann Example]",
        "3 page [Main|main.html|Top]",
        "3 text [Top]",
        "3 title-end",
        "5 command [@{b}]",
        "5 text [Text ]",
        "5 link [To two|link|Two|own|two.html|]",
        "5 text [To two]",
        "5 text [ and ]",
        "5 text [B]",
        "5 link [B|beep||none||]",
        "5 warning Line 5: WARNING: 'beep' command skipped!",
        "5 text [\n]",
        "6 link [far|link|x:y/z|elsewhere|x_y/z.html|]",
        "6 text [far]",
        "6 text [ ]",
        "6 link [tab|link|Two|own|two.html|]",
        "6 text [tab]",
        "6 text [\n]",
        "7 page-end [|main.html|]",
        "8 page [Two|two.html|]",
        "8 text []",
        "8 title-end",
        "9 text [@{\"open\" link\n]",
        "9 warning Line 9: WARNING: Unclosed link command written as text!",
        "10 page-end [|two.html|]",
        "0 progress [All finished!]",
    };
    std::string stream;
    for (const std::string& event : expected)
        stream += event + "\n";
    EXPECT_EQ(run.Stream(), stream);
}

// The console's warnings are the sentences of the warning events, in order,
// whichever part of the run gave them.
TEST(RunEvents, TheConsoleSaysEveryWarningEventAndNoOther) {
    const struct {
        const char* what;
        std::string guide;
        void (*set)(OptionSet&);
    } cases[] = {
        {"the default", kGuide, nullptr},
        {"the full format",
         "@database T\n@macro m \"$1\"\n@node Main\n@{nonsense x}@{\"L\" system y}\n@{fg nope}\n@{m}\n", [](OptionSet& o) {
             o.FULLFORMAT = 1;
         }},
        {"a set of the guide's own", "@database T\n@node Main\nbad \xC3 byte\n@endnode\n",
         [](OptionSet& o) { o.CHARSET = "UTF-8"; }},
        {"no warnings asked", kGuide, [](OptionSet& o) { o.NOWARN = 1; }},
    };
    for (const auto& c : cases) {
        const Converted run = Convert(c.guide, c.set);
        std::string said;
        for (const std::string& event : run.events) {
            const std::size_t at = event.find(" warning ");
            if (at != std::string::npos)
                said += event.substr(at + 9) + "\n";
        }
        EXPECT_EQ(run.console, said) << c.what;
        // Holds the text empty for the NOWARN case and filled for the others. Since it is gathered
        // from the events, this also shows that NOWARN silences the events and not just the
        // console.
        EXPECT_EQ(said.empty(), c.set && c.guide == kGuide) << c.what << "\n" << said;
    }
}

// A warning's group comes from its event: the line, the numbers and the page
// of another node tell no group from another, a command's or a macro's name
// does, without regard to case, and so does the set of the invalid bytes.
TEST(RunEvents, AWarningsGroupIsNamedFromItsEvent) {
    const struct {
        WarningKind kind;
        long line, number;
        const char *text, *page, *word, *label;
    } cases[] = {
        {WarningKind::NoClosingEndNode, 9, 0, "", "", "", "WARNING: No closing @endnode found!"},
        {WarningKind::PageTaken, 12, 3, "", "Main.html", "",
         "WARNING: the node of line N has the page of another node already; this node gets none!"},
        {WarningKind::PageTaken, 40, 27, "", "other'9.html", "",
         "WARNING: the node of line N has the page of another node already; this node gets none!"},
        {WarningKind::CommandSkipped, 3, 0, "System", "", "system", "WARNING: 'system' command skipped!"},
        {WarningKind::CommandSkipped, 4, 0, "m_Sub2", "", "m_sub2", "WARNING: 'm_sub2' command skipped!"},
        {WarningKind::CommandSkipped, 5, 0, "it's\\x", "", "it's\\x", "WARNING: 'it's\\x' command skipped!"},
        {WarningKind::CommandSkipped, 6, 0, "", "", "", "WARNING: '' command skipped!"},
        {WarningKind::CommandSkipped, 7, 0, "Bel\a", "", "bel\\x07", "WARNING: 'bel\\x07' command skipped!"},
        {WarningKind::UnclosedLink, 2, 0, "", "", "", "WARNING: Unclosed link command written as text!"},
        {WarningKind::MacroBudgetSpent, 8, 0, "Big", "", "big",
         "WARNING: 'big' macro: the document's macros expand too far, no more are expanded!"},
        {WarningKind::MacroTooDeep, 8, 0, "DEEP", "", "deep", "WARNING: 'deep' macro nested too deeply, dropped!"},
        {WarningKind::MacroTooFar, 8, 0, "Far", "", "far", "WARNING: 'far' macro expands too far, dropped!"},
        {WarningKind::ExpansionCut, 8, 0, "", "", "", "WARNING: 'macro' expansion cut at its bound!"},
        {WarningKind::InvalidCharacters, 0, 17, "UTF-8", "", "UTF-8",
         "WARNING: N byte sequences not valid in UTF-8 were written as U+FFFD!"},
        {WarningKind::InvalidCharacters, 0, 1, "ISO-8859-2", "", "ISO-8859-2",
         "WARNING: N byte sequences not valid in ISO-8859-2 were written as U+FFFD!"},
    };
    for (const auto& c : cases) {
        RunEvent event;
        event.kind = EventKind::Warning;
        event.warning = c.kind;
        event.line = c.line;
        event.number = c.number;
        event.text = c.text;
        event.page = c.page;
        const WarningGroup group = WarningGroupOf(event);
        EXPECT_EQ(group.kind, c.kind) << c.label;
        EXPECT_EQ(group.word, c.word) << c.label;
        // The label is made from the group alone, so it cannot let a line number or a page slip
        // back in.
        EXPECT_EQ(WarningGroupLabel(group), c.label);
    }
}

TEST(RunEvents, AFailureIsToldWithItsKindAndLine) {
    const Converted notGuide = Convert("no guide\n");
    EXPECT_EQ(notGuide.events, (std::vector<std::string>{
                                   "0 progress [Quirlin 3.7]", "0 set [ISO-8859-1]", "0 progress [Scanning AmigaGuide document]",
                                   "0 failure " + std::to_string(static_cast<int>(FailureKind::NotAGuide)) + " []",
                                   "0 failure " + std::to_string(static_cast<int>(FailureKind::Summary)) + " []"}));
    // An unknown set ends the run before the "set" event and before the scan. Its failure carries
    // the name that was asked for, and no summary follows.
    const Converted badSet = Convert(kGuide, [](OptionSet& o) { o.CHARSET = "KLINGON"; });
    EXPECT_EQ(badSet.events,
              (std::vector<std::string>{"0 progress [Quirlin 3.7]",
                                        "0 failure " + std::to_string(static_cast<int>(FailureKind::UnknownCharSet)) +
                                        " [KLINGON]"}));
}

}  // namespace
}  // namespace quirlin
