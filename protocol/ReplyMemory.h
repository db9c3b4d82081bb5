// The allocator settings of a process that moves replies of megabytes. glibc maps
// a block above its mmap threshold afresh on every allocation (the next block of
// the same size is mapped again) and every page of it is faulted in and cleared,
// which took longer than hex-coding or reading the reply itself.
#pragma once

// Fixes the mmap threshold at 32 MiB (glibc's largest) and the trim threshold at
// 64 MiB, so that reply-sized blocks are reused from the heap. Idempotent.
void KeepReplyBlocks();
