#include "site/site_catalog.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "engine/guide_reader.h"
#include "engine/page_head.h"
#include "engine/page_names.h"
#include "site/own_pages.h"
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
           name == "search.html" || name == "search" || name == kThemeFileName || name == kFaviconFileName ||
           name == "quirlin-keys.js" ||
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

bool IsGuideStartOf(sys::File& file) {
    // A dozen bytes (a byte-order mark and the word), not a buffer's worth: a
    // folder of a collection holds pictures too.
    char head[kGuideStartBytes];
    const long n = sys::Read(file, head, kGuideStartBytes);
    return IsGuideStart(head, n);
}

bool IsGuideFile(const std::string& path) {
    // Opened without waiting: a FIFO put in a file's place would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    if (!file)
        return false;
    const bool guide = IsGuideStartOf(*file);
    sys::Abandon(file);
    return guide;
}

std::string PathBelowRoot(const SourceRoot& root, const std::string& realPath) {
    const std::string prefix = root.folder == "/" ? root.folder : root.folder + "/";
    if (realPath.size() <= prefix.size() || realPath.compare(0, prefix.size(), prefix) != 0)
        return "";
    return realPath.substr(prefix.size());
}

sys::FileHandle OpenSourceFile(const std::vector<SourceRoot>& roots, const GuideSource& file, sys::Refusal& why) {
    why = sys::Refusal::Failed;
    if (file.root >= roots.size() || !roots[file.root].lock)
        return nullptr;
    const std::string below = PathBelowRoot(roots[file.root], file.sourcePath);
    if (!sys::IsPlainRelativePath(below))
        return nullptr;
    return sys::OpenBeneath(roots[file.root].lock.get(), below.c_str(), sys::MODE_OLDFILE, {}, why);
}

FileLook LookAtHead(std::string_view head) {
    FileLook look;
    if (IsGuideStart(head.data(), static_cast<long>(head.size()))) {
        look.guide = true;
        return look;
    }
    head.remove_prefix(static_cast<std::size_t>(ByteOrderMarkLength(head.data(), static_cast<long>(head.size()))));
    const std::string_view first = head.substr(0, head.find('\n'));
    if (first.size() > 1 && first[0] == '@' && first[1] != '{') {
        // The word after "@" (a blank before it too), against "database" two
        // edits at most: "@datbase", "@DataBse", "@ database".
        std::size_t from = 1;
        while (from < first.size() && IsSeparator(first[from]))
            ++from;
        std::size_t to = from;
        while (to < first.size() && !IsSeparator(first[to]) && first[to] != '\r')
            ++to;
        std::string word(first.substr(from, to - from));
        for (char& c : word)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const std::string target = "database";
        if (word.size() <= target.size() + 2 && word.size() + 2 >= target.size()) {
            std::vector<std::size_t> row(target.size() + 1), next(target.size() + 1);
            for (std::size_t k = 0; k <= target.size(); ++k)
                row[k] = k;
            for (std::size_t i = 1; i <= word.size(); ++i) {
                next[0] = i;
                for (std::size_t k = 1; k <= target.size(); ++k)
                    next[k] = std::min({row[k] + 1, next[k - 1] + 1, row[k - 1] + (word[i - 1] != target[k - 1])});
                row.swap(next);
            }
            if (row[target.size()] <= 2) {
                look.leftOut = "its first line begins with \"" +
                               std::string(first.substr(0, std::min<std::size_t>(to, 40))) + "\", not @database";
                return look;
            }
        }
    }
    long line = 1;
    for (std::size_t at = head.find('\n'); at != std::string_view::npos; at = head.find('\n', at + 1)) {
        ++line;
        if (head.size() - at - 1 >= 9 && sys::Strnicmp(head.data() + at + 1, "@database", 9) == 0) {
            look.leftOut = sys::Format("@database stands in its line %ld, not in the first", line);
            return look;
        }
    }
    return look;
}

FileLook LookAtOpened(sys::FileHandle& file, sys::Refusal why) {
    FileLook look;
    if (!file) {
        look.readable = false;
        if (why != sys::Refusal::NotPlainFile && why != sys::Refusal::Missing)
            look.leftOut = "cannot be read: " + sys::LastFailure();
        return look;
    }
    // One read, as few bytes as tell a guide nearly as fast as a dozen would.
    char head[4096];
    const long n = sys::Read(*file, head, sizeof head);
    if (n < 0) {
        look.readable = false;
        look.leftOut = "cannot be read: " + sys::LastFailure();
        sys::Abandon(file);
        return look;
    }
    sys::Abandon(file);
    return LookAtHead(std::string_view(head, static_cast<std::size_t>(n)));
}

