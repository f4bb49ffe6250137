#include "site/site_state.h"

#include <algorithm>
#include <charconv>

#include "site/site_threads.h"

namespace quirlin::site {

const char* const kStateFileName = ".quirlin-site";
const char* const kSetAsideStateName = ".quirlin-site.set-aside";

namespace {

// The words stand in the state file: a kind keeps its word once it has one.
constexpr std::pair<WarningKind, const char*> kKindWords[] = {
    {WarningKind::NoClosingEndNode, "no-endnode"},   {WarningKind::PageTaken, "page-taken"},
    {WarningKind::CommandSkipped, "command-skipped"}, {WarningKind::UnclosedLink, "unclosed-link"},
    {WarningKind::MacroBudgetSpent, "macro-budget"},  {WarningKind::MacroTooDeep, "macro-deep"},
    {WarningKind::MacroTooFar, "macro-far"},          {WarningKind::ExpansionCut, "expansion-cut"},
    {WarningKind::InvalidCharacters, "invalid-characters"},
};

// ParseInto takes only a text whose first line is exactly this one.
constexpr const char* kHeader = "quirlin-site state 1";

// Values are one line each: a line feed, a carriage return and the backslash
// are written as escapes.
std::string Escape(const std::string& text) {
    // A text with nothing to escape is returned as it is. The tab is among the escaped characters
    // because an "inner" line parts its page from its href with one.
    if (text.find_first_of("\\\n\r\t") == std::string::npos)
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A backslash and the byte after it are taken together, so an escaped backslash followed
        // by the letter n gives a backslash and an n, not a line feed. An unknown escape gives its
        // second byte, and a backslash at the very end stands for itself.
        if (text[k] == '\\' && k + 1 < text.size()) {
            const char c = text[++k];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += text[k];
        }
    }
    return out;
}

// ReadGuides compares with these same words, so a change here needs one there.
const char* StateWord(GuideState state) {
    return state == GuideState::Converted ? "converted" : state == GuideState::Failed ? "failed" : "unfinished";
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
    auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the text: "12x" is refused although 12 was read from it, and so is an
    // empty text.
    return error == std::errc() && at == text.data() + text.size();
}

}  // namespace

const char* WarningKindWord(WarningKind kind) {
    for (const auto& [known, word] : kKindWords)
        if (known == kind)
            return word;
    return nullptr;
}

SiteStateWriter::SiteStateWriter(const sys::FileLock& site, const std::string& options) : site_(site) {
    file_ = sys::BeginReplacing(&site_, kStateFileName, replacing_);
    ok_ = file_ && sys::FPuts(*file_, std::string(kHeader) + "\noptions " + Escape(options) + "\n");
}

void SiteStateWriter::Add(const std::string& place, const GuideRecord& guide, const GuideFacts& facts) {
    if (!ok_)
        return;
    std::string text = "guide " + Escape(place) + "\nsource " + Escape(guide.sourcePath) + "\nstamp " +
                       std::to_string(guide.stamp.size) + " " + std::to_string(guide.stamp.modifiedNs) + "\nstate " +
                       StateWord(guide.state) + "\ndatabase " + Escape(facts.database) + "\nversion " +
                       Escape(facts.version) + "\ntitle " + Escape(facts.firstTitle) + "\nfirst " +
                       Escape(facts.firstPage) + "\n";
    // No name holds a line feed; the list's tabs and escapes stay as they are.
    text += "pages-named " + facts.pageList + "\n";
    for (const std::string& file : guide.files)
        text += "file " + Escape(file) + "\n";
    if (!guide.messages.empty())
        text += "messages " + Escape(guide.messages) + "\n";
    for (std::size_t k = 0; k < guide.warnings.size(); ++k) {
        text += "warning " + Escape(guide.warnings[k]) + "\n";
        const char* kind = k < guide.warningGroups.size() ? WarningKindWord(guide.warningGroups[k].kind) : nullptr;
        if (kind)
            text += std::string("group ") + kind + "\t" + Escape(guide.warningGroups[k].word) + "\n";
    }
    text += "warnings " + std::to_string(guide.warningCount) + "\npages " + std::to_string(guide.pageCount) + "\n";
    for (const CrossLink& link : guide.links)
        text += "link " + std::to_string(link.line) + " " + Escape(link.href.empty() ? "-" : link.href) + " " +
                Escape(link.name) + "\n";
    for (const InnerDeadLink& dead : guide.deadHrefs)
        text += "dead " + std::to_string(dead.line) + "\t" + Escape(dead.page) + "\t" + Escape(dead.target) + "\n";
    if (guide.deadHrefsLeftOut > 0)
        text += "dead-left " + std::to_string(guide.deadHrefsLeftOut) + "\n";
    if (guide.failedLine > 0)
        text += "failed-line " + std::to_string(guide.failedLine) + "\n";
    if (!guide.charSetGiven.empty())
        text += "charset-item " + Escape(guide.charSetGiven) + "\n";
    if (!guide.charSet.empty())
        text += "charset " + Escape(guide.charSet) + "\n";
    text += "end\n";
    ok_ = sys::FPuts(*file_, text);
}

