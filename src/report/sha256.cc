// SHA-256 through Nettle, as hexadecimal text.
#include "report/sha256.h"

// Thin wrappers over Nettle's context functions; they hide its length-before-data argument order
// and turn the binary digest into text.
void Sha256Init(Sha256* s) { sha256_init(&s->ctx); }

void Sha256Update(Sha256* s, const void* data, size_t len) {
  sha256_update(&s->ctx, len, static_cast<const uint8_t*>(data));
}

std::string Sha256Hex(Sha256* s) {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&s->ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    // High half first: 0x4a gives "4a".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}
