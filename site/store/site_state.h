#pragma once
// What a site remembers of its guides between runs, the state file of its
// store (site/site_store.h): for each guide its source's stamp, what its first
// look and its conversion told, the files its folder holds, the links it made
// to other files and the file of its words. A second run converts a guide
// again only when its source, the options or where one of its links leads has
// changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"
#include "site/site_catalog.h"
#include "site/site_store.h"
#include "system/dos_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"

namespace quirlin::site {

enum class GuideState { Converted, Failed, Unfinished };

/// A link of a guide to another file's node, as the guide wrote it.
struct CrossLink {
    long line = 0;
    std::string name;   // as written in the link command
    std::string href;   // what the site made of it; empty: left as quirlin writes it
};

/// A link to a node the guide lacks: its line, the target as written and the
/// page of the node it stands in (empty before the first node).
struct InnerDeadLink {
    long line = 0;
    std::string target, page;
    friend bool operator==(const InnerDeadLink&, const InnerDeadLink&) = default;
};

/// A guide's outcome, this run's or the last one's.
struct GuideRecord {
    /// The real path of its source; the store names it by its root's place
    /// and its path below the root, and gives it back only for that root.
    std::string sourcePath;
    sys::FileStamp stamp;
    GuideState state = GuideState::Unfinished;
    GuideFacts facts;
    /// The files its folder holds besides the pages of its node lines (images,
    /// the single file), relative to the folder: the pages are in `facts`.
    std::vector<std::string> files;
    std::size_t pageCount = 0;
    std::string messages;                // the failure messages, as told
    std::vector<std::string> warnings;   // the first kKeptWarnings of them
    /// The group of each kept warning, as the run told it. A state of an
    /// earlier version kept none: such a guide is converted again.
    std::vector<WarningGroup> warningGroups;
    long warningCount = 0;
    std::vector<CrossLink> links;
    /// Links and navigation commands that lead to a page of its own folder
    /// that is not there (a node the guide lacks), as the guide wrote them.
    std::vector<InnerDeadLink> deadHrefs;
    /// Those beyond the first kKeptDeadLinks, counted only.
    long deadHrefsLeftOut = 0;
    /// The line its failure names (0: none, or not failed).
    long failedLine = 0;
    /// Where its nodes begin, as this run's conversion told them; empty for a
    /// guide that was not converted now (nor kept in the state).
    NodeLines nodeLines;
    /// The set a CHARSET item named for it (empty: the site's own CHARSET),
    /// and the set it was read in (empty: none chosen).
    std::string charSetGiven, charSet;
    /// The file of the words of its pages for the search, relative to the
    /// store's folder; empty: none kept.
    std::string wordsFile;
};

/// The word a state file names a warning's kind by; nullptr for none.
const char* WarningKindWord(WarningKind kind);

/// A guide with thousands of warnings keeps only so many for the report.
constexpr std::size_t kKeptWarnings = 200;

/// A guide keeps so many of its links to nodes it lacks, with their lines;
/// the others are counted. A link on every line of a large guide would
/// otherwise take memory, the state and the report with it.
constexpr std::size_t kKeptDeadLinks = 1000;

struct SiteState {
    /// What the store holds of the options the guides were converted with:
    /// the digest of their fingerprint (StoreDigest), or in a state of the
    /// release before the fingerprint itself, which no digest equals.
    std::string options;
    std::map<std::string, GuideRecord> guides;   // by place in the site
    /// The digest of each root's real path, by its place from 1.
    std::vector<std::string> roots;
};

/// The state file of the release before, at the top of the site's folder
/// (set aside, like a store's file, with kSetAsideSuffix added).
extern const char* const kStateFileName;

/// Reads the text of a state file of version `version` (1 or 2) into `state`:
/// true when it parses whole and every name it holds (places, pages, files)
/// passes the checks of a place or a relative path; `state` is left empty
/// otherwise. A source comes back as a real path below `roots` only when its
/// root is the one the state names (empty otherwise, which no guide's path
/// equals). A big state is read on up to `threads` threads.
[[nodiscard]] bool ParseSiteState(std::string_view text, int version, const std::vector<SourceRoot>& roots, SiteState& state,
                    int threads = 1);

/// The last run's state of the site locked by `site`, for a run of the
/// sources `roots`: the store's state file, or the file of the release before.
/// A file that cannot be used (not a plain file, a version this program does
/// not know, a line that does not parse, a name that fails the checks) is set
/// aside beside itself through the site's lock, `warning` gets the one line
/// that says so, and the state is empty.
SiteState ReadLastSiteState(const sys::FileLock& site, const std::vector<SourceRoot>& roots, int threads,
                            std::string& warning);

/// Writes the state guide by guide into a fresh file in the store's folder,
/// which replaces the old one when it is finished whole: a collection of many
/// guides is never held twice, and nothing planted under either name is
/// written through. `options` is what the state keeps of the options (the
/// StoreDigest of their fingerprint). Sources are named below `roots`; `hidden` are folders
/// (the destination as given and its real path) taken off the messages
/// besides the roots' own.
class SiteStateWriter {
public:
    SiteStateWriter(const sys::FileLock& site, const std::string& options, const std::vector<SourceRoot>& roots,
                    std::vector<std::string> hidden = {});
    void Add(const std::string& place, const GuideRecord& record, const GuideFacts& facts);
    /// A words file of the store that the texts' state names (relative to the
    /// store's folder): it stays with those the guides name.
    void KeepWords(std::string wordsFile) { wordsFiles_.push_back(std::move(wordsFile)); }
    /// False when a write failed; the old state then stays. Once the state is
    /// in place, the words files that no guide or text names go, and so does
    /// the state file of the release before.
    [[nodiscard]] bool Finish();

private:
    const sys::FileLock& site_;
    std::vector<std::string> rootFolders_;
    std::vector<std::string> hidden_;
    sys::LockHandle store_;
    sys::Replacement replacing_;
    sys::FileHandle file_;
    std::vector<std::string> wordsFiles_;
    bool ok_ = true;
};

}  // namespace quirlin::site
