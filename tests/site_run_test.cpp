// A collection run as a whole: the pages of each guide are those a run of its
// own writes, on one thread or eight; the index and the report; a second run
// converts nothing; Ctrl-C stops every conversion and the report names what was
// left unfinished.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "site/guide_pages.h"
#include "site/site_command.h"
#include "site/site_pages.h"
#include "site/site_run.h"
#include "site/site_state.h"
#include "site/way_home.h"
#include "system/break_signal.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    // The folder is walked in no fixed order; the map sorts by path. Keys are relative to
    // `folder`, so two trees in different places compare equal with == exactly when they have the
    // same files with the same bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
    return files;
}

SiteCommand Command(const std::vector<std::string>& args) {
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand(args, error);
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here,
    // and the empty command below keeps the caller from reading an optional that holds nothing.
    EXPECT_TRUE(command) << error;
    return command ? std::move(*command) : SiteCommand{};
}

struct SiteResult {
    // Differs from the statuses the tests expect, 0 and 10, so a result that was never filled in
    // cannot pass for one of them.
    int status = -1;
    std::string console;
};

SiteResult RunCollection(const std::vector<std::string>& args, std::function<void(std::size_t)> guideDone = {}) {
    SiteResult result;
    SiteConsole console;
    console.write = [&](std::string_view text) { result.console.append(text); };
    console.error = [&](std::string_view text) { result.console.append(text); };
    console.guideDone = std::move(guideDone);
    result.status = RunSite(Command(args), console);
    return result;
}

// A guide with enough nodes that runs on several threads overlap, links to its
// own nodes and, when `other` is given, to a node of another guide.
std::string GuideText(const std::string& name, int nodes, const std::string& other = "") {
    std::string text = "@database " + name + "\n@$VER: " + name + " 1.0\n";
    // Nodes are named N0, N1 and so on, and each links to the one after it. With 5 nodes, N4 links
    // to N5, which does not exist, so each generated guide ends in a dead link of its own.
    for (int i = 0; i < nodes; ++i) {
        text += "@node N" + std::to_string(i) + " \"" + name + " node " + std::to_string(i) + "\"\n";
        // Each line joins a link, a bare web address, characters that HTML must escape, and the
        // byte E4, which is a letter in ISO-8859-1 but is not valid UTF-8 before a space.
        for (int line = 0; line < 30; ++line)
            text += "Line " + std::to_string(line) + ": @{\"next\" link N" + std::to_string(i + 1) +
                    "} www.orvandel.example \xE4 <&>\n";
        // One such link in each node. Without it the guide refers to no other file, which is what
        // lets the Plain guides be compared with a conversion outside the site.
        if (!other.empty())
            text += "@{\"other\" link \"" + other + "\"}\n";
        text += "@{\"skipped\" unknown N0}\n@endnode\n";
    }
    return text;
}

// A collection of guides in three folders, a broken one among them.
void WriteCollection(const ScratchDir& s) {
    // Makes 17 guides: twelve Plain ones, Top, Deep, Pictures, Dead and Broken. Broken fails, so a
    // full run converts 16. The tests below write these counts into their expected texts, so a
    // guide added here changes them.
    fs::create_directories(s / "src/a/b");
    fs::create_directories(s / "src/pics");
    for (int i = 0; i < 12; ++i)
        WriteFile(s / ("src/a/Plain" + std::to_string(i) + ".guide"), GuideText("Plain" + std::to_string(i), 20));
    // Top and Deep link to each other in two ways. Top goes down by a relative path in the right
    // case. Deep sits two folders down, so its two leading slashes climb to src, and it spells
    // both the file and the node in lower case.
    WriteFile(s / "src/Top.guide", GuideText("Top", 5, "a/b/Deep.guide/N1"));
    WriteFile(s / "src/a/b/Deep.guide", GuideText("Deep", 5, "//top.guide/n0"));
    // One leading slash climbs from src/a to src. The link says Logo.iff while the file is
    // logo.iff, so the picture is found only if case is ignored.
    WriteFile(s / "src/a/Pictures.guide", GuideText("Pictures", 2, "/pics/Logo.iff/main"));
    WriteFile(s / "src/a/Dead.guide", GuideText("Dead", 2, "missing.guide/main"));
    // The first node is good and the second has a path for a name. Its page would lie outside the
    // destination, which makes the conversion fail after a page has been written.
    WriteFile(s / "src/a/Broken.guide", "@database Broken\n@node Main\nx\n@endnode\n@node /etc/nope\n@endnode\n");
    // FORM and ILBM, eight bytes apart, are the marks of an IFF picture.
    WriteFile(s / "src/pics/logo.iff", "FORM....ILBM");
    WriteFile(s / "src/notes.txt", "not a guide\n");
}

TEST(SiteRunTest, PagesOfEachGuideAreThoseARunOfItsOwnWritesOnOneThreadOrEight) {
    ScratchDir s;
    WriteCollection(s);
    const SiteResult one = RunCollection({s / "src", "TO", s / "one", "-j", "1"});
    const SiteResult eight = RunCollection({s / "src", "TO=" + (s / "eight"), "-j8"});
    EXPECT_EQ(one.status, 10) << one.console;   // the broken guide
    EXPECT_EQ(eight.status, 10);
    EXPECT_EQ(one.console, eight.console.substr(0, eight.console.find("Index:")) +
                               one.console.substr(one.console.find("Index:")));
    std::map<std::string, std::string> filesOne = FilesBelow(s / "one"), filesEight = FilesBelow(s / "eight");
    filesOne.erase(".quirlin-site/state");
    filesEight.erase(".quirlin-site/state");
    EXPECT_EQ(filesOne, filesEight);

    // A guide without links to other files: exactly what a run of its own
    // writes with the site's defaults and the site's additions to each page.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "Plain" + std::to_string(i) + ".guide";
        const std::string alone = s / ("alone" + std::to_string(i));
        fs::create_directories(alone);
        OptionSet options;
        SetLabelDefaults(options);
        const std::string guide = s / ("src/a/" + name);
        options.FILE = guide.c_str();
        options.TO = alone.c_str();
        options.FULLFORMAT = 1;
        options.CHARSET = "AUTO";
        RunConsole quiet;
        quiet.progress = false;
        quiet.write = [](std::string_view) {};
        quiet.webPageNames = quiet.webCommandButtons = true;
        FramePages(quiet, "a/" + name);
        LanguageChoice languages;
        languages.guesser = sys::MakeLanguageGuesser();
        FrameWebPages(quiet, "a/" + name, fs::canonical(guide), languages);
        ASSERT_EQ(RunConversion(options, quiet), Outcome::Ok);
        EXPECT_EQ(FilesBelow(alone), FilesBelow(s / ("eight/a/" + name))) << name;
    }
}

TEST(SiteRunTest, LinksBetweenGuidesLeadToTheirPagesAndPicturesToTheirCopies) {
    ScratchDir s;
    WriteCollection(s);
    RunCollection({s / "src", "TO", s / "site"});
    // A guide's pages lie in a folder named after its file, so a page of Top is one folder down:
    // one step up reaches the root, then the path leads to Deep. The node N1 has its page under
    // the lower-case name n1.html.
    EXPECT_NE(ReadFile(s / "site/Top.guide/n0.html").find("<a href=\"../a/b/Deep.guide/n1.html\">other</a>"),
              std::string::npos);
    // A page of Deep is three folders down, in a, b and Deep.guide, hence three steps up. The link
    // said top.guide; the address has the spelling of the file on disk.
    EXPECT_NE(ReadFile(s / "site/a/b/Deep.guide/n0.html").find("<a href=\"../../../Top.guide/n0.html\">other</a>"),
              std::string::npos);
    // Two steps up from a/Pictures.guide. The link leads to the picture file itself, so the node
    // name main at the end of the target is dropped.
    EXPECT_NE(ReadFile(s / "site/a/Pictures.guide/n0.html").find("<a href=\"../../pics/logo.iff\">other</a>"),
              std::string::npos);
    EXPECT_EQ(ReadFile(s / "site/pics/logo.iff"), "FORM....ILBM");
    // What leads nowhere stays as a run of its own writes it.
    EXPECT_NE(ReadFile(s / "site/a/Dead.guide/n0.html").find("<a href=\"missing.guide/main.html\">other</a>"),
              std::string::npos);
    // It does not begin like a guide and no guide links to it, so it is neither converted nor
    // copied.
    EXPECT_FALSE(fs::exists(s / "site/notes.txt"));
}

