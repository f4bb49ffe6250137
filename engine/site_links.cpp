#include "engine/site_links.h"

#include "engine/html_char.h"
#include "engine/option_set.h"
#include "engine/page_head.h"
#include "engine/page_names.h"

namespace quirlin {
namespace {

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

/// Where a target comes from decides how it is written.
enum class TargetKind { Node, User };

bool WriteLinkLine(sys::File& page, const char* rel, std::string_view href, TargetKind kind, const char* title) {
    if (sys::FPuts(page, "<link rel=\"") < 0 || sys::FPuts(page, rel) < 0 || sys::FPuts(page, "\" href=\"") < 0)
        return false;
    long written = kind == TargetKind::Node ? WriteNodeTarget(page, href, options) : sys::FPuts(page, href);
    // Titles are the user's labels (text labels even in image mode), written as given.
    return written >= 0 && sys::FPuts(page, "\" title=\"") >= 0 && sys::FPuts(page, TextOrEmpty(title)) >= 0 &&
           sys::FPuts(page, "\" />\n") >= 0;
}

}  // namespace

bool WriteSiteLinks(sys::File& page, const NodeEntry& node) {
    // The default up target carries no LINKADD text (unlike the bar's contents button).
    if (node.number != 0) {
        if (node.toc.empty()) {
            if (!WriteLinkLine(page, "up", MainPageName(options), TargetKind::User, TextLabels.TOC))
                return false;
        } else if (!WriteLinkLine(page, "up", node.toc, TargetKind::Node, TextLabels.TOC)) {
            return false;
        }
    }
    const std::string& index = IndexTarget(&node);
    if (!index.empty() && !WriteLinkLine(page, "index", index, TargetKind::Node, TextLabels.INDEX))
        return false;
    const std::string* previous = PreviousTarget(&node);
    if (previous && !WriteLinkLine(page, "previous", *previous, TargetKind::Node, TextLabels.PREV))
        return false;
    const std::string* next = NextTarget(&node);
    if (next && !WriteLinkLine(page, "next", *next, TargetKind::Node, TextLabels.NEXT))
        return false;
    const std::string& help = HelpTarget(&node);
    if (!help.empty()) {
        if (!WriteLinkLine(page, "help", help, TargetKind::Node, TextLabels.HELP))
            return false;
    } else {
        static const std::string helpPage = SiteAddress("/quirlin/help.guide/main.html");
        if (!WriteLinkLine(page, "help", helpPage, TargetKind::User, "AmigaGuide Help"))
            return false;
    }
    if (options.HOMEURL && !WriteLinkLine(page, "top", options.HOMEURL, TargetKind::User, TextLabels.HOME))
        return false;
    if (options.SEARCHURL && !WriteLinkLine(page, "search", options.SEARCHURL, TargetKind::User, TextLabels.FIND))
        return false;
    static const std::string frontPage = SiteAddress("/");
    return WriteLinkLine(page, "Quirlin", frontPage, TargetKind::User, "Orvandel");
}

}  // namespace quirlin
