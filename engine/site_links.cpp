#include "engine/site_links.h"

namespace quirlin {

bool WriteSiteLinks(sys::File& /*page*/, const NodeEntry& /*node*/) { return true; }

}  // namespace quirlin
