#include "site/site_catalog.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "engine/guide_reader.h"
#include "engine/page_head.h"
#include "engine/page_names.h"
#include "site/site_threads.h"
#include "system/dos_files.h"

namespace quirlin::site {

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSiteOwnName(std::string_view name) {
    return name == "index.html" || name == "report.html" || name.substr(0, 13) == ".quirlin-site" ||
           name == "search.html" || name == "search" ||
           (name.size() > 12 && name.substr(0, 7) == "report-" && name.substr(name.size() - 5) == ".html");
}

bool IsUsablePlace(std::string_view place) {
    return sys::IsPlainRelativePath(place) && !IsSiteOwnName(place.substr(0, place.find('/')));
}

namespace {

std::string EscapeName(const std::string& name) {
    if (name.find_first_of("\t\\") == std::string::npos)
        return name;
    std::string out;
    for (char c : name) {
        if (c == '\t' || c == '\\')
            out += '\\';
        out += c == '\t' ? 't' : c;
    }
    return out;
}

std::string UnescapeName(std::string_view name) {
    std::string out;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (name[k] == '\\' && k + 1 < name.size()) {
            ++k;
            out += name[k] == 't' ? '\t' : name[k];
        } else {
            out += name[k];
        }
    }
    return out;
}

}  // namespace

bool GuideFacts::HasPage(const std::string& page) const {
    return pageList.find("\t" + EscapeName(page) + "\t") != std::string::npos;
}

std::vector<std::string> GuideFacts::Pages() const {
    std::vector<std::string> pages;
    for (std::size_t at = 0; at + 1 < pageList.size();) {
        const std::size_t next = pageList.find('\t', at + 1);
        if (next == std::string::npos)
            break;
        pages.push_back(UnescapeName(std::string_view(pageList).substr(at + 1, next - at - 1)));
        at = next;
    }
    return pages;
}

void GuideFacts::SetPages(std::vector<std::string> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // Held for every guide of the collection until the run ends: no spare room.
    std::size_t size = 1;
    for (const std::string& page : pages)
        size += page.size() + 1;
    std::string list;
    list.reserve(size);
    list += '\t';
    for (const std::string& page : pages) {
        list += EscapeName(page);
        list += '\t';
    }
    list.shrink_to_fit();
    pageList = std::move(list);
}

bool IsGuideFile(const std::string& path) {
    // Nine bytes, not a buffer's worth: a folder of a collection holds pictures
    // too. Opened without waiting: a FIFO put in a file's place would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    if (!file)
        return false;
    char head[9];
    const long n = sys::Read(*file, head, 9);
    sys::Abandon(file);
    return IsGuideStart(head, n);
}

std::optional<GuideFacts> ReadGuideFacts(const std::string& path, const OptionSet& options, NodeLines* nodes) {
    // Opened without waiting: a FIFO put in the guide's place would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    if (!file)
        return std::nullopt;
    GuideFacts facts;
    std::vector<std::string> pages;
    DocumentMeta meta;
    std::string line;
    bool inPreamble = true;
    // Only lines that begin with "@" matter; the others are passed over in the
    // read buffer, as the scanner does.
    long lineNumber = 0;
    for (;;) {
        lineNumber += sys::SkipLinesNotStartingWith(*file, '@');
        if (!ReadGuideLine(*file, line))
            break;
        ++lineNumber;
        const GuideLine read = ClassifyLine(line.c_str());
        if (read.kind != LineKind::Node) {
            if (inPreamble)
                CollectDocumentMeta(read, meta);
            continue;
        }
        std::string page;
        const NodeName name = ReadNodeLineName(line.c_str());
        PageNameOf(name, page, options);
        // A name that climbs out of the guide's folder or starts at the top gets
        // no page of the engine; the site keeps no such name either, so that no
        // later run removes a file of that name.
        if (!sys::IsPlainRelativePath(page))
            page.clear();
        if (inPreamble) {
            inPreamble = false;
            facts.firstTitle = ValueOf(name.after);
            if (facts.firstTitle.empty())
                facts.firstTitle = ValueOf(read.argument);
            facts.firstPage = options.SINGLEFILE ? "main.html" : page;
        }
        if (nodes)
            nodes->emplace_back(lineNumber, options.SINGLEFILE ? "main.html" : page);
        if (!page.empty())
            pages.push_back(std::move(page));
    }
    const bool failed = file->ReadFailed();
    sys::Abandon(file);
    if (failed)
        return std::nullopt;
    facts.database = meta.database;
    facts.version = meta.version;
    facts.SetPages(std::move(pages));
    return facts;
}

