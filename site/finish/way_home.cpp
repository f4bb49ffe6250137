/*
 * Builds the HTML that leads from a guide's page back to the index, and the names under which the
 * index lists guides. FramePages hooks WayHomeLine into a conversion's console; that works out the
 * climb to the top and passes through WayHomeLineFrom to WayHomeLinks. The links' targets come
 * from FolderAnchor and GuideAnchor, so the index must make its anchors with the same two
 * functions.
 */
#include "site/way_home.h"

#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "site/search_page.h"
#include "system/text_compare.h"

namespace quirlin::site {
namespace {

// The underscore is itself escaped, as "_5F", so two different paths cannot share an anchor; the
// leading kind keeps a folder apart from a guide of the same path. A guide "a b" gives "g-a_20b".
std::string Anchor(char kind, std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string anchor{kind, '-'};
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            anchor += static_cast<char>(c);
        } else {
            anchor += '_';
            anchor += kHex[c >> 4];
            anchor += kHex[c & 15];
        }
    }
    return anchor;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

bool SaysNothing(const std::string& title) {
    return title.empty() || sys::EqualsIgnoringCase(title, "main") || sys::EqualsIgnoringCase(title, "contents") ||
           sys::EqualsIgnoringCase(title, "index");
}

}  // namespace

std::string FolderAnchor(std::string_view folder) { return Anchor('f', folder); }

std::string GuideAnchor(std::string_view sitePath) { return Anchor('g', sitePath); }

std::string HtmlText(std::string_view text) {
    const auto& table = HtmlCharTable();
    std::string html;
    html.reserve(text.size());
    for (unsigned char c : text)
        html += table[c];
    return html;
}

std::string HtmlTextIn(std::string_view text, const std::string& setName) {
    const std::optional<CharSetId> set = setName.empty() ? std::nullopt : CharSetNamed(setName.c_str());
    const std::optional<CharDecoder> decoder = set ? MakeCharDecoder(*set) : std::nullopt;
    if (!decoder)
        return HtmlText(text);
    const auto& table = HtmlCharTable();
    std::string html;
    html.reserve(text.size());
    long invalid = 0;   // a title's odd bytes are the page's warning, not the index's
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // Only a byte at the start of a character is tested here. Later bytes of a longer
        // character, even those below 128, are passed over by the count that DecodeCharAt returns.
        if (c < 128) {
            html += table[c];
            ++k;
            continue;
        }
        char32_t character = 0;
        k += DecodeCharAt(*decoder, text, k, character, invalid);
        // The table has entries for single bytes only, so a higher character becomes a numeric
        // reference: U+20AC gives "&#8364;".
        if (character < 256)
            html += table[character];
        else
            html += "&#" + std::to_string(static_cast<std::uint32_t>(character)) + ";";
    }
    return html;
}

std::string WayHomeLine(const std::string& sitePath) {
    // One "../" for each folder between the guide's folder and the site's top.
    // A page in folders of its own (a "/" in its node name) has a <base href>
    // that leads back to the guide's folder: its links climb from there too.
    std::string up;
    for (char c : sitePath)
        if (c == '/')
            up += "../";
    // One more step, because the guide's site path is itself the folder of its pages:
    // docs/tools/a.guide has two slashes and needs "../../../".
    up += "../";
    return WayHomeLineFrom(up, sitePath);
}

std::string WayHomeLinks(const std::string& up, const std::string& sitePath) {
    const std::string index = up + "index.html";
    std::string line = "<a href=\"" + index + "\">Site</a>";
    for (std::size_t start = 0;;) {
        const std::size_t slash = sitePath.find('/', start);
        const std::string_view part(sitePath.data() + start,
                                    (slash == std::string::npos ? sitePath.size() : slash) - start);
        // A folder's anchor takes the whole path up to this slash, not the part alone. For
        // docs/tools/a.guide the anchors are f-docs, f-docs_2Ftools and g-docs_2Ftools_2Fa.guide.
        const std::string anchor = slash == std::string::npos ? GuideAnchor(sitePath)
                                                              : FolderAnchor(std::string_view(sitePath).substr(0, slash));
        line += " &gt; <a href=\"" + index + "#" + anchor + "\">" + HtmlText(part) + "</a>";
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return line;
}

std::string WayHomeLineFrom(const std::string& up, const std::string& sitePath) {
    return "<div>" + WayHomeLinks(up, sitePath) + WayHomeSearchLink(up) + "</div>\n";
}

std::string ListedTitle(const GuideFacts& facts, const std::string& sitePath) {
    // Trimmed before the test, so that " Main " too falls through to the database name.
    const std::string title = Trimmed(facts.firstTitle);
    if (!SaysNothing(title))
        return title;
    const std::string database = Trimmed(facts.database);
    return database.empty() ? BaseName(sitePath) : database;
}

void FramePages(RunConsole& console, const std::string& sitePath) {
    console.headLines = kViewportLine;
    console.titleGuide = HtmlText(BaseName(sitePath));
    // The path is captured by value, so the function stays valid after this call's argument is
    // gone.
    console.pageTop = [sitePath](std::string_view) { return WayHomeLine(sitePath); };
}

}  // namespace quirlin::site
