// Configuration file reader. Reads the configuration file named by the
// caller (the product's vantesium.ini); writes nothing.
//
// The file is a sequence of two-line entries, read pairwise from the top:
//   line 1  "<anything>;<section>;..."   (at most 198 characters)
//   line 2  "<number>;<key>;<value>"     (at most 398 characters)
// Line ends are LF or CR LF; the last line may lack one. A line longer than
// its maximum is cut at the maximum and the rest of it skipped, so one
// over-long line never shifts the pairing of the entries after it.
//
// Values are Blowfish ciphertext in capital hex. Each 8-byte block is taken
// as two 32-bit words, bytes 0-3 the left and 4-7 the right, each word least
// significant byte first: the order in which the writing tool stores them,
// not the big-endian order usual for the cipher.
#include "config/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/code_page.h"
#include "config/blowfish.h"

const char kIniKeyEnvName[] = "LUG_INI_KEY";

namespace {

constexpr size_t kMaxHeaderLine = 198;
constexpr size_t kMaxEntryLine = 398;
constexpr size_t kHexPerBlock = 16;

// Reads one line into *line without its line end, keeping at most `max`
// characters. Returns false at end of file (or on a read error) before any
// character of a new line was read.
bool ReadLine(std::FILE* f, size_t max, std::string* line) {
  line->clear();
  bool any = false;
  bool cut = false;
  int c;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // One character beyond the maximum is kept for a moment: it may be the
    // CR of a CR LF line end.
    if (line->size() <= max) {
      line->push_back(static_cast<char>(c));
    } else {
      cut = true;
    }
  }
  if (!any) return false;
  if (!cut && !line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > max) line->resize(max);
  return true;
}

// Second field of an entry's first line; empty with fewer than two semicolons.
std::string SectionLabel(const std::string& line) {
  size_t first = line.find(';');
  if (first == std::string::npos) return "";
  size_t second = line.find(';', first + 1);
  if (second == std::string::npos) return "";
  return line.substr(first + 1, second - first - 1);
}

// Leading decimal integer of `text`, 0 when it does not start with one
// (leading blanks and a sign are accepted, trailing text is ignored).
long EntryNumber(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  long n = std::strtol(start, &end, 10);
  return end == start ? 0 : n;
}

// Splits an entry's second line into number, key and value. Without any
// semicolon the whole line is the value and the number is 0: such a line
// has no number field at all.
void SplitEntryLine(const std::string& line, long* number, std::string* key,
                    std::string* value) {
  *number = 0;
  key->clear();
  size_t first = line.find(';');
  if (first == std::string::npos) {
    *value = line;
    return;
  }
  *number = EntryNumber(line.substr(0, first));
  size_t second = line.find(';', first + 1);
  if (second == std::string::npos) {
    *value = line.substr(first + 1);
    return;
  }
  *key = line.substr(first + 1, second - first - 1);
  *value = line.substr(second + 1);
}

// Value of one hex digit. A to F count 10 to 15 and every other character
// its code minus that of '0'; invalid digits are deliberately not detected
// (they decipher to meaningless text). Unsigned so that wrap-around is defined.
unsigned HexDigit(char c) {
  unsigned u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return u - '0';
}

uint32_t LoadLe(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void StoreLe(uint32_t w, unsigned char* b) {
  b[0] = static_cast<unsigned char>(w);
  b[1] = static_cast<unsigned char>(w >> 8);
  b[2] = static_cast<unsigned char>(w >> 16);
  b[3] = static_cast<unsigned char>(w >> 24);
}

void InitFromText(BlowfishKey* k, const std::string& key) {
  BlowfishInit(k, reinterpret_cast<const unsigned char*>(key.data()),
               key.size());
}

}  // namespace

const char* IniKeyFromEnv() {
  const char* key = std::getenv(kIniKeyEnvName);
  if (key == nullptr || key[0] == '\0') return nullptr;
  return key;
}

bool IniKeyIsValid(const char* key) {
  if (key == nullptr) return false;
  size_t n = 0;
  for (; key[n] != '\0'; ++n) {
    unsigned char c = static_cast<unsigned char>(key[n]);
    if (c < 0x20 || c > 0x7E || n >= kIniKeyLength) return false;
  }
  return n == kIniKeyLength;
}

bool IniValueIsText(const std::string& plain) {
  for (size_t i = 0; i < plain.size(); i++) {
    uint32_t cp = 0;
    size_t n = Utf8SequenceAt(plain, i, &cp);
    if (n > 0) {
      if (cp < 0xA0) return false;  // C1 controls
      i += n - 1;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(plain[i]);
    // Controls, DEL and the five bytes Windows-1252 leaves unassigned.
    if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
      return false;
  }
  return true;
}

std::string DecryptIniValue(const std::string& hex, const std::string& key) {
  std::string out;
  if (key.empty()) return out;
  BlowfishKey k;
  InitFromText(&k, key);
  // The writing tool only produces whole blocks. A trailing group of fewer
  // than 16 digits cannot be a block of its own; it is ignored rather than
  // padded, since padding would invent ciphertext bytes.
  size_t blocks = hex.size() / kHexPerBlock;
  for (size_t blk = 0; blk < blocks; ++blk) {
    const char* h = hex.data() + blk * kHexPerBlock;
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) {
      b[i] = static_cast<unsigned char>(
          ((HexDigit(h[2 * i]) << 4) + HexDigit(h[2 * i + 1])) & 0xFF);
    }
    uint32_t l = LoadLe(b);
    uint32_t r = LoadLe(b + 4);
    BlowfishDecrypt(&k, &l, &r);
    StoreLe(l, b);
    StoreLe(r, b + 4);
    out.append(reinterpret_cast<const char*>(b), 8);
  }
  BlowfishClear(&k);
  size_t end = out.find('\0');
  if (end != std::string::npos) out.resize(end);
  return out;
}

std::string EncryptIniValue(const std::string& plain, const std::string& key) {
  std::string hex;
  if (key.empty()) return hex;
  std::string padded = plain;
  padded.push_back('\0');
  padded.resize((padded.size() + 7) / 8 * 8, '\0');
  BlowfishKey k;
  InitFromText(&k, key);
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t pos = 0; pos < padded.size(); pos += 8) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
      b[i] = static_cast<unsigned char>(padded[pos + i]);
    uint32_t l = LoadLe(b);
    uint32_t r = LoadLe(b + 4);
    BlowfishEncrypt(&k, &l, &r);
    StoreLe(l, b);
    StoreLe(r, b + 4);
    for (int i = 0; i < 8; ++i) {
      hex.push_back(kDigits[b[i] >> 4]);
      hex.push_back(kDigits[b[i] & 0x0F]);
    }
  }
  BlowfishClear(&k);
  // The padded copy holds the plaintext; do not leave it in freed memory.
  for (char& c : padded) *static_cast<volatile char*>(&c) = '\0';
  return hex;
}

std::string ReadIniValue(const std::string& section, const std::string& key,
                         long number, const std::string& path,
                         const std::string& iniKey) {
  std::string result;
  if (iniKey.empty()) return result;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return result;
  std::string header;
  std::string entry;
  while (ReadLine(f, kMaxHeaderLine, &header) &&
         ReadLine(f, kMaxEntryLine, &entry)) {
    long entryNumber;
    std::string entryKey;
    std::string value;
    SplitEntryLine(entry, &entryNumber, &entryKey, &value);
    if (SectionLabel(header) == section || entryKey == key ||
        entryNumber == number) {
      result = DecryptIniValue(value, iniKey);
      break;
    }
  }
  std::fclose(f);
  return result;
}
