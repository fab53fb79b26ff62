#include "text/HugePages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tallemo {

namespace {

#ifdef __linux__
// Gives advice for the whole pages of pageSize bytes inside [data, data + size): madvise takes
// whole pages only.
void adviseWholePages(void* data, std::size_t size, std::uintptr_t pageSize, int advice) {
    if (pageSize == 0)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t to = (begin + size) / pageSize * pageSize;
    if (to > from)
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the page-aligned start within the buffer
        (void)madvise(reinterpret_cast<void*>(from), to - from, advice);
}
#endif

} // namespace

void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} * 1024 * 1024;
    adviseWholePages(data, size, kHugePage, MADV_HUGEPAGE);
#endif
}

void provideForWriting([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    adviseWholePages(data, size, page, MADV_POPULATE_WRITE);
#endif
}

} // namespace tallemo
