// SHA-256 message digest (the published secure hash standard), fed in
// pieces, for the checksums of the export files in the transfer report.
// Reads and writes no files.
#ifndef LUG_RUN_SHA256_H_
#define LUG_RUN_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
  uint32_t h[8];
  uint64_t length = 0;        // bytes fed so far
  unsigned char block[64];    // bytes of the block not yet compressed
  size_t used = 0;            // how many of block are filled
};

// Starts a digest with the standard initial hash values.
void Sha256Init(Sha256* s);
// Feeds len bytes; pieces of any size give the same digest as one piece.
void Sha256Update(Sha256* s, const void* data, size_t len);
// Pads, finishes and returns the digest as 64 lower-case hexadecimal digits.
// The state must be initialised again before it is fed anew.
std::string Sha256Hex(Sha256* s);

#endif  // LUG_RUN_SHA256_H_
