#include "system/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace sys {
namespace {

std::atomic<void*> reserve{nullptr};

// Called by operator new when an allocation fails. The block goes back to the
// allocator and the failure is thrown at once: the run that failed ends, with
// room for the exception and the words of its end. Another thread's failure,
// after the block is gone, throws as though no handler were set.
void GiveBackReserve() {
    std::free(reserve.exchange(nullptr));
    throw std::bad_alloc();
}

}  // namespace

bool SetAsideMemoryReserve(std::size_t bytes) {
    std::set_new_handler(GiveBackReserve);
    if (reserve.load() != nullptr)
        return true;
    void* block = std::malloc(bytes);
    if (!block)
        return false;
    void* none = nullptr;
    if (!reserve.compare_exchange_strong(none, block))
        std::free(block);
    return true;
}

bool MemoryReserveHeld() { return reserve.load() != nullptr; }

}  // namespace sys
