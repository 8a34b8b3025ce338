// lug-ini: writes a new configuration file with the enciphered login of the
// transfer batch. Reads the key from LUG_INI_KEY and, for arguments given as
// "-", the values from standard input; writes OUTFILE (replaced if present).
//
//   lug-ini OUTFILE LOGIN PASS [DATABASE]
//   lug-ini OUTFILE -            (LOGIN, PASS and DATABASE lines on stdin)
//
// Each entry is two CR LF lines, "<n>;LUG;" and "<n>;<KEY>;<HEX>", numbered
// 1, 2, 3 in the order LOGIN, PASS, DATABASE. The non-empty section label and
// non-zero number keep an entry from answering a lookup made with an empty
// section and number 0 for another key. DATABASE is left out when absent or
// empty, which leaves the data source of the command line in force.
//
// Exit codes: 0 written, 1 the file could not be written, 2 usage, key or
// input error. No value and no key is ever printed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/ini_file.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage() {
  std::fprintf(stderr,
               "usage: lug-ini OUTFILE LOGIN PASS [DATABASE]\n"
               "       lug-ini OUTFILE -   (LOGIN, PASS, DATABASE lines on "
               "standard input)\n"
               "A value given as \"-\" is read from the next line of standard "
               "input.\nThe key is taken from %s (%zu ASCII characters).\n",
               kIniKeyEnvName, kIniKeyLength);
}

// Reads one line of standard input without its LF or CR LF line end.
// Returns 0, or -1 at end of input before any character.
int ReadStdinLine(std::string* out) {
  out->clear();
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    out->push_back(static_cast<char>(c));
  }
  if (!any) return -1;
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return 0;
}

void Wipe(std::string* s) {
  for (char& c : *s) *static_cast<volatile char*>(&c) = '\0';
  s->clear();
}

// Writes `text` to a new file at `path` readable by its owner only.
// Returns 0, or -1 when the file cannot be created or written completely.
int WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return -1;
  int rc = 0;
  size_t done = 0;
  while (rc == 0 && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      rc = -1;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (close(fd) != 0) rc = -1;
  return rc;
}

void AppendEntry(int n, const char* name, const std::string& hex,
                 std::string* text) {
  std::string num = std::to_string(n);
  *text += num + ";LUG;\r\n" + num + ";" + name + ";" + hex + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5 || (argc == 3 && std::strcmp(argv[2], "-") != 0)) {
    PrintUsage();
    return kExitUsage;
  }
  const char* key = IniKeyFromEnv();
  if (key == nullptr) {
    std::fprintf(stderr, "lug-ini: %s is not set\n", kIniKeyEnvName);
    return kExitUsage;
  }
  if (!IniKeyIsValid(key)) {
    std::fprintf(stderr,
                 "lug-ini: %s must be exactly %zu printable ASCII characters\n",
                 kIniKeyEnvName, kIniKeyLength);
    return kExitUsage;
  }

  static const char* const kNames[] = {"LOGIN", "PASS", "DATABASE"};
  std::string values[3];
  bool given[3] = {false, false, false};
  bool allFromStdin = argc == 3;
  int rc = kExitOk;
  for (int i = 0; i < 3 && rc == kExitOk; ++i) {
    bool fromStdin =
        allFromStdin || (i + 2 < argc && std::strcmp(argv[i + 2], "-") == 0);
    if (fromStdin) {
      if (ReadStdinLine(&values[i]) == 0) {
        given[i] = true;
      } else if (i < 2) {
        std::fprintf(stderr, "lug-ini: no %s line on standard input\n",
                     kNames[i]);
        rc = kExitUsage;
      }
    } else if (i + 2 < argc) {
      values[i] = argv[i + 2];
      given[i] = true;
    }
    // A zero byte would end the value early when it is read back.
    if (rc == kExitOk && values[i].find('\0') != std::string::npos) {
      std::fprintf(stderr, "lug-ini: %s contains a zero byte\n", kNames[i]);
      rc = kExitUsage;
    }
  }

  std::string text;
  if (rc == kExitOk) {
    for (int i = 0; i < 3; ++i) {
      if (i == 2 && (!given[i] || values[i].empty())) continue;
      AppendEntry(i + 1, kNames[i], EncryptIniValue(values[i], key), &text);
    }
    if (WriteFile(argv[1], text) != 0) {
      std::fprintf(stderr, "lug-ini: cannot write %s: %s\n", argv[1],
                   std::strerror(errno));
      rc = kExitWriteFailed;
    }
  }
  for (std::string& v : values) Wipe(&v);
  return rc;
}
