/*
 * Feeds raw bytes to the reader of a site's state, the parser of a site command's settings and the
 * resolver of links, and aborts as soon as a result breaks a rule. Refused input is acceptable;
 * what is accepted must keep to plain paths, stay inside the site and, for a state, survive being
 * written and read back. The three entries share one scratch folder per process, each with its own
 * subfolder. The link entry also shares a small collection built at its first use, so the inputs
 * of one process all resolve against the same guides.
 */
#include "fuzz/site_fuzz_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "site/link_resolution.h"
#include "site/site_command.h"
#include "site/site_catalog.h"
#include "site/site_state.h"
#include "system/dos_files.h"
#include "system/file_tree.h"

namespace quirlin::fuzz {
namespace {

namespace fs = std::filesystem;
using namespace quirlin::site;

// Aborts rather than returns, so that the fuzzer keeps the input; unlike assert, it also holds in
// builds with NDEBUG. Failures of the setup end the same way.
void Check(bool held, const char* what) {
    if (!held) {
        std::fprintf(stderr, "site fuzz: %s\n", what);
        std::abort();
    }
}

// A folder of the process's own, made once and removed at its exit (its name
// is never freed: the exit handler reads it after the statics are gone).
const std::string& ScratchFolder() {
    static const std::string* folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quirlin-site-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr, "no scratch folder");
        auto* made = new std::string(pattern);
        // The handler calls ScratchFolder again, which by then only returns the name already made.
        // The lambda captures nothing because atexit takes a plain function pointer.
        std::atexit([] { std::error_code ignored; fs::remove_all(ScratchFolder(), ignored); });
        return made;
    }();
    return *folder;
}

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before a later step reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// `facts` runs parallel to the catalogue's guides: the same index means the same guide in both.
// `sources` is the resolved source folder that copied files must lie under.
struct Collection {
    SiteCatalog catalog;
    std::vector<GuideFacts> facts;
    std::string sources;
};

// Built on the first call and kept until the process ends. Inputs share it, so a change made to it
// by one would make later results depend on the order of inputs.
Collection& TheCollection() {
    static Collection* made = [] {
        auto* collection = new Collection;
        const fs::path root = fs::path(ScratchFolder()) / "links";
        const fs::path src = root / "src";
        Put(src / "Main.guide", "@database Main\n@node Main\n@endnode\n@node Two\n@endnode\n");
        Put(src / "docs/Tut.guide", "@database Tut\n@node Start\n@endnode\n");
        // Differs from the guide above only in the case of its name, so links have two near-equal
        // candidates.
        Put(src / "docs/tut.GUIDE", "@database Other\n@node Main\n@endnode\n");
        Put(src / "pics/Logo.iff", "FORM");
        Put(src / ".hidden/key", "private");
        Put(src / "index.html", "not a guide");
        Put(src / "help/Volume.guide", "@database V\n@node Main\n@endnode\n");
        Put(root / "outside/Out.guide", "@database Out\n@node Main\n@endnode\n");
        Put(root / "outside/secret", "private");
        // These links lead out of the source folder, to the root, to a folder and to a single
        // file, giving names in the input a way to try to escape.
        fs::create_symlink("/", src / "root");
        fs::create_symlink(root / "outside", src / "out");
        fs::create_symlink(root / "outside/secret", src / "pics/secret");
        ::mkfifo((src / "pics/pipe").c_str(), 0600);
        std::string reason;
        Check(collection->catalog.AddSource(src.string(), reason), "no source");
        Check(collection->catalog.AddVolume("Help", (src / "help").string(), reason), "no volume");
        std::vector<std::string> clashes;
        collection->catalog.FindGuides(clashes);
        OptionSet options;
        SetLabelDefaults(options);
        // A guide whose facts cannot be read still gets an empty entry, since skipping it would
        // shift the index of those after it.
        for (const GuideSource& guide : collection->catalog.Guides())
            collection->facts.push_back(ReadGuideFacts(guide.sourcePath, options).value_or(GuideFacts{}));
        // FuzzLinkResolution compares this as text with the start of a copy's path, so another
        // spelling of the same folder would count as outside.
        collection->sources = sys::RealPath(src.string());
        return collection;
    }();
    return *made;
}

// The cast matters: isalnum is undefined for a negative char. Blanks, quotes, angle brackets, "&",
// "?" and ":" are among the bytes refused.
bool SafeHrefByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~!$'()*+,;=@%/#").find(c) != std::string_view::npos;
}

}  // namespace

