/*
 * Turns node names into page names, stored targets and hrefs, and finds the page a link means when
 * its own spelling names none. Node lines pass through PageNameOf and NotePageOf, which fills the
 * run's table of pages; links pass through LinkedPageOf, which consults that table and falls back
 * on the keys of NodeNameKey. The pages must therefore be noted before links are resolved: with an
 * empty table a link keeps the name made from its own text. Page names in the table carry no
 * LINKADD text, so a stored target sheds it before being looked up.
 */
#include "engine/page_names.h"

#include <algorithm>
#include <cstring>

#include "engine/char_sets.h"
#include "engine/guide_reader.h"
#include "engine/html_char.h"
#include "system/text_compare.h"

namespace quirlin {

const char* PageExtension(const OptionSet& set) { return set.MSDOS ? ".htm" : ".html"; }

// A colon becomes "/" even in a quoted name, unlike in PageNameOf: the quoted name "Main
// Menu:Files" gives "main_menu/files.html" here and "main_menu_files.html" there.
void StoredNameOf(const NodeName& name, std::string& out, const OptionSet& set) {
    out.assign(set.LINKADD ? set.LINKADD : "");
    // Without a name there is no extension either, so the result may be an empty string when
    // LINKADD is not set.
    if (name.missing)
        return;
    for (char c : name.text) {
        if (name.quoted && c == ' ')
            c = '_';
        else if (c == ':')
            c = '/';
        else
            c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
        out += c;
    }
    out += PageExtension(set);
}

void NodeFileName(const char* text, std::string& out, const OptionSet& set) {
    StoredNameOf(ReadNodeName(text), out, set);
}

// Only A-Z are made small; a letter beyond ASCII keeps its case, so two spellings of one name can
// give different pages. NodeNameKey exists to bring such spellings together.
void PageNameOf(const NodeName& name, std::string& pageName, const OptionSet& set) {
    pageName.clear();
    for (const char c : name.text) {
        if (name.quoted)
            pageName += (c == ' ' || c == ':') ? '_' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
        else
            pageName += c == ':' ? '/' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
    }
    pageName += PageExtension(set);
}

const char* PageNameOf(const char* nodeLine, std::string& pageName, const OptionSet& set) {
    const NodeName name = ReadNodeLineName(nodeLine);
    PageNameOf(name, pageName, set);
    return name.after;
}

// Looks at each part between slashes and refuses one that is exactly "..". For example
// "docs/../x.html" is refused at its second part, while "a..b.html" passes, since its one part is
// longer than two characters.
bool PageNameStaysInside(const std::string& pageName) {
    if (!pageName.empty() && pageName.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = pageName.find('/', start);
        std::size_t length = (end == std::string::npos ? pageName.size() : end) - start;
        if (length == 2 && pageName.compare(start, 2, "..") == 0)
            return false;
        // The last part has no slash after it, and is tested above before the loop ends here.
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

namespace {

// The stem of a node link: A-Z lowered, blanks and colons made "_", then trailing
// "_" dropped and after them one trailing double quote.
std::size_t LinkStemEnd(std::string_view name) {
    // The order matters: blanks, colons and "_" go first, then a single quote, and nothing after
    // that. A name ending in a quote and a blank loses both, but a blank that stands before the
    // quote stays and becomes "_".
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == ':' || name[end - 1] == '_'))
        --end;
    if (end > 0 && name[end - 1] == '"')
        --end;
    return end;
}

char LinkStemChar(char c) {
    return c == ' ' || c == ':' ? '_' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
}

// Any length is taken.
bool WriteLinkStem(sys::File& page, std::string_view name, PageAddressPart part) {
    // The stem goes out in pieces of up to 256 bytes, so a long name needs no allocation. A piece
    // is written when the buffer is full or the last character is in it; an empty stem writes
    // nothing and counts as success.
    const std::size_t end = LinkStemEnd(name);
    char chunk[256];
    std::size_t used = 0;
    for (std::size_t k = 0; k < end; ++k) {
        const char c = LinkStemChar(name[k]);
        chunk[used++] = c;
        if (used == sizeof chunk || k + 1 == end) {
            if (!WritePageAddress(page, std::string_view(chunk, used), part))
                return false;
            used = 0;
        }
    }
    return true;
}

// Behind a LINKADD text that holds a "#" (as in single-file mode, where it is
// just that) the page name is a fragment.
PageAddressPart PartAfter(const char* linkadd) {
    return linkadd && std::strchr(linkadd, '#') ? PageAddressPart::Fragment : PageAddressPart::Path;
}

}  // namespace

std::string LinkStemOf(std::string_view name) {
    std::string stem(name.substr(0, LinkStemEnd(name)));
    for (char& c : stem)
        c = LinkStemChar(c);
    return stem;
}

// Made from the option set alone: it neither applies the web page names nor looks at the run's
// pages, as LinkedPageOf does.
std::string LinkPageOf(std::string_view name, const OptionSet& set) {
    return std::string(set.LINKADD ? set.LINKADD : "") + LinkStemOf(name) + PageExtension(set);
}

bool WriteLinkTarget(sys::File& page, std::string_view name, const OptionSet& set) {
    return (!set.LINKADD || sys::FPuts(page, set.LINKADD)) && WriteLinkStem(page, name, PartAfter(set.LINKADD)) &&
           sys::FPuts(page, PageExtension(set));
}

bool WriteNodeTarget(sys::File& page, std::string_view target, const OptionSet& set) {
    std::string_view prefix = set.LINKADD ? std::string_view(set.LINKADD) : std::string_view();
    // The prefix must be taken off before the escaping, or the user's own "#" and slashes would be
    // treated as part of a page name. A target without the prefix is written as a path in any
    // case.
    if (!prefix.empty() && target.substr(0, prefix.size()) == prefix) {
        if (!sys::FPuts(page, prefix))
            return false;
        target.remove_prefix(prefix.size());
        return WritePageAddress(page, target, PartAfter(set.LINKADD));
    }
    return WritePageAddress(page, target, PageAddressPart::Path);
}

// Three cases in order: the node's own command, the neighbour in document order, or null. The
// pointer leads into the node entries, so it holds only as long as they do.
const std::string* PreviousTarget(const NodeEntry* node) {
    if (!node)
        return nullptr;
    return !node->prev.empty() ? &node->prev : node->predecessor ? &node->predecessor->name : nullptr;
}

const std::string* NextTarget(const NodeEntry* node) {
    if (!node)
        return nullptr;
    return !node->next.empty() ? &node->next : node->successor ? &node->successor->name : nullptr;
}

const std::string& IndexTarget(const Run& run, const NodeEntry* node) {
    return node && !node->index.empty() ? node->index : run.guideIndexName;
}

const std::string& HelpTarget(const Run& run, const NodeEntry* node) {
    return node && !node->help.empty() ? node->help : run.guideHelpName;
}

const char* MainPageName(const OptionSet& set) { return set.MSDOS ? "main.htm" : "main.html"; }

// False while no page has been noted, so ContentsPage then falls back to the main page's name.
bool ContentsPageIsFirstNode(const Run& run) {
    const NodePages& known = run.nodePages;
    return !known.firstPage.empty() && known.pages.count(MainPageName(run.options)) == 0;
}

// The view may point into run.nodePages.firstPage, so it must not outlive the run or a change to
// that string.
std::string_view ContentsPage(const Run& run) {
    return ContentsPageIsFirstNode(run) ? std::string_view(run.nodePages.firstPage)
                                        : std::string_view(MainPageName(run.options));
}

namespace {

// The small letter of a capital of the sets a guide is read in: Latin-1, the
// Latin letters of the Polish, Czech and Hungarian sets, Cyrillic.
char32_t SmallLetterOf(char32_t c) {
    if (c < 0x80)
        return sys::FoldAscii(static_cast<unsigned char>(c));
    // Capitals lie 0x20 below their small letters here; 0xD7 is the multiplication sign in the
    // middle of the range, not a letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        // These have no partner next to them, so the odd and even rule below would turn them into
        // an unrelated letter.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        // The small form of this one lies back in Latin-1, not at the next code.
        if (c == 0x178)
            return 0xFF;
        // In this block capital and small letter are neighbours. Mostly the capital is even: 0x104
        // becomes 0x105, and 0x105 stays. In these two ranges it is odd: 0x141 becomes 0x142, and
        // 0x142 stays.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == 1) == oddCapitals ? c + 1 : c;
    }
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c == 0x490)
        return 0x491;
    return c;
}

