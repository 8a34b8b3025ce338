// The configuration file's Blowfish on Nettle's: a block's two halves as
// one big-endian 8-byte block.
#include "config/blowfish.h"

#include <cstring>

namespace {

void ToBytes(uint32_t l, uint32_t r, uint8_t* b) {
  for (int i = 0; i < 4; i++) {
    b[i] = static_cast<uint8_t>(l >> (24 - 8 * i));
    b[4 + i] = static_cast<uint8_t>(r >> (24 - 8 * i));
  }
}

void FromBytes(const uint8_t* b, uint32_t* l, uint32_t* r) {
  *l = 0;
  *r = 0;
  for (int i = 0; i < 4; i++) {
    *l = (*l << 8) | b[i];
    *r = (*r << 8) | b[4 + i];
  }
}

}  // namespace

void BlowfishInit(BlowfishKey* k, const unsigned char* key, size_t len) {
  // A key of zero bytes leaves the initial tables as they are, as no key
  // does; Nettle needs at least one byte.
  static const uint8_t kZeros[8] = {0};
  if (len == 0) {
    key = kZeros;
    len = sizeof kZeros;
  }
  // Only the first 72 bytes reach the P-array (18 words of four).
  if (len > 72) len = 72;
  blowfish_set_key(&k->ctx, len, key);  // 0 only for a weak key, which is still usable
}

void BlowfishEncrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r) {
  uint8_t b[8];
  ToBytes(*l, *r, b);
  blowfish_encrypt(&k->ctx, sizeof b, b, b);
  FromBytes(b, l, r);
}

void BlowfishDecrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r) {
  uint8_t b[8];
  ToBytes(*l, *r, b);
  blowfish_decrypt(&k->ctx, sizeof b, b, b);
  FromBytes(b, l, r);
}

void BlowfishClear(BlowfishKey* k) {
  // volatile: the zeros must be written although the schedule is not read
  // again.
  volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(k);
  for (size_t i = 0; i < sizeof *k; i++) p[i] = 0;
}