bool SiteStateWriter::Finish() {
    if (!file_)
        return false;
    // The next run keeps the guides it names without looking at their pages:
    // it must outlast a crash of the machine, not only of the run.
    ok_ = sys::FinishReplacing(file_, replacing_, ok_, sys::Durability::Machine);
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
    // After a last line without a line feed this is one past the size of the text. Loops that test
    // `at < text.size()` still end, but a substr from there would throw, so ParseInto takes the
    // smaller of the two.
    at = end + 1;
    return true;
}

// The guides of a part of the state that begins with a guide's first line;
// false when a line cannot be read.
bool ReadGuides(std::string_view text, std::vector<std::pair<std::string, GuideRecord>>& guides) {
    std::size_t at = 0;
    std::string_view line;
    std::string place;
    GuideRecord guide;
    bool ok = true;
    while (ok && NextLine(text, at, line)) {
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (word == "guide") {
            place = Unescape(value);
            guide = GuideRecord{};
        } else if (word == "source") {
            guide.sourcePath = Unescape(value);
        } else if (word == "stamp") {
            const std::size_t gap = value.find(' ');
            ok = gap != std::string_view::npos && ReadNumber(value.substr(0, gap), guide.stamp.size) &&
                 ReadNumber(value.substr(gap + 1), guide.stamp.modifiedNs);
        } else if (word == "state") {
            guide.state = value == "converted" ? GuideState::Converted
                          : value == "failed"  ? GuideState::Failed
                                               : GuideState::Unfinished;
        } else if (word == "database") {
            guide.facts.database = Unescape(value);
        } else if (word == "version") {
            guide.facts.version = Unescape(value);
        } else if (word == "title") {
            guide.facts.firstTitle = Unescape(value);
        } else if (word == "first") {
            guide.facts.firstPage = Unescape(value);
        } else if (word == "pages-named") {
            guide.facts.pageList = std::string(value);
        } else if (word == "file") {
            guide.files.push_back(Unescape(value));
        } else if (word == "messages") {
            guide.messages = Unescape(value);
        } else if (word == "warning") {
            guide.warnings.push_back(Unescape(value));
        } else if (word == "group") {
            // A kind this version does not know leaves the guide's groups short:
            // it is converted again, as after a state that kept none.
            const std::size_t tab = value.find('\t');
            const std::string_view kind = value.substr(0, tab);
            for (const auto& [known, name] : kKindWords)
                if (kind == name && tab != std::string_view::npos)
                    guide.warningGroups.push_back({known, Unescape(value.substr(tab + 1))});
        } else if (word == "warnings") {
            ok = ReadNumber(value, guide.warningCount);
        } else if (word == "pages") {
            ok = ReadNumber(value, guide.pageCount);
        } else if (word == "link") {
            CrossLink link;
            const std::size_t first = value.find(' ');
            const std::size_t second = first == std::string_view::npos ? first : value.find(' ', first + 1);
            ok = second != std::string_view::npos && ReadNumber(value.substr(0, first), link.line);
            if (ok) {
                link.href = Unescape(value.substr(first + 1, second - first - 1));
                if (link.href == "-")
                    link.href.clear();
                link.name = Unescape(value.substr(second + 1));
                guide.links.push_back(std::move(link));
            }
        } else if (word == "dead") {
            const std::size_t tab = value.find('\t');
            const std::size_t second = tab == std::string_view::npos ? tab : value.find('\t', tab + 1);
            InnerDeadLink dead;
            ok = second != std::string_view::npos && ReadNumber(value.substr(0, tab), dead.line);
            if (ok) {
                dead.page = Unescape(value.substr(tab + 1, second - tab - 1));
                dead.target = Unescape(value.substr(second + 1));
                guide.deadHrefs.push_back(std::move(dead));
            }
        } else if (word == "inner") {
            // A state of an earlier version: the page and the href the page held.
            const std::size_t tab = value.find('\t');
            ok = tab != std::string_view::npos;
            if (ok)
                guide.deadHrefs.push_back({0, Unescape(value.substr(tab + 1)), Unescape(value.substr(0, tab))});
        } else if (word == "dead-left") {
            ok = ReadNumber(value, guide.deadHrefsLeftOut);
        } else if (word == "failed-line") {
            ok = ReadNumber(value, guide.failedLine);
        } else if (word == "charset-item") {
            guide.charSetGiven = Unescape(value);
        } else if (word == "charset") {
            guide.charSet = Unescape(value);
        } else if (word == "end") {
            guides.emplace_back(std::move(place), std::move(guide));
            guide = GuideRecord{};
        } else {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

namespace {

// Every name of a guide's record that the run later removes or writes: its
// place, its pages and its other files.
bool NamesAreUsable(const std::string& place, const GuideRecord& guide) {
    const std::string& list = guide.facts.pageList;
    // The page list must begin and end with a tab; a lone tab, a list that names nothing, passes.
    if (!IsUsablePlace(place) || list.empty() || list.front() != '\t' || list.back() != '\t')
        return false;
    for (const std::string& page : guide.facts.Pages())
        if (!sys::IsPlainRelativePath(page))
            return false;
    for (const std::string& file : guide.files)
        if (!sys::IsPlainRelativePath(file))
            return false;
    // A guide may have no first page, so an empty name is accepted here, unlike in the two lists.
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

}  // namespace

namespace {

bool ParseInto(std::string_view text, SiteState& state, int threads) {
    std::size_t at = 0;
    std::string_view line;
    if (!NextLine(text, at, line) || line != kHeader)
        return false;
    while (at < text.size() && text.compare(at, 6, "guide ") != 0) {
        NextLine(text, at, line);
        if (line.substr(0, 8) != "options ")
            return false;
        state.options = Unescape(line.substr(8));
    }
    // The state of a big collection is megabytes, most of a second run's time
    // when read on one thread: its guides are read in parts, each part
    // beginning at a guide's first line.
    const std::string_view guides = text.substr(std::min(at, text.size()));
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
    std::vector<std::vector<std::pair<std::string, GuideRecord>>> read(bounds.size() - 1);
    std::vector<char> ok(read.size(), 0);
    auto readPart = [&](std::size_t k) {
        ok[k] = ReadGuides(guides.substr(bounds[k], bounds[k + 1] - bounds[k]), read[k]);
        for (const auto& [place, guide] : read[k])
            ok[k] = ok[k] && NamesAreUsable(place, guide) && NumbersAreUsable(guide);
    };
    OnThreads(read.size(), read.size(), readPart);
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return false;
    for (auto& part : read)
        for (auto& [place, guide] : part)
            state.guides[place] = std::move(guide);
    return true;
}

}  // namespace

bool ParseSiteState(std::string_view text, SiteState& state, int threads) {
    // A state that cannot be read whole is no state: everything is converted anew.
    state = {};
    if (ParseInto(text, state, threads))
        return true;
    // ParseInto may have set the options before it failed, so the state is emptied again.
    state = {};
    return false;
}

StateFound ReadSiteState(const sys::FileLock& site, SiteState& state, int threads) {
    state = {};
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenBeneath(&site, kStateFileName, sys::MODE_OLDFILE, {}, why);
    // Only a missing file counts as no state; one that is refused for another reason is reported
    // as unusable.
    if (!file)
        return why == sys::Refusal::Missing ? StateFound::None : StateFound::Unusable;
    std::string text;
    const bool read = sys::ReadAll(*file, text);
    sys::Abandon(file);
    return read && ParseSiteState(text, state, threads) ? StateFound::Read : StateFound::Unusable;
}

}  // namespace quirlin::site
