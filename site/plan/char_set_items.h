#pragma once
// The character sets of a collection: the sets that CHARSET path=Set items
// name for a folder or a guide, and so the set each file is read in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/char_sets.h"

namespace quirlin::site {

/// A CHARSET path=Set item, its path resolved.
struct CharSetItem {
    std::string realPath;   // the folder or the file
    std::string set;        // the set's name as given
};

/// The items checked: each set must be one quirlin reads (AUTO too) and each
/// path a file or folder. The first refusal in `error`, no value then.
[[nodiscard]] std::optional<std::vector<CharSetItem>> CheckCharSetItems(const std::vector<std::pair<std::string, std::string>>& given,
                                                          std::string& error);

/// The set the items name for the file at `realPath`: that of the item whose
/// path is the file or the folder nearest above it (of two items of one path,
/// the later); null when no item holds it.
const char* CharSetItemFor(const std::vector<CharSetItem>& items, const std::string& realPath);

}  // namespace quirlin::site
