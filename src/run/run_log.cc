// Run log "..\Vantesium_php\log\log#lug.txt": appending with the size limit,
// rotation into generations _1 (newest) to _9 (oldest).
//
// The file is opened and closed for every line, so each line is on disk
// before the next step runs and other programs can read the log meanwhile.
#include "run/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "run/text_encoding.h"

const char* const kLogPath = "../Vantesium_php/log/log#lug.txt";

namespace {
const long kLogLimit = 10485760L;
// Set once the overflow text is written: the process is ending, and lines
// that the steps at its exit still write (the run status of the guard) are
// dropped instead of ending it a second time.
bool g_overflowed = false;
}

void WriteLog(const std::string& path, const std::string& text) {
  if (g_overflowed) return;
  FILE* f = fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  std::string line = ToCrLf(ToCp1252(text)) + "\r\n";
  fwrite(line.data(), 1, line.size(), f);
  long pos = ftell(f);
  if (pos > kLogLimit) {
    std::string over = ToCp1252("Abbruch wegen LogFile-Überlaufs !!");
    fwrite(over.data(), 1, over.size(), f);
    fclose(f);
    g_overflowed = true;
    exit(1);
  }
  fclose(f);
}

void LogF(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), fmt, ap);
    text.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap);
  WriteLog(kLogPath, text);
}

std::string LogGeneration(const std::string& path, int n) {
  std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
  return base + "_" + std::to_string(n) + ".txt";
}

void RotateLog(const std::string& path) {
  remove(LogGeneration(path, 9).c_str());
  for (int n = 8; n >= 1; n--)
    rename(LogGeneration(path, n).c_str(), LogGeneration(path, n + 1).c_str());
  rename(path.c_str(), LogGeneration(path, 1).c_str());
}
