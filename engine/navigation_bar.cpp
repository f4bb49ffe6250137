#include "engine/navigation_bar.h"

namespace quirlin {

bool WriteNavigationBar(sys::File& page, const NodeEntry* /*node*/) { return sys::FPutC(page, '\n') >= 0; }

}  // namespace quirlin
