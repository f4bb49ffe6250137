/*
 * Supplies what a page in the web format needs around its body: the texts of the style sheet, icon
 * and key script, the search form, the head, and the opening of the layout with the contents list.
 * The contents and the language are worked out from the run first and passed in to the writers.
 * WriteWebPageHead ends just inside the body, and WriteWebPageStart opens the layout there and
 * leaves its main element open for the node's text. The class names written here are those the
 * style sheet and the script select, so they have to change together.
 */
#include "engine/web_page.h"

#include <unordered_map>
#include <unordered_set>

#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "engine/page_names.h"
#include "engine/site_links.h"
#include "engine/version.h"

namespace quirlin {
namespace {

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

// The colours are custom properties, light first and dark for a system that
// asks for it; every pair of text and ground among them reads at 4.5:1 or more
// (a test computes each from this text). The full format's panel keeps the
// Workbench's grey in both, its pens chosen against it by the page writer.
constexpr const char* kThemeSheet = R"~(:root{color-scheme:light dark;--bg:#ffffff;--fg:#1f2328;--muted:#57606a;--link:#0b57d0;--visited:#6f42c1;--line:#d0d7de;--side:#f6f8fa;--mark:#dbe6fb}
@media (prefers-color-scheme:dark){:root{--bg:#16181d;--fg:#e6e6e6;--muted:#a8b0b9;--link:#8ab4f8;--visited:#c6a7f5;--line:#3a3f47;--side:#1f2329;--mark:#2c3a55}}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);font:1rem/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif}
a{color:var(--link)}
a:visited{color:var(--visited)}
pre,code,kbd{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.9rem}
.qtop{display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:center;justify-content:space-between;padding:.5rem 1rem;background:var(--side);border-bottom:1px solid var(--line)}
.qtop a{display:inline-block;min-height:24px}
.qsearch{display:flex;gap:.25rem;margin:0}
.qsearch input,.qsearch button{font:inherit;min-height:24px;padding:.15rem .5rem;color:var(--fg);background:var(--bg);border:1px solid var(--muted);border-radius:4px}
.qsearch input{width:12rem;max-width:55vw}
.qsearch input::placeholder{color:var(--muted);opacity:1}
.qsearch button{cursor:pointer}
.qpage{display:flex;flex-direction:column;max-width:92rem;margin:0 auto}
.qtoc{padding:.5rem 1rem;border-bottom:1px solid var(--line);background:var(--side)}
.qtoc summary{cursor:pointer;font-weight:600;min-height:24px}
.qtoc ol{list-style:none;margin:.5rem 0;padding:0}
.qtoc li a{display:block;min-height:24px;padding:.1rem .5rem;border-radius:4px;text-decoration:none;overflow-wrap:anywhere}
.qtoc li a:hover{text-decoration:underline}
.qtoc a[aria-current=page]{background:var(--mark);color:var(--fg);font-weight:600}
.qmain{flex:1;min-width:0;padding:.5rem 1rem 1rem}
.qbar{margin:.25rem 0 .75rem}
.qbar a{display:inline-block;min-width:24px;min-height:24px;padding:0 .25rem}
.agnode{border-radius:4px}
.agnode:focus-visible{outline:2px solid var(--link);outline-offset:2px}
.agnode p{max-width:75ch}
.agnode a,.agnode a:visited{color:inherit;text-decoration:underline}
.qblank{display:inline-block;min-width:24px;min-height:24px;box-sizing:border-box;vertical-align:middle;border:1px solid currentColor;border-radius:4px;background:rgba(255,255,255,.35)}
.qblank:hover,.qblank:focus{background:rgba(255,255,255,.7)}
.qfoot{padding:.5rem 1rem;border-top:1px solid var(--line);color:var(--muted);font-size:.875rem}
.qfoot address{font-style:normal}
.qfoot a{color:var(--muted)}
@media (min-width:64em){.qpage{flex-direction:row}.qtoc{flex:0 0 16rem;box-sizing:border-box;position:sticky;top:0;align-self:flex-start;max-height:100vh;overflow-y:auto;border-bottom:0;border-right:1px solid var(--line)}}
)~";

// The head announces this as image/svg+xml, so it has to remain an SVG document.
constexpr const char* kFavicon =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" rx="3" fill="#0b57d0"/><circle cx="7.5" cy="7.5" r="4" fill="none" stroke="#fff" stroke-width="2"/><path d="M9.5 9.5l3.5 3.5" stroke="#fff" stroke-width="2"/></svg>
)~";

// Keys typed into a field, or with a modifier, are the browser's and the
// field's; so is a key another handler took already.
constexpr const char* kKeysScript = R"~(document.addEventListener("keydown", function (event) {
  if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  var target = event.target;
  if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(target.tagName))) return;
  var rel = event.key === "ArrowLeft" ? "prev" : event.key === "ArrowRight" ? "next" : "";
  var link = rel && document.querySelector('link[rel="' + rel + '"]');
  if (!link) return;
  event.preventDefault();
  window.location.href = link.href;
});
(function () {
  var contents = document.querySelector(".qtoc details");
  if (contents && window.matchMedia && window.matchMedia("(min-width: 64em)").matches) contents.open = true;
})();
)~";

