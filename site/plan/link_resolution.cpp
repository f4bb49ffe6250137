/*
 * Turns the name in a guide's link into an address in the site, or into a reason and cause why
 * there is none. ResolveLink splits the name at its last slash into file and node; FindFile picks
 * the starting folder, the guide's or a volume's, and Follow walks the catalog from there. A path
 * that the catalog knows as a guide goes to LinkToGuide, another to LinkToFile, and both build the
 * address with RelativeHref. An empty `missing` in Found means success, so a failure must fill it.
 * The facts and the catalog's guides share one index.
 */
#include "site/link_resolution.h"

#include "engine/page_names.h"
#include "system/dos_files.h"
#include "system/file_tree.h"
#include "system/text_compare.h"

#include <algorithm>

namespace quirlin::site {
namespace {

// Empty parts are kept, because Follow reads each as a step up: "a//b" gives "a", "" and "b". An
// empty path gives one empty part, not none.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        parts.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

// A colon would make the first part of a relative URL a scheme, "#" and "?"
// would end its path, "%" would begin an escape: all but the plainest bytes
// are escaped, the file names on disk stay as they are.
bool IsSafeInHref(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == '@';
}

void AppendEscaped(std::string& out, std::string_view part) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : part) {
        if (IsSafeInHref(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

struct Found {
    std::string path;   // real path
    bool isFolder = false;
    std::string missing;   // why nothing was found
    // Counts only when `missing` is filled.
    DeadCause cause = DeadCause::FileMissing;
};

// Follows the parts from `folder`, each name matched without regard to case.
Found Follow(const SiteCatalog& catalog, std::string folder, const std::vector<std::string>& parts) {
    Found found{folder, true, ""};
    for (const std::string& part : parts) {
        // Only the last part may be a file: "a.txt/b" stops here once a.txt proves to be one.
        if (!found.isFolder) {
            found.missing = "no folder " + BaseName(found.path);
            return found;
        }
        // An empty part climbs to the parent, as in an Amiga path: from /src/docs, "/pics/x" leads
        // to /src/pics/x.
        if (part.empty()) {
            found.path = FolderOf(found.path);
            if (found.path.empty())
                found.path = "/";
            continue;
        }
        bool ambiguous = false;
        const std::optional<sys::FolderEntry> entry = catalog.FindEntry(found.path, part, &ambiguous);
        // Tested before the entry, since a choice among names that differ only in case would be a
        // guess.
        if (ambiguous) {
            found.missing = "several files match " + part + " without regard to case";
            found.cause = DeadCause::Ambiguous;
            return found;
        }
        if (!entry || (!entry->isFile && !entry->isFolder)) {
            found.missing = "no file " + part;
            return found;
        }
        // Takes the spelling on disk, not the link's. The root is dropped first, or the path would
        // begin with "//".
        found.path = (found.path == "/" ? "" : found.path) + "/" + entry->name;
        // Later parts, a climb among them, then start from where the link leads, not from where it
        // stands.
        if (entry->isLink)
            found.path = sys::RealPath(found.path);
        found.isFolder = entry->isFolder;
    }
    return found;
}

// A volume that no VOLUME item maps: the one file its path names below the
// nearest folder above the guide that holds one.
Found FindThroughUnmappedVolume(const SiteCatalog& catalog, std::size_t from, const std::string& volume,
                                std::string_view rest) {
    // Only a name that can be a volume's goes on to the search; the others end here with the
    // default cause, FileMissing.
    switch (KindOfVolumeName(volume)) {
    case VolumeNameKind::Volume:
        break;
    case VolumeNameKind::SystemAssign:
        return {"", false, volume + ": is a folder of the Amiga's own system, not one of the sources"};
    case VolumeNameKind::Address:
        return {"", false, "an address, not a file"};
    case VolumeNameKind::NoVolumeName:
        return {"", false, "no file " + volume + ": (no volume has such a name)"};
    }
    const GuideSource& source = catalog.Guides()[from];
    std::vector<std::string> roots;
    for (const SourceRoot& root : catalog.Roots())
        roots.push_back(root.folder);
    const std::vector<std::string> parts = SplitPath(rest);
    const VolumeFinder& finder = catalog.FoundVolumes();
    const std::string package = catalog.PackageOf(from);
    std::string missing = "no folder given for the volume " + volume + ":";
    const std::vector<std::string> contested = finder.ContestedFolders(package, volume);
    // Contested folders end the search before Find, so this link neither picks one of them nor is
    // noted.
    if (!contested.empty()) {
        missing += "; its links from this package lead to " + std::to_string(contested.size()) + " folders:";
        for (std::size_t k = 0; k < contested.size() && k < 3; ++k)
            missing += (k ? ", " : " ") + catalog.SitePlaceOf(contested[k]).value_or(contested[k]);
        if (contested.size() > 3)
            missing += ", ...";
        return {"", false, missing, DeadCause::Ambiguous};
    }
    VolumeFinder::Match match =
        finder.Find(roots, catalog.Roots()[source.root].folder, package, FolderOf(source.sourcePath), parts);
    if (match.file) {
        // The volume's folder is the match with one level taken off for each part: /src/a/b/c with
        // the parts b and c gives /src/a. Note reports it to the finder with the guide and package
        // it came from.
        std::string folder = *match.file;
        for (std::size_t k = 0; k < parts.size(); ++k)
            folder = FolderOf(folder);
        finder.Note(volume, folder.empty() ? "/" : folder, from, source.sitePath, package);
        return {*match.file, false, ""};
    }
    DeadCause cause = DeadCause::VolumeNotMapped;
    if (!match.others.empty()) {
        cause = DeadCause::Ambiguous;
        missing += " and " + std::to_string(match.others.size()) + " files fit " + std::string(rest) + ":";
        for (std::size_t k = 0; k < match.others.size() && k < 3; ++k)
            missing += (k ? ", " : " ") + catalog.SitePlaceOf(match.others[k]).value_or(match.others[k]);
        if (match.others.size() > 3)
            missing += ", ...";
    }
    return {"", false, missing, cause};
}

// The file part of a link, from the linking guide's folder or a volume's.
Found FindFile(const SiteCatalog& catalog, std::size_t from, const std::string& guideFolder, std::string_view file,
               const TrialVolume* trial) {
    const std::size_t colon = file.find(':');
    if (colon == std::string_view::npos)
        return Follow(catalog, guideFolder, SplitPath(file));
    const std::string volume(file.substr(0, colon));
    // The catalog's mapping comes first. The trial volume counts only for a name left unmapped,
    // and the search only when both give nothing.
    std::optional<std::string> folder = catalog.VolumeFolder(volume);
    if (!folder && trial && sys::EqualsIgnoringCase(volume, trial->name))
        folder = trial->folder;
    if (!folder)
        return FindThroughUnmappedVolume(catalog, from, volume, file.substr(colon + 1));
    const std::string_view rest = file.substr(colon + 1);
    // "Help:" alone is the folder itself. Split, the empty rest would become one empty part and
    // climb to the parent.
    if (rest.empty())
        return {*folder, true, ""};
    return Follow(catalog, *folder, SplitPath(rest));
}

LinkResolution DeadLink(std::string reason, DeadCause cause = DeadCause::FileMissing) {
    LinkResolution dead;
    dead.reason = std::move(reason);
    dead.cause = cause;
    return dead;
}

}  // namespace

std::string RelativeHref(const std::string& fromFolder, const std::string& to) {
    const std::vector<std::string> from = fromFolder.empty() ? std::vector<std::string>{} : SplitPath(fromFolder);
    const std::vector<std::string> target = SplitPath(to);
    std::size_t common = 0;
    // The last part of the target is a file, never a folder to stand in.
    while (common < from.size() && common + 1 < target.size() && from[common] == target[common])
        ++common;
    std::string href;
    for (std::size_t k = common; k < from.size(); ++k)
        href += "../";
    for (std::size_t k = common; k < target.size(); ++k) {
        // Escaped part by part, because a slash inside the text would become %2F.
        AppendEscaped(href, target[k]);
        if (k + 1 < target.size())
            href += '/';
    }
    return href;
}

namespace {

std::string_view WithoutTrailingBlanks(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

// The file part of a link ("Help:dir/file" of "Help:dir/file/node").
std::string_view FilePartOf(std::string_view name) {
    name = WithoutTrailingBlanks(name);
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

}  // namespace

std::string UnmappedVolumeOf(const SiteCatalog& catalog, std::string_view name) {
    const std::string_view file = FilePartOf(name);
    const std::size_t colon = file.find(':');
    if (colon == std::string_view::npos)
        return "";
    const std::string volume(file.substr(0, colon));
    // Left out are names that no mapping could help, such as addresses and system assigns, and
    // volumes already mapped.
    if (KindOfVolumeName(volume) != VolumeNameKind::Volume || catalog.VolumeFolder(volume))
        return "";
    return volume;
}

std::vector<std::string> FoldersForVolumeLink(const SiteCatalog& catalog, std::size_t from, std::string_view name) {
    name = WithoutTrailingBlanks(name);
    const std::string_view file = FilePartOf(name);
    const std::size_t colon = file.find(':');
    if (colon == std::string_view::npos)
        return {};
    const GuideSource& source = catalog.Guides()[from];
    std::vector<std::string> roots;
    for (const SourceRoot& root : catalog.Roots())
        roots.push_back(root.folder);
    const std::string root = catalog.Roots()[source.root].folder, package = catalog.PackageOf(from);
    const VolumeFinder& finder = catalog.FoundVolumes();
    // The link may name a file without a node ("Pics:logo.iff"): the whole name then.
    std::vector<std::string> folders = finder.FoldersFitting(roots, root, package, SplitPath(file.substr(colon + 1)));
    for (std::string& folder :
         finder.FoldersFitting(roots, root, package, SplitPath(name.substr(colon + 1))))
        folders.push_back(std::move(folder));
    // Both readings can give the same folder, and unique drops only neighbours, so the sort must
    // come first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

namespace {

// A link to the node `node` of the guide `guide` of the site.
LinkResolution LinkToGuide(const SiteCatalog& catalog, const std::vector<GuideFacts>& facts, std::size_t from,
                           std::size_t guide, std::string_view node, const OptionSet& options) {
    // The name must be complete, extension and conversion included, before HasPage looks it up.
    std::string page = LinkStemOf(node) + PageExtension(options);
    // The node's name is in the linking guide's set, as its own pages' names are.
    if (const std::optional<CharSetId> set = facts[from].webPageSet)
        MakeWebPageName(page, SharedCharDecoder(*set));
    const GuideSource& target = catalog.Guides()[guide];
    if (!facts[guide].HasPage(page))
        return DeadLink("no node " + std::string(node) + " in " + target.sitePath, DeadCause::NodeMissing);
    const std::string& fromFolder = catalog.Guides()[from].sitePath;
    LinkResolution link;
    link.kind = LinkKind::Guide;
    link.guide = guide;
    link.page = page;
    // In this mode the page's name becomes the fragment of the guide's main.html. It is escaped,
    // so a "#" or "%" in it stays part of the name.
    if (options.SINGLEFILE) {
        link.href = RelativeHref(fromFolder, target.sitePath + "/main.html") + "#";
        AppendEscaped(link.href, page);
    } else {
        link.href = RelativeHref(fromFolder, target.sitePath + "/" + page);
    }
    return link;
}

// A link to a file of the sources that is no guide, copied into the site.
LinkResolution LinkToFile(const SiteCatalog& catalog, std::size_t from, const std::string& path) {
    // GuideAt has already found nothing for this path, so a guide that gets here is refused
    // instead of being copied as a plain file.
    if (IsGuideFile(path))
        return DeadLink("a guide outside the sources");
    std::size_t root = 0;
    std::string hidden;
    const std::optional<std::string> place = catalog.SitePlaceOf(path, &root, &hidden);
    // `hidden` tells the refusals apart: empty means outside the sources, else it is tested for a
    // reserved name before the file is called hidden.
    if (!place)
        return DeadLink(hidden.empty()           ? "outside the sources"
                        : !IsUsablePlace(hidden) ? "a name the site keeps for itself"
                                                 : "a hidden file, never copied");
    if (!IsUsablePlace(*place))
        return DeadLink("a name the site keeps for itself");
    LinkResolution link;
    link.kind = LinkKind::File;
    link.copyFrom = path;
    link.copyRoot = root;
    link.copyTo = *place;
    link.href = RelativeHref(catalog.Guides()[from].sitePath, *place);
    return link;
}

}  // namespace

LinkResolution ResolveLink(const SiteCatalog& catalog, const std::vector<GuideFacts>& facts, std::size_t from,
                           std::string_view name, const OptionSet& options, const TrialVolume* trial) {
    // Done before the split, or the blanks would end up in the node's name.
    name = WithoutTrailingBlanks(name);
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return DeadLink("no file named");
    const GuideSource& source = catalog.Guides()[from];
    const std::string guideFolder = FolderOf(source.sourcePath);
    std::string_view node = name.substr(slash + 1);
    Found found = FindFile(catalog, from, guideFolder, name.substr(0, slash), trial);
    // "dir/picture.iff" names a file without a node: the whole name is the file.
    if (found.missing.empty() ? found.isFolder : true) {
        Found whole = FindFile(catalog, from, guideFolder, name, trial);
        if (whole.missing.empty() && !whole.isFolder) {
            found = std::move(whole);
            node = "main";
        }
    }
    if (!found.missing.empty())
        return DeadLink(found.missing, found.cause);
    if (found.isFolder)
        return DeadLink("a folder, not a file");
    // A name ending in a slash leaves no node: "dir/x.guide/" leads to the main node of x.guide.
    if (node.empty())
        node = "main";
    if (const std::optional<std::size_t> guide = catalog.GuideAt(found.path))
        return LinkToGuide(catalog, facts, from, *guide, node, options);
    return LinkToFile(catalog, from, found.path);
}

}  // namespace quirlin::site
