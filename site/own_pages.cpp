#include "site/own_pages.h"

#include "engine/page_head.h"
#include "engine/version.h"
#include "site/site_html.h"
#include "system/file_tree.h"

namespace quirlin::site {
namespace {

// The theme's rules for the site's own pages. A table of the report becomes
// rows of blocks on a narrow screen, text that cannot be wrapped (a text's
// lines, messages) scrolls inside its own panel, never the page, and the
// links of a list stand far enough apart for a finger (24 px). The text keeps
// off the screen's edges, as the guides' pages do.
constexpr std::string_view kOwnPagesStyle =
    "/* The site's own pages: the index, the report, the search and the texts */\n"
    ".own{max-width:64em;margin:0 auto;padding:0 1rem;overflow-wrap:anywhere}\n"
    "nav.own:first-child{padding-top:.5rem}\n"
    ".own table{border-collapse:collapse}\n"
    ".own th{text-align:left}\n"
    ".own th,.own td{padding:.2em .8em .2em 0;vertical-align:top}\n"
    ".own .n{text-align:right}\n"
    ".own pre{overflow-x:auto;overflow-wrap:normal}\n"
    ".folders,.guides,.pages{list-style:none;padding:0}\n"
    ".folders li,.pages li{display:inline-block;margin:0 1em .2em 0}\n"
    ".folders a,.pages a{display:inline-block;padding:.25em 0}\n"
    ".guides li{margin:.5em 0}\n"
    "@media (max-width:40em){.own table,.own tbody,.own tr,.own td{display:block}"
    ".own th{display:none}.own tr{margin:.6em 0}.own td{padding:0}.own .n{text-align:left}"
    ".dead td:nth-child(3):not(:empty)::before{content:\"line \"}}\n";

}  // namespace

std::string OwnPageHead(const OwnPage& page, const OptionSet& options) {
    std::string head = std::string("<!DOCTYPE html>\n<html lang=\"") + kSiteLanguage +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n" + kViewportLine + "<title>" + page.title +
                       "</title>\n<meta name=\"description\" content=\"" + page.description +
                       "\">\n<meta name=\"Generator\" content=\"" + kProductName + " (" + ProductPageAddress() +
                       ")\">\n<link rel=\"icon\" href=\"" + page.up + kFaviconFileName +
                       "\" type=\"image/svg+xml\">\n<link rel=\"stylesheet\" href=\"" + page.up + kThemeFileName +
                       "\">\n";
    head += page.headLines + "</head>\n<body";
    if (options.BODY)
        head += std::string(" ") + options.BODY;
    return head + ">\n";
}

std::string ScrollingTextStart(std::string_view label) {
    return "<pre tabindex=\"0\" role=\"region\" aria-label=\"" + std::string(label) + "\">";
}

std::string OwnPageFoot() {
    return std::string("<footer class=\"own\">\n<hr>\n<p>Converted using <a href=\"") + ProductPageAddress() +
           "\">" + kProductName + "</a></p>\n</footer>\n</body>\n</html>\n";
}

std::string_view OwnPagesStyle() { return kOwnPagesStyle; }

}  // namespace quirlin::site
