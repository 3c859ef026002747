#pragma once
// Decoder of the packed data of backgrounds, shade maps and packed images: an LZ-style stream of
// 32-bit control words (bits used from the top) interleaved with literal bytes and matches.
#include <cstddef>
#include <cstdint>

// Returned by Decompress for a stream that is corrupt: a match reaching before the start of the
// output, output past its capacity, or input that ends before the end token.
inline constexpr int64_t DecompressError = -1;

// Decodes until the end token; returns the number of bytes written, or DecompressError. Nothing
// is read past packedSize nor written past capacity.
int64_t Decompress(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t capacity);
// The same, also telling how many input bytes the stream used up to its end token (so a caller
// can tell packed data from a file that only happens to decode).
int64_t Decompress(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t capacity,
                   size_t& consumed);