bool SiteCatalog::AddSource(const std::string& path, std::string& reason) {
    const std::string real = sys::RealPath(path);
    if (real.empty()) {
        reason = "not found";
        return false;
    }
    if (sys::IsFolder(real)) {
        sys::LockHandle lock = sys::Lock(real.c_str(), sys::SHARED_LOCK);
        if (!lock) {
            reason = "cannot be read";
            return false;
        }
        roots_.push_back({real, true, std::move(lock)});
        return true;
    }
    // Only a plain file is read: a FIFO would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(real.c_str(), why);
    std::string head(9, '\0');
    const long n = file ? sys::Read(*file, head.data(), 9) : -1;
    if (file)
        sys::Abandon(file);
    if (why == sys::Refusal::NotPlainFile) {
        reason = "no plain file (a device or a pipe)";
        return false;
    }
    if (!IsGuideStart(head.c_str(), n)) {
        reason = "not an AmigaGuide file";
        return false;
    }
    sys::LockHandle lock = sys::Lock(FolderOf(real).c_str(), sys::SHARED_LOCK);
    if (!lock) {
        reason = "its folder cannot be read";
        return false;
    }
    roots_.push_back({FolderOf(real), false, std::move(lock)});
    loneGuides_.push_back(real);
    return true;
}

bool SiteCatalog::AddVolume(const std::string& name, const std::string& folder, std::string& reason) {
    const std::string real = sys::RealPath(folder);
    if (real.empty() || !sys::IsFolder(real)) {
        reason = "no folder " + folder;
        return false;
    }
    volumes_.emplace_back(name, real);
    return true;
}

const std::vector<sys::FolderEntry>& SiteCatalog::Listing(const std::string& folder) const {
    // Every part of every link is looked up here, from every thread at once:
    // most find the folder listed already and need not wait for each other.
    {
        std::shared_lock<std::shared_mutex> look(listingsLock_);
        auto found = listings_.find(folder);
        if (found != listings_.end())
            return found->second;
    }
    std::vector<sys::FolderEntry> entries = sys::ListFolder(folder).value_or(std::vector<sys::FolderEntry>{});
    std::lock_guard<std::shared_mutex> hold(listingsLock_);
    return listings_.emplace(folder, std::move(entries)).first->second;
}

void SiteCatalog::Search(const std::string& folder, const std::string& relative, std::size_t root,
                         std::unordered_set<std::string>& seen) {
    // Each folder is searched once for the whole search, even when two sources
    // overlap.
    if (!seen.insert(folder).second)
        return;
    std::vector<sys::FolderEntry> entries = Listing(folder);
    // Folders are walked in name order, so the site is the same on every file system.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const sys::FolderEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        const std::string place = relative.empty() ? entry.name : relative + "/" + entry.name;
        // A link is not followed: one that leads out of the sources would bring
        // in what nobody gave, and what one inside them leads to is found
        // where it really lies, under its own name.
        if (entry.isLink)
            continue;
        if (entry.isFolder)
            Search(path, place, root, seen);
        else if (entry.isFile)
            guides_.push_back({path, place, root, {}});   // a candidate, until its first line is read
    }
}

void SiteCatalog::FindGuides(std::vector<std::string>& clashes, int threads,
                             const std::function<bool(const std::string&, const sys::FileStamp&)>& knownGuide) {
    guides_.clear();
    guideByPath_.clear();
    std::unordered_set<std::string> seen;
    for (std::size_t root = 0; root < roots_.size(); ++root)
        if (roots_[root].searched)
            Search(roots_[root].folder, "", root, seen);
    // Opening every file of a big collection is most of a second run's time:
    // the first lines are read on several threads, and not at all of a file
    // that the last run found a guide and that has not changed since.
    std::vector<char> isGuide(guides_.size(), 0);
    OnThreads(guides_.size(), ThreadsFor(guides_.size(), threads, 64), [&](std::size_t k) {
        GuideSource& guide = guides_[k];
        guide.stamp = sys::StampOf(guide.sourcePath).value_or(sys::FileStamp{});
        isGuide[k] = (knownGuide && knownGuide(guide.sourcePath, guide.stamp)) || IsGuideFile(guide.sourcePath);
    });
    std::size_t found = 0;
    others_.clear();
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (!isGuide[k] && keepOthers_)
            others_.push_back(guides_[k]);
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (isGuide[k]) {
            if (found != k)
                guides_[found] = std::move(guides_[k]);
            ++found;
        }
    guides_.resize(found);
    std::size_t lone = 0;
    for (std::size_t root = 0; root < roots_.size(); ++root) {
        if (!roots_[root].searched) {
            const std::string& path = loneGuides_[lone++];
            guides_.push_back({path, BaseName(path), root, sys::StampOf(path).value_or(sys::FileStamp{})});
        }
    }
    // By folder, then by name: the guides of one folder stand together.
    std::stable_sort(guides_.begin(), guides_.end(), [](const GuideSource& a, const GuideSource& b) {
        const std::string folderA = FolderOf(a.sitePath), folderB = FolderOf(b.sitePath);
        return folderA != folderB ? folderA < folderB : BaseName(a.sitePath) < BaseName(b.sitePath);
    });
    std::vector<GuideSource> kept;
    for (GuideSource& guide : guides_) {
        // One file reached twice (two sources that overlap) is one guide.
        if (guideByPath_.count(guide.sourcePath))
            continue;
        if (!kept.empty() && kept.back().sitePath == guide.sitePath) {
            clashes.push_back(guide.sourcePath + " (its place " + guide.sitePath + " is taken by " +
                              kept.back().sourcePath + ")");
            continue;
        }
        guideByPath_.emplace(guide.sourcePath, kept.size());
        kept.push_back(std::move(guide));
    }
    guides_ = std::move(kept);
}