TEST(SiteRunTest, IndexListsEveryGuideByFolderAndTheReportEveryOutcome) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/Main.guide", "@database Main.guide\n@$VER: Main 2.1 (1.2.96)\n@node Main \"The <main> page\"\n"
                                   "@{\"on\" link docs/Tut.guide/Start} @{\"off\" link gone.guide/main 3}\n@endnode\n");
    WriteFile(s / "src/docs/Tut.guide", "@database Tutorial\n@node Start \"Starting out\"\n@{\"x\" hop y}\n@endnode\n");
    WriteFile(s / "src/docs/Bad.guide", "@database Bad\n@node Main\nx\n@endnode\n@node /etc/nope\n@endnode\n");
    // Sorted without regard to case; a title that says nothing gives way to the
    // database name or the file name; a folder with no guide of its own.
    WriteFile(s / "src/docs/alpha.guide", "@database alpha\n@node Main \"Alpha\"\n@endnode\n");
    fs::create_directories(s / "src/apps/sub");
    WriteFile(s / "src/apps/sub/Zeta.guide", "@database\n@node Main \" contents \"\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "BODY=bgcolor=\"#ffffff\""});
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(ReadFile(s / "site/index.html"),
              "<!DOCTYPE html>\n"
              "<html lang=\"en\">\n"
              "<head>\n"
              "<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<title>Guides</title>\n"
              "<meta name=\"description\" content=\"The 5 guides of this site by folder, and a search.\">\n"
              "<meta name=\"Generator\" content=\"Quirlin 3.7 (http://www.orvandel.example/quirlin/)\">\n"
              "<link rel=\"icon\" href=\"favicon.svg\" type=\"image/svg+xml\">\n"
              "<link rel=\"stylesheet\" href=\"quirlin.css\">\n"
              "</head>\n"
              "<body bgcolor=\"#ffffff\">\n"
              "<nav class=\"own\" aria-label=\"Site\">\n"
              "<form action=\"search.html\" method=\"get\" role=\"search\"><input type=\"search\" name=\"q\" size=\"30\" aria-label=\"Words to look for\"> <input type=\"submit\" value=\"Search\"></form>\n"
              "</nav>\n"
              "<main class=\"own\">\n"
              "<h1>Guides</h1>\n"
              "<nav aria-label=\"Folders\">\n"
              "<ul class=\"folders\">\n"
              "<li><a href=\"#f-\">/</a></li>\n"
              "<li><a href=\"#f-apps\">apps/</a></li>\n"
              "<li><a href=\"#f-docs\">docs/</a></li>\n"
              "</ul>\n"
              "</nav>\n"
              "<h2 id=\"f-\">/</h2>\n"
              "<ul class=\"guides\">\n"
              "<li><a id=\"g-Main.guide\" href=\"Main.guide/main.html\">Main.guide</a>: The &lt;main&gt; page <small>Main 2.1 (1.2.96), database Main.guide</small></li>\n"
              "</ul>\n"
              "<h2 id=\"f-apps_2Fsub\"><span id=\"f-apps\"></span>apps/sub/</h2>\n"
              "<ul class=\"guides\">\n"
              "<li><a id=\"g-apps_2Fsub_2FZeta.guide\" href=\"apps/sub/Zeta.guide/main.html\">Zeta.guide</a></li>\n"
              "</ul>\n"
              "<h2 id=\"f-docs\">docs/</h2>\n"
              "<ul class=\"guides\">\n"
              "<li><a id=\"g-docs_2Falpha.guide\" href=\"docs/alpha.guide/main.html\">alpha.guide</a>: Alpha <small>database alpha</small></li>\n"
              "<li><a id=\"g-docs_2FBad.guide\">Bad.guide</a> <em>(not converted)</em>: Bad <small>database Bad</small></li>\n"
              "<li><a id=\"g-docs_2FTut.guide\" href=\"docs/Tut.guide/start.html\">Tut.guide</a>: Starting out <small>database Tutorial</small></li>\n"
              "</ul>\n"
              "<p>5 guides. <a href=\"report.html\">Report</a></p>\n"
              "</main>\n"
              "<footer class=\"own\">\n"
              "<hr>\n"
              "<p>Converted using <a href=\"http://www.orvandel.example/quirlin/\">Quirlin 3.7</a></p>\n"
              "</footer>\n"
              "</body>\n"
              "</html>\n");
    // Failed guides first, the dead links by cause, the warnings by kind, then
    // each guide by folder with its dead links on the pages they are on; no
    // path of the machine.
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_EQ(report.substr(report.find("<main")),
              "<main class=\"own\">\n"
              "<h1>Report</h1>\n"
              "<table>\n"
              "<tr><td>Guides</td><td class=\"n\">5</td></tr>\n"
              "<tr><td>Converted</td><td class=\"n\">4</td></tr>\n"
              "<tr><td>Converted by this run</td><td class=\"n\">4</td></tr>\n"
              "<tr><td>Kept from the last run</td><td class=\"n\">0</td></tr>\n"
              "<tr><td>Not converted</td><td class=\"n\">1</td></tr>\n"
              "<tr><td>Left unfinished</td><td class=\"n\">0</td></tr>\n"
              "<tr><td>Pages</td><td class=\"n\">5</td></tr>\n"
              "<tr><td>Warnings</td><td class=\"n\">1</td></tr>\n"
              "<tr><td>Dead links</td><td class=\"n\">1</td></tr>\n"
              "</table>\n"
              "<h2>Not converted</h2>\n"
              "<table>\n"
              "<tr><th>Guide</th><th>Outcome</th><th>Where</th><th>Message</th></tr>\n"
              "<tr><td>docs/Bad.guide</td><td>not converted</td><td>the node of line 5</td>"
              "<td><pre tabindex=\"0\" role=\"region\" aria-label=\"Why docs/Bad.guide was not converted\">"
              "Line 5: Page name /etc/nope.html leaves the destination drawer!\n"
              "**ERROR: Conversion failed.\n"
              "</pre></td></tr>\n"
              "</table>\n"
              "<h2>Dead links by cause</h2>\n"
              "<table>\n"
              "<tr><th>Cause</th><th class=\"n\">Links</th><th class=\"n\">Guides</th></tr>\n"
              "<tr><td>file missing from the sources</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
              "</table>\n"
              "<h3>Missing files</h3>\n"
              "<table>\n"
              "<tr><th>File</th><th class=\"n\">Links</th><th class=\"n\">Guides</th></tr>\n"
              "<tr><td>gone.guide</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
              "</table>\n"
              "<h2>Warnings by kind</h2>\n"
              "<table>\n"
              "<tr><th>Warning</th><th class=\"n\">Times</th><th class=\"n\">Guides</th></tr>\n"
              "<tr><td>WARNING: 'hop' command skipped!</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
              "</table>\n"
              "<h2>Character sets</h2>\n"
              "<table>\n"
              "<tr><th>Set</th><th class=\"n\">Guides</th><th class=\"n\">Named by a CHARSET item</th></tr>\n"
              "<tr><td>ISO-8859-1</td><td class=\"n\">5</td><td class=\"n\">0</td></tr>\n"
              "</table>\n"
              "<h2>/</h2>\n"
              "<h3>Main.guide</h3>\n"
              "<p>converted: 1 page, 0 warnings, 1 dead link. Read as ISO-8859-1.</p>\n"
              "<table class=\"dead\">\n"
              "<tr><th>Cause</th><th>Page</th><th class=\"n\">Line</th><th>Target</th><th>Why</th></tr>\n"
              "<tr><td>file missing from the sources</td><td><a href=\"Main.guide/main.html\">main.html</a></td><td class=\"n\">4</td><td>gone.guide/main</td><td>no file gone.guide</td></tr>\n"
              "</table>\n"
              "<h2>apps/</h2>\n"
              "<h3>apps/sub/Zeta.guide</h3>\n"
              "<p>converted: 1 page, 0 warnings, 0 dead links. Read as ISO-8859-1.</p>\n"
              "<h2>docs/</h2>\n"
              "<h3>docs/Bad.guide</h3>\n"
              "<p>not converted: 1 page, 0 warnings, 0 dead links. Read as ISO-8859-1.</p>\n"
              "<pre tabindex=\"0\" role=\"region\" aria-label=\"Messages of docs/Bad.guide\">"
              "Line 5: Page name /etc/nope.html leaves the destination drawer!\n"
              "**ERROR: Conversion failed.\n"
              "</pre>\n"
              "<h3>docs/Tut.guide</h3>\n"
              "<p>converted: 1 page, 1 warning, 0 dead links. Read as ISO-8859-1.</p>\n"
              "<pre tabindex=\"0\" role=\"region\" aria-label=\"Warnings of docs/Tut.guide\">"
              "Line 3: WARNING: 'hop' command skipped!\n"
              "</pre>\n"
              "<h3>docs/alpha.guide</h3>\n"
              "<p>converted: 1 page, 0 warnings, 0 dead links. Read as ISO-8859-1.</p>\n"
              "</main>\n"
              "<footer class=\"own\">\n"
              "<hr>\n"
              "<p>Converted using <a href=\"http://www.orvandel.example/quirlin/\">Quirlin 3.7</a></p>\n"
              "</footer>\n"
              "</body>\n"
              "</html>\n");
    EXPECT_EQ(report.find(s.path), std::string::npos);
    EXPECT_NE(result.console.find("docs/Bad.guide: not converted: Line 5: Page name /etc/nope.html leaves the destination drawer!\n"), std::string::npos);
    EXPECT_NE(result.console.find("5 guides: 4 converted (4 by this run, 0 kept), 1 not converted, 0 left unfinished\n"
                                  "5 pages, 1 warning, 1 dead link\n"),
              std::string::npos)
        << result.console;
}

