// The single-byte code page of the system's texts (Windows-1252) and its
// conversion to and from UTF-8, which the embedded engine stores.
#ifndef LUG_DB_CODE_PAGE_H_
#define LUG_DB_CODE_PAGE_H_

#include <cstddef>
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

// True when every byte is below 0x80: such a text is the same in both
// encodings, and neither conversion changes it.
bool IsAscii(const char* text, size_t size);
inline bool IsAscii(const std::string& text) { return IsAscii(text.data(), text.size()); }

#endif  // LUG_DB_CODE_PAGE_H_
