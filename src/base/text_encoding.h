// Conversion of the program's own texts to the single-byte code page of
// the files it writes, and of Windows paths to host paths.
#ifndef LUG_BASE_TEXT_ENCODING_H_
#define LUG_BASE_TEXT_ENCODING_H_

#include <string>

// Maps every well-formed UTF-8 sequence whose character exists in
// Windows-1252 to that byte; every other byte passes unchanged, so bytes
// that came from the database (already single-byte) are kept as they are.
std::string ToCp1252(const std::string& text);

// The reverse, for texts shown outside the Windows-1252 files (the HTML
// report): MixedToUtf8 of db/code_page.h. Texts of either origin, database
// or log, thus read the same.
std::string ToUtf8(const std::string& text);

// Replaces line feeds by CR LF (a CR LF already present is kept).
std::string ToCrLf(const std::string& text);

// Maps a path written with backslashes to the host's separator.
std::string HostPath(const std::string& windowsPath);

#endif  // LUG_BASE_TEXT_ENCODING_H_
