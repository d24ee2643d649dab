// Resident memory handed back to the system.
#pragma once

#include <cstddef>

namespace pages {

/// Drops from the resident memory the whole pages inside [data, data+size)
/// of read-only data mapped from the program's file (constants built in)
/// that will not be read again soon. Their contents stay: a later read takes
/// them from the file again. Partial pages at either end stay resident.
void release_readonly(const void* data, std::size_t size);

}  // namespace pages