// Every dead link with its cause and the page it is on: a link and a button
// to a node the guide lacks, volumes no VOLUME item maps (one name in two
// cases), a node missing in another guide, a name two files match.
TEST(SiteRunTest, ReportGroupsDeadLinksByCauseEachOnThePageItIsOn) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\n@{\"in\" link Missing}\n@{\"vol\" link Work:x/y.guide/main}\n"
                                 "@{\"vol2\" link work:z.guide/main}\n@{\"amb\" link other.guide/main}\n@endnode\n"
                                 "@node Two \"Two\"\n@prev Nowhere\n@{\"gone\" link B.guide/nonode}\n@endnode\n");
    WriteFile(s / "src/B.guide", "@database B\n@node Main\nx\n@endnode\n");
    WriteFile(s / "src/Other.guide", "x");
    WriteFile(s / "src/OTHER.guide", "y");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(result.console.find("6 dead links"), std::string::npos) << result.console;
    const std::string report = ReadFile(s / "site/report.html");
    const char* expected[] = {
        "<h2>Dead links by cause</h2>\n<table>\n"
        "<tr><th>Cause</th><th class=\"n\">Links</th><th class=\"n\">Guides</th></tr>\n"
        "<tr><td>volume not mapped</td><td class=\"n\">2</td><td class=\"n\">1</td></tr>\n"
        "<tr><td>node missing in the guide</td><td class=\"n\">3</td><td class=\"n\">1</td></tr>\n"
        "<tr><td>ambiguous</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n</table>\n",
        // No folder of the sources holds x/y.guide or z.guide: no item is offered.
        "<tr><td>Work:</td><td class=\"n\">2</td><td class=\"n\">1</td><td>none: no folder of the package "
        "holds what its links name</td></tr>\n</table>\n",
        "<tr><td>volume not mapped</td><td><a href=\"A.guide/main.html\">main.html</a></td><td class=\"n\">4</td>"
        "<td>Work:x/y.guide/main</td><td>no folder given for the volume Work:</td></tr>\n"
        "<tr><td>volume not mapped</td><td><a href=\"A.guide/main.html\">main.html</a></td><td class=\"n\">5</td>"
        "<td>work:z.guide/main</td><td>no folder given for the volume work:</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/main.html\">main.html</a></td>"
        "<td class=\"n\">3</td><td>Missing</td><td>no such page in the guide</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/two.html\">two.html</a></td>"
        "<td class=\"n\">9</td><td>Nowhere</td><td>no such page in the guide</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/two.html\">two.html</a></td>"
        "<td class=\"n\">10</td><td>B.guide/nonode</td><td>no node nonode in B.guide</td></tr>\n"
        "<tr><td>ambiguous</td><td><a href=\"A.guide/main.html\">main.html</a></td><td class=\"n\">6</td>"
        "<td>other.guide/main</td><td>several files match other.guide without regard to case</td></tr>\n</table>\n",
    };
    for (const char* part : expected)
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n--- in ---\n" << report;
    // A second run keeps the guides and reports the same dead links.
    RunCollection({s / "src", "TO", s / "site"});
    const std::string again = ReadFile(s / "site/report.html");
    for (const char* part : expected)
        EXPECT_NE(again.find(part), std::string::npos) << part << "\n--- in ---\n" << again;
}

