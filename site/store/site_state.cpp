#include "site/site_state.h"

#include <algorithm>
#include <type_traits>

#include "site/site_threads.h"
#include "system/drawer_files.h"

namespace quirlin::site {

const char* const kStateFileName = ".quirlin-site";

namespace {

// The words stand in the state file: a kind keeps its word once it has one.
constexpr std::pair<WarningKind, const char*> kKindWords[] = {
    {WarningKind::NoClosingEndNode, "no-endnode"},   {WarningKind::PageTaken, "page-taken"},
    {WarningKind::CommandSkipped, "command-skipped"}, {WarningKind::UnclosedLink, "unclosed-link"},
    {WarningKind::MacroBudgetSpent, "macro-budget"},  {WarningKind::MacroTooDeep, "macro-deep"},
    {WarningKind::MacroTooFar, "macro-far"},          {WarningKind::ExpansionCut, "expansion-cut"},
    {WarningKind::InvalidCharacters, "invalid-characters"},
};

constexpr std::string_view kKind = "state";

const char* StateWord(GuideState state) {
    return state == GuideState::Converted ? "converted" : state == GuideState::Failed ? "failed" : "unfinished";
}

// A line of a keyword and its fields, each escaped.
std::string Line(std::string_view keyword, std::initializer_list<std::string_view> fields) {
    std::string line(keyword);
    char gap = ' ';
    for (std::string_view field : fields) {
        line += gap;
        line += EscapeStoreValue(field);
        gap = '\t';
    }
    line += '\n';
    return line;
}

}  // namespace

const char* WarningKindWord(WarningKind kind) {
    for (const auto& [known, word] : kKindWords)
        if (known == kind)
            return word;
    return nullptr;
}

SiteStateWriter::SiteStateWriter(const sys::FileLock& site, const std::string& options,
                                 const std::vector<SourceRoot>& roots, std::vector<std::string> hidden)
    : site_(site), hidden_(std::move(hidden)) {
    for (const SourceRoot& root : roots) {
        rootFolders_.push_back(root.folder);
        hidden_.push_back(root.folder);
    }
    // The longest first: a folder inside another is taken off whole.
    std::sort(hidden_.begin(), hidden_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    store_ = LockStore(site_, true);
    file_ = store_ ? sys::BeginReplacing(store_.get(), kStoreStateName, replacing_) : nullptr;
    std::string head = StoreVersionLine(kKind, kStateVersion) + "\n" + Line("options", {options});
    for (std::size_t k = 0; k < rootFolders_.size(); ++k)
        head += Line("root", {std::to_string(k + 1), StoreDigest(rootFolders_[k])});
    ok_ = file_ && sys::FPuts(*file_, head);
}

void SiteStateWriter::Add(const std::string& place, const GuideRecord& guide, const GuideFacts& facts) {
    if (!ok_)
        return;
    std::string pages = "pages-named";
    char gap = ' ';
    for (const std::string& page : facts.Pages()) {
        pages += gap + EscapeStoreValue(page);
        gap = '\t';
    }
    std::string text = Line("guide", {place}) + Line("source", {StoreSourceName(rootFolders_, guide.sourcePath)}) +
                       Line("stamp", {std::to_string(guide.stamp.size), std::to_string(guide.stamp.modifiedNs)}) +
                       Line("state", {StateWord(guide.state)}) + Line("database", {facts.database}) +
                       Line("version", {facts.version}) + Line("title", {facts.firstTitle}) +
                       Line("first", {facts.firstPage}) + pages + "\n";
    for (const std::string& file : guide.files)
        text += Line("file", {file});
    if (!guide.messages.empty())
        text += Line("messages", {WithoutFolders(guide.messages, hidden_)});
    for (std::size_t k = 0; k < guide.warnings.size(); ++k) {
        text += Line("warning", {guide.warnings[k]});
        const char* kind = k < guide.warningGroups.size() ? WarningKindWord(guide.warningGroups[k].kind) : nullptr;
        if (kind)
            text += Line("group", {kind, guide.warningGroups[k].word});
    }
    text += Line("warnings", {std::to_string(guide.warningCount)}) + Line("pages", {std::to_string(guide.pageCount)});
    for (const CrossLink& link : guide.links)
        text += Line("link", {std::to_string(link.line), link.href, link.name});
    for (const InnerDeadLink& dead : guide.deadHrefs)
        text += Line("dead", {std::to_string(dead.line), dead.page, dead.target});
    if (guide.deadHrefsLeftOut > 0)
        text += Line("dead-left", {std::to_string(guide.deadHrefsLeftOut)});
    if (guide.failedLine > 0)
        text += Line("failed-line", {std::to_string(guide.failedLine)});
    // Where each node begins, so that a later run puts a link or a failure of
    // a guide it keeps on its page without reading the guide again.
    if (!guide.links.empty() || guide.failedLine > 0)
        for (const auto& [at, page] : guide.nodeLines)
            text += Line("node", {std::to_string(at), page});
    if (!guide.charSetGiven.empty())
        text += Line("charset-item", {guide.charSetGiven});
    if (!guide.charSet.empty())
        text += Line("charset", {guide.charSet});
    if (!guide.wordsFile.empty()) {
        text += Line("words", {guide.wordsFile});
        wordsFiles_.push_back(guide.wordsFile);
    }
    ok_ = sys::FPuts(*file_, text + "end\n");
}

namespace {

// The words files of the store that no guide of the new state names; what a
// run going on beside this one is writing (a fresh name of a live process) stays.
void RemoveUnnamedWords(const sys::FileLock& store, std::vector<std::string> named) {
    const sys::LockHandle words = sys::LockFolderBeneath(store, kStoreWordsFolder, false);
    if (!words)
        return;
    std::sort(named.begin(), named.end());
    const std::string prefix = std::string(kStoreWordsFolder) + "/";
    for (const std::string& name : sys::PlainFilesIn(*words).value_or(std::vector<std::string>{})) {
        const std::optional<long> pid = sys::TemporaryNameOwner(name);
        if (!std::binary_search(named.begin(), named.end(), prefix + name) && (!pid || !sys::ProcessIsRunning(*pid)))
            (void)sys::DeleteIn(words.get(), name.c_str());   // one left stays as litter
    }
}

}  // namespace

bool SiteStateWriter::Finish() {
    if (!file_)
        return false;
    // The next run keeps the guides it names without looking at their pages:
    // it must outlast a crash of the machine, not only of the run.
    ok_ = sys::FinishReplacing(file_, replacing_, ok_, sys::Durability::Machine);
    if (ok_)
        RemoveUnnamedWords(*store_, std::move(wordsFiles_));
    return ok_;
}

namespace {

// One line of `text` after `at`, without its line feed; false at the end.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line) {
    if (at >= text.size())
        return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

// What a guide's line is read into; the fields are the value's, unescaped.
struct GuideLine {
    std::string_view value;
    int version = kStateVersion;
    GuideRecord& guide;

    std::string Text() const { return UnescapeStoreValue(value); }
    std::vector<std::string> Fields() const { return StoreFields(value); }
};

template <typename Number>
bool ReadInto(std::string_view field, Number& value) {
    long long wide = 0;
    if (!ReadStoreNumber(field, wide) || (std::is_unsigned_v<Number> && wide < 0))
        return false;
    value = static_cast<Number>(wide);
    return static_cast<long long>(value) == wide;
}

bool ReadStamp(const GuideLine& line) {
    // The release before parted the two numbers by a blank.
    const char gap = line.version == 1 ? ' ' : '\t';
    const std::size_t at = line.value.find(gap);
    return at != std::string_view::npos && ReadInto(line.value.substr(0, at), line.guide.stamp.size) &&
           ReadInto(line.value.substr(at + 1), line.guide.stamp.modifiedNs);
}

bool ReadPagesNamed(const GuideLine& line) {
    // The release before kept the list as GuideFacts holds it; one written by
    // hand, out of order or escaped otherwise, is made the list GuideFacts makes.
    if (line.version == 1) {
        line.guide.facts.pageList = std::string(line.value);
        const std::string& list = line.guide.facts.pageList;
        if (!list.empty() && list.front() == '\t' && list.back() == '\t')
            line.guide.facts.SetPages(line.guide.facts.Pages());
        return true;
    }
    std::vector<std::string> pages;
    if (!line.value.empty())
        pages = line.Fields();
    const std::size_t named = pages.size();
    line.guide.facts.SetPages(std::move(pages));
    // Twice the same page is no list this program writes.
    return line.guide.facts.Pages().size() == named;
}

bool ReadGroup(const GuideLine& line) {
    // A kind this version does not know leaves the guide's groups short: it
    // is converted again, as after a state that kept none.
    const std::vector<std::string> fields = line.Fields();
    for (const auto& [known, name] : kKindWords)
        if (fields.size() == 2 && fields[0] == name)
            line.guide.warningGroups.push_back({known, fields[1]});
    return true;
}

bool ReadLink(const GuideLine& line) {
    CrossLink link;
    if (line.version == 1) {
        // "LINE HREF NAME", parted by blanks, "-" for no href.
        const std::size_t first = line.value.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : line.value.find(' ', first + 1);
        if (second == std::string_view::npos || !ReadInto(line.value.substr(0, first), link.line))
            return false;
        link.href = UnescapeStoreValue(line.value.substr(first + 1, second - first - 1));
        if (link.href == "-")
            link.href.clear();
        link.name = UnescapeStoreValue(line.value.substr(second + 1));
    } else {
        std::vector<std::string> fields = line.Fields();
        if (fields.size() != 3 || !ReadInto(fields[0], link.line))
            return false;
        link.href = std::move(fields[1]);
        link.name = std::move(fields[2]);
    }
    line.guide.links.push_back(std::move(link));
    return true;
}

bool ReadDead(const GuideLine& line) {
    std::vector<std::string> fields = line.Fields();
    InnerDeadLink dead;
    if (fields.size() != 3 || !ReadInto(fields[0], dead.line))
        return false;
    dead.page = std::move(fields[1]);
    dead.target = std::move(fields[2]);
    line.guide.deadHrefs.push_back(std::move(dead));
    return true;
}

bool ReadNode(const GuideLine& line) {
    std::vector<std::string> fields = line.Fields();
    long at = 0;
    if (fields.size() != 2 || !ReadInto(fields[0], at) || at <= 0)
        return false;
    line.guide.nodeLines.emplace_back(at, std::move(fields[1]));
    return true;
}

bool ReadInner(const GuideLine& line) {
    // Older still: the page and the href the page held, with no line.
    const std::vector<std::string> fields = line.Fields();
    if (line.version != 1 || fields.size() != 2)
        return false;
    line.guide.deadHrefs.push_back({0, fields[1], fields[0]});
    return true;
}

bool ReadState(const GuideLine& line) {
    const std::string word = line.Text();
    for (GuideState state : {GuideState::Converted, GuideState::Failed, GuideState::Unfinished})
        if (word == StateWord(state))
            line.guide.state = state;
    return true;   // an unknown word is a guide left unfinished
}

// A line whose value is one text, into the member `text` names.
template <std::string GuideRecord::*member>
bool ReadText(const GuideLine& line) {
    line.guide.*member = line.Text();
    return true;
}
template <std::string GuideFacts::*member>
bool ReadFact(const GuideLine& line) {
    line.guide.facts.*member = line.Text();
    return true;
}
template <typename Number, Number GuideRecord::*member>
bool ReadNumberLine(const GuideLine& line) {
    return ReadInto(line.Text(), line.guide.*member);
}

constexpr std::pair<std::string_view, bool (*)(const GuideLine&)> kGuideLines[] = {
    {"source", ReadText<&GuideRecord::sourcePath>},
    {"stamp", ReadStamp},
    {"state", ReadState},
    {"database", ReadFact<&GuideFacts::database>},
    {"version", ReadFact<&GuideFacts::version>},
    {"title", ReadFact<&GuideFacts::firstTitle>},
    {"first", ReadFact<&GuideFacts::firstPage>},
    {"pages-named", ReadPagesNamed},
    {"file", [](const GuideLine& line) { return line.guide.files.push_back(line.Text()), true; }},
    {"messages", ReadText<&GuideRecord::messages>},
    {"warning", [](const GuideLine& line) { return line.guide.warnings.push_back(line.Text()), true; }},
    {"group", ReadGroup},
    {"warnings", ReadNumberLine<long, &GuideRecord::warningCount>},
    {"pages", ReadNumberLine<std::size_t, &GuideRecord::pageCount>},
    {"link", ReadLink},
    {"dead", ReadDead},
    {"inner", ReadInner},
    {"dead-left", ReadNumberLine<long, &GuideRecord::deadHrefsLeftOut>},
    {"failed-line", ReadNumberLine<long, &GuideRecord::failedLine>},
    {"node", ReadNode},
    {"charset-item", ReadText<&GuideRecord::charSetGiven>},
    {"charset", ReadText<&GuideRecord::charSet>},
    {"words", ReadText<&GuideRecord::wordsFile>},
};

// The guides of a part of the state that begins with a guide's first line;
// false when a line cannot be read: one this version does not know, or a
// guide's line before its "guide" line or after its "end".
bool ReadGuides(std::string_view text, int version, std::vector<std::pair<std::string, GuideRecord>>& guides) {
    std::size_t at = 0;
    std::string_view line;
    std::optional<std::string> place;
    GuideRecord guide;
    while (NextLine(text, at, line)) {
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (word == "guide" || word == "end") {
            if (word == "end" && place)
                guides.emplace_back(std::move(*place), std::move(guide));
            if ((word == "guide") == place.has_value())
                return false;
            place.reset();
            if (word == "guide")
                place = UnescapeStoreValue(value);
            guide = GuideRecord{};
            continue;
        }
        const auto read = std::find_if(std::begin(kGuideLines), std::end(kGuideLines),
                                       [&](const auto& known) { return known.first == word; });
        if (!place || read == std::end(kGuideLines) || !read->second(GuideLine{value, version, guide}))
            return false;
    }
    return !place;
}

// Every name of a guide's record that the run later removes or writes: its
// place, its pages, its other files and its words.
bool NamesAreUsable(const std::string& place, const GuideRecord& guide) {
    const std::string& list = guide.facts.pageList;
    if (!IsUsablePlace(place) || list.empty() || list.front() != '\t' || list.back() != '\t')
        return false;
    for (const std::string& page : guide.facts.Pages())
        if (!sys::IsPlainRelativePath(page))
            return false;
    for (const std::string& file : guide.files)
        if (!sys::IsPlainRelativePath(file))
            return false;
    if (!guide.wordsFile.empty() && !sys::IsPlainRelativePath(guide.wordsFile))
        return false;
    return guide.facts.firstPage.empty() || sys::IsPlainRelativePath(guide.facts.firstPage);
}

// The count of pages a framed list names (NamesAreUsable looked at the frame).
std::size_t PagesNamed(const GuideFacts& facts) {
    return static_cast<std::size_t>(std::count(facts.pageList.begin(), facts.pageList.end(), '\t')) - 1;
}

// The numbers of a guide's record, which the summary and the report add up: a
// page is one of the files the record names, a count or a line is never
// negative, and no sum of them can overflow.
bool NumbersAreUsable(const GuideRecord& guide) {
    constexpr long kMostWarnings = 1L << 40;
    if (guide.stamp.size < 0 || guide.warningCount < 0 || guide.warningCount > kMostWarnings ||
        guide.pageCount > PagesNamed(guide.facts) + guide.files.size())
        return false;
    for (const CrossLink& link : guide.links)
        if (link.line < 0)
            return false;
    return true;
}

// The lines before the first guide: the options, and the roots' digests.
bool ReadHead(std::string_view text, std::size_t& at, int version, SiteState& state) {
    std::string_view line;
    while (at < text.size() && text.compare(at, 6, "guide ") != 0) {
        NextLine(text, at, line);
        if (line.substr(0, 8) == "options ") {
            state.options = UnescapeStoreValue(line.substr(8));
            continue;
        }
        const std::vector<std::string> fields = StoreFields(line.substr(std::min<std::size_t>(5, line.size())));
        unsigned long place = 0;
        if (version == 1 || line.substr(0, 5) != "root " || fields.size() != 2 ||
            !ReadStoreNumber(fields[0], place) || place != state.roots.size() + 1)
            return false;
        state.roots.push_back(fields[1]);
    }
    return true;
}

// Where each part of the guides begins, at a guide's first line: the state of
// a big collection is megabytes, most of a second run's time when read on one
// thread.
std::vector<std::size_t> PartBounds(std::string_view guides, int threads) {
    const std::size_t parts = std::clamp<std::size_t>(guides.size() / (256 * 1024), 1,
                                                     static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t cut = guides.find("\nguide ", std::max(bounds.back(), guides.size() * k / parts));
        if (cut == std::string_view::npos)
            break;
        bounds.push_back(cut + 1);
    }
    bounds.push_back(guides.size());
    return bounds;
}

bool ParseInto(std::string_view text, int version, const std::vector<SourceRoot>& roots, SiteState& state,
               int threads) {
    std::size_t at = 0;
    std::string_view line;
    if (!NextLine(text, at, line) || StoreVersionOf(line, kKind) != version || !ReadHead(text, at, version, state))
        return false;
    const std::string_view guides = text.substr(std::min(at, text.size()));
    const std::vector<std::size_t> bounds = PartBounds(guides, threads);
    std::vector<std::vector<std::pair<std::string, GuideRecord>>> read(bounds.size() - 1);
    std::vector<char> ok(read.size(), 0);
    OnThreads(read.size(), read.size(), [&](std::size_t k) {
        ok[k] = ReadGuides(guides.substr(bounds[k], bounds[k + 1] - bounds[k]), version, read[k]);
        for (auto& [place, guide] : read[k]) {
            ok[k] = ok[k] && NamesAreUsable(place, guide) && NumbersAreUsable(guide);
            // The release before named sources by their real paths: none is
            // taken for a source now.
            guide.sourcePath =
                version == 1 ? std::string() : RealPathOfStoreSource(roots, state.roots, guide.sourcePath);
        }
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return false;
    for (auto& part : read)
        for (auto& [place, guide] : part)
            state.guides[place] = std::move(guide);
    return true;
}

// The warning of a state file set aside, or left where it is.
std::string SetAsideWarning(const std::string& shown, const std::string& why, bool setAside) {
    return "quirlin-site: WARNING: the state file " + shown + " could not be used" + why + "; " +
           (setAside ? "it is set aside as " + shown + kSetAsideSuffix : std::string("it is left as it is")) +
           " and every guide is converted anew\n";
}

}  // namespace

bool ParseSiteState(std::string_view text, int version, const std::vector<SourceRoot>& roots, SiteState& state,
                    int threads) {
    // A state that cannot be read whole is no state: everything is converted anew.
    state = {};
    if ((version == 1 || version == kStateVersion) && ParseInto(text, version, roots, state, threads))
        return true;
    state = {};
    return false;
}

SiteState ReadLastSiteState(const sys::FileLock& site, const std::vector<SourceRoot>& roots, int threads,
                            std::string& warning) {
    warning.clear();
    SiteState state;
    const sys::LockHandle store = LockStore(site, false);
    // Without the store's folder, the state of the release before may hold its name.
    const sys::FileLock& folder = store ? *store : site;
    const std::string name = store ? kStoreStateName : kStateFileName;
    const std::string shown = store ? std::string(kStoreFolder) + "/" + name : name;
    std::string text;
    const StoreFileFound found = ReadStoreFile(folder, name.c_str(), text);
    if (found == StoreFileFound::None)
        return state;
    std::string why;
    if (found == StoreFileFound::Read) {
        const std::optional<int> version = StoreVersionOf(text, kKind);
        const bool known = version && (*version == kStateVersion || (!store && *version == 1));
        if (known && ParseSiteState(text, *version, roots, state, threads))
            return state;
        if (!version)
            why = " (it has no version line this program knows)";
        else if (!known)
            why = " (it is of version " + std::to_string(*version) + ", which this program does not read)";
    }
    text = {};
    const bool setAside = SetStoreFileAside(folder, name);
    warning = SetAsideWarning(shown, why, setAside);
    return {};
}

}  // namespace quirlin::site
