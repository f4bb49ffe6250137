#pragma once
// What a collection is made of: the guides found under the sources, where each
// one goes in the site, and what a first look at each tells (its node pages
// and its titles). The catalogue also finds files by Amiga rules: names
// compared without regard to case, a volume name standing for a folder.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/char_sets.h"
#include "engine/option_set.h"
#include "site/volume_discovery.h"
#include "system/dos_files.h"
#include "system/file_tree.h"

namespace quirlin::site {

/// A source as given: a folder searched through, or a guide on its own. Files
/// below it take their place in the site relative to `folder` (for a guide on
/// its own, the folder it lies in).
struct SourceRoot {
    std::string folder;    // real path
    bool searched = false; // a folder given: its guides are found recursively
    sys::LockHandle lock;  // on the folder: copies are opened beneath it
};

struct GuideSource {
    std::string sourcePath;   // real path of the guide
    std::string sitePath;     // its folder in the site, "docs/Foo.guide"
    std::size_t root = 0;
    sys::FileStamp stamp;     // as the collection was searched
};

/// What a first look at a guide tells, before it is converted.
struct GuideFacts {
    std::string database, version, firstTitle;
    /// The page of its first node ("main.html" in single-file mode); empty when
    /// it has no node.
    std::string firstPage;
    /// The pages (single-file mode: the anchors) that its node lines create,
    /// sorted, each between tabs (a tab or backslash in a name escaped with a
    /// backslash): one string, so that thousands of guides cost little memory
    /// and the state file keeps it as it is.
    std::string pageList = "\t";
    /// The set whose characters the page names take in UTF-8 (the guide's,
    /// as its conversion reads it); nothing when they keep the guide's bytes
    /// (CLASSIC).
    std::optional<CharSetId> webPageSet;
    bool HasPage(const std::string& page) const;
    std::vector<std::string> Pages() const;
    void SetPages(std::vector<std::string> pages);
};

/// True when the file begins with "@database", in any case: the test by which
/// a file is a guide.
bool IsGuideFile(const std::string& path);

/// What the first look at a file of a source folder tells.
struct FileLook {
    bool guide = false;
    bool readable = true;
    /// For a file that is no guide but looks meant to be one (its first line
    /// begins with "@" and a word two letters or fewer from "database", or a
    /// line among its first 4096 bytes begins with "@database"), or one that
    /// cannot be read: why it is left out. Empty otherwise.
    std::string leftOut;
};

/// Reads the first bytes of the file (at most 4096, in one read) for LookAtHead's verdict.
FileLook LookAtFile(const std::string& path);

/// LookAtFile of a file opened already (null when it could not be, for `why`);
/// the file is let go.
FileLook LookAtOpened(sys::FileHandle& file, sys::Refusal why);

/// The verdict on a file's first bytes, as LookAtFile gives it.
FileLook LookAtHead(std::string_view head);

/// The test of IsGuideFile on an open file, read from where it stands.
bool IsGuideStartOf(sys::File& file);

/// The line of each node line and its page (empty when it gets none), in the
/// guide's order.
using NodeLines = std::vector<std::pair<long, std::string>>;

/// Reads the guide's node lines and preamble as the page writer does: the page
/// of each node line, the database and version, the first node's title; with
/// `nodes`, where each node begins. No value when the file cannot be read.
/// `webCharSet`: null, page names keep the guide's bytes; else the CHARSET
/// value the guide is converted with ("AUTO" is found here as the conversion
/// finds it), and page names are web page names in that set (MakeWebPageName).
[[nodiscard]] std::optional<GuideFacts> ReadGuideFacts(const std::string& path, const OptionSet& options,
                                         NodeLines* nodes = nullptr, const char* webCharSet = nullptr);

/// ReadGuideFacts of an open guide, read from where it stands.
[[nodiscard]] std::optional<GuideFacts> ReadGuideFacts(sys::File& guide, const OptionSet& options, NodeLines* nodes = nullptr,
                                         const char* webCharSet = nullptr);

class SiteCatalog {
public:
    /// Adds a source (a folder or a guide); false, with the reason, when it is
    /// neither.
    [[nodiscard]] bool AddSource(const std::string& path, std::string& reason);
    /// A volume name ("Help", without the colon) standing for a folder.
    [[nodiscard]] bool AddVolume(const std::string& name, const std::string& folder, std::string& reason);
    /// A folder that is one package: a guess for a volume of a guide below it
    /// stays inside it. False, with the reason, when it is no folder.
    [[nodiscard]] bool AddPackage(const std::string& folder, std::string& reason);

    /// Searches the folders for guides and orders them by their place in the
    /// site. A guide whose place another has taken already is left out and
    /// named in `clashes`.
    /// The first bytes of the files are read on `threads` threads, except of
    /// those that `knownGuide` takes for guides by their path and stamp.
    void FindGuides(std::vector<std::string>& clashes, int threads = 1,
                    const std::function<bool(const std::string&, const sys::FileStamp&)>& knownGuide = {});

    /// Gives a guide whose place begins with a name the site keeps for itself
    /// (IsSiteOwnName) a place of another name, "_" before that first part,
    /// and, with `hiddenToo`, one whose place has a part beginning with "."
    /// (which a web server hides) "_" before each such part; each is told in
    /// `renamed`. Where a guide of the sources has that place
    /// already, it keeps it, and the other is left out and named in `clashes`.
    void RenameSiteOwnPlaces(std::vector<std::string>& renamed, std::vector<std::string>& clashes,
                             bool hiddenToo = false);

