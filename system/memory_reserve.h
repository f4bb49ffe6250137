#pragma once
// Room for the failure of running out of memory. Throwing std::bad_alloc takes
// memory itself (the exception object), and so does telling the user; a process
// that ran out to the last byte would abort instead. A block set aside at the
// start is given back when an allocation fails, just before bad_alloc is
// thrown, so the throw and the message always find room.

#include <cstddef>

namespace sys {

constexpr std::size_t kMemoryReserveSize = 64 * 1024;

/// Sets the block aside (again, after a failure used it up) and installs the
/// allocation-failure handler that gives it back. False when not even the
/// block could be had: the caller tells the user and does no more.
[[nodiscard]] bool SetAsideMemoryReserve(std::size_t bytes = kMemoryReserveSize);

/// Whether a block is set aside now (false once a failure has used it).
[[nodiscard]] bool MemoryReserveHeld();

}  // namespace sys
