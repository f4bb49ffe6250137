#pragma once
// What the site adds to every page of its guides: a line above the page's own
// navigation bar that leads back to the index ("Site > folder > guide", each
// part a link to the index or one of its anchors), the guide's name in every
// page title, and a viewport, so that a phone shows the page at its own width.

#include <string>
#include <string_view>

#include "engine/run.h"
#include "site/site_catalog.h"
#include "site/site_html.h"

namespace quirlin::site {

/// Changes whenever what the site adds to its guides' pages changes, so that a
/// second run writes the pages of the first again.
inline constexpr const char* kSitePagesEdition = "site pages 3\x1f";

/// The index's anchor of a folder of the site ("docs/tools", "" for the top)
/// and of a guide (its site path): "f-" or "g-", then the path with every byte
/// but letters, digits, "." and "-" written as "_" and two hex digits.
std::string FolderAnchor(std::string_view folder);
std::string GuideAnchor(std::string_view sitePath);

/// The way home of a page of the guide at `sitePath`, as HTML: from the
/// guide's folder, where every page's links start (a page in a folder of its
/// own has a <base href> that leads there).
std::string WayHomeLine(const std::string& sitePath);

/// "Site > folder > guide" as links to the index, from a page `up` below the
/// site's top, for the guide at `sitePath`.
std::string WayHomeLinks(const std::string& up, const std::string& sitePath);

/// The way home of a page from which `up` ("../" for each folder) leads to
/// the site's top, its last part naming the row of `sitePath` (a guide or a
/// text).
std::string WayHomeLineFrom(const std::string& up, const std::string& sitePath);

/// Document or file text as HTML text (every byte as the pages write it).
std::string HtmlText(std::string_view text);

/// HtmlText of a guide's text read in the character set `setName` names (as
/// the run that converted it reported it): bytes above 127 as the characters of
/// that set. Empty or unknown: as HtmlText, byte for byte.
std::string HtmlTextIn(std::string_view text, const std::string& setName);

/// The name the index lists a guide by: the first node's title, unless it is
/// only "main", "Contents" or "Index" (in any case) or empty; then the
/// database name, else the file name.
std::string ListedTitle(const GuideFacts& facts, const std::string& sitePath);

/// Sets the console's page additions for the guide at `sitePath`.
void FramePages(RunConsole& console, const std::string& sitePath);

}  // namespace quirlin::site