FileLook LookAtFile(const std::string& path) {
    // Opened without waiting: a FIFO put in a file's place would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    return LookAtOpened(file, why);
}

std::optional<GuideFacts> ReadGuideFacts(const std::string& path, const OptionSet& options, NodeLines* nodes,
                                         const char* webCharSet) {
    // Opened without waiting: a FIFO put in the guide's place would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    if (!file)
        return std::nullopt;
    std::optional<GuideFacts> facts = ReadGuideFacts(*file, options, nodes, webCharSet);
    sys::Abandon(file);
    return facts;
}

namespace {

// The set the pages are named in: the one the conversion will read the guide
// in (`webCharSet`, AUTO found as the conversion finds it); a byte-order mark
// (`marked`) says UTF-8, as it does to the conversion. None when AUTO finds
// none or the guide cannot be read again from its start.
std::optional<CharSetId> PageNameSet(sys::File& guide, const char* webCharSet, long marked) {
    std::optional<CharSetId> set = CharSetNamed(webCharSet);
    if (set == CharSetId::Auto && marked > 0)
        set = CharSetId::Utf8;
    else if (set == CharSetId::Auto && (!(set = DetectCharSet(guide)) || SkipByteOrderMark(guide) < 0))
        set = std::nullopt;
    return set;
}

// The title and page of the guide's first node.
void TakeFirstNode(GuideFacts& facts, const NodeName& name, const GuideLine& line, const std::string& page) {
    facts.firstTitle = ValueOf(name.after);
    if (facts.firstTitle.empty())
        facts.firstTitle = ValueOf(line.argument);
    facts.firstPage = page;
}

}  // namespace

std::optional<GuideFacts> ReadGuideFacts(sys::File& guide, const OptionSet& options, NodeLines* nodes,
                                         const char* webCharSet) {
    const long marked = SkipByteOrderMark(guide);
    if (marked < 0)
        return std::nullopt;
    GuideFacts facts;
    const CharDecoder* decoder = nullptr;
    if (webCharSet) {
        const std::optional<CharSetId> set = PageNameSet(guide, webCharSet, marked);
        if (!set)
            return std::nullopt;
        facts.webPageSet = *set;
        decoder = SharedCharDecoder(*set);
    }
    std::vector<std::string> pages;
    DocumentMeta meta;
    std::string line;
    bool inPreamble = true;
    // Only lines that begin with "@" matter; the others are passed over in the
    // read buffer, as the scanner does.
    long lineNumber = 0;
    for (;;) {
        lineNumber += sys::SkipLinesNotStartingWith(guide, '@');
        if (!ReadGuideLine(guide, line))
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
        if (webCharSet)
            MakeWebPageName(page, decoder);
        // A name that climbs out of the guide's folder or starts at the top gets
        // no page of the engine; the site keeps no such name either, so that no
        // later run removes a file of that name.
        if (!sys::IsPlainRelativePath(page))
            page.clear();
        if (inPreamble) {
            inPreamble = false;
            TakeFirstNode(facts, name, read, options.SINGLEFILE ? "main.html" : page);
        }
        if (nodes)
            nodes->emplace_back(lineNumber, options.SINGLEFILE ? "main.html" : page);
        if (!page.empty())
            pages.push_back(std::move(page));
    }
    if (guide.ReadFailed())
        return std::nullopt;
    facts.database = meta.database;
    facts.version = meta.version;
    facts.SetPages(std::move(pages));
    return facts;
}