// A volume that the links of one package take for two folders is no guess
// there, whichever link was resolved first: each of its links in the package
// is dead, on any number of threads; another package keeps its own guess.
TEST(SiteRunTest, VolumeTakenForTwoFoldersOfAPackageIsReportedNotGuessed) {
    for (const char* threads : {"1", "8"}) {
        ScratchDir s;
        for (const char* folder : {"src/pkg/x/a", "src/pkg/y/b", "src/q/z/c", "src/pkg/x/pics"})
            fs::create_directories(s / folder);
        WriteFile(s / "src/pkg/Use.guide", "@database Use\n@node Main \"Use\"\n@{\"one\" link Pkg:a/One.guide/main}\n"
                                           "@{\"two\" link Pkg:b/Two.guide/main}\n@endnode\n");
        WriteFile(s / "src/pkg/Other.guide",
                  "@database Other\n@node Main \"Other\"\n@{\"one\" link pkg:a/One.guide/main}\n"
                  "@{\"pic\" link Pkg:pics/logo.iff/main}\n@endnode\n");
        WriteFile(s / "src/pkg/x/a/One.guide", "@database One\n@node Main\n@endnode\n");
        WriteFile(s / "src/pkg/x/pics/logo.iff", "FORM");
        WriteFile(s / "src/pkg/y/b/Two.guide", "@database Two\n@node Main\n@endnode\n");
        WriteFile(s / "src/q/Use.guide", "@database Q\n@node Main \"Q\"\n@{\"three\" link Pkg:c/Three.guide/main}\n@endnode\n");
        WriteFile(s / "src/q/z/c/Three.guide", "@database Three\n@node Main\n@endnode\n");
        const SiteResult result = RunCollection({s / "src", "TO", s / "site", "-j", threads});
        EXPECT_NE(result.console.find("4 dead links\n1 volume found"), std::string::npos) << result.console;
        EXPECT_EQ(ReadFile(s / "site/pkg/Use.guide/main.html").find("One.guide"), std::string::npos);
        EXPECT_NE(ReadFile(s / "site/q/Use.guide/main.html").find("<a href=\"../z/c/Three.guide/main.html\">three</a>"),
                  std::string::npos);
        // The picture only the first links named is not copied.
        EXPECT_FALSE(fs::exists(s / "site/pkg/x/pics/logo.iff"));
        const std::string report = ReadFile(s / "site/report.html");
        EXPECT_NE(report.find("<td>Pkg:a/One.guide/main</td><td>no folder given for the volume Pkg:; its links from "
                              "this package lead to 2 folders: pkg/x, pkg/y</td>"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("<tr><td>Pkg:</td><td>q/z</td>"), std::string::npos) << report;
        EXPECT_EQ(report.find("<td>pkg/x</td>"), std::string::npos) << report;
        // Run again, the guides kept at first find the same.
        const SiteResult again = RunCollection({s / "src", "TO", s / "site", "-j", threads});
        EXPECT_NE(again.console.find("4 dead links\n1 volume found"), std::string::npos) << again.console;
        EXPECT_EQ(ReadFile(s / "site/pkg/Use.guide/main.html").find("One.guide"), std::string::npos);
        EXPECT_NE(ReadFile(s / "site/report.html").find("this package lead to 2 folders: pkg/x, pkg/y</td>"),
                  std::string::npos);
    }
}

// An archive's packages below its one top folder keep their volumes apart; a
// PACKAGE item makes the whole archive one package, and one that names no
// folder ends the run before the site is made.
TEST(SiteRunTest, PackageItemDecidesWhereAGuessMayLook) {
    ScratchDir s;
    fs::create_directories(s / "src/help/a");
    fs::create_directories(s / "src/help/b/rom");
    WriteFile(s / "src/help/a/Use.guide", "@database Use\n@node Main \"Use\"\n@{\"g\" link PKD4:rom/G.guide/main}\n@endnode\n");
    WriteFile(s / "src/help/b/rom/G.guide", "@database G\n@node Main\n@endnode\n");
    const SiteResult apart = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(apart.console.find("1 dead link\n"), std::string::npos) << apart.console;
    const SiteResult one = RunCollection({s / "src", "TO", s / "site", "PACKAGE=" + (s / "src/help")});
    EXPECT_NE(one.console.find("0 dead links\n"), std::string::npos) << one.console;
    EXPECT_NE(ReadFile(s / "site/help/a/Use.guide/main.html").find("<a href=\"../../b/rom/G.guide/main.html\">g</a>"),
              std::string::npos);
    const SiteResult wrong = RunCollection({s / "src", "TO", s / "other", "PACKAGE", s / "src/nope"});
    EXPECT_EQ(wrong.status, 10);
    EXPECT_NE(wrong.console.find("quirlin-site: PACKAGE " + (s / "src/nope") + ": no folder "), std::string::npos)
        << wrong.console;
    EXPECT_FALSE(fs::exists(s / "other"));
}

// The item the report offers is the one that, given, leaves the fewest dead
// links: tried on every link through the volume, those its guesses find now
// included; and the next run with it has exactly that many fewer.
TEST(SiteRunTest, VolumeItemIsOfferedForTheLinksItMendsWhenTried) {
    ScratchDir s;
    for (const char* folder : {"src/pkg/one/docs", "src/pkg/two/docs", "src/pkg/two/help"})
        fs::create_directories(s / folder);
    WriteFile(s / "src/pkg/Use.guide",
              "@database Use\n@node Main \"Use\"\n"
              "@{\"a\" link Pkg:docs/Part.guide/main}\n@{\"b\" link PKG:docs/part.guide/main}\n"   // one and two fit
              "@{\"c\" link Pkg:help/Other.guide/main}\n"   // two only: a guess finds it
              "@{\"d\" link Far:Nowhere.guide/main}\n"
              // Two: one link that two folders hold, two that only a third does: an item loses more than it mends.
              "@{\"e\" link Two:docs/Solo.guide/main}\n@{\"f\" link Two:lib/Z.guide/main}\n"
              "@{\"g\" link Two:lib/z.guide/main}\n@endnode\n");
    WriteFile(s / "src/pkg/one/docs/Part.guide", "@database Part\n@node Main\n@endnode\n");
    WriteFile(s / "src/pkg/two/docs/Part.guide", "@database Part\n@node Main\n@endnode\n");
    WriteFile(s / "src/pkg/two/help/Other.guide", "@database Other\n@node Main\n@endnode\n");
    for (const char* guide : {"src/pkg/one/docs/Solo.guide", "src/pkg/three/docs/Solo.guide", "src/pkg/four/lib/Z.guide"}) {
        fs::create_directories(fs::path(s / guide).parent_path());
        WriteFile(s / guide, "@database G\n@node Main\n@endnode\n");
    }
    const SiteResult first = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(first.console.find("4 dead links"), std::string::npos) << first.console;
    const std::string report = ReadFile(s / "site/report.html");
    // pkg/one mends two and loses the one found now; pkg/two mends two.
    for (const char* row : {"<tr><td>Pkg:</td><td class=\"n\">2</td><td class=\"n\">1</td><td><code>VOLUME "
                            "Pkg:pkg/two</code> mends 2 links</td></tr>\n",
                            "<tr><td>Far:</td><td class=\"n\">1</td><td class=\"n\">1</td><td>none: no folder "
                            "of the package holds what its links name</td></tr>\n",
                            "<tr><td>Two:</td><td class=\"n\">1</td><td class=\"n\">1</td><td>none: each folder "
                            "tried leaves as many dead links or more</td></tr>\n"})
        EXPECT_NE(report.find(row), std::string::npos) << row << "\n--- in ---\n" << report;
    const SiteResult second = RunCollection({s / "src", "TO", s / "site", "VOLUME", "Pkg:" + (s / "src/pkg/two")});
    EXPECT_NE(second.console.find("2 dead links\n"), std::string::npos) << second.console;
    EXPECT_EQ(ReadFile(s / "site/report.html").find("Pkg:"), std::string::npos);
}

// The report groups the warnings by what the run told of them, for the guides
// converted now and those kept; a guide kept by a state that holds only the
// sentences (the version before) is converted again to learn its groups.
TEST(SiteRunTest, WarningsAreGroupedByTheirKindInEveryRun) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/One.guide", "@database One\n@node Main\n@{\"a\" SYSTEM x} @{\"b\" system y}\n"
                                   "@{\"c\" Beep}\n@endnode\n");
    WriteFile(s / "src/Two.guide", "@database Two\n@node Main\n@{\"a\" system 12}\n@endnode\n");
    const std::string table =
        "<tr><th>Warning</th><th class=\"n\">Times</th><th class=\"n\">Guides</th></tr>\n"
        "<tr><td>WARNING: 'system' command skipped!</td><td class=\"n\">3</td><td class=\"n\">2</td></tr>\n"
        "<tr><td>WARNING: 'beep' command skipped!</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
        "</table>\n";
    const std::string state = s / "site/.quirlin-site/state";
    const struct {
        const char* what;
        bool dropGroups;
        const char* counts;
    } runs[] = {
        {"first", false, "(2 by this run, 0 kept)"},
        {"kept", false, "(0 by this run, 2 kept)"},
        {"a state without groups", true, "(2 by this run, 0 kept)"},
        {"kept again", false, "(0 by this run, 2 kept)"},
    };
    for (const auto& run : runs) {
        if (run.dropGroups) {
            std::string kept, line;
            std::istringstream lines(ReadFile(state));
            while (std::getline(lines, line))
                if (!line.starts_with("group "))
                    kept += line + "\n";
            ASSERT_NE(kept, ReadFile(state));
            WriteFile(state, kept);
        }
        const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
        EXPECT_NE(result.console.find(run.counts), std::string::npos) << run.what << "\n" << result.console;
        const std::string report = ReadFile(s / "site/report.html");
        EXPECT_NE(report.find(table), std::string::npos) << run.what << "\n" << report;
    }
}

// A navigation command's target is judged by the page its href leads to: a
// node named by another case of a letter beyond ASCII is mended at the end of
// the scan, and of two commands for one target the later is the one written.
TEST(SiteRunTest, ANavigationTargetIsJudgedByThePageItsHrefLeadsTo) {
    const char* const kNodes = "x\n@endnode\n@node \"\xC4rger\"\ny\n@endnode\n";
    const struct {
        const char* what;
        std::string commands;
        const char* dead;   // the dead-link row's line and target; nullptr: none
    } cases[] = {
        {"another case", "@next \"\xE4rger\"\n", nullptr},
        {"the same case", "@next \"\xC4rger\"\n", nullptr},
        {"another case, then none", "@prev \"\xE4rger\"\n@toc Gone\n", "<td class=\"n\">4</td><td>Gone</td>"},
        {"a missing node, then another case", "@next Gone\n@next \"\xE4rger\"\n", nullptr},
        {"another case, then a missing node", "@next \"\xE4rger\"\n@next Gone\n",
         "<td class=\"n\">4</td><td>Gone</td>"},
    };
    for (const auto& c : cases) {
        ScratchDir s;
        fs::create_directories(s / "src");
        WriteFile(s / "src/A.guide", "@database A\n@node Main\n" + c.commands + kNodes);
        const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
        EXPECT_NE(result.console.find(c.dead ? ", 1 dead link\n" : ", 0 dead links\n"), std::string::npos)
            << c.what << "\n" << result.console;
        if (c.dead) {
            EXPECT_NE(ReadFile(s / "site/report.html").find(c.dead), std::string::npos) << c.what;
        }
    }
}

