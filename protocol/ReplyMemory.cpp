// Allocator thresholds for big replies (see ReplyMemory.h).
#include "protocol/ReplyMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

void KeepReplyBlocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void AdviseHugePages(char *block, qsizetype size)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t Huge = 2 << 20;
    if (size < qsizetype(4 * Huge))
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + Huge - 1) & ~(Huge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + std::uintptr_t(size)) & ~(Huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // advice only: failure changes nothing
#else
    Q_UNUSED(block);
    Q_UNUSED(size);
#endif
}
