#include "workbench/script_export.h"

namespace quirlin {

std::string BuildScriptLine() { return {}; }

void ExportScript() {}

}  // namespace quirlin