bool SiteCatalog::AddSource(const std::string& path, std::string& reason) {
    const std::string real = sys::RealPath(path);
    if (real.empty()) {
        reason = sys::LastFailure();
        return false;
    }
    if (sys::IsFolder(real)) {
        sys::LockHandle lock = sys::Lock(real.c_str(), sys::SHARED_LOCK);
        if (!lock || !sys::ListFolder(real)) {
            reason = "cannot be read: " + sys::LastFailure();
            return false;
        }
        roots_.push_back({real, true, std::move(lock)});
        return true;
    }
    // Only a plain file is read: a FIFO would hold the run.
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(real.c_str(), why);
    const std::string failure = file ? std::string() : sys::LastFailure();
    std::string head(4096, '\0');
    const long n = file ? sys::Read(*file, head.data(), static_cast<long>(head.size())) : -1;
    if (file)
        sys::Abandon(file);
    if (why == sys::Refusal::NotPlainFile) {
        reason = "no plain file (a device or a pipe)";
        return false;
    }
    if (n < 0) {
        reason = "cannot be read: " + (failure.empty() ? sys::LastFailure() : failure);
        return false;
    }
    head.resize(static_cast<std::size_t>(n));
    const FileLook look = LookAtHead(head);
    if (!look.guide) {
        reason = "not an AmigaGuide file" + (look.leftOut.empty() ? std::string() : " (" + look.leftOut + ")");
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

bool SiteCatalog::AddPackage(const std::string& folder, std::string& reason) {
    const std::string real = sys::RealPath(folder);
    if (real.empty() || !sys::IsFolder(real)) {
        reason = "no folder " + folder;
        return false;
    }
    packages_.push_back(real);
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
    // A folder that cannot be read may hold guides: the site lacks them.
    if (entries.empty() && !sys::ListFolder(folder))
        unreadable_.push_back(folder + " (cannot be read: " + sys::LastFailure() + ")");
    // Folders are walked in name order, so the site is the same on every file system.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const sys::FolderEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        const std::string place = relative.empty() ? entry.name : relative + "/" + entry.name;
        // A link is not followed: one that leads out of the sources would bring
        // in what nobody gave, and what one inside them leads to is found
        // where it really lies, under its own name.
        if (entry.isLink) {
            passedOver_.push_back(path + " (a symbolic link, not followed)");
            continue;
        }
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
    passedOver_.clear();
    unreadable_.clear();
    std::unordered_set<std::string> seen;
    for (std::size_t root = 0; root < roots_.size(); ++root)
        if (roots_[root].searched)
            Search(roots_[root].folder, "", root, seen);
    KeepGuides(LookAtFiles(clashes, threads, knownGuide));
    SortGuides(clashes);
    FindPackageTops();
}

std::vector<char> SiteCatalog::LookAtFiles(
    std::vector<std::string>& clashes, int threads,
    const std::function<bool(const std::string&, const sys::FileStamp&)>& knownGuide) {
    // Opening every file of a big collection is most of a second run's time:
    // the first lines are read on several threads, and not at all of a file
    // that the last run found a guide and that has not changed since.
    std::vector<char> isGuide(guides_.size(), 0);
    std::vector<FileLook> looks(guides_.size());
    OnThreads(guides_.size(), ThreadsFor(guides_.size(), threads, 64), [&](std::size_t k) {
        GuideSource& guide = guides_[k];
        // The stamp only decides what is read again (walking each path
        // beneath the root for it made a second run half as slow again);
        // every read is beneath the root, through no link: what was listed
        // as a file may be a link by now.
        guide.stamp = sys::StampOf(guide.sourcePath).value_or(sys::FileStamp{});
        if (knownGuide && knownGuide(guide.sourcePath, guide.stamp)) {
            isGuide[k] = 1;
            return;
        }
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle file = OpenSourceFile(roots_, guide, why);
        looks[k] = LookAtOpened(file, why);
        isGuide[k] = looks[k].guide;
    });
    clashes.insert(clashes.end(), unreadable_.begin(), unreadable_.end());
    // A file that cannot be read may be a guide: the site lacks it. One that
    // only looks meant to be one is no guide, and is named for its author.
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (!looks[k].leftOut.empty())
            (looks[k].readable ? passedOver_ : clashes).push_back(guides_[k].sourcePath + " (" + looks[k].leftOut + ")");
    return isGuide;
}

void SiteCatalog::KeepGuides(const std::vector<char>& isGuide) {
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
}

void SiteCatalog::SortGuides(std::vector<std::string>& clashes) {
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

void SiteCatalog::FindPackageTops() {
    std::unordered_set<std::string> guideFolders;
    for (const GuideSource& guide : guides_)
        guideFolders.insert(FolderOf(guide.sourcePath));
    packageTops_.clear();
    for (const SourceRoot& root : roots_) {
        std::string top = root.folder;
        // An archive is often one folder at its top ("help/", "docs/"): the
        // packages are its folders, not it. Hidden folders are no package.
        while (root.searched && !guideFolders.count(top)) {
            const sys::FolderEntry* lone = nullptr;
            std::size_t folders = 0;
            for (const sys::FolderEntry& entry : Listing(top))
                if (entry.isFolder && !entry.isLink && !entry.name.empty() && entry.name[0] != '.') {
                    ++folders;
                    lone = &entry;
                }
            if (folders != 1)
                break;
            top = (top == "/" ? "" : top) + "/" + lone->name;
        }
        packageTops_.push_back(std::move(top));
    }
}

std::string SiteCatalog::PackageOf(std::size_t guide) const {
    const GuideSource& source = guides_[guide];
    const std::string folder = FolderOf(source.sourcePath);
    auto isAtOrBelow = [](const std::string& path, const std::string& top) {
        const std::string prefix = top == "/" ? top : top + "/";
        return path == top || path.compare(0, prefix.size(), prefix) == 0;
    };
    const std::string* nearest = nullptr;
    for (const std::string& package : packages_)
        if (isAtOrBelow(folder, package) && (!nearest || package.size() > nearest->size()))
            nearest = &package;
    if (nearest)
        return *nearest;
    const std::string& top = source.root < packageTops_.size() ? packageTops_[source.root] : roots_[source.root].folder;
    if (folder == top)
        return top;
    if (!isAtOrBelow(folder, top))
        return roots_[source.root].folder;
    const std::size_t start = top == "/" ? 1 : top.size() + 1;
    return folder.substr(0, folder.find('/', start));
}

namespace {

// A part of a place that begins with "." is a file a web server hides.
bool HasHiddenPart(std::string_view place) {
    for (std::size_t start = 0;;) {
        if (start < place.size() && place[start] == '.')
            return true;
        const std::size_t slash = place.find('/', start);
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}

std::string WithoutHiddenParts(const std::string& place) {
    std::string made;
    for (std::size_t k = 0; k < place.size(); ++k) {
        if (place[k] == '.' && (k == 0 || place[k - 1] == '/'))
            made += '_';
        made += place[k];
    }
    return made;
}

}  // namespace

void SiteCatalog::RenameSiteOwnPlaces(std::vector<std::string>& renamed, std::vector<std::string>& clashes,
                                      bool hiddenToo) {
    auto mustMove = [hiddenToo](const std::string& place) {
        return IsSiteOwnName(std::string_view(place).substr(0, place.find('/'))) || (hiddenToo && HasHiddenPart(place));
    };
    std::unordered_map<std::string, std::size_t> taken;   // place -> the guide there
    for (std::size_t k = 0; k < guides_.size(); ++k)
        if (!mustMove(guides_[k].sitePath))
            taken.emplace(guides_[k].sitePath, k);
    std::vector<char> leftOut(guides_.size(), 0);
    for (std::size_t k = 0; k < guides_.size(); ++k) {
        GuideSource& guide = guides_[k];
        const std::size_t slash = guide.sitePath.find('/');
        if (!mustMove(guide.sitePath))
            continue;
        const bool own = IsSiteOwnName(std::string_view(guide.sitePath).substr(0, slash));
        const std::string moved = own ? "_" + guide.sitePath : guide.sitePath;
        const std::string place = hiddenToo ? WithoutHiddenParts(moved) : moved;
        // The other name may be a guide's own already: that guide keeps it.
        const auto [holder, free] = taken.emplace(place, k);
        if (!free) {
            clashes.push_back(guide.sourcePath + " (its place " + place + " is taken by " +
                              guides_[holder->second].sourcePath + ")");
            leftOut[k] = 1;
            continue;
        }
        renamed.push_back(guide.sitePath + " is converted as " + place +
                          (own ? " (the site keeps the name " + guide.sitePath.substr(0, slash) + " for itself)"
                               : std::string(" (a web server hides a name that begins with \".\")")));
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

bool IsHiddenPlace(std::string_view place) {
    return (!place.empty() && place[0] == '.') || place.find("/.") != std::string_view::npos;
}

std::optional<std::string> SiteCatalog::SitePlaceOf(const std::string& realPath, std::size_t* rootOf,
                                                    std::string* hiddenPlace) const {
    for (std::size_t k = 0; k < roots_.size(); ++k) {
        const std::string& folder = roots_[k].folder;
        const std::string prefix = folder == "/" ? folder : folder + "/";
        if (realPath.size() <= prefix.size() || realPath.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string place = realPath.substr(prefix.size());
        // Never a hidden file or what a hidden folder holds (".ssh/id_rsa",
        // ".git/config", ".netrc"), however a link reaches it: climbing with
        // "/", through a volume, or by a link in the sources.
        if (IsHiddenPlace(place)) {
            if (hiddenPlace)
                *hiddenPlace = place;
            continue;
        }
        if (!sys::IsPlainRelativePath(place))
            continue;
        if (rootOf)
            *rootOf = k;
        return place;
    }
    return std::nullopt;
}

}  // namespace quirlin::site