// A line feed is no blank here, so trimming stops at one.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Narrows the view without copying: the result points into the caller's bytes and holds only as
// long as they do. Text of nothing but blanks gives an empty view.
std::string_view TrimmedOf(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What names a page: its node line's title, else its @title, else the node's name.
const std::string& TitleOf(const NodeEntry& entry) {
    return !entry.lineTitle.empty() ? entry.lineTitle : !entry.title.empty() ? entry.title : entry.writtenName;
}

// A node whose page name another node already has gets no page, and so no place in the contents.
// Both ways of building the contents use this one test.
bool HasPage(const NodeEntry& entry) { return entry.pageTakenAt == 0 && PageNameStaysInside(entry.page); }

}  // namespace

// The string is made on the first call and lives until the program ends, so callers may keep the
// reference. The icon and the script are held the same way.
const std::string& ThemeStyleSheet() {
    static const std::string sheet = kThemeSheet;
    return sheet;
}

const std::string& FaviconImage() {
    static const std::string image = kFavicon;
    return image;
}

const std::string& KeysScript() {
    static const std::string script = kKeysScript;
    return script;
}

// `top` is the way from the page to the site's top folder and is joined directly to the file name,
// so it has to end in a slash unless it is empty. The form names no method, so the browser puts
// the words into the address as "q".
std::string SearchFormHtml(const std::string& top) {
    return "<form class=\"qsearch\" role=\"search\" action=\"" + top + kSearchPageName +
           "\"><input type=\"search\" name=\"q\" aria-label=\"Search the site\" placeholder=\"Search\">"
           "<button type=\"submit\">Search</button></form>";
}

// Shortens text to at most kDescriptionLength characters, at a word's end where it can. Were the
// limit 12, "alpha beta gamma" would reach it inside "gamma" and go back to the blank at 10,
// giving "alpha beta"; a single longer word is cut at the limit itself.
std::string DescriptionOf(std::string_view firstWords) {
    firstWords = TrimmedOf(firstWords);
    // Characters, not bytes: a byte of UTF-8 after the first counts for none.
    std::size_t characters = 0, cut = firstWords.size(), lastBlank = std::string_view::npos;
    for (std::size_t k = 0; k < firstWords.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(firstWords[k]);
        // Bytes 0x80 to 0xBF continue a character. Passing over them before the limit is tested
        // means a cut can only fall on a character's first byte, never inside one.
        if ((c & 0xC0) == 0x80)
            continue;
        // Tested before this character is counted, so a text of exactly the limit ends the loop
        // first and stays whole.
        if (characters == kDescriptionLength) {
            // A space right at the limit means the word before it is complete, so nothing has to
            // be given up.
            cut = c == ' ' || lastBlank == std::string_view::npos ? k : lastBlank;
            break;
        }
        if (c == ' ')
            lastBlank = k;
        ++characters;
    }
    // Trimmed again because a cut within a run of spaces leaves some of them at the end.
    return std::string(TrimmedOf(firstWords.substr(0, cut)));
}

