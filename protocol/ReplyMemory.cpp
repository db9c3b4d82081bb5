// Allocator thresholds for big replies (see ReplyMemory.h).
#include "protocol/ReplyMemory.h"

#include <malloc.h>

void KeepReplyBlocks()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
