// Where a link to another file's node leads in a collection: the Amiga's rules
// (relative to the linking guide's folder, names without regard to case, a
// volume through the folder it stands for, an empty part as the folder above),
// a file that is no guide as its copy, and the reasons a link stays dead.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/option_set.h"
#include "site/link_resolution.h"
#include "site/report_sections.h"
#include "site/site_catalog.h"
#include "site/volume_discovery.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace quirlin::site {
namespace {

using test::ScratchDir;
using test::WriteFile;

struct LinkCase {
    const char* from;   // the linking guide's place in the site
    const char* name;   // as written in the link command
    LinkKind kind;
    const char* expected;   // the href, or for a dead link a word of its reason
};

constexpr LinkCase kLinkCases[] = {
    // Relative to the linking guide's folder.
    {"Main.guide", "docs/Other.guide/Intro", LinkKind::Guide, "../docs/Other.guide/intro.html"},
    {"docs/Other.guide", "Third.guide/main", LinkKind::Guide, "../Third.guide/main.html"},
    // Names compared without regard to case, as Amiga file systems do.
    {"Main.guide", "DOCS/other.GUIDE/INTRO", LinkKind::Guide, "../docs/Other.guide/intro.html"},
    // An empty part climbs one folder; two slashes in a row are the folder above.
    {"docs/Other.guide", "/Main.guide/main", LinkKind::Guide, "../../Main.guide/main.html"},
    {"docs/deep/Deep.guide", "//Main.guide/Main", LinkKind::Guide, "../../../Main.guide/main.html"},
    // A node name with blanks becomes the page its node line writes.
    {"Main.guide", "docs/Other.guide/Two Words", LinkKind::Guide, "../docs/Other.guide/two_words.html"},
    // A link into its own guide by file name.
    {"Main.guide", "main.guide/Second", LinkKind::Guide, "second.html"},
    // A volume path, through the folder the volume stands for.
    {"Main.guide", "Help:Other.guide/Intro", LinkKind::Guide, "../docs/Other.guide/intro.html"},
    {"docs/deep/Deep.guide", "HELP:deep/Deep.guide/main", LinkKind::Guide, "main.html"},
    // A volume no VOLUME item maps: the one file its path names below the
    // nearest folder above the linking guide that holds any.
    {"Main.guide", "Work:Other.guide/Intro", LinkKind::Guide, "../docs/Other.guide/intro.html"},
    {"pkg/one/docs/Use.guide", "Pkg:docs/PART.guide/Intro", LinkKind::Guide, "../Part.guide/intro.html"},
    {"pkg/one/docs/Use.guide", "Pkg:docs/Part.guide/Gone", LinkKind::Dead, "no node Gone in pkg/one/docs/Part.guide"},
    // Two of them as near: left dead, both named.
    {"Main.guide", "Pkg:docs/Part.guide/Intro", LinkKind::Dead,
     "no folder given for the volume Pkg: and 2 files fit docs/Part.guide: pkg/one/docs/Part.guide, "
     "pkg/two/docs/Part.guide"},
    {"pkg/one/docs/Use.guide", "Pkg://Part.guide/Intro", LinkKind::Dead, "no folder given for the volume Pkg:"},
    // Files that are no guide become links to their copies.
    {"Main.guide", "pics/Logo.IFF/main", LinkKind::File, "../pics/logo.iff"},
    {"docs/Other.guide", "/pics/logo.iff/main", LinkKind::File, "../../pics/logo.iff"},
    {"Main.guide", "read me.txt/main", LinkKind::File, "../read%20me.txt"},
    {"Main.guide", "pics/g#maj7.bsh/main", LinkKind::File, "../pics/g%23maj7.bsh"},
    {"Main.guide", "pics/logo.iff", LinkKind::File, "../pics/logo.iff"},
    // What cannot be resolved, and why.
    {"Main.guide", "nowhere.guide/main", LinkKind::Dead, "no file nowhere.guide"},
    {"Main.guide", "docs/Other.guide/NoSuchNode", LinkKind::Dead, "no node"},
    {"Main.guide", "Work:Nowhere.guide/Intro", LinkKind::Dead, "no folder given for the volume Work:"},
    {"Main.guide", "pics/missing/x.iff/main", LinkKind::Dead, "no file missing"},
    {"Main.guide", "docs/main", LinkKind::Dead, "a folder"},
    {"Main.guide", "../outside.guide/main", LinkKind::Dead, "no file .."},
};

// A catalog of a scratch tree and the facts of its guides, made once for a
// suite (each suite its own: Suite tells them apart).
template <typename Suite>
class CatalogSuite : public testing::TestWithParam<LinkCase> {
protected:
    static void ReadFacts() {
        SetLabelDefaults(options);
        facts = new std::vector<GuideFacts>;
        for (const GuideSource& guide : catalog->Guides())
            facts->push_back(ReadGuideFacts(guide.sourcePath, options).value());
    }
    static void TearDownTestSuite() {
        delete facts;
        delete catalog;
        delete scratch;
    }
    static std::size_t GuideIndex(const std::string& place) {
        for (std::size_t i = 0; i < catalog->Guides().size(); ++i)
            if (catalog->Guides()[i].sitePath == place)
                return i;
        ADD_FAILURE() << "no guide at " << place;
        return 0;
    }
    static void ExpectLeadsWhereTheCaseSays(const LinkCase& c) {
        const LinkResolution link = ResolveLink(*catalog, *facts, GuideIndex(c.from), c.name, options);
        EXPECT_EQ(link.kind, c.kind) << c.name << ": " << link.reason;
        if (c.kind == LinkKind::Dead)
            EXPECT_NE(link.reason.find(c.expected), std::string::npos) << c.name << ": " << link.reason;
        else
            EXPECT_EQ(link.href, c.expected) << c.name;
    }
    static inline ScratchDir* scratch = nullptr;
    static inline SiteCatalog* catalog = nullptr;
    static inline std::vector<GuideFacts>* facts = nullptr;
    static inline OptionSet options;
};

class LinkResolutionTest : public CatalogSuite<LinkResolutionTest> {
protected:
    static void SetUpTestSuite() {
        scratch = new ScratchDir;
        const ScratchDir& s = *scratch;
        std::filesystem::create_directories(s / "src/docs/deep");
        std::filesystem::create_directories(s / "src/pics");
        WriteFile(s / "src/Main.guide", "@database Main\n@node Main \"Main\"\nx\n@endnode\n@node Second\n@endnode\n");
        WriteFile(s / "src/docs/Other.guide",
                  "@database Other\n@node Intro \"Intro\"\n@endnode\n@node \"Two Words\"\n@endnode\n");
        WriteFile(s / "src/docs/Third.guide", "@database Third\n@node Main\n@endnode\n");
        WriteFile(s / "src/docs/deep/Deep.guide", "@database Deep\n@node Main\n@endnode\n");
        WriteFile(s / "src/pics/logo.iff", "FORM");
        WriteFile(s / "src/pics/g#maj7.bsh", "chord");
        WriteFile(s / "src/read me.txt", "text");
        WriteFile(s / "outside.guide", "@database Outside\n@node Main\n@endnode\n");
        std::filesystem::create_directories(s / "src/pkg/one/docs");
        std::filesystem::create_directories(s / "src/pkg/two/docs");
        WriteFile(s / "src/pkg/one/docs/Use.guide", "@database Use\n@node Main\n@endnode\n");
        WriteFile(s / "src/pkg/one/docs/Part.guide", "@database Part\n@node Intro\n@endnode\n");
        WriteFile(s / "src/pkg/two/docs/Part.guide", "@database Part\n@node Intro\n@endnode\n");
        catalog = new SiteCatalog;
        std::string reason;
        ASSERT_TRUE(catalog->AddSource(s / "src", reason)) << reason;
        ASSERT_TRUE(catalog->AddVolume("help", s / "src/docs", reason)) << reason;
        std::vector<std::string> clashes;
        catalog->FindGuides(clashes);
        ASSERT_TRUE(clashes.empty());
        ReadFacts();
    }
};

TEST_P(LinkResolutionTest, LeadsWhereTheAmigaWould) {
    ExpectLeadsWhereTheCaseSays(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Examples, LinkResolutionTest, testing::ValuesIn(kLinkCases), [](const auto& info) {
    return test::NumberedCaseName(info.index, info.param.name);
});

TEST_F(LinkResolutionTest, CopyOfAFileKeepsItsPlaceBelowTheSource) {
    const LinkResolution link = ResolveLink(*catalog, *facts, GuideIndex("docs/Other.guide"), "/PICS/LOGO.iff/main",
                                            options);
    ASSERT_EQ(link.kind, LinkKind::File);
    EXPECT_EQ(link.copyTo, "pics/logo.iff");
    EXPECT_EQ(link.copyFrom, std::filesystem::canonical(*scratch / "src/pics/logo.iff"));
}

TEST_F(LinkResolutionTest, SingleFileLinksLeadToTheAnchorInTheOtherGuidesFile) {
    OptionSet single = options;
    single.SINGLEFILE = -1;
    const LinkResolution link = ResolveLink(*catalog, *facts, GuideIndex("Main.guide"), "docs/other.guide/intro",
                                            single);
    EXPECT_EQ(link.href, "../docs/Other.guide/main.html#intro.html");
}

TEST_F(LinkResolutionTest, FolderTakenForAVolumeIsKeptForTheReport) {
    ResolveLink(*catalog, *facts, GuideIndex("pkg/one/docs/Use.guide"), "Pkg:docs/Part.guide/Intro", options);
    // The same volume in other letters, from the same guide: one row, one guide.
    ResolveLink(*catalog, *facts, GuideIndex("pkg/one/docs/Use.guide"), "PKG:docs/part.guide/Intro", options);
    ResolveLink(*catalog, *facts, GuideIndex("Main.guide"), "Pkg:docs/Part.guide/Intro", options);   // two fit
    const std::string folder = std::filesystem::canonical(*scratch / "src/pkg/one");
    const std::vector<FoundVolume> found = catalog->FoundVolumes().Found();
    auto isPkg = [](const FoundVolume& v) { return v.volume == "Pkg" || v.volume == "PKG"; };
    const auto pkg = std::find_if(found.begin(), found.end(), isPkg);
    ASSERT_NE(pkg, found.end());
    EXPECT_EQ(pkg->folder, folder);
    EXPECT_EQ(pkg->guides, 1u);
    EXPECT_EQ(pkg->firstGuide, "pkg/one/docs/Use.guide");
    EXPECT_EQ(std::count_if(found.begin(), found.end(), isPkg), 1);

    EXPECT_EQ(FoundVolumesSection({{"Pkg", "/src/pkg/<one>", 2, "pkg/one/docs/Use.guide"}}),
              "<h2>Volumes found</h2>\n<p>No VOLUME item names these volumes. A link through one led to the one "
              "file its path names below the nearest folder above the linking guide; the folder it lies in was "
              "taken for the volume. A VOLUME item confirms it or names another.</p>\n"
              "<table>\n"
              "<tr><th>Volume</th><th>Folder taken</th>"
              "<th class=\"n\">Guides</th><th>First guide</th></tr>\n"
              "<tr><td>Pkg:</td><td>/src/pkg/&lt;one&gt;</td><td class=\"n\">2</td>"
              "<td>pkg/one/docs/Use.guide</td></tr>\n</table>\n");
    EXPECT_EQ(FoundVolumesSection({}), "");
}

struct VolumeNameCase {
    const char* name;
    VolumeNameKind kind;
};

constexpr VolumeNameCase kVolumeNameCases[] = {
    {"Work", VolumeNameKind::Volume},
    {"My_Disk-2", VolumeNameKind::Volume},
    {"Sx", VolumeNameKind::Volume},   // S: is the system's, Sx: is not
    {"DF4", VolumeNameKind::Volume},   // the fifth drive is no drive of the system
    {"S", VolumeNameKind::SystemAssign},
    {"Sys", VolumeNameKind::SystemAssign},
    {"PROGDIR", VolumeNameKind::SystemAssign},
    {"libs", VolumeNameKind::SystemAssign},
    {"RAM", VolumeNameKind::SystemAssign},
    {"DF0", VolumeNameKind::SystemAssign},
    {"http", VolumeNameKind::Address},
    {"Mailto", VolumeNameKind::Address},
    {"4.3.23. BOSS zone", VolumeNameKind::NoVolumeName},
    {"JW\\Bible", VolumeNameKind::NoVolumeName},
    {"Two Words", VolumeNameKind::NoVolumeName},
    {"", VolumeNameKind::NoVolumeName},
};

TEST(VolumeNameTest, OnlyANameTheAmigaCouldMountIsLookedForInTheSources) {
    for (const VolumeNameCase& c : kVolumeNameCases)
        EXPECT_EQ(KindOfVolumeName(c.name), c.kind) << c.name;
}

// Packages of an archive below its one top folder: a guess for a volume stays
// with the linking guide's package or the folders it lies in.
constexpr LinkCase kPackageCases[] = {
    // The system's own assigns are never looked for, though the archive holds an s/ folder.
    {"help/adosbegin/Docs/Glossary.guide", "S:Startup-Sequence/main", LinkKind::Dead, "Amiga's own system"},
    {"help/adosbegin/Docs/Glossary.guide", "Sys:s/Startup-Sequence/main", LinkKind::Dead, "Amiga's own system"},
    {"help/adosbegin/Docs/Glossary.guide", "PROGDIR:Docs/Glossary.guide/main", LinkKind::Dead, "Amiga's own system"},
    // Another package's glossary is no guess for this one's volume.
    {"help/adosbegin/Docs/Glossary.guide", "PKD4:rom/Glossary.guide/main", LinkKind::Dead,
     "no folder given for the volume PKD4:"},
    {"help/pkd/docs/Intro.guide", "PKD4:rom/Glossary.guide/main", LinkKind::Guide, "../../rom/Glossary.guide/main.html"},
    // A folder the package lies in may be the volume: the disk it came on.
    {"help/own/docs/Use.guide", "Own:rom/Tool.guide/main", LinkKind::Guide, "../../rom/Tool.guide/main.html"},
    {"help/own/docs/Use.guide", "My_Disk-2:own/rom/Tool.guide/main", LinkKind::Guide,
     "../../rom/Tool.guide/main.html"},
    // One name in two folders of the package: reported, not guessed.
    {"help/twice/Main.guide", "Twice:x.guide/main", LinkKind::Dead,
     "2 files fit x.guide: help/twice/a/x.guide, help/twice/b/x.guide"},
    // No volume at all.
    {"help/adosbegin/Docs/Glossary.guide", "http://www.example.com/x/", LinkKind::Dead, "an address"},
    {"help/adosbegin/Docs/Glossary.guide", "4.3.23. BOSS zone: Teil/main", LinkKind::Dead,
     "no volume has such a name"},
    {"help/adosbegin/Docs/Glossary.guide", "JW\\Bible:Genesis.guide/main", LinkKind::Dead,
     "no volume has such a name"},
};

class PackageTest : public CatalogSuite<PackageTest> {
protected:
    static void SetUpTestSuite() {
        scratch = new ScratchDir;
        const ScratchDir& s = *scratch;
        const char* guides[] = {"help/adosbegin/Docs/Glossary.guide", "help/abgtwb3/Main.guide",
                                "help/pkd/docs/Intro.guide",          "help/pkd/rom/Glossary.guide",
                                "help/own/docs/Use.guide",            "help/own/rom/Tool.guide",
                                "help/twice/Main.guide",              "help/twice/a/x.guide",
                                "help/twice/b/x.guide"};
        for (const char* guide : guides) {
            std::filesystem::create_directories(std::filesystem::path(s / guide).parent_path());
            WriteFile(s / guide, "@database x\n@node Main\n@endnode\n");
        }
        std::filesystem::create_directories(s / "help/abgtwb3/s");
        WriteFile(s / "help/abgtwb3/s/Startup-Sequence", "LoadWB\n");
        WriteFile(s / "SOURCES.md", "where it came from\n");   // a file beside the one top folder
        catalog = new SiteCatalog;
        std::string reason;
        ASSERT_TRUE(catalog->AddSource(s.path, reason)) << reason;
        std::vector<std::string> clashes;
        catalog->FindGuides(clashes);
        ReadFacts();
    }
};

TEST_P(PackageTest, GuessStaysWithTheGuidesPackage) {
    ExpectLeadsWhereTheCaseSays(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Examples, PackageTest, testing::ValuesIn(kPackageCases), [](const auto& info) {
    return test::NumberedCaseName(info.index, info.param.name);
});

TEST_F(PackageTest, PackagesAreTheFoldersOfTheArchivesOneTopFolder) {
    const std::string top = std::filesystem::canonical(scratch->path).string() + "/help/";
    EXPECT_EQ(catalog->PackageOf(GuideIndex("help/adosbegin/Docs/Glossary.guide")), top + "adosbegin");
    EXPECT_EQ(catalog->PackageOf(GuideIndex("help/twice/a/x.guide")), top + "twice");
    EXPECT_EQ(catalog->PackageOf(GuideIndex("help/abgtwb3/Main.guide")), top + "abgtwb3");
}

TEST_F(PackageTest, APackageItemWidensOrNarrowsThePackage) {
    SiteCatalog named;
    std::string reason;
    ASSERT_TRUE(named.AddSource(scratch->path, reason)) << reason;
    ASSERT_TRUE(named.AddPackage((*scratch / "help"), reason)) << reason;
    ASSERT_TRUE(named.AddPackage((*scratch / "help/twice/a"), reason)) << reason;
    EXPECT_FALSE(named.AddPackage((*scratch / "SOURCES.md"), reason));
    std::vector<std::string> clashes;
    named.FindGuides(clashes);
    ASSERT_EQ(named.Guides().size(), catalog->Guides().size());
    // The whole archive one package: the other package's glossary is a guess now.
    const LinkResolution wide =
        ResolveLink(named, *facts, GuideIndex("help/adosbegin/Docs/Glossary.guide"), "PKD4:rom/Glossary.guide/main", options);
    EXPECT_EQ(wide.href, "../../../pkd/rom/Glossary.guide/main.html") << wide.reason;
    // The nearest item wins.
    const std::string top = std::filesystem::canonical(scratch->path).string() + "/help";
    EXPECT_EQ(named.PackageOf(GuideIndex("help/twice/a/x.guide")), top + "/twice/a");
    EXPECT_EQ(named.PackageOf(GuideIndex("help/twice/Main.guide")), top);
}

struct HrefCase {
    const char* from;
    const char* to;
    const char* href;
};

constexpr HrefCase kHrefCases[] = {
    {"A.guide", "A.guide/main.html", "main.html"},
    {"A.guide", "B.guide/main.html", "../B.guide/main.html"},
    {"x/y/A.guide", "x/B.guide/n.html", "../../B.guide/n.html"},
    {"", "x/B.guide/n.html", "x/B.guide/n.html"},
    {"A.guide", "a:b/c?d#e%f&g.html", "../a%3Ab/c%3Fd%23e%25f%26g.html"},
    {"A.guide", "\xE4pfel.iff", "../%E4pfel.iff"},
};

TEST(RelativeHrefTest, ClimbsToTheCommonFolderAndEscapesWhatAUrlWouldRead) {
    for (const HrefCase& c : kHrefCases)
        EXPECT_EQ(RelativeHref(c.from, c.to), c.href) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace quirlin::site
