/*
 * Finds the file that an Amiga link such as "Volume:folder/file" means when only the path after
 * the volume is known. KindOfVolumeName sorts names; Find and FoldersFitting both go through Fits,
 * which looks the last part up in an index of the source trees, built at the first search, and
 * checks the parts before it backwards. The folder left in front is the one taken for the volume.
 * Callers report folders taken through Note; Contest then withdraws volumes that got several
 * folders within one package and returns their guides, so Found, whose result FoundVolumesSection
 * turns into HTML, has to follow it. The notes are shared under notesLock_.
 */
#include "site/volume_discovery.h"

#include <algorithm>

#include "site/way_home.h"
#include "system/file_tree.h"
#include "system/text_compare.h"

namespace quirlin::site {
namespace {

// Makes the keys of files_, notes_, byPackage_ and contested_, so "Work" and "WORK" meet in one
// entry. The spelling to show is kept beside the key.
std::string Lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
    return text;
}

// Folders are walked without following links: a link may lead round, or out
// of the sources; a file reached only through one is not found.
void Walk(const std::string& folder, std::vector<std::string>& folders,
          std::unordered_map<std::string, std::vector<std::pair<std::uint32_t, std::string>>>& files) {
    const std::optional<std::vector<sys::FolderEntry>> entries = sys::ListFolder(folder);
    if (!entries)
        return;
    // The index is taken before the push and before the descent, since the calls below append
    // their own folders to the same vector. A folder that can't be listed gets no index, and the
    // walk goes on with its siblings.
    const auto index = static_cast<std::uint32_t>(folders.size());
    folders.push_back(folder);
    for (const sys::FolderEntry& entry : *entries) {
        if (entry.isLink)
            continue;
        if (entry.isFolder)
            Walk((folder == "/" ? "" : folder) + "/" + entry.name, folders, files);
        else if (entry.isFile)
            files[Lowered(entry.name)].emplace_back(index, entry.name);
    }
}

// The names AmigaOS gives at its start (the assigns of the Startup-Sequence
// and the program's own PROGDIR:) and the handlers and drives it mounts: a
// link through one names a file of the reader's own Amiga, which an archive
// of packages does not hold. A VOLUME item may still name a folder for one.
constexpr std::string_view kSystemNames[] = {
    "SYS",  "C",   "S",   "L",   "LIBS", "DEVS", "FONTS", "ENV", "ENVARC", "T",   "LOCALE", "KEYMAPS",
    "PRINTERS", "REXX", "HELP", "CLIPS", "REPOSITORY", "PROGDIR", "RAM", "RAD", "CON", "RAW", "NIL", "PRT",
    "PAR",  "SER", "AUX", "PIPE", "SPEAK", "DF0", "DF1", "DF2", "DF3",
};

// The schemes of the addresses guides link to. "Name://" alone is no address:
// on the Amiga it is the folder above the volume's top, which has none.
constexpr std::string_view kSchemes[] = {"http", "https", "ftp", "mailto", "news", "file", "telnet", "gopher"};

bool IsVolumeNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The byte after the prefix must be a slash: "/src/Package" is not below "/src/Pack". "/" needs
// its own case because it already ends in the slash that test looks for.
bool IsBelowOrAt(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The number of folders that `a` and `b` (real paths) share from the top.
std::size_t SharedDepth(const std::string& a, const std::string& b) {
    // Counts slashes in the common prefix. "/src/Pack" and "/src/Pack/docs" share two, and the
    // whole component "Pack" makes 3; "/src/Pack/old" and "/src/Pack/docs" share three slashes and
    // also give 3.
    std::size_t depth = 0, k = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (; k < n && a[k] == b[k]; ++k)
        if (a[k] == '/')
            ++depth;
    // A whole last component in common counts too ("/x/ab" and "/x/ab/c").
    if (k == n && (a.size() == b.size() || (a.size() > n ? a[n] : b[n]) == '/'))
        ++depth;
    return depth;
}

}  // namespace

// The order of the tests matters: "http" consists of volume name bytes and would pass as a volume
// if the schemes did not come first. "My Disk" is no volume name because of its space, "sys" is a
// system assign, and "DF4" is a plain volume, as the list ends at DF3.
VolumeNameKind KindOfVolumeName(std::string_view name) {
    for (std::string_view scheme : kSchemes)
        if (sys::EqualsIgnoringCase(name, scheme))
            return VolumeNameKind::Address;
    // all_of is true for an empty range, so the empty name is tested on its own.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return IsVolumeNameByte(static_cast<unsigned char>(c));
        }))
        return VolumeNameKind::NoVolumeName;
    for (std::string_view system : kSystemNames)
        if (sys::EqualsIgnoringCase(name, system))
            return VolumeNameKind::SystemAssign;
    return VolumeNameKind::Volume;
}

