#pragma once
// The plain texts of a collection (TEXTS): the readme files and notes that lie
// beside the guides become pages of the site, each its text in a <pre>, read in
// its own character set, its web and e-mail addresses links, with the way home
// and the viewport of the guides' pages. A link of a guide to such a text leads
// to its page. The texts made are remembered in the texts' file of the site's
// store, so a second run writes only the pages of texts that changed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "site/char_set_items.h"
#include "site/link_resolution.h"
#include "site/site_catalog.h"
#include "site/site_index.h"
#include "site/site_search.h"
#include "system/dos_files.h"
#include "system/file_tree.h"

namespace quirlin::site {

/// The most of a file's first bytes that tell whether it is a text.
constexpr std::size_t kTextSniffBytes = 4096;

/// Whether a file whose first bytes are `head` reads as a plain text: some
/// bytes, no NUL, and no more than one in fifty a control byte other than tab,
/// line feed, form feed, carriage return and ESC (pictures, archives and
/// programs hold NULs and control bytes in their first bytes), and no web
/// page ("<html" or "<!DOCTYPE html" first, in any case).
bool LooksLikeText(std::string_view head);

/// Whether the file name keeps a file out of the texts whatever it holds: a
/// hidden one, or a web page of its own (.html, .htm), which a link leads to as
/// it is.
bool NameKeepsFromTexts(std::string_view name);

/// The page of the text at `place`: the place and ".html".
std::string TextPageOf(const std::string& place);

/// What is told of a text in the index and the state.
struct TextRecord {
    std::string sourcePath;   // real path; the store names it below its root
    sys::FileStamp stamp;
    std::string charSetGiven;   // the set a CHARSET item named; empty: the site's own
    std::string charSet;        // the set it was read in
    std::string wordsFile;      // its page's words for the search, relative to the store's folder
};

/// A text's page: the body of the page (from <pre> to </pre>) of the text
/// read from `source`, in the set `set` (a name CharSetNamed knows; AUTO finds
/// it), with links for its addresses unless NOLINKS (NOEMAIL: web addresses
/// only). The set read goes into `chosen`; `words`, when given, hears the
/// text as the page shows it. False on a read or write failure.
bool WriteTextBody(sys::File& source, sys::File& page, const char* set, const OptionSet& options,
                   std::string& chosen, PageWords* words = nullptr);

/// A text's rendered lines, for a caller that has the text in memory (tests).
std::string TextBodyOf(std::string_view text, const char* set, const OptionSet& options);

class SiteTexts;

/// The web pages of the sources (TEXTS): their .html and .htm files, copied as
/// they are and listed in the index, and the files beside them that their
/// <img src> and <link href> name.
struct WebPages {
    struct Copy {
        std::string place;   // in the sources below its root, and in the site
        std::size_t root = 0;
        std::string sourcePath;
    };
    std::vector<Copy> copies;          // the pages and the files they need
    std::vector<ListedFile> listed;    // the pages, for the index
};

/// The files that the <img src> and <link href> of the page `html` name, as
/// places of the site: only relative ones, each inside `package` (a folder
/// place; "" for the whole site) and of no hidden part. `folder` is the
/// page's folder.
std::vector<std::string> NamedBesidePage(std::string_view html, const std::string& folder,
                                         const std::string& package);

/// Picks the web pages among the files that are no guide (`others`, which the
/// search found through no link), each read beneath its source root, and the
/// files of their package they name that are among `others` too. A page in
/// a guide's folder, under a name the site keeps or under the name of a
/// text's page (`texts`) is left out.
WebPages FindWebPages(const std::vector<SourceRoot>& roots, const std::vector<GuideSource>& others,
                      const std::vector<GuideSource>& guides, const SiteTexts& texts);

class SiteTexts {
public:
    /// Takes the last run's texts from the texts' file of the site's store
    /// (or the file of the release before), for a run of the sources `roots`.
    /// A file of a version this program does not read, one that does not
    /// parse, or one that names a place that is no plain place of the site is
    /// taken for none (nothing it names is removed) and set aside beside
    /// itself; `warning` gets the one line that says so.
    void ReadLastState(const sys::FileLock& site, const std::vector<SourceRoot>& roots, std::string& warning);

