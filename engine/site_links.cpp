/*
 * Writes the link elements of a page's head, one for each page or address that a node is related
 * to. Both public functions go through the relations in a fixed order, take each target from the
 * node or the run, and hand it to one line writer with a kind that decides how the href is
 * encoded. A relation without a target is left out or gets a fallback, and the first failed write
 * ends the work with false, leaving the lines already written in the page.
 */
#include "engine/site_links.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "engine/page_names.h"

namespace quirlin {
namespace {

// A null label becomes the empty string, so the title attribute is still written, with nothing in
// it.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

/// Where a target comes from decides how it is written.
enum class TargetKind { Node, User, Resolved, Page };

// The kind has to match the source of the href, because it alone selects the encoding; a User href
// goes out byte for byte.
bool WriteLinkLine(sys::File& page, const OptionSet& options, const char* rel, std::string_view href, TargetKind kind,
                   const char* title) {
    if (!sys::FPuts(page, "<link rel=\"") || !sys::FPuts(page, rel) || !sys::FPuts(page, "\" href=\""))
        return false;
    const bool written = kind == TargetKind::Node       ? WriteNodeTarget(page, href, options)
                         : kind == TargetKind::Resolved ? WriteGuideAddress(page, href)
                         : kind == TargetKind::Page     ? WritePageAddress(page, href, PageAddressPart::Path)
                                                        : sys::FPuts(page, href);
    // Titles are the user's labels (text labels even in image mode), written as given.
    return written && sys::FPuts(page, "\" title=\"") && sys::FPuts(page, TextOrEmpty(title)) &&
           sys::FPuts(page, "\" />\n");
}

// A target that a collection resolved is an href of another file's page.
TargetKind KindOf(const Run& run, const NodeEntry* node, std::uint8_t which) {
    // `which` must name the same slot that the href was taken from, or the href would be encoded
    // by the rule of another target.
    return IsResolvedTarget(run, node, which) ? TargetKind::Resolved : TargetKind::Node;
}

}  // namespace

bool WriteBrowseLinks(sys::File& page, const Run& run, const NodeEntry& node) {
    const OptionSet& options = run.options;
    const std::string* previous = PreviousTarget(&node);
    // The key script selects these two links by the exact words "prev" and "next"; with other
    // words the arrow keys would find nothing.
    if (previous && !WriteLinkLine(page, options, "prev", *previous, KindOf(run, &node, kPrevTarget), run.textLabels.PREV))
        return false;
    const std::string* next = NextTarget(&node);
    return !next || WriteLinkLine(page, options, "next", *next, KindOf(run, &node, kNextTarget), run.textLabels.NEXT);
}

bool WriteSiteLinks(sys::File& page, const Run& run, const NodeEntry& node) {
    const OptionSet& options = run.options;
    const TextLabelSet& labels = run.textLabels;
    // The default up target carries no LINKADD text (unlike the bar's contents button).
    if (node.number != 0) {
        if (node.toc.empty()) {
            // In one file the main page is the file itself.
            const bool firstNode = !options.SINGLEFILE && ContentsPageIsFirstNode(run);
            // One flag picks both the address and its kind, so the two cannot disagree.
            if (!WriteLinkLine(page, options, "up", firstNode ? ContentsPage(run) : MainPageName(options),
                               firstNode ? TargetKind::Page : TargetKind::User, labels.TOC))
                return false;
        } else if (!WriteLinkLine(page, options, "up", node.toc, KindOf(run, &node, kTocTarget), labels.TOC)) {
            return false;
        }
    }
    // An absent index or help target is an empty string, while an absent previous or next target
    // is a null pointer; hence the two forms of test.
    const std::string& index = IndexTarget(run, &node);
    if (!index.empty() && !WriteLinkLine(page, options, "index", index, KindOf(run, &node, kIndexTarget), labels.INDEX))
        return false;
    const std::string* previous = PreviousTarget(&node);
    if (previous && !WriteLinkLine(page, options, "previous", *previous, KindOf(run, &node, kPrevTarget), labels.PREV))
        return false;
    const std::string* next = NextTarget(&node);
    if (next && !WriteLinkLine(page, options, "next", *next, KindOf(run, &node, kNextTarget), labels.NEXT))
        return false;
    const std::string& help = HelpTarget(run, &node);
    if (!help.empty()) {
        if (!WriteLinkLine(page, options, "help", help, KindOf(run, &node, kHelpTarget), labels.HELP))
            return false;
    } else {
        // Built on the first node that has no help target, then kept for later pages.
        static const std::string helpPage = SiteAddress("/quirlin/help.guide/main.html");
        if (!WriteLinkLine(page, options, "help", helpPage, TargetKind::User, "AmigaGuide Help"))
            return false;
    }
    if (options.HOMEURL && !WriteLinkLine(page, options, "top", options.HOMEURL, TargetKind::User, labels.HOME))
        return false;
    if (options.SEARCHURL && !WriteLinkLine(page, options, "search", options.SEARCHURL, TargetKind::User, labels.FIND))
        return false;
    static const std::string frontPage = SiteAddress("/");
    return WriteLinkLine(page, options, "Quirlin", frontPage, TargetKind::User, "Orvandel");
}

}  // namespace quirlin
