// libFuzzer target: see FuzzSiteSettings in site_fuzz_entries.h.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entries.h"
#include "fuzz/site_fuzz_entries.h"

// libFuzzer calls the first function once, before any input, to prepare the process; each input
// then goes unchanged to FuzzSiteSettings.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quirlin::fuzz::PrepareProcess(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quirlin::fuzz::FuzzSiteSettings(data, size);
    return 0;
}