TEST(SiteRunTest, SecondRunConvertsOnlyWhatChanged) {
    ScratchDir s;
    WriteCollection(s);
    const SiteResult first = RunCollection({s / "src", "TO", s / "site"});
    // Sixteen of the 17 guides; the broken one is counted neither as converted nor as kept.
    EXPECT_NE(first.console.find("(16 by this run, 0 kept)"), std::string::npos) << first.console;
    // Taken after the first run to compare with later ones. The time stamp shows what the bytes
    // cannot: whether a page was written again with the same text.
    const auto before = FilesBelow(s / "site");
    const auto stampBefore = fs::last_write_time(s / "site/a/Plain0.guide/n0.html");

    const SiteResult second = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(second.console.find("(0 by this run, 16 kept)"), std::string::npos) << second.console;
    EXPECT_EQ(fs::last_write_time(s / "site/a/Plain0.guide/n0.html"), stampBefore);
    // Only the number of files and the index are compared. The report is bound to differ, since
    // its count of guides converted by this run goes from 16 to 0.
    EXPECT_EQ(FilesBelow(s / "site").size(), before.size());
    EXPECT_EQ(ReadFile(s / "site/index.html"), before.at("index.html"));

    // A changed guide, and the guide whose link led to the node it lost.
    WriteFile(s / "src/a/b/Deep.guide", GuideText("Deep", 1, "//top.guide/n0"));
    const SiteResult third = RunCollection({s / "src", "TO", s / "site"});
    // Deep now has the node N0 only, so Top's link to N1 is dead and Top has to be written again
    // although its own file did not change. Those are the 2; the other 14 are kept.
    EXPECT_NE(third.console.find("(2 by this run, 14 kept)"), std::string::npos) << third.console;
    // Deep had five nodes before and has one now; the pages of the lost nodes must go.
    EXPECT_FALSE(fs::exists(s / "site/a/b/Deep.guide/n3.html"));
    // The dead link falls back to the address a lone conversion writes: the target in lower case,
    // without the step up to the site's root.
    EXPECT_NE(ReadFile(s / "site/Top.guide/n0.html").find("<a href=\"a/b/deep.guide/n1.html\">other</a>"),
              std::string::npos);

    // Other options change every page.
    const SiteResult fourth = RunCollection({s / "src", "TO", s / "site", "NONAVBAR"});
    EXPECT_NE(fourth.console.find("(16 by this run, 0 kept)"), std::string::npos) << fourth.console;

    // A guide of the last run that is one no more leaves the site, and a file
    // that has become one joins it: the first bytes of both are read again.
    WriteFile(s / "src/a/Plain1.guide", "no guide any more\n");
    WriteFile(s / "src/notes.txt", GuideText("Notes", 2));
    // NONAVBAR is given again because it was in force in the run before; leaving it out would
    // change the options and convert every guide anew.
    const SiteResult fifth = RunCollection({s / "src", "TO", s / "site", "NONAVBAR"});
    // Still 17, as Plain1 has left and notes.txt has joined. The new one is converted, and 15 of
    // the 16 guides converted before are kept.
    EXPECT_NE(fifth.console.find("17 guides: "), std::string::npos) << fifth.console;
    EXPECT_NE(fifth.console.find("(1 by this run, 15 kept)"), std::string::npos) << fifth.console;
    EXPECT_FALSE(fs::exists(s / "site/a/Plain1.guide/n0.html"));
    // The folder is named after the whole file name, extension included, whatever that extension
    // is.
    EXPECT_TRUE(fs::exists(s / "site/notes.txt/n0.html"));
}

// Sources that hold no guide any more, into the site an earlier run made: the
// site is brought up to date (its guides' pages go, the index lists none),
// where into a folder that holds no site nothing would be written.
TEST(SiteRunTest, SiteWhoseGuidesAreAllGoneIsBroughtUpToDate) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", GuideText("A", 2));
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}).status, 0);
    ASSERT_TRUE(fs::exists(s / "site/A.guide/n0.html"));
    fs::remove(s / "src/A.guide");

    const SiteResult emptied = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(emptied.status, 10);
    EXPECT_EQ(emptied.console.find("nothing is written"), std::string::npos) << emptied.console;
    EXPECT_NE(emptied.console.find("quirlin-site: no AmigaGuide file found\n"), std::string::npos) << emptied.console;
    EXPECT_NE(emptied.console.find("0 guides: 0 converted (0 by this run, 0 kept)"), std::string::npos)
        << emptied.console;
    EXPECT_FALSE(fs::exists(s / "site/A.guide/n0.html"));
    EXPECT_FALSE(fs::exists(s / "site/A.guide/n1.html"));
    EXPECT_EQ(ReadFile(s / "site/index.html").find("A.guide"), std::string::npos);

    // Once it is up to date it holds no site's guides: nothing more is written.
    const auto before = FilesBelow(s / "site");
    const SiteResult again = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(again.status, 10);
    EXPECT_NE(again.console.find("quirlin-site: no AmigaGuide file found; nothing is written in "), std::string::npos)
        << again.console;
    EXPECT_EQ(FilesBelow(s / "site"), before);
}

TEST(SiteRunTest, CtrlCStopsTheRunAndTheReportNamesWhatWasLeftUnfinished) {
    ScratchDir s;
    WriteCollection(s);
    sys::InstallBreakHandler();
    sys::SetSignal(0, sys::SIGBREAKF_CTRL_C);
    bool sent = false;
    const SiteResult stopped = RunCollection({s / "src", "TO", s / "site", "-j", "1"}, [&](std::size_t) {
        if (!sent)
            ::kill(::getpid(), SIGINT);
        sent = true;
    });
    EXPECT_EQ(stopped.status, 10);
    EXPECT_NE(stopped.console.find("1 converted (1 by this run, 0 kept), 0 not converted, 16 left unfinished"),
              std::string::npos)
        << stopped.console;
    // Told once, with what a rerun does, not a line for each guide.
    EXPECT_NE(stopped.console.find("quirlin-site: stopped: 16 guides left unfinished; the same command run again "
                                   "converts them\n"),
              std::string::npos)
        << stopped.console;
    EXPECT_EQ(stopped.console.find("left unfinished:"), std::string::npos) << stopped.console;
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_NE(report.find("<h3>a/Plain0.guide</h3>\n<p>left unfinished"), std::string::npos);
    EXPECT_NE(report.find("Not started: the run was stopped."), std::string::npos);

    // The guide converted before the break is whole: the next run keeps it and
    // converts the others, which then are what an unbroken run writes.
    const SiteResult again = RunCollection({s / "src", "TO", s / "site", "-j", "1"});
    EXPECT_NE(again.console.find("(15 by this run, 1 kept)"), std::string::npos) << again.console;
    RunCollection({s / "src", "TO", s / "whole"});
    auto site = FilesBelow(s / "site"), whole = FilesBelow(s / "whole");
    site.erase(".quirlin-site/state");
    whole.erase(".quirlin-site/state");
    // The report and its pages tell what each run did.
    std::erase_if(site, [](const auto& file) { return file.first.rfind("report", 0) == 0; });
    std::erase_if(whole, [](const auto& file) { return file.first.rfind("report", 0) == 0; });
    EXPECT_EQ(site, whole);
}

TEST(SiteRunTest, BreakDuringAConversionStopsItAtItsNextTest) {
    ScratchDir s;
    WriteCollection(s);
    sys::InstallBreakHandler();
    ::kill(::getpid(), SIGINT);
    // The signal was sent before the run began, so the break is already pending when the four
    // threads start and no guide can be completed.
    const SiteResult stopped = RunCollection({s / "src", "TO", s / "site", "-j", "4"});
    EXPECT_EQ(stopped.status, 10);
    EXPECT_NE(stopped.console.find("0 converted (0 by this run, 0 kept), 0 not converted, 17 left unfinished"),
              std::string::npos)
        << stopped.console;
    // SetSignal returns the signals as they stood before the call, so 0 means that the run has
    // taken the break. A break left pending would stop the next test that runs a collection.
    EXPECT_EQ(sys::SetSignal(0, sys::SIGBREAKF_CTRL_C), 0);
}

