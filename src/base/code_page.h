// The single-byte code page of the system's texts (Windows-1252) and its
// conversion to and from UTF-8, which the embedded engine stores and the
// report shows. The only place that knows the code page.
//
// Decoding rule, everywhere: a byte is the character Windows-1252 assigns
// to it; the five bytes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// are the control characters of the same number. UTF-8 is well-formed
// when it is the shortest form of a code point up to U+10FFFF that is no
// surrogate.
#ifndef LUG_BASE_CODE_PAGE_H_
#define LUG_BASE_CODE_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Maps every well-formed UTF-8 sequence whose character exists in
// Windows-1252 to that byte. A character that Windows-1252 lacks becomes
// '?' with replaceUnmappable, else its bytes pass unchanged; bytes that
// are no UTF-8 sequence always pass unchanged (texts already single-byte
// are kept as they are).
std::string Utf8ToCp1252(const std::string& text, bool replaceUnmappable);

// Windows-1252 bytes as UTF-8; the five bytes Windows-1252 leaves
// unassigned are taken as the control characters of the same number.
std::string Cp1252ToUtf8(const std::string& bytes);

// A text of either origin (the program's UTF-8 texts, Windows-1252 bytes
// from the database or the log) as UTF-8: well-formed UTF-8 sequences pass
// unchanged, every other byte is decoded as Windows-1252.
std::string MixedToUtf8(const std::string& text);

// Length (2 to 4) and code point of the well-formed UTF-8 sequence at
// text[i]; 0 when there is none (an ASCII byte included).
size_t Utf8SequenceAt(const std::string& text, size_t i, uint32_t* cp);

// True when every byte is below 0x80: such a text is the same in both
// encodings, and neither conversion changes it.
bool IsAscii(const char* text, size_t size);
inline bool IsAscii(const std::string& text) { return IsAscii(text.data(), text.size()); }

#endif  // LUG_BASE_CODE_PAGE_H_
