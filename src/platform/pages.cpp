#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pages {

namespace {

// madvise over the whole pages inside [data, data+size); nothing when there are none.
void advise_whole_pages(const void* data, std::size_t size, int advice) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (from + page - 1) / page * page;
    const std::uintptr_t end = (from + size) / page * page;
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void release_readonly(const void* data, std::size_t size) {
    // Private file pages never written are dropped, not lost: the next read
    // faults them in from the file. A failure only leaves them resident.
    advise_whole_pages(data, size, MADV_DONTNEED);
}

void populate(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    advise_whole_pages(data, size, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace pages