struct CommandCase {
    std::vector<std::string> args;
    // Whether the arguments make a valid command, that is, whether the parser returns a value.
    bool fits;
};

TEST(SiteCommandTest, ReadsSourcesItsOwnItemsAndQuirlinsOptions) {
    std::string error;
    std::optional<SiteCommand> command = ParseSiteCommand(
        {"docs", "TO=site", "more.guide", "-j", "3", "volume", "Help:docs/help", "IMG", "css", "a.css", "FILE=x"},
        error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->sources, (std::vector<std::string>{"docs", "more.guide", "x"}));
    EXPECT_EQ(command->destination, "site");
    EXPECT_EQ(command->jobs, 3);
    ASSERT_EQ(command->volumes.size(), 1u);
    EXPECT_EQ(command->volumes[0].first, "Help");
    EXPECT_EQ(command->volumes[0].second, "docs/help");
    EXPECT_NE(command->options.IMAGES, 0);
    EXPECT_STREQ(command->options.CSS, "a.css");
    EXPECT_EQ(command->options.FILE, nullptr);
    EXPECT_EQ(command->options.TO, nullptr);

    const CommandCase cases[] = {
        {{"docs", "TO", "site", "-j4"}, true},
        {{"docs", "TO", "site", "JOBS=2"}, true},
        {{"docs"}, false},                            // no destination
        {{"TO", "site"}, false},                      // no source
        {{"docs", "TO", "site", "-j", "0"}, false},   // no thread
        {{"docs", "TO", "site", "PACKAGE=docs/tool"}, true},
        {{"docs", "TO", "site", "PACKAGE"}, false},
        {{"docs", "TO", "site", "-j"}, false},
        {{"docs", "TO", "site", "VOLUME=Help"}, false},
        {{"docs", "TO", "site", "CSS"}, false},       // a keyword without its value
    };
    for (const CommandCase& c : cases) {
        std::string why;
        EXPECT_EQ(ParseSiteCommand(c.args, why).has_value(), c.fits) << c.args.back() << ": " << why;
    }
}

struct DefaultsCase {
    std::vector<std::string> args;   // after "docs TO site"
    // Compared only as zero or not zero, so any other value means that the full format is on.
    long fullFormat;
    // Null means that the option must be left unset, as with CLASSIC alone.
    const char* charset;
};

TEST(SiteCommandTest, SiteConvertsWithTheFullFormatAndTheGuidesOwnSetUnlessClassic) {
    // CLASSIC takes away both defaults, but options given beside it still count: the last case
    // gets the full format and UTF-8 back by naming them.
    const DefaultsCase cases[] = {
        {{}, 1, "AUTO"},
        {{"CHARSET=AmigaPL"}, 1, "AmigaPL"},
        {{"classic"}, 0, nullptr},
        {{"CLASSIC", "FF", "CHARSET", "UTF-8"}, 1, "UTF-8"},
    };
    for (const DefaultsCase& c : cases) {
        std::vector<std::string> args = {"docs", "TO", "site"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        const std::optional<SiteCommand> command = ParseSiteCommand(args, error);
        ASSERT_TRUE(command) << error;
        EXPECT_EQ(command->options.FULLFORMAT != 0, c.fullFormat != 0) << testing::PrintToString(c.args);
        // A null pointer becomes "-" on both sides, because a std::string must not be built from
        // null and EXPECT_EQ on the pointers would compare addresses.
        EXPECT_EQ(command->options.CHARSET ? std::string(command->options.CHARSET) : "-",
                  c.charset ? c.charset : "-")
            << testing::PrintToString(c.args);
        // The options must not be mistaken for sources.
        EXPECT_EQ(command->sources, std::vector<std::string>{"docs"});
    }
}

// Two guides in two folders: the buttons of one lead to the other's pages as
// its links do, and every page has its way home, its guide in the title and a
// viewport.
TEST(SiteRunTest, ButtonsIntoAnotherGuideAndTheWayHomeOfEveryPage) {
    ScratchDir s;
    fs::create_directories(s / "src/docs/more");
    WriteFile(s / "src/docs/A.guide", "@database A\n@node Main \"First\"\n@next more/B.guide/Two\n"
                                     "@help gone.guide/main\nx\n@endnode\n@node Second\n"
                                     "@toc \"more/B.guide/main\"\n@prev more/b.guide/nonode\n@endnode\n");
    WriteFile(s / "src/docs/more/B.guide", "@database B\n@index /A.guide/Second\n@node Main \"B main\"\n@endnode\n"
                                           "@node Two\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "CLASSIC"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(ReadFile(s / "site/docs/A.guide/main.html"),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
              "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
              "<html>\n<head>\n<title>First - A.guide</title>\n"
              "<meta name=\"Generator\" content=\"Quirlin 3.7 (http://www.orvandel.example/quirlin/)\">\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html\">\n"
              "<link rel=\"next\" href=\"../more/B.guide/two.html\" title=\"Browse &gt;\" />\n"
              "<link rel=\"help\" href=\"gone.guide/main.html\" title=\"Help\" />\n"
              "<link rel=\"Quirlin\" href=\"http://www.orvandel.example/\" title=\"Orvandel\" />\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "</head>\n<body>\n"
              "<div><a href=\"../../index.html\">Site</a> &gt; <a href=\"../../index.html#f-docs\">docs</a> &gt; "
              "<a href=\"../../index.html#g-docs_2FA.guide\">A.guide</a> "
              "<small>(<a href=\"../../search.html\">Search</a>)</small></div>\n"
              "<a href=\"gone.guide/main.html\">Help</a> | <a href=\"../more/B.guide/two.html\">Browse &gt;</a>\n"
              "<hr>\n<pre>\nx\n</pre>\n<hr>\n<address>Converted using "
              "<a href=\"http://www.orvandel.example/quirlin/\">Quirlin 3.7</a></address>\n</body>\n</html>\n");
    // The contents button and the up link of a later page; a node that is not there stays dead.
    const std::string second = ReadFile(s / "site/docs/A.guide/second.html");
    EXPECT_NE(second.find("<title>A.guide</title>"), std::string::npos) << second;
    EXPECT_NE(second.find("<link rel=\"up\" href=\"../more/B.guide/main.html\" title=\"Contents\" />\n"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("A.guide</a> <small>(<a href=\"../../search.html\">Search</a>)</small></div>\n<a href=\"../more/B.guide/main.html\">Contents</a> | "
                          "<a href=\"more/b.guide/nonode.html\">&lt; Browse</a>\n"),
              std::string::npos)
        << second;
    const std::string b = ReadFile(s / "site/docs/more/B.guide/two.html");
    EXPECT_NE(b.find("<link rel=\"index\" href=\"../../A.guide/second.html\" title=\"Index\" />\n"), std::string::npos)
        << b;
    EXPECT_NE(b.find("<div><a href=\"../../../index.html\">Site</a> &gt; <a href=\"../../../index.html#f-docs\">"
                     "docs</a> &gt; <a href=\"../../../index.html#f-docs_2Fmore\">more</a> &gt; "
                     "<a href=\"../../../index.html#g-docs_2Fmore_2FB.guide\">B.guide</a> "
                     "<small>(<a href=\"../../../search.html\">Search</a>)</small></div>\n"
                     "<a href=\"main.html\">Contents</a> | <a href=\"../../A.guide/second.html\">Index</a> | "),
              std::string::npos)
        << b;
    // The dead buttons are in the report as dead links are, with their lines.
    const std::string report = ReadFile(s / "site/report.html");
    for (const char* row : {"<tr><td>file missing from the sources</td><td><a href=\"docs/A.guide/main.html\">main.html</a>"
                            "</td><td class=\"n\">4</td><td>gone.guide/main</td><td>no file gone.guide</td></tr>",
                            "<tr><td>node missing in the guide</td><td><a href=\"docs/A.guide/second.html\">second.html"
                            "</a></td><td class=\"n\">9</td><td>more/b.guide/nonode</td>"
                            "<td>no node nonode in docs/more/B.guide</td></tr>"})
        EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
    // The anchors the way home leads to are the index's.
    const std::string index = ReadFile(s / "site/index.html");
    for (const char* anchor : {"<h2 id=\"f-docs\">", " id=\"f-docs_2Fmore\">", "<a id=\"g-docs_2FA.guide\"",
                               "<a id=\"g-docs_2Fmore_2FB.guide\""})
        EXPECT_NE(index.find(anchor), std::string::npos) << anchor;
}

// Page names a web server serves: the node names in UTF-8, hrefs escaping
// them, no hidden page; links between guides and the index alike. CLASSIC keeps
// the guide's bytes, as quirlin writes them.
struct SitePageNameCase {
    const char* what;
    bool classic;
    std::vector<std::string> pages;   // of Names.guide
    std::vector<std::string> hrefs;   // on its first page
};

void PrintTo(const SitePageNameCase& c, std::ostream* out) { *out << c.what; }

const SitePageNameCase kSitePageNameCases[] = {
    {"the site's own", false,
     {"Names.guide/main.html", "Names.guide/l\xC3\xB6sung.html", "Names.guide/_.key.html", "Names.guide/_.html"},
     {"<a href=\"l%C3%B6sung.html\">a</a>", "<a href=\"_.key.html\">b</a>", "<a href=\"_.html\">c</a>",
      "<a href=\"../Other.guide/%C3%A4rger.html\">d</a>", "<link rel=\"next\" href=\"l%C3%B6sung.html\""}},
    {"CLASSIC", true,
     {"Names.guide/main.html", "Names.guide/l\xF6sung.html", "Names.guide/.key.html", "Names.guide/.html"},
     {"<a href=\"l%F6sung.html\">a</a>", "<a href=\".key.html\">b</a>", "<a href=\".html\">c</a>",
      "<a href=\"../Other.guide/%E4rger.html\">d</a>", "<link rel=\"next\" href=\"l%F6sung.html\""}},
};

class SitePageNameTest : public testing::TestWithParam<SitePageNameCase> {};

TEST_P(SitePageNameTest, NamesPagesAsTheSiteIsServed) {
    const SitePageNameCase& c = GetParam();
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/Names.guide", "@database Names\n@node Main\n@{\"a\" link L\xD6sung} @{\"b\" link .key} "
                                     "@{\"c\" link \"\"} @{\"d\" link Other.guide/\xE4rger}\n@endnode\n"
                                     "@node L\xF6sung\n@endnode\n@node .key\n@endnode\n@node \"\"\n@endnode\n");
    WriteFile(s / "src/Other.guide", "@database Other\n@node Main\n@endnode\n@node \xE4rger\n@endnode\n");
    std::vector<std::string> args = {s / "src", "TO", s / "site"};
    if (c.classic)
        args.push_back("CLASSIC");
    const SiteResult result = RunCollection(args);
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find(", 0 dead links\n"), std::string::npos) << result.console;
    std::vector<std::string> pages;
    for (const auto& [name, text] : FilesBelow(s / "site"))
        if (name.rfind("Names.guide/", 0) == 0)
            pages.push_back(name);
    std::vector<std::string> expected = c.pages;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pages, expected);
    const std::string main = ReadFile(s / "site/Names.guide/main.html");
    for (const std::string& href : c.hrefs)
        EXPECT_NE(main.find(href), std::string::npos) << href << "\n" << main;
}

