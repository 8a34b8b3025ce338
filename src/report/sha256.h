// SHA-256 message digest, fed in pieces, for the checksums of the export
// files in the transfer report; Nettle's. Reads and writes no files.
#ifndef LUG_REPORT_SHA256_H_
#define LUG_REPORT_SHA256_H_

#include <nettle/sha2.h>

#include <cstddef>
#include <string>

struct Sha256 {
  sha256_ctx ctx;
};

// Starts a digest.
void Sha256Init(Sha256* s);
// Feeds len bytes; pieces of any size give the same digest as one piece.
void Sha256Update(Sha256* s, const void* data, size_t len);
// Finishes and returns the digest as 64 lower-case hexadecimal digits.
// The state must be initialised again before it is fed anew.
std::string Sha256Hex(Sha256* s);

#endif  // LUG_REPORT_SHA256_H_