void SiteCatalog::RenameSiteOwnPlaces(std::vector<std::string>& renamed, std::vector<std::string>& clashes) {
    std::unordered_map<std::string, std::size_t> taken;   // place -> the guide there
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (!IsSiteOwnName(std::string_view(guides_[k].sitePath).substr(0, guides_[k].sitePath.find('/'))))
            taken.emplace(guides_[k].sitePath, k);
    std::vector<char> leftOut(guides_.size(), 0);
    for (std::size_t k = 0; k < guides_.size(); ++k) {
        GuideSource& guide = guides_[k];
        const std::size_t slash = guide.sitePath.find('/');
        if (!IsSiteOwnName(std::string_view(guide.sitePath).substr(0, slash)))
            continue;
        const std::string place = "_" + guide.sitePath;
        // The other name may be a guide's own already: that guide keeps it.
        const auto [holder, free] = taken.emplace(place, k);
        if (!free) {
            clashes.push_back(guide.sourcePath + " (its place " + place + " is taken by " +
                              guides_[holder->second].sourcePath + ")");
            leftOut[k] = 1;
            continue;
        }
        renamed.push_back(guide.sitePath + " is converted as " + place + " (the site keeps the name " +
                          guide.sitePath.substr(0, slash) + " for itself)");
        guide.sitePath = place;
    }
    if (std::find(leftOut.begin(), leftOut.end(), 1) == leftOut.end())
        return;
    std::vector<GuideSource> kept;
    guideByPath_.clear();
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (!leftOut[k]) {
            guideByPath_.emplace(guides_[k].sourcePath, kept.size());
            kept.push_back(std::move(guides_[k]));
        }
    guides_ = std::move(kept);
}

std::optional<std::size_t> SiteCatalog::GuideAt(const std::string& realPath) const {
    auto found = guideByPath_.find(realPath);
    if (found == guideByPath_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> SiteCatalog::VolumeFolder(const std::string& name) const {
    for (const auto& [volume, folder] : volumes_)
        if (sys::EqualsIgnoringCase(volume, name))
            return folder;
    return std::nullopt;
}

std::optional<sys::FolderEntry> SiteCatalog::FindEntry(const std::string& folder, const std::string& name,
                                                       bool* ambiguous) const {
    const std::vector<sys::FolderEntry>& entries = Listing(folder);
    for (const sys::FolderEntry& entry : entries)
        if (entry.name == name)
            return entry;
    const sys::FolderEntry* match = nullptr;
    for (const sys::FolderEntry& entry : entries)
        if (sys::EqualsIgnoringCase(entry.name, name)) {
            if (match && ambiguous) {
                *ambiguous = true;
                return std::nullopt;
            }
            if (!match)
                match = &entry;
            if (!ambiguous)
                break;
        }
    if (!match)
        return std::nullopt;
    return *match;
}

std::optional<std::string> SiteCatalog::SitePlaceOf(const std::string& realPath, std::size_t* rootOf) const {
    for (std::size_t k = 0; k < roots_.size(); ++k) {
        const std::string& folder = roots_[k].folder;
        const std::string prefix = folder == "/" ? folder : folder + "/";
        if (realPath.size() <= prefix.size() || realPath.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string place = realPath.substr(prefix.size());
        // Beside a guide given alone only what its links name is taken, and
        // never a hidden file or what a hidden folder holds (".ssh/id_rsa").
        if (!roots_[k].searched && (place[0] == '.' || place.find("/.") != std::string::npos))
            continue;
        if (!sys::IsPlainRelativePath(place))
            continue;
        if (rootOf)
            *rootOf = k;
        return place;
    }
    return std::nullopt;
}

}  // namespace quirlin::site