INSTANTIATE_TEST_SUITE_P(Cases, SitePageNameTest, testing::ValuesIn(kSitePageNameCases),
                         [](const auto& info) { return test::CaseName(info.param.what); });

// A "/" in a node name puts its page in a folder, whose <base href> leads its
// links back to the guide's folder: the way home climbs from there, as on
// every other page of the guide.
TEST(SiteRunTest, APageInAFolderOfItsOwnFindsItsWayHome) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/docs/S.guide", "@database S\n@node Main\nx\n@endnode\n@node \"Input/Output\"\ny\n@endnode\n");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}).status, 0);
    const std::string main = ReadFile(s / "site/docs/S.guide/main.html");
    const std::string inFolder = ReadFile(s / "site/docs/S.guide/input/output.html");
    const std::string wayHome = "<header class=\"qtop\"><nav aria-label=\"Way home\"><a href=\"../../index.html\">Site</a> &gt; ";
    EXPECT_NE(main.find(wayHome), std::string::npos) << main;
    // The base leads back to the guide's folder, from where every page climbs alike.
    const std::string top = "<base href=\"../\">\n"
                            "<link rel=\"icon\" href=\"../../favicon.svg\" type=\"image/svg+xml\">\n"
                            "<link rel=\"stylesheet\" href=\"../../quirlin.css\">\n"
                            "<script src=\"../../quirlin-keys.js\" defer></script>\n";
    EXPECT_NE(inFolder.find(top), std::string::npos) << inFolder;
    EXPECT_TRUE(fs::exists(s / "site/quirlin.css") && fs::exists(s / "site/favicon.svg") &&
                fs::exists(s / "site/quirlin-keys.js"));
    EXPECT_NE(inFolder.find(wayHome), std::string::npos) << inFolder;
    EXPECT_NE(inFolder.find("<form class=\"qsearch\" role=\"search\" action=\"../../search.html\">"),
              std::string::npos)
        << inFolder;
    EXPECT_NE(inFolder.find("<nav class=\"qbar\" aria-label=\"Browse\"><a href=\"main.html\">Contents</a> | "
                            "<a href=\"main.html\">&lt; Browse</a>\n</nav>\n"),
              std::string::npos)
        << inFolder;
}

// A guide whose place would be hidden on a web server (".All.guide") takes a
// place without a leading dot, and links to it lead there.
TEST(SiteRunTest, AHiddenGuideTakesAPlaceAWebServerServes) {
    ScratchDir s;
    fs::create_directories(s / "src/docs");
    WriteFile(s / "src/docs/.All.guide", "@database All\n@node Main\nx\n@endnode\n");
    WriteFile(s / "src/docs/Use.guide", "@database Use\n@node Main\n@{\"all\" link .All.guide/Main}\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("docs/.All.guide is converted as docs/_.All.guide (a web server hides a name that "
                                  "begins with \".\")"),
              std::string::npos)
        << result.console;
    EXPECT_TRUE(fs::exists(s / "site/docs/_.All.guide/main.html"));
    EXPECT_FALSE(fs::exists(s / "site/docs/.All.guide"));
    EXPECT_NE(ReadFile(s / "site/docs/Use.guide/main.html").find("<a href=\"../_.All.guide/main.html\">all</a>"),
              std::string::npos);
    // CLASSIC keeps the place.
    EXPECT_EQ(RunCollection({s / "src", "TO", s / "classic", "CLASSIC"}).status, 0);
    EXPECT_TRUE(fs::exists(s / "classic/docs/.All.guide/main.html"));
}

// A button whose command only an Amiga can run is no link and looks like
// none: text in a style of its own, the tooltip saying what it did there.
// CLASSIC keeps quirlin's underlined label.
TEST(SiteRunTest, CommandButtonsAreTextWithATooltipSayingWhatTheyDid) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/C.guide", "@database C\n@node Main\n@{\"Avail\" system \"c:Avail >CON:\"} "
                                 "@{\"Script\" rx Tools.rexx} @{\"B\xE4" "p\" BEEP} @{\"X\" oddity a<b}\n@endnode\n");
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "site"}).status, 0);
    ASSERT_EQ(RunCollection({s / "src", "TO", s / "classic", "CLASSIC"}).status, 0);
#define COMMAND_SPAN "<span class=\"agcommand\" style=\"border:1px dashed;padding:0 2px\" title=\"On the Amiga this button "
    const std::string site = ReadFile(s / "site/C.guide/main.html");
    EXPECT_NE(site.find(COMMAND_SPAN "ran the shell command: &quot;c:Avail &gt;CON:&quot;\">Avail</span> " COMMAND_SPAN
                        "ran the ARexx script: Tools.rexx\">Script</span> " COMMAND_SPAN "beeped.\">B&auml;p</span> "
                        COMMAND_SPAN "ran the viewer's command: oddity a&lt;b\">X</span>\n"),
              std::string::npos)
        << site;
