#include "engine/page_writer.h"

namespace quirlin {

bool WritePages(sys::File& /*guide*/) { return true; }

}  // namespace quirlin