void VolumeFinder::Build(const std::vector<std::string>& roots) const {
    // Only the roots of the first call count; later calls return at once whatever they pass.
    // Threads that arrive during the walk wait for its end, so Fits can read the index afterwards
    // without a lock.
    std::call_once(built_, [&] {
        std::vector<std::string> walked;
        for (const std::string& root : roots) {
            // Sources inside another source are walked once.
            const bool inside = std::any_of(walked.begin(), walked.end(),
                                            [&](const std::string& done) { return IsBelowOrAt(root, done); });
            if (inside)
                continue;
            walked.push_back(root);
            Walk(root, folders_, files_);
        }
        folders_.shrink_to_fit();
    });
}

std::vector<std::pair<std::string, std::string>> VolumeFinder::Fits(const std::vector<std::string>& roots,
                                                                    const std::string& root,
                                                                    const std::string& package,
                                                                    const std::vector<std::string>& parts) const {
    std::vector<std::pair<std::string, std::string>> found;
    // Guards parts.back() below, and refuses a path with an empty component, which no file name
    // could match.
    if (parts.empty() || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        return found;
    Build(roots);
    const auto named = files_.find(Lowered(parts.back()));
    if (named == files_.end())
        return found;
    std::vector<std::string> paths;
    for (const auto& [folder, name] : named->second)
        paths.push_back((folders_[folder] == "/" ? "" : folders_[folder]) + "/" + name);
    // Folder listings come in no order to rely on; sorting makes the results the same from run to
    // run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // The folders before the name must be those of the link, in any case.
        std::size_t end = path.size();
        bool fits = true;
        // Goes from the last part to the first, with `end` just past the component to compare. For
        // "/src/Pack/docs/a.guide" and the parts "Docs", "a.guide", `end` moves from 22 to 14 and
        // then to 9, which leaves "/src/Pack" as the volume's folder.
        for (std::size_t k = parts.size(); k-- > 0 && fits;) {
            // The path has run out of folders while the link still has parts.
            if (end == 0) {
                fits = false;
                break;
            }
            const std::size_t slash = path.rfind('/', end - 1);
            if (slash == std::string::npos || !sys::EqualsIgnoringCase(std::string_view(path).substr(slash + 1, end - slash - 1), parts[k]))
                fits = false;
            end = slash;
        }
        if (!fits)
            continue;
        // When the parts use up the whole path, what is left is empty and stands for the top
        // folder.
        std::string volumeFolder = end == 0 ? "/" : path.substr(0, end);
        // The index covers all the roots, so matches from other sources than the guide's are
        // dropped here.
        if (!IsBelowOrAt(volumeFolder, root))
            continue;
        // "S:" of one package is no folder of another package.
        if (!IsBelowOrAt(volumeFolder, package) && !IsBelowOrAt(package, volumeFolder))
            continue;
        found.emplace_back(std::move(volumeFolder), path);
    }
    return found;
}

VolumeFinder::Match VolumeFinder::Find(const std::vector<std::string>& roots, const std::string& root,
                                       const std::string& package, const std::string& guideFolder,
                                       const std::vector<std::string>& parts) const {
    Match match;
    std::size_t best = 0;
    std::vector<std::string> nearest;
    for (const auto& [volumeFolder, path] : Fits(roots, root, package, parts)) {
        const std::size_t depth = SharedDepth(volumeFolder, guideFolder);
        // The test for an empty list lets the first candidate in even at depth 0. A deeper one
        // throws out those gathered so far, and equals are kept together.
        if (depth > best || nearest.empty()) {
            best = depth;
            nearest.clear();
        }
        if (depth == best)
            nearest.push_back(path);
    }
    // One nearest file is a match. With several at the same depth none is chosen and all go to
    // `others`; with no candidate both stay empty.
    if (nearest.size() == 1)
        match.file = nearest.front();
    else
        match.others = std::move(nearest);
    return match;
}

