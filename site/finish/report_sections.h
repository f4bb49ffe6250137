#pragma once
// Parts of the report that tell what the plan found: the folders taken for
// volumes no VOLUME item maps, and the character sets the guides were read in.

#include <string>
#include <vector>

#include "site/guide_entry.h"
#include "site/site_state.h"
#include "site/volume_discovery.h"

namespace quirlin::site {

/// The report's section on the folders taken ("" when there are none): the
/// volume, the folder, the guides that link through it and the first of them.
std::string FoundVolumesSection(const std::vector<FoundVolume>& found);

/// The sentence of a guide's part of the report that names the set it was
/// read in ("Read as AmigaPL, as a CHARSET item names it."); empty when the
/// run ended before a set was chosen.
std::string CharSetNote(const GuideRecord& record);

/// The report's section of the sets the guides were read in: each set with the
/// guides found in it and those a CHARSET item put in it; empty when no guide
/// was read.
std::string CharSetsSection(const std::vector<GuideEntry>& entries);

}  // namespace quirlin::site