// Prefers the links of the guide's own contents, in their order and with their labels, and falls
// back to the nodes in guide order when fewer than two of those links can be used. The result is
// empty when no useful list comes out, and WriteWebPageStart then writes no contents at all.
std::vector<ContentsEntry> GuideContents(const Run& run) {
    std::unordered_map<std::string_view, const NodeEntry*> byPage;
    std::size_t pages = 0;
    for (const NodeEntry* entry = run.nodes.head; entry; entry = entry->successor)
        if (HasPage(*entry)) {
            // The keys are views of the nodes' own page names, so the nodes must not change while
            // the map is in use.
            byPage.emplace(entry->page, entry);
            ++pages;
        }
    std::vector<ContentsEntry> contents;
    std::unordered_set<std::string> listed;
    for (const auto& [label, name] : run.contentsLinks) {
        // A slash in an AmigaGuide link separates a file from a node in it, so such a link is not
        // looked up among this run's pages.
        if (name.find('/') != std::string::npos || IsAddressLink(run, name))
            continue;
        std::string page = LinkedPageOf(run, name);
        const auto found = byPage.find(page);
        // The lookup comes first, so only pages of this run are remembered as listed. A page
        // linked twice keeps the place and label of its first link.
        if (found == byPage.end() || !listed.insert(page).second)
            continue;
        // A label of blanks or a number says less than the page's title.
        const std::string_view shown = TrimmedOf(label);
        // "3." holds only digits and marks, so the title replaces it; "3. Setup" has other
        // characters and is kept. An empty label also counts as saying little.
        const bool saysLittle = shown.find_first_not_of("0123456789.)-:") == std::string_view::npos;
        const std::string& title = TitleOf(*found->second);
        contents.push_back({std::move(page), saysLittle ? title : std::string(shown)});
    }
    if (contents.size() < 2) {
        contents.clear();
        // `pages` is compared before the list is built, since one this long would be dropped below
        // anyway.
        if (pages > kLongestContents)
            return contents;
        for (const NodeEntry* entry = run.nodes.head; entry; entry = entry->successor)
            if (HasPage(*entry))
                contents.push_back({entry->page, TitleOf(*entry)});
    }
    // Applies to both ways of building the list. Too many links give no contents rather than the
    // list of nodes, and a lone entry is not worth showing.
    if (contents.size() > kLongestContents || contents.size() < 2)
        contents.clear();
    return contents;
}

// Without a languageOf function, or when it answers with an empty string, the language set for the
// whole site is used.
std::string PageLanguage(const Run& run) {
    const WebPageMode& web = run.console.webPage;
    if (!web.languageOf)
        return web.lang;
    std::string text;
    text.reserve(run.languageSample.size());
    // Counted apart from the run's own number: these bytes are read again when the page is
    // written, and must not be reported twice.
    long invalid = 0;
    for (std::size_t k = 0; k < run.languageSample.size();) {
        const unsigned char c = static_cast<unsigned char>(run.languageSample[k]);
        char32_t character = c;
        // ASCII, and every byte when no set is decoded, stands for the character of its own code:
        // 0xE9 becomes U+00E9 and goes into the sample as the two bytes C3 A9.
        if (c < 128 || !run.charDecoder)
            ++k;
        else
            k += DecodeCharAt(*run.charDecoder, run.languageSample, k, character, invalid);
        AppendUtf8(text, character);
    }
    std::string lang = web.languageOf(text);
    return lang.empty() ? web.lang : lang;
}

