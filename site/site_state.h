#pragma once
// What a site remembers between runs, kept in a small text file in its folder:
// for each guide its source's stamp, what its first look and its conversion
// told, the files its folder holds and the links it made to other files. A
// second run converts a guide again only when its source, the options or where
// one of its links leads has changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"
#include "site/site_catalog.h"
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
    std::string options;   // the fingerprint of the options the guides were converted with
    std::map<std::string, GuideRecord> guides;   // by place in the site
};

/// The state file's name in the site's folder.
extern const char* const kStateFileName;

/// The name a state file that cannot be used is set aside under.
extern const char* const kSetAsideStateName;

/// Reads the text of a state file into `state`: true when it parses whole and
/// every name it holds (places, pages, files) passes the checks of a place or a
/// relative path; `state` is left empty otherwise. A big one is read on up to
/// `threads` threads.
bool ParseSiteState(std::string_view text, SiteState& state, int threads = 1);

enum class StateFound { None, Read, Unusable };

/// The state of the site whose folder is locked by `site`, opened beneath it as
/// a plain file (never through a link, never waiting on a FIFO). Unusable: a
/// file is there but does not parse or holds a name that fails the checks.
StateFound ReadSiteState(const sys::FileLock& site, SiteState& state, int threads = 1);

/// Writes the state guide by guide into a fresh file in the site's folder,
/// which replaces the old one when it is finished whole: a collection of many
/// guides is never held twice, and nothing planted under either name is
/// written through.
class SiteStateWriter {
public:
    SiteStateWriter(const sys::FileLock& site, const std::string& options);
    void Add(const std::string& place, const GuideRecord& record, const GuideFacts& facts);
    /// False when a write failed; the old state then stays.
    bool Finish();

private:
    const sys::FileLock& site_;
    sys::Replacement replacing_;
    sys::FileHandle file_;
    bool ok_ = true;
};

}  // namespace quirlin::site
