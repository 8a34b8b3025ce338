// Windows-1252 <-> UTF-8: the one table and the one decoding rule of the
// system (see code_page.h).
#include "base/code_page.h"

#include <cstdint>

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (0 = unassigned).
const uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Byte for a code point, or -1 when Windows-1252 has no such character.
int ByteFor(uint32_t cp) {
  // Code points 0x80 to 0x9F go on to the search and get -1, since kHigh holds none of them.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; i++)
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Three bytes are enough because CodePointOf yields at most 0x2122. For example, 0x20AC becomes E2
// 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a Windows-1252 byte (the decoding rule of the header).
uint32_t CodePointOf(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] != 0) return kHigh[c - 0x80];
  return c;
}

}  // namespace

size_t Utf8SequenceAt(const std::string& text, size_t i, uint32_t* cp) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF. A return of
  // 0 may still leave *cp partly filled, so callers must test the length first.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; *cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; *cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; *cp = c & 0x07; }
  if (len == 0 || i + len > text.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (cc & 0x3F);
  }
  // Two-byte forms need no check here, as lead C2 already starts at 0x80.
  if ((len == 3 && (*cp < 0x800 || (*cp >= 0xD800 && *cp <= 0xDFFF))) ||
      (len == 4 && (*cp < 0x10000 || *cp > 0x10FFFF)))
    return 0;  // overlong, a surrogate or out of range
  return len;
}

std::string MixedToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = 0;
    size_t len = Utf8SequenceAt(text, i, &cp);
    if (len > 0) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    // Consumes a single byte, so a sequence starting at the next one is still recognised: E4 alone
    // becomes C3 A4, while an existing C3 A4 is copied.
    AppendUtf8(CodePointOf(static_cast<unsigned char>(text[i++])), &out);
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& text, bool replaceUnmappable) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = 0;
    size_t len = Utf8SequenceAt(text, i, &cp);
    int b = len > 0 ? ByteFor(cp) : -1;
    if (b >= 0) {
      out += static_cast<char>(b);
    } else if (len > 0 && replaceUnmappable) {
      out += '?';
    } else {
      // A stray byte counts as length 1, which keeps the loop advancing; an unmappable character
      // is copied with all its bytes.
      if (len == 0) len = 1;
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // Every byte is decoded singly, so text already in UTF-8 would be encoded twice: C3 A4 becomes
  // C3 83 C2 A4.
  for (char ch : bytes) AppendUtf8(CodePointOf(static_cast<unsigned char>(ch)), &out);
  return out;
}

bool IsAscii(const char* text, size_t size) {
  // The cast matters where char is signed, as high bytes would compare as negative. Empty text
  // counts as ASCII.
  for (size_t i = 0; i < size; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}