#undef COMMAND_SPAN
    const std::string classic = ReadFile(s / "classic/C.guide/main.html");
    EXPECT_NE(classic.find("<u>Avail</u> <u>Script</u> <u>B&auml;p</u> <u>X</u>\n"), std::string::npos) << classic;
}

// A panel of the report is named after its guide, whose name is the archive's:
// a quote or an angle in it stays text in the attribute.
TEST(SiteRunTest, AReportPanelsNameHoldsTheGuidesNameAsText) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/say \"<b>\".guide", "@database Q\n@node Main\n@{\"x\" nonsense}\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_EQ(result.status, 0) << result.console;
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_NE(report.find("<pre tabindex=\"0\" role=\"region\" "
                          "aria-label=\"Warnings of say &quot;&lt;b&gt;&quot;.guide\">"
                          "Line 3: WARNING: 'nonsense' command skipped!\n</pre>\n"),
              std::string::npos)
        << report;
}

// Guides on eight threads linking through a volume no VOLUME item maps: each
// finds the file below its own package; the report names the folders taken.
// With VERBATIM the console lists every page with its title; a title that
// holds the word is no warning of the guide, in the summary or the report.
TEST(SiteRunTest, ATitleThatSaysWarningIsNoWarning) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A WARNING sign\"\nText\n@endnode\n"
                                 "@node Two \"Line 1: WARNING: none\"\n@{\"x\" nonsense}\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "VERBATIM"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NE(result.console.find("2 pages, 1 warning, 0 dead links\n"), std::string::npos) << result.console;
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_NE(report.find("converted: 2 pages, 1 warning, 0 dead links. Read as ISO-8859-1.</p>\n"
                          "<pre tabindex=\"0\" role=\"region\" aria-label=\"Warnings of A.guide\">"
                          "Line 6: WARNING: 'nonsense' command skipped!\n</pre>\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("A WARNING sign"), std::string::npos) << report;
}

// A dead link of the report is the link as the guide wrote it, on its line,
// each link command one; a navigation command's target as well.
TEST(SiteRunTest, DeadLinksCarryTheirLineAndTheTargetAsWritten) {
    ScratchDir s;
    fs::create_directories(s / "src");
    WriteFile(s / "src/A.guide", "@database A\n@node Main \"A\"\n@next \"Gone Node\"\n"
                                 "@{\"one\" link \"Lost: Page\"} @{\"again\" link \"Lost: Page\"}\n"
                                 "@{\"two\" link \"Lost: Page\"}\n@{\"fine\" link Main}\n@endnode\n");
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(result.console.find("4 dead links\n"), std::string::npos) << result.console;
    const std::string rows =
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/main.html\">main.html</a></td>"
        "<td class=\"n\">3</td><td>Gone Node</td><td>no such page in the guide</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/main.html\">main.html</a></td>"
        "<td class=\"n\">4</td><td>Lost: Page</td><td>no such page in the guide</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/main.html\">main.html</a></td>"
        "<td class=\"n\">4</td><td>Lost: Page</td><td>no such page in the guide</td></tr>\n"
        "<tr><td>node missing in the guide</td><td><a href=\"A.guide/main.html\">main.html</a></td>"
        "<td class=\"n\">5</td><td>Lost: Page</td><td>no such page in the guide</td></tr>\n";
    EXPECT_NE(ReadFile(s / "site/report.html").find(rows), std::string::npos) << ReadFile(s / "site/report.html");
    // The guide kept by a second run: the same rows, from the state.
    RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(ReadFile(s / "site/report.html").find(rows), std::string::npos) << ReadFile(s / "site/report.html");
}

// A guide lists its first kKeptDeadLinks links to nodes it lacks and counts
// the others, in the summary, the report and a second run's report alike.
TEST(SiteRunTest, DeadLinksBeyondThoseKeptAreCounted) {
    for (const std::size_t links : {kKeptDeadLinks, kKeptDeadLinks + 1}) {
        ScratchDir s;
        fs::create_directories(s / "src");
        std::string guide = "@database A\n@node Main\n";
        for (std::size_t k = 0; k < links; ++k)
            guide += "@{\"x\" link Gone}\n";
        WriteFile(s / "src/A.guide", guide + "@endnode\n");
        for (int run = 0; run < 2; ++run) {
            const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
            EXPECT_NE(result.console.find(std::to_string(links) + " dead links\n"), std::string::npos) << result.console;
            // The guide's rows go on over the report's pages of their own.
            std::string report = ReadFile(s / "site/report.html");
            for (int k = 1; fs::exists(s / ("site/report-" + std::to_string(k) + ".html")); ++k)
                report += ReadFile(s / ("site/report-" + std::to_string(k) + ".html"));
            std::size_t rows = 0;
            for (std::size_t at = 0; (at = report.find("<td>Gone</td>", at)) != std::string::npos; ++at)
                ++rows;
            EXPECT_EQ(rows, kKeptDeadLinks) << links;
            EXPECT_EQ(report.find("... and 1 more links to nodes the guide lacks.</p>") != std::string::npos,
                      links > kKeptDeadLinks)
                << links;
            EXPECT_NE(report.find("<tr><td>node missing in the guide</td><td class=\"n\">" + std::to_string(links) +
                                  "</td><td class=\"n\">1</td></tr>"),
                      std::string::npos)
                << links;
        }
    }
}

// A navigation command is judged once the scan has named every node: one to a
// later node is no dead link, however many there are before a dead one.
TEST(SiteRunTest, NavigationCommandsToLaterNodesAreNoDeadLinks) {
    ScratchDir s;
    fs::create_directories(s / "src");
    std::string guide = "@database A\n";
    for (std::size_t k = 0; k <= kKeptDeadLinks; ++k)
        guide += "@node N" + std::to_string(k) + "\n@next N" + std::to_string(k + 1) + "\nx\n@endnode\n";
    WriteFile(s / "src/A.guide", guide);
    const SiteResult result = RunCollection({s / "src", "TO", s / "site"});
    EXPECT_NE(result.console.find(", 1 dead link\n"), std::string::npos) << result.console;
    EXPECT_NE(ReadFile(s / "site/report.html").find("<td>N" + std::to_string(kKeptDeadLinks + 1) + "</td>"),
              std::string::npos);
}

TEST(SiteRunTest, VolumesFoundOnManyThreadsAreListedInTheReport) {
    ScratchDir s;
    for (int i = 0; i < 8; ++i) {
        const std::string pkg = "src/pkg" + std::to_string(i);
        fs::create_directories(s / (pkg + "/docs"));
        WriteFile(s / (pkg + "/docs/Part.guide"), "@database Part\n@node Main\n@endnode\n");
        WriteFile(s / (pkg + "/docs/Use.guide"), GuideText("Use", 4, "Pkg:docs/Part.guide/main"));
    }
    const SiteResult result = RunCollection({s / "src", "TO", s / "site", "-j", "8"});
    EXPECT_EQ(result.status, 0) << result.console;
    // The dead links left are the guides' own: the last node links a node after
    // it on each of its 30 lines, and each line is a dead link of its own (the
    // Contents buttons of a guide without "Main" lead to its first page).
    EXPECT_NE(result.console.find("240 dead links\n8 volumes found by the files their links name (see the report)\n"),
              std::string::npos)
        << result.console;
    EXPECT_NE(ReadFile(s / "site/pkg3/docs/Use.guide/n0.html").find("<a href=\"../Part.guide/main.html\">other</a>"),
              std::string::npos);
    EXPECT_NE(ReadFile(s / "site/pkg3/docs/Use.guide/n2.html").find("<a href=\"n0.html\">Contents</a>"),
              std::string::npos);
    const std::string report = ReadFile(s / "site/report.html");
    EXPECT_EQ(report.find("volume not mapped"), std::string::npos);
    EXPECT_EQ(report.find(fs::canonical(s / "src").string()), std::string::npos);
    for (int i = 0; i < 8; ++i) {
        const std::string pkg = "pkg" + std::to_string(i);
        const std::string row = "<tr><td>Pkg:</td><td>" + pkg + "</td><td class=\"n\">1</td><td>" +
                                pkg + "/docs/Use.guide</td></tr>\n";
        EXPECT_NE(report.find(row), std::string::npos) << row << report.substr(0, 3000);
    }
}

}  // namespace
}  // namespace quirlin::site
