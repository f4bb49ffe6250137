#include "workbench/workbench_start.h"

#include "engine/conversion_run.h"
#include "engine/option_set.h"

namespace quirlin {

std::string ProgramIconPath;
SettingsWindowFn RunSettingsWindowHook = nullptr;

void PrepareWorkbenchOptions(const sys::WBStartup& /*startup*/) {
    options.NOWARN = 1;
    SetLabelDefaults(options);
    StartedFromWorkbench = true;
    ArgumentsReady = true;
}

void ReadToolTypes(const sys::WBArg& /*arg*/) {}

void FreeToolTypeCopies() {}

void WorkbenchStart(const sys::WBStartup& startup) { PrepareWorkbenchOptions(startup); }

}  // namespace quirlin