// Writes everything from the doctype to the body's opening tag. Some steps depend on their place,
// above all the base address, which must come before the relative addresses it governs.
bool WriteWebPageHead(sys::File& page, const Run& run, RunChanges& changes, const std::string& title,
                      const NodeEntry& node, const DocumentMeta& meta, std::string_view pageName,
                      std::string_view lang) {
    const WebPageMode& web = run.console.webPage;
    // Every byte above ASCII goes out as a character reference: the page is
    // ASCII, and so UTF-8 whatever set the guide was read in.
    if (!Put(page, "<!DOCTYPE html>\n<html lang=\"") || !WriteGuideMarkupText(page, lang) ||
        !Put(page, "\">\n<head>\n<meta charset=\"utf-8\">\n<title>") ||
        !WriteDecodedMarkupText(page, run, changes, title))
        return false;
    const std::string& guide = run.console.titleGuide;
    // The separator needs both parts: "Setup" in the guide "Manual" gives "Setup - Manual", while
    // a page without a title gives just "Manual".
    if (!guide.empty() && ((!title.empty() && !Put(page, " - ")) || !Put(page, guide)))
        return false;
    if (!Put(page, "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"))
        return false;
    // Each page its own words; a node of none takes the guide's description, else its title.
    std::string description = DescriptionOf(node.firstWords);
    // A meta value of two bytes or fewer is taken as absent, here and for the author and keywords
    // below.
    if (description.empty() && meta.description.size() > 2)
        description = DescriptionOf(meta.description);
    const std::string& said = description.empty() ? title : description;
    if (!said.empty() && (!Put(page, "<meta name=\"description\" content=\"") ||
                          !WriteDecodedMarkupText(page, run, changes, said) || !Put(page, "\">\n")))
        return false;
    if (!Put(page, "<meta name=\"generator\" content=\"") || !Put(page, kProductName) || !Put(page, " (") ||
        !Put(page, ProductPageAddress()) || !Put(page, ")\">\n"))
        return false;
    const std::pair<const std::string*, const char*> named[] = {{&meta.author, "author"}, {&meta.keywords, "keywords"}};
    for (const auto& [value, name] : named) {
        if (value->size() <= 2)
            continue;
        if (!Put(page, "<meta name=\"") || !Put(page, name) || !Put(page, "\" content=\"") ||
            !WriteDecodedMarkupText(page, run, changes, *value) || !Put(page, "\">\n"))
            return false;
    }
    // A page in a folder gets a base that climbs back to the drawer, "../../" at depth 2, so that
    // addresses written from the drawer work in every page. It stands ahead of the icon, style
    // sheet, script and browse links because a browser resolves those against it.
    const int depth = FolderDepthOf(pageName);
    if (depth > 0) {
        std::string base = "<base href=\"";
        for (int i = 0; i < depth; ++i)
            base += "../";
        if (!Put(page, base + "\">\n"))
            return false;
    }
    const std::string& top = web.top;
    // The script must stay deferred: its second part looks for the contents list as soon as it
    // runs, and from the head, undeferred, it would run before that list exists.
    if (!Put(page, "<link rel=\"icon\" href=\"" + top + kFaviconName + "\" type=\"image/svg+xml\">\n") ||
        !Put(page, "<link rel=\"stylesheet\" href=\"" + top + kThemeSheetName + "\">\n") ||
        !Put(page, "<script src=\"" + top + kKeysScriptName + "\" defer></script>\n"))
        return false;
    // The body tag is left unclosed here so that the BODY option can add its text after a space;
    // when the option is null the tag is closed at once.
    if (!WriteBrowseLinks(page, run, node) || !Put(page, run.console.headLines) || !Put(page, "</head>\n<body"))
        return false;
    if (run.options.BODY && (!Put(page, " ") || !WriteMarkupText(page, run.options.BODY)))
        return false;
    return Put(page, ">\n");
}

// Goes on where the head stopped. The division and the main element opened here are both still
// open on return, and the caller has to close them in reverse order after the node's text.
bool WriteWebPageStart(sys::File& page, const Run& run, RunChanges& changes,
                       const std::vector<ContentsEntry>& contents, std::string_view pageName) {
    if (!Put(page, "<div class=\"qpage\">\n"))
        return false;
    if (!contents.empty()) {
        if (!Put(page, "<nav class=\"qtoc\" aria-label=\"Contents of the guide\"><details><summary>Contents</summary>\n<ol>\n"))
            return false;
        for (const ContentsEntry& entry : contents) {
            // The entry for the page being written is marked as current, which the style sheet
            // highlights. The names are compared byte for byte, so pageName has to be spelled as
            // in the contents.
            if (!Put(page, "<li><a href=\"") || !WritePageAddress(page, entry.page, PageAddressPart::Path) ||
                !Put(page, entry.page == pageName ? "\" aria-current=\"page\">" : "\">") ||
                !WriteDecodedMarkupText(page, run, changes, entry.label) || !Put(page, "</a></li>\n"))
                return false;
        }
        if (!Put(page, "</ol>\n</details></nav>\n"))
            return false;
    }
    return Put(page, "<main class=\"qmain\">\n");
}

}  // namespace quirlin