    /// Picks the texts among the files that are no guide (`others`), reading
    /// the first bytes of each on `threads` threads; a text whose page would
    /// take a guide's folder or a name the site keeps is left out. Decides
    /// which pages are current (same source, same set, same options, the page
    /// there) and removes the pages of the last run's texts that are gone.
    void Plan(const sys::FileLock& site, const std::vector<GuideSource>& others, const std::vector<GuideSource>& guides,
              const std::vector<CharSetItem>& items, const OptionSet& options, int threads);

    /// Tells `search` the texts, and keeps the run of each current one's
    /// words; a current text whose run is missing or spoilt has its page
    /// written again. True when the search's index must change for the texts:
    /// a page to write, or a text of the last run gone.
    bool CheckWords(SiteSearch& search);

    /// The pages of the texts, through the site's lock; those that are
    /// current are left as they are. `stopped` (Ctrl-C) ends the writing at
    /// the next text. The words of each page written go to `search`'s run of
    /// it (none: not searched).
    void WritePages(const sys::FileLock& site, const std::vector<SourceRoot>& roots, const OptionSet& options,
                    int threads, const std::function<bool()>& stopped, SiteSearch* search = nullptr);

    /// Writes the state of the texts into the store, naming their sources
    /// below `roots` (or removes it when there are none); the file of the
    /// release before goes. False when that failed.
    [[nodiscard]] bool SaveState(const sys::FileLock& site, const std::vector<SourceRoot>& roots) const;

    /// A link to a file that is one of the texts leads to its page: the
    /// resolution is made a link to the page, from the guide at `fromFolder`.
    void Redirect(LinkResolution& link, const std::string& fromFolder) const;

    /// Keeps `copied` (the web pages of the sources and the files they need,
    /// copied by this run) for the state, and removes the copies of the last
    /// run's that are gone, unless a guide's folder, a text's page or a copy
    /// for a link (`copiedForALink`) holds the name now.
    void RemoveGoneCopies(const sys::FileLock& site, const std::vector<GuideSource>& guides,
                          const std::vector<std::string>& copied,
                          const std::function<bool(const std::string&)>& copiedForALink);

    /// Whether `place` is the page of a text (no copy takes that name).
    bool IsPage(const std::string& place) const;
    /// Whether the page `page` of a text stands: written by this run or current.
    bool IsMade(const std::string& page) const;

    /// The runs of the texts' words that the texts' state names.
    std::vector<std::string> WordsFiles() const;

    /// The texts written or current, for the index.
    std::vector<ListedFile> Listed() const;

    /// The summary's line ("3 texts: 3 pages (1 by this run, 2 kept)"); empty
    /// when there are no texts and none was left out.
    std::string SummaryLine() const;

    /// False when a text's page could not be written or was left unwritten by
    /// a break (the run's status is 10 then).
    bool Complete() const;

    void SetFingerprint(std::string print) { fingerprint_ = std::move(print); }

private:
    struct Text {
        GuideSource source;
        std::string page;
        std::string charSetGiven;
        TextRecord record;
        bool current = false;   // the last run's page stands
        bool written = false;   // this run wrote it
        bool failed = false;
        bool stopped = false;   // not written: the run was stopped
    };
    std::string fingerprint_;
    std::string lastFingerprint_;
    std::map<std::string, TextRecord> last_;   // by place
    std::vector<std::string> lastCopies_, copies_;
    bool lastRead_ = false;
    bool lastGone_ = false;   // a text of the last run is one no more
    std::vector<Text> texts_;
    std::map<std::string, std::size_t> byPlace_;
    std::vector<std::string> leftOut_;
};

}  // namespace quirlin::site
