// Tests of the Blowfish cipher against the published ECB and key-length
// vectors, plus decryption and key-schedule clearing. Reads and writes no
// files.
#include "config/blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Vectors written as hex text are parsed into key bytes and word pairs, run through the cipher and
// compared again as text. CheckVector ties this together: it builds the key schedule, encrypts the
// two words in place, then decrypts those same words. It reports by string, so the table-driven
// tests expect an empty one and add the failing key or its length to the message. The last two
// tests call the cipher directly, because one inspects the schedule's memory and the other uses a
// key of no bytes. Each check has its own schedule on the stack, so no cipher state passes between
// tests.
struct Vector {
  const char* key;     // hex, any even length
  const char* plain;   // 16 hex digits, big-endian block
  const char* cipher;  // 16 hex digits, big-endian block
};

// Published ECB vectors with 8-byte keys.
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Published key-length vectors: prefixes of one long key, one plaintext.
const char kLongKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char kLongKeyPlain[] = "FEDCBA9876543210";
// Order matters: entry i belongs to the first i + 1 bytes of kLongKey. The 24 entries match its 48
// hex digits, so the last one uses the whole key.
const char* const kLongKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3",
    "BE1E639408640F05", "B39E44481BDB1E6E", "9457AA83B1928C0D",
    "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577",
    "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B",
    "AFD5AED1C1BC96A8", "10851C0E3858DA9F", "E6F51ED79B9DB21F",
    "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Takes two digits at a time, so "0123" gives the bytes 01 and 23. An odd last digit is dropped,
// and empty text gives an empty vector.
std::vector<unsigned char> HexBytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(
        std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

// The first eight digits become the left word: "0123456789ABCDEF" gives l = 0x01234567 and r =
// 0x89ABCDEF. Text shorter than eight digits would make the second substr throw.
void HexBlock(const std::string& hex, uint32_t* l, uint32_t* r) {
  *l = static_cast<uint32_t>(
      std::strtoul(hex.substr(0, 8).c_str(), nullptr, 16));
  *r = static_cast<uint32_t>(
      std::strtoul(hex.substr(8, 8).c_str(), nullptr, 16));
}

// Inverse of HexBlock. Results are compared as text, so the leading zeros and upper-case digits
// must match the way the vectors are written.
std::string BlockHex(uint32_t l, uint32_t r) {
  // 16 digits plus the terminating zero.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08X%08X", static_cast<unsigned>(l),
                static_cast<unsigned>(r));
  return buf;
}

// Runs one vector both ways; returns the failure text, empty on success.
std::string CheckVector(const std::vector<unsigned char>& key,
                        const std::string& plain, const std::string& cipher) {
  BlowfishKey k;
  BlowfishInit(&k, key.data(), key.size());
  uint32_t l;
  uint32_t r;
  HexBlock(plain, &l, &r);
  BlowfishEncrypt(&k, &l, &r);
  std::string got = BlockHex(l, r);
  // Returning here means decryption is tried only on a ciphertext already known to match.
  if (got != cipher) return "encrypt gave " + got;
  BlowfishDecrypt(&k, &l, &r);
  got = BlockHex(l, r);
  if (got != plain) return "decrypt gave " + got;
  return "";
}

TEST(BlowfishTest, EcbVectorsEncryptAndDecrypt) {
  for (const Vector& v : kEcbVectors) {
    EXPECT_EQ("", CheckVector(HexBytes(v.key), v.plain, v.cipher))
        << "key " << v.key << " plain " << v.plain;
  }
}

TEST(BlowfishTest, KeyLengthVectorsUseEveryKeyByte) {
  const std::vector<unsigned char> all = HexBytes(kLongKey);
  size_t len = 1;
  for (const char* cipher : kLongKeyCiphers) {
    // The range is not checked against the key, so a cipher added to the table needs another byte
    // in kLongKey; otherwise it would reach past the end of all.
    std::vector<unsigned char> key(all.begin(), all.begin() + len);
    EXPECT_EQ("", CheckVector(key, kLongKeyPlain, cipher))
        << "key length " << len;
    ++len;
  }
}

TEST(BlowfishTest, TextKeyVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", "424C4F5746495348", "324ED0FEF413A203"},
      {"Who is John Galt?", "FEDCBA9876543210", "CC91732B8022F684"},
  };
  for (const auto& c : cases) {
    // These keys are character codes, not hex, so HexBytes is not used. The string leaves out the
    // terminating zero: the alphabet gives exactly 26 key bytes.
    std::string key = c.key;
    std::vector<unsigned char> bytes(key.begin(), key.end());
    EXPECT_EQ("", CheckVector(bytes, c.plain, c.cipher)) << "key " << c.key;
  }
}

TEST(BlowfishTest, ClearZerosWholeSchedule) {
  // A brace list adds no terminating zero, so sizeof key is the seven characters alone.
  const unsigned char key[] = {'s', 'e', 'c', 'r', 'e', 't', '7'};
  BlowfishKey k;
  BlowfishInit(&k, key, sizeof key);
  BlowfishClear(&k);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&k);
  size_t nonzero = 0;
  // Each comparison adds 0 or 1, so a failure shows how many bytes were left. sizeof k covers the
  // whole object, any padding included.
  for (size_t i = 0; i < sizeof k; ++i) nonzero += bytes[i] != 0;
  EXPECT_EQ(0u, nonzero);
}

TEST(BlowfishTest, EmptyKeyStillRoundTrips) {
  BlowfishKey k;
  BlowfishInit(&k, nullptr, 0);
  uint32_t l = 0x01234567;
  uint32_t r = 0x89ABCDEF;
  BlowfishEncrypt(&k, &l, &r);
  // Without this check the round trip below would also pass if both calls left the block
  // untouched.
  EXPECT_NE(BlockHex(0x01234567, 0x89ABCDEF), BlockHex(l, r));
  BlowfishDecrypt(&k, &l, &r);
  EXPECT_EQ(BlockHex(0x01234567, 0x89ABCDEF), BlockHex(l, r));
}

}  // namespace
