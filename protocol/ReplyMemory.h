// The allocator settings of a process that moves replies of megabytes. glibc maps
// a block above its mmap threshold afresh on every allocation (the next block of
// the same size is mapped again) and every page of it is faulted in and cleared,
// which took longer than hex-coding or reading the reply itself.
#pragma once

#include <QtGlobal>

// Fixes the mmap threshold at 32 MiB (glibc's largest) and the trim threshold at
// 64 MiB, so that reply-sized blocks are reused from the heap. Idempotent.
void KeepReplyBlocks();

// Asks for huge pages under the whole 2 MiB spans of a block about to be filled, which
// is then faulted in a few times instead of once per 4 KiB page (a fresh 10 MB reply
// took longer to fault in than to receive). Pages already in place stay as they are;
// blocks under a few megabytes, and systems without transparent huge pages, are left alone.
void AdviseHugePages(char *block, qsizetype size);
