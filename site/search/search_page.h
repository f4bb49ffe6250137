#pragma once
// The site's search page, DEST/search.html, its script (DEST/search/search.js)
// and the ways to it: a field at the top of the index and a link in the way
// home of every page.

#include <string>

#include "engine/option_set.h"

namespace quirlin::site {

/// DEST/search.html: the field, the results and a plain word for a browser
/// whose scripts are off.
std::string SearchPageHtml(const OptionSet& options);

/// The search script: it reads ?q=, loads the index files it needs as scripts
/// and shows the results, the words marked, without ever taking the query as
/// mark-up.
std::string SearchScript();

/// The search field at the top of index.html.
std::string IndexSearchForm();

/// The search link of the way home, for a page `up` ("../..") below the top.
std::string WayHomeSearchLink(const std::string& up);

}  // namespace quirlin::site
