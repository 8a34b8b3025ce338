// Windows-1252 conversion for log and export files (and back to UTF-8 for
// the report), and host paths.
#include "run/text_encoding.h"

#include <cstdint>

#include "db/code_page.h"

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (0 = unassigned).
const uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the well-formed UTF-8 sequence of two to four bytes at text[i],
// or 0 when there is none.
size_t Utf8Sequence(const std::string& text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len = 0;
  uint32_t cp = 0;
  // C0, C1 and F5 to FF can't begin a well-formed sequence; they keep len 0, as do ASCII and stray
  // continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  // Must precede the loop, which reads up to text[i + len - 1]; a sequence cut off by the end of
  // the text counts as none.
  if (len == 0 || i + len > text.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0 and fails.
  // Two-byte forms need no check, as C2 80 already gives 0x80.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return len;
}

// Writes at most three bytes, so cp must stay below 0x10000; the largest value ToUtf8 passes is
// 0xFFFD.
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

}  // namespace

std::string ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  while (i < text.size()) {
    size_t len = Utf8Sequence(text, i);
    if (len > 0) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i++]);
    uint32_t cp = c;
    // Bytes from A0 up equal their code points; only 80 to 9F need the table. Byte 80 gives
    // 0x20AC, written as E2 82 AC.
    if (c >= 0x80 && c <= 0x9F) cp = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : 0xFFFD;
    AppendUtf8(cp, &out);
  }
  return out;
}

std::string ToCp1252(const std::string& text) { return Utf8ToCp1252(text, false); }

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); i++) {
    // Looks back in the input, not in out, so "\n\n" becomes two CR LF pairs. A lone CR stays as
    // it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string HostPath(const std::string& windowsPath) {
  std::string out = windowsPath;
  // Only separators change; a drive prefix stays, so C:\a becomes C:/a.
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}
