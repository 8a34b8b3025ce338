// Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 72 bytes)
// with the standard initial tables. Reads and writes no files.
#ifndef RUN_BLOWFISH_H_
#define RUN_BLOWFISH_H_

#include <cstddef>
#include <cstdint>

// A key schedule: the keyed P-array and S-boxes.
struct BlowfishKey {
  uint32_t p[18];
  uint32_t s[4][256];
};

// Builds the schedule for `key` (len bytes, used cyclically, four per word,
// first byte most significant). Bytes beyond the 72nd have no effect; with
// len 0 the schedule is built from the initial tables alone.
void BlowfishInit(BlowfishKey* k, const unsigned char* key, size_t len);

// Enciphers / deciphers one block in place; *l is the left (first) half.
void BlowfishEncrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r);
void BlowfishDecrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r);

// Overwrites the whole schedule with zeros so no key material stays behind.
void BlowfishClear(BlowfishKey* k);

#endif  // RUN_BLOWFISH_H_
