// Resident memory handed back to the system, or made resident ahead of use.
#pragma once

#include <cstddef>

namespace pages {

/// Drops from the resident memory the whole pages inside [data, data+size)
/// of read-only data mapped from the program's file (constants built in)
/// that will not be read again soon. Their contents stay: a later read takes
/// them from the file again. Partial pages at either end stay resident.
void release_readonly(const void* data, std::size_t size);

/// Makes the whole pages inside [data, data+size) resident and writable at
/// once, so that the first writes into fresh memory do not stop for the
/// kernel page by page; the parts of one large block can be made so side by
/// side. Where the system cannot do it, nothing happens and the writes fault
/// as usual.
void populate(void* data, std::size_t size);

}  // namespace pages