    const std::vector<GuideSource>& Guides() const { return guides_; }

    /// The files of the searched folders left out although they may have been
    /// meant as guides (see FileLook), and the links not followed, each with
    /// the reason; a guide left out is told in FindGuides' `clashes`.
    const std::vector<std::string>& PassedOver() const { return passedOver_; }

    /// With `keep` set before FindGuides, the files of the searched folders
    /// that are no guide are kept (in the order of the search, stamped), for
    /// the texts of the site.
    void KeepOtherFiles(bool keep) { keepOthers_ = keep; }
    const std::vector<GuideSource>& OtherFiles() const { return others_; }
    const std::vector<SourceRoot>& Roots() const { return roots_; }

    /// The guide of the site at this real path.
    std::optional<std::size_t> GuideAt(const std::string& realPath) const;

    /// The folder a volume stands for (the name compared without regard to case).
    std::optional<std::string> VolumeFolder(const std::string& name) const;

    /// The entry of `folder` named `name` without regard to case (an exact match
    /// first); null when there is none. Safe from several threads.
    /// With `ambiguous`, it is set when there is no exact match and more than one
    /// without regard to case (no value then).
    std::optional<sys::FolderEntry> FindEntry(const std::string& folder, const std::string& name,
                                              bool* ambiguous = nullptr) const;

    /// The place in the site of a file below one of the roots: its path relative
    /// to the root (and the root in `rootOf`); no value for a file outside every
    /// root, or a hidden file or one in a hidden folder (its place is set in
    /// `hiddenPlace` then).
    std::optional<std::string> SitePlaceOf(const std::string& realPath, std::size_t* rootOf = nullptr,
                                           std::string* hiddenPlace = nullptr) const;

    /// The package of a guide (a real path): the folder of the nearest PACKAGE
    /// item above it; else the folder right below its source root that holds
    /// it, where a root holding one folder and no guide of its own (an
    /// archive's "docs/") is passed over to that folder's folders; a guide
    /// right in that top, or given alone, is its folder's.
    std::string PackageOf(std::size_t guide) const;

    /// The folders taken for volumes that no VOLUME item maps.
    const VolumeFinder& FoundVolumes() const { return foundVolumes_; }
    /// See VolumeFinder::Contest; not while links are resolved.
    std::vector<std::size_t> ContestVolumes() const { return foundVolumes_.Contest(); }

private:
    // The steps of FindGuides: the first look at every file found (whether it
    // is a guide, by index), the guides kept of them, and their order.
    std::vector<char> LookAtFiles(std::vector<std::string>& clashes, int threads,
                                  const std::function<bool(const std::string&, const sys::FileStamp&)>& knownGuide);
    void KeepGuides(const std::vector<char>& isGuide);
    void SortGuides(std::vector<std::string>& clashes);
    void Search(const std::string& folder, const std::string& relative, std::size_t root,
                std::unordered_set<std::string>& seen);
    const std::vector<sys::FolderEntry>& Listing(const std::string& folder) const;
    void FindPackageTops();

    std::vector<SourceRoot> roots_;
    std::vector<std::string> loneGuides_;   // guides given by name, real paths
    std::vector<GuideSource> guides_;
    bool keepOthers_ = false;
    std::vector<GuideSource> others_;
    std::vector<std::string> passedOver_;
    std::vector<std::string> unreadable_;   // folders of the sources, with the reason
    std::unordered_map<std::string, std::size_t> guideByPath_;
    std::vector<std::pair<std::string, std::string>> volumes_;
    std::vector<std::string> packages_;
    std::vector<std::string> packageTops_;   // by root: the folder whose folders are packages
    mutable std::shared_mutex listingsLock_;
    mutable std::unordered_map<std::string, std::vector<sys::FolderEntry>> listings_;
    VolumeFinder foundVolumes_;
};

/// The path of a file of the sources (a guide, or another file the search
/// found) below its root; empty when it lies in none.
std::string PathBelowRoot(const SourceRoot& root, const std::string& realPath);

/// Opens a file the search found (a guide or a text) beneath its root's lock,
/// through no link in any part, without waiting, only when it is a plain file:
/// what another user swaps in after the search (a link to a private file, a
/// folder swapped for a link) is refused. Null with the reason otherwise.
[[nodiscard]] sys::FileHandle OpenSourceFile(const std::vector<SourceRoot>& roots, const GuideSource& file,
                                             sys::Refusal& why);

/// Whether `place` may be a guide's folder or a copy's name in the site: a
/// plain relative path (no "..", not absolute) whose first part is none of the
/// names the site keeps for itself (the index, the report, the state file).
bool IsUsablePlace(std::string_view place);

/// Whether a path below a source folder names a hidden file or lies in a
/// hidden folder (".netrc", ".git/config"), which the site never publishes.
bool IsHiddenPlace(std::string_view place);

/// Whether the name is one the site keeps for itself at its top.
bool IsSiteOwnName(std::string_view name);

/// The last component of a path.
std::string BaseName(const std::string& path);

/// The path without its last component ("" for a name alone).
std::string FolderOf(const std::string& path);

}  // namespace quirlin::site