// The schemes of the addresses found in a page's text.
constexpr std::string_view kAddressSchemes[] = {"ftp:", "gopher:", "http:", "https:", "mailto:",
                                                "news:", "nntp:", "telnet:"};

std::string_view WithoutTrailingBlanks(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

}  // namespace

// Builds the new name apart from the old one, so positions in `name` stay valid while the result
// grows. Bytes before `from` are copied untouched. Not to be run twice on a name: its UTF-8 bytes
// would be decoded again as characters of the guide's set.
void MakeWebPageName(std::string& name, const CharDecoder* decoder, std::size_t from) {
    if (from > name.size())
        return;
    std::string made = name.substr(0, from);
    long invalid = 0;
    for (std::size_t pos = from; pos < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[pos]);
        // A part of the path begins at `from` or after a slash; only its first dot gets the "_".
        // So "docs/.intro.html" becomes "docs/_.intro.html", and the dot of the extension is left
        // alone.
        if (byte == '.' && (pos == from || name[pos - 1] == '/'))
            made += '_';
        if (byte < 0x80) {
            made += static_cast<char>(byte);
            ++pos;
            continue;
        }
        // Without a decoder the byte is its own character code, as in ISO-8859-1: 0xE4 goes out as
        // the two bytes 0xC3 0xA4.
        char32_t c = byte;
        std::size_t length = 1;
        if (decoder)
            length = DecodeCharAt(*decoder, name, pos, c, invalid);
        AppendUtf8(made, c);
        pos += length;
    }
    name = std::move(made);
}

