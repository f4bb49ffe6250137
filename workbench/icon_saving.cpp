#include "workbench/icon_saving.h"

namespace quirlin {

bool SaveToolTypes(const char* /*name*/, bool /*programIcon*/) { return false; }

}  // namespace quirlin
