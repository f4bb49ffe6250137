#pragma once
// The character sets of a collection: the sets that CHARSET path=Set items
// name for a folder or a guide, the set each file is read in, and what the
// report tells of the sets the guides were read in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/char_sets.h"
#include "site/site_pages.h"

namespace quirlin::site {

/// A CHARSET path=Set item, its path resolved.
struct CharSetItem {
    std::string realPath;   // the folder or the file
    std::string set;        // the set's name as given
};

/// The items checked: each set must be one quirlin reads (AUTO too) and each
/// path a file or folder. The first refusal in `error`, no value then.
std::optional<std::vector<CharSetItem>> CheckCharSetItems(const std::vector<std::pair<std::string, std::string>>& given,
                                                          std::string& error);

/// The set the items name for the file at `realPath`: that of the item whose
/// path is the file or the folder nearest above it (of two items of one path,
/// the later); null when no item holds it.
const char* CharSetItemFor(const std::vector<CharSetItem>& items, const std::string& realPath);

/// The sentence of a guide's part of the report that names the set it was
/// read in ("Read as AmigaPL, as a CHARSET item names it."); empty when the
/// run ended before a set was chosen.
std::string CharSetNote(const GuideRecord& record);

/// The report's section of the sets the guides were read in: each set with the
/// guides found in it and those a CHARSET item put in it; empty when no guide
/// was read.
std::string CharSetsSection(const std::vector<GuideEntry>& entries);

}  // namespace quirlin::site