void MakeWebPageName(const Run& run, std::string& name, bool stored) {
    if (!run.console.webPageNames)
        return;
    const char* linkadd = run.options.LINKADD;
    // The LINKADD text is skipped only if the name really begins with it; otherwise the whole name
    // is converted.
    const std::size_t from = stored && linkadd && name.compare(0, std::strlen(linkadd), linkadd) == 0
                                 ? std::strlen(linkadd) : 0;
    MakeWebPageName(name, run.charDecoder, from);
}

// Decoding comes before the change to small letters, so that letters beyond ASCII are matched too.
// With `loose`, "Main Menu: " first becomes "main_menu__" and then, its trailing "_" dropped,
// "main_menu"; without it, blanks and colons stay as they are. Keys of the two kinds may be
// compared with each other, which NodeNamed relies on.
std::string NodeNameKey(std::string_view name, const CharDecoder* decoder, bool loose) {
    std::string key;
    key.reserve(name.size());
    long invalid = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[pos]);
        char32_t c = byte;
        std::size_t length = 1;
        if (byte >= 0x80 && decoder)
            length = DecodeCharAt(*decoder, name, pos, c, invalid);
        pos += length;
        if (loose && (c == ' ' || c == ':'))
            c = '_';
        AppendUtf8(key, SmallLetterOf(c));
    }
    if (loose)
        while (!key.empty() && key.back() == '_')
            key.pop_back();
    return key;
}

void NotePageOf(Run& run, const NodeName& name, const std::string& pageName) {
    NodePages& known = run.nodePages;
    // Must be tested before the insert below, which ends the empty state.
    if (known.pages.empty())
        known.firstPage = pageName;
    // For a page already noted, insert gives the earlier element. The two maps keep this pointer
    // rather than a copy, so entries of `pages` must not be removed while the maps are in use.
    const std::string* page = &*known.pages.insert(pageName).first;
    const std::string_view text = name.text;
    // The loose form differs only by a blank or a colon, or a "_" at the end.
    const bool loose = text.find_first_of(" :") != std::string_view::npos || (!text.empty() && text.back() == '_');
    // try_emplace leaves an existing key alone, which is how the first node of a name keeps it.
    if (loose)
        known.byLooseName.try_emplace(NodeNameKey(text, run.charDecoder, true), page);
    // A plain ASCII name whose page is the name made small: every link that
    // names the node so names its page already, and is never looked up.
    const std::size_t extension = std::strlen(PageExtension(run.options));
    // A trailing quote rules a name out because LinkStemEnd would drop it from the link. "Intro"
    // with page "intro.html" is plain: 10 characters are 5 and 5 for the extension, and each
    // letter agrees. Widening this test would make NodeNamed miss nodes that links still need to
    // look up.
    bool plain = !loose && (text.empty() || text.back() != '"') && pageName.size() == text.size() + extension;
    for (std::size_t k = 0; plain && k < text.size(); ++k)
        plain = static_cast<unsigned char>(text[k]) < 0x80 &&
                pageName[k] == static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(text[k])));
    if (!plain)
        known.byName.try_emplace(NodeNameKey(text, run.charDecoder, false), page);
}

namespace {

// The page the href of a link to `name` names, as the run names pages.
std::string LinkPageOf(const Run& run, std::string_view name) {
    // No LINKADD text is added, since the result is looked up among the noted pages, which have
    // none.
    std::string page = LinkStemOf(name) + PageExtension(run.options);
    MakeWebPageName(run, page, false);
    return page;
}

}  // namespace

namespace {

// The node's own name first; then loosely, a node whose name is the loose form
// itself before one that only matches loosely.
const std::string* NodeNamed(const NodePages& known, std::string_view name, const CharDecoder* decoder) {
    // Tries the exact key in byName, then the loose key in byName, then the loose key in
    // byLooseName. The middle step is what lets a node really called "main_menu" win over one
    // called "Main Menu". The result points into the run's pages, or is null.
    auto find = [](const auto& map, const std::string& key) -> const std::string* {
        const auto found = map.find(key);
        return found != map.end() ? found->second : nullptr;
    };
    if (const std::string* page = find(known.byName, NodeNameKey(name, decoder, false)))
        return page;
    const std::string looseKey = NodeNameKey(name, decoder, true);
    if (const std::string* page = find(known.byName, looseKey))
        return page;
    return find(known.byLooseName, looseKey);
}

}  // namespace

