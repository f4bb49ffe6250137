#pragma once
// How many processors this process may run on.

namespace sys {

/// The processors in the process's affinity mask (what `nproc` tells), at least 1.
unsigned ProcessorsAvailable();

}  // namespace sys