// The first byte also picks the thread count while staying part of the text: "1" (0x31, odd) gives
// three threads, "0" (0x30) gives one.
void FuzzSiteState(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SiteState state;
    const int threads = size > 0 && (data[0] & 1) ? 3 : 1;
    const int version = StoreVersionOf(text, "state").value_or(0);
    if (!ParseSiteState(text, version, {}, state, threads)) {
        Check(state.guides.empty() && state.options.empty(), "a refused state is not empty");
        return;
    }
    for (const auto& [place, guide] : state.guides) {
        Check(IsUsablePlace(place), "a place that is no usable place");
        for (const std::string& page : guide.facts.Pages())
            Check(sys::IsPlainRelativePath(page), "a page that climbs out");
        for (const std::string& file : guide.files)
            Check(sys::IsPlainRelativePath(file), "a file that climbs out");
    }
    // What was taken is written again and read back the same.
    const std::string folder = ScratchFolder() + "/state";
    fs::create_directories(folder);
    sys::LockHandle site = sys::Lock(folder.c_str(), sys::SHARED_LOCK);
    Check(site != nullptr, "no lock on the scratch folder");
    {
        // The inner scope ends the writer's life before the state is read back.
        SiteStateWriter writer(*site, state.options, {});
        for (const auto& [place, guide] : state.guides)
            writer.Add(place, guide, guide.facts);
        Check(writer.Finish(), "the state could not be written");
    }
    std::string warning;
    const SiteState again = ReadLastSiteState(*site, {}, threads, warning);
    Check(warning.empty(), "a written state is not read back");
    Check(again.options == state.options && again.guides.size() == state.guides.size(), "the state read back differs");
    // The sizes already agree, so finding each place here proves that both states hold the same
    // places. Links are compared by their number only.
    for (const auto& [place, guide] : state.guides) {
        const auto found = again.guides.find(place);
        Check(found != again.guides.end(), "a guide is missing when read back");
        Check(found->second.files == guide.files && found->second.facts.pageList == guide.facts.pageList &&
                  found->second.messages == guide.messages && found->second.links.size() == guide.links.size() &&
                  found->second.deadHrefs == guide.deadHrefs,
              "a guide reads back other than it was written");
    }
}

// The same text goes in by two routes: as a recipe named with SETTINGS, and as the settings file
// in the destination given with TO. Both files are overwritten for each input.
void FuzzSiteSettings(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fs::path folder = fs::path(ScratchFolder()) / "settings";
    const fs::path site = folder / "site";
    fs::create_directories(site);
    const std::string named = (folder / "recipe").string(), own = (site / kSiteSettingsName).string();
    Put(named, text);
    Put(own, text);
    ::chmod(own.c_str(), 0600);
    const std::vector<std::vector<std::string>> lines = {{"SETTINGS", named}, {"TO", site.string()}};
    for (const std::vector<std::string>& line : lines) {
        std::string error;
        const std::optional<SiteCommand> command = ParseSiteCommand(line, error);
        if (!command) {
            Check(!error.empty(), "a command refused without a reason");
            continue;
        }
        Check(!command->sources.empty() && !command->destination.empty(), "a command without source or destination");
        // The length 2 keeps the NUL in the searched set; without it the string would end after
        // the newline.
        for (const std::string& source : command->sources)
            Check(!source.empty() && source.find_first_of(std::string("\n\0", 2)) == std::string::npos,
                  "a source that is no line of its own");
        Check(command->destination.find_first_of(std::string("\n\0", 2)) == std::string::npos,
              "a destination that is no line of its own");
    }
}

void FuzzLinkResolution(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    Collection& collection = TheCollection();
    const std::size_t count = collection.catalog.Guides().size();
    Check(count > 0, "the collection has no guide");
    // The whole first byte picks the guide and its top bit sets SINGLEFILE as well: with five
    // guides, 0x83 (131) means guide 1 with the switch on.
    const std::size_t from = data[0] % count;
    OptionSet options;
    SetLabelDefaults(options);
    options.SINGLEFILE = (data[0] & 0x80) != 0;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const LinkResolution link = ResolveLink(collection.catalog, collection.facts, from, name, options);
    if (link.kind == LinkKind::Dead)
        return;
    for (char c : link.href)
        Check(SafeHrefByte(c), "an href byte that is not safe in a relative URL");
    Check(link.href.find(':') == std::string::npos, "an href with a scheme");
    // From a guide's folder the href climbs at most to the site's top.
    const std::string& place = collection.catalog.Guides()[from].sitePath;
    // A place with one slash, such as "docs/Tut", gives depth 2: "../../x" passes and "../../../x"
    // aborts.
    const std::size_t depth = static_cast<std::size_t>(std::count(place.begin(), place.end(), '/')) + 1;
    std::size_t climbs = 0, at = 0;
    for (; link.href.compare(at, 3, "../") == 0; at += 3)
        ++climbs;
    Check(climbs <= depth, "an href that climbs out of the site");
    // Slashes at both ends let the search catch a dot segment that comes last: "a/.." becomes
    // "/a/../".
    const std::string rest = "/" + link.href.substr(at) + "/";
    Check(rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos,
          "an href that climbs in its middle");
    if (link.kind == LinkKind::Guide) {
        // Must come before the next check, which uses the number as an index.
        Check(link.guide < count, "a guide that is not in the catalogue");
        Check(collection.facts[link.guide].HasPage(link.page), "a page the guide does not have");
    } else {
        Check(IsUsablePlace(link.copyTo), "a copy without a usable place");
        // The added slash keeps a sibling such as "src2" from passing as part of "src".
        Check(link.copyFrom.compare(0, collection.sources.size() + 1, collection.sources + "/") == 0,
              "a copy from outside the sources");
        Check(sys::IsPlainRelativePath(link.copyTo), "a copy that climbs out");
    }
}

}  // namespace quirlin::fuzz
