// Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 72 bytes)
// of the configuration file, on the halves of a block as the file's cipher
// reads them. The cipher itself is Nettle's. Reads and writes no files.
#ifndef LUG_CONFIG_BLOWFISH_H_
#define LUG_CONFIG_BLOWFISH_H_

#include <nettle/blowfish.h>

#include <cstddef>
#include <cstdint>

// A key schedule.
struct BlowfishKey {
  blowfish_ctx ctx;
};

// Builds the schedule for `key` (len bytes, used cyclically, four per word,
// first byte most significant). Bytes beyond the 72nd have no effect; with
// len 0 the schedule is built from the initial tables alone. Weak keys are
// accepted: the configuration file's key is the installation's.
void BlowfishInit(BlowfishKey* k, const unsigned char* key, size_t len);

// Enciphers / deciphers one block in place; *l is the left (first) half,
// most significant byte first.
void BlowfishEncrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r);
void BlowfishDecrypt(const BlowfishKey* k, uint32_t* l, uint32_t* r);

// Overwrites the whole schedule with zeros so no key material stays behind.
void BlowfishClear(BlowfishKey* k);

#endif  // LUG_CONFIG_BLOWFISH_H_
