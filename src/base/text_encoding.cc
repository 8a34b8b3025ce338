// Windows-1252 conversion for log and export files (and back to UTF-8 for
// the report), and host paths.
#include "base/text_encoding.h"

#include "base/code_page.h"

std::string ToUtf8(const std::string& text) { return MixedToUtf8(text); }

std::string ToCp1252(const std::string& text) { return Utf8ToCp1252(text, false); }

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string HostPath(const std::string& windowsPath) {
  std::string out = windowsPath;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}