// Null means either that nothing needs mending or that no node was found. The page returned has no
// LINKADD text, so whoever stores it must put that in front again.
const std::string* MendedTargetPage(const Run& run, std::string_view stored, std::string_view name) {
    const NodePages& known = run.nodePages;
    const char* linkadd = run.options.LINKADD;
    if (linkadd && stored.substr(0, std::strlen(linkadd)) == linkadd)
        stored.remove_prefix(std::strlen(linkadd));
    if (known.pages.empty() || name.empty() || known.pages.count(std::string(stored)))
        return nullptr;
    return NodeNamed(known, name, run.charDecoder);
}

bool IsAddressLink(const Run& run, std::string_view name) {
    // Every scheme ends in a colon, and "www." needs none.
    if (name.find(':') == std::string_view::npos && !sys::HasKeywordAt(name, 0, "www.", 4))
        return false;
    name = WithoutTrailingBlanks(name);
    bool address = sys::HasKeywordAt(name, 0, "www.", 4);
    for (const std::string_view scheme : kAddressSchemes)
        address = address || sys::HasKeywordAt(name, 0, scheme.data(), scheme.size());
    // A blank left inside after trimming makes it a node name, not an address.
    if (!address || name.find_first_of(" \t") != std::string_view::npos)
        return false;
    // A page of the run wins over the address: "news:today" is a link to the node if
    // "news_today.html" was noted.
    return run.nodePages.pages.count(LinkPageOf(run, name)) == 0;
}

bool WriteAddressLink(sys::File& page, std::string_view name) {
    name = WithoutTrailingBlanks(name);
    if (sys::HasKeywordAt(name, 0, "www.", 4) && !sys::FPuts(page, "http://"))
        return false;
    return WriteGuideAddress(page, name);
}

std::string LinkedPageOf(const Run& run, std::string_view name) {
    // The stem and extension that WriteLinkTarget above writes, made once: it
    // is written as it is (the same bytes) unless it names no page and a node
    // of the name has one.
    std::string own = LinkPageOf(run, name);
    // Example in ISO-8859-1: a node whose name begins with the byte 0xDC keeps that byte in its
    // page name, while a link spelt with the small 0xFC makes another name. No page has it, but
    // both keys begin with U+00FC, so the node's page is taken.
    if (!name.empty() && !run.nodePages.pages.empty() && !run.nodePages.pages.count(own))
        if (const std::string* mended = NodeNamed(run.nodePages, name, run.charDecoder))
            return *mended;
    return own;
}

bool WriteLinkTarget(sys::File& page, const Run& run, std::string_view name) {
    const OptionSet& set = run.options;
    // Only the page goes through the escaping, extension included; the LINKADD text is put out as
    // given.
    return (!set.LINKADD || sys::FPuts(page, set.LINKADD)) &&
           WritePageAddress(page, LinkedPageOf(run, name), PartAfter(set.LINKADD));
}

void ResolveOtherFileTarget(const Run& run, const char* text, long line, std::string& target,
                            std::uint8_t& resolved, std::uint8_t which) {
    // Cleared before any return, so a bit set by an earlier command of the same kind cannot mark a
    // target that is now a plain page name.
    resolved = static_cast<std::uint8_t>(resolved & ~which);
    if (!run.console.resolveLink)
        return;
    // The name as NodeFileName reads it, before it is made a page name.
    const std::string_view name = ReadNodeName(text).text;
    // The name is tested as written: a colon, which a page name would turn into "/", does not
    // count here.
    if (name.find('/') == std::string_view::npos)
        return;
    if (std::optional<std::string> href = run.console.resolveLink(name, line)) {
        target = std::move(*href);
        resolved = static_cast<std::uint8_t>(resolved | which);
    }
}

// Must follow the same choice as PreviousTarget, NextTarget, IndexTarget and HelpTarget, or the
// flag would describe a different target from the one written. `which` is to be a single flag.
bool IsResolvedTarget(const Run& run, const NodeEntry* node, std::uint8_t which) {
    if (!node)
        return (which == kIndexTarget || which == kHelpTarget) && (run.resolvedGuideTargets & which);
    const std::string* own = which == kPrevTarget    ? &node->prev
                             : which == kNextTarget  ? &node->next
                             : which == kTocTarget   ? &node->toc
                             : which == kHelpTarget  ? &node->help
                                                     : &node->index;
    // A target of the node's own settles the matter, even if the document-wide one was resolved.
    // An empty one falls back to the run's flags for index and help alone; for the others the
    // answer is false, as a neighbouring node's name is not a resolved href.
    if (!own->empty())
        return (node->resolvedTargets & which) != 0;
    return (which == kIndexTarget || which == kHelpTarget) && (run.resolvedGuideTargets & which);
}

}  // namespace quirlin
