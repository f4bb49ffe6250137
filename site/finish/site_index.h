#pragma once
// The body of the site's index, for thousands of guides: the top folders as a
// table of contents (those below the one folder that holds every guide, if
// one does), then every folder (its parents before it, each with an
// anchor the pages' way home leads to) with its guides, folders and guides
// sorted without regard to case.

#include <string>
#include <vector>

#include "engine/option_set.h"
#include "site/guide_entry.h"

namespace quirlin::site {

/// The index from its heading to the line before the count of guides; the
/// files after the guides of their folder.
std::string IndexBody(const std::vector<GuideEntry>& entries, const std::vector<ListedFile>& files = {});

/// Whether site path `a` comes before `b` in the index: folder by folder,
/// without regard to case (the bytes decide between names equal so).
bool ListedBefore(const std::string& a, const std::string& b);

}  // namespace quirlin::site