std::vector<std::string> VolumeFinder::FoldersFitting(const std::vector<std::string>& roots, const std::string& root,
                                                      const std::string& package,
                                                      const std::vector<std::string>& parts) const {
    std::vector<std::string> folders;
    for (auto& [volumeFolder, path] : Fits(roots, root, package, parts))
        folders.push_back(std::move(volumeFolder));
    // Two files can give the same folder, such as "a.txt" and "A.txt" side by side, and unique
    // removes only neighbours, hence the sort first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

void VolumeFinder::Note(const std::string& volume, const std::string& folder, std::size_t guide,
                        const std::string& place, const std::string& package) const {
    std::lock_guard<std::mutex> hold(notesLock_);
    // The key has no package, so packages that take the same folder for a volume share this entry;
    // byPackage_ keeps them apart for Contest. The first spelling noted is the one shown.
    Uses& uses = notes_[{Lowered(volume), folder}];
    if (uses.volume.empty())
        uses.volume = volume;
    uses.guides.emplace(guide, place);
    byPackage_[{package, Lowered(volume)}][folder].insert(guide);
}

// If guides 1 and 3 of a package took "/a" for a volume and guide 2 took "/b", the result is 1, 2,
// 3, each once and in ascending order. Both folders go to contested_, where ContestedFolders finds
// them.
std::vector<std::size_t> VolumeFinder::Contest() {
    std::lock_guard<std::mutex> hold(notesLock_);
    std::set<std::size_t> again;
    for (auto& [key, folders] : byPackage_) {
        if (folders.size() < 2)
            continue;
        std::vector<std::string>& taken = contested_[key];
        for (const auto& [folder, guides] : folders) {
            taken.push_back(folder);
            const auto uses = notes_.find({key.second, folder});
            for (std::size_t guide : guides) {
                again.insert(guide);
                if (uses != notes_.end())
                    uses->second.guides.erase(guide);
            }
            // Found reads the first guide of each note without a test, so a note must not stay
            // behind with no guides.
            if (uses != notes_.end() && uses->second.guides.empty())
                notes_.erase(uses);
        }
        // Emptied so that the next call does not report the same guides again; what is noted after
        // this counts afresh.
        folders.clear();
    }
    return {again.begin(), again.end()};
}

// Gives a copy made under the lock, which the caller may keep while others go on noting. It is
// empty for a volume that was not contested.
std::vector<std::string> VolumeFinder::ContestedFolders(const std::string& package, const std::string& volume) const {
    std::lock_guard<std::mutex> hold(notesLock_);
    const auto found = contested_.find({package, Lowered(volume)});
    return found == contested_.end() ? std::vector<std::string>{} : found->second;
}

std::vector<FoundVolume> VolumeFinder::Found() const {
    std::lock_guard<std::mutex> hold(notesLock_);
    std::vector<FoundVolume> found;
    for (const auto& [key, uses] : notes_)
        found.push_back({uses.volume, key.second, uses.guides.size(), uses.guides.begin()->second});
    return found;
}

// With nothing found there is no heading or empty table either. Names and paths pass through
// HtmlText because a folder name may hold "&" or "<"; the colon is added here, as the volume is
// noted without it.
std::string FoundVolumesSection(const std::vector<FoundVolume>& found) {
    if (found.empty())
        return "";
    std::string out =
        "<h2>Volumes found</h2>\n<p>No VOLUME item names these volumes. A link through one led to the one file "
        "its path names below the nearest folder above the linking guide; the folder it lies in was taken for "
        "the volume. A VOLUME item confirms it or names another.</p>\n"
        "<table>\n"
        "<tr><th>Volume</th><th>Folder taken</th><th class=\"n\">Guides</th>"
        "<th>First guide</th></tr>\n";
    for (const FoundVolume& volume : found) {
        out += "<tr><td>" + HtmlText(volume.volume) + ":</td><td>" + HtmlText(volume.folder) +
               "</td><td class=\"n\">" + std::to_string(volume.guides) + "</td><td>" +
               HtmlText(volume.firstGuide) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace quirlin::site
