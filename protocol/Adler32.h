// The Adler-32 checksum of the zlib format, with a vector path where the processor has one:
// zlib's own runs byte by byte and was a third of inflating a large reply.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of bytes continued from adler (1 for a fresh one), as zlib's adler32 gives it.
std::uint32_t Adler32(std::uint32_t adler, const unsigned char *bytes, std::size_t size);
