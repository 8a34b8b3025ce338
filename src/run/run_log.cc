// Run log "..\Vantesium_php\log\log#lug.txt": appending with the size limit,
// rotation into generations _1 (newest) to _9 (oldest).
//
// Each line reaches the file in one write before the next step runs, and
// other programs can read the log meanwhile. The file stays open between
// lines; before each line its path is looked up again, so that once another
// run has rotated or removed the log the line goes to the file now at the
// path.
#include "run/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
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

// Which file a path or descriptor names, and its size.
struct FileId {
  uint32_t devMajor = 0, devMinor = 0;
  uint64_t ino = 0;
  off_t size = 0;
  bool Same(const FileId& o) const {
    return devMajor == o.devMajor && devMinor == o.devMinor && ino == o.ino;
  }
};

// Asks for the identity and the size only: once the file's times have been
// asked for, the kernel gives the next append a time of its own, which
// costs an inode update for every line. (dirfd, path, flags) as statx.
bool QueryFile(int dirfd, const char* path, int flags, FileId* id) {
  struct statx sx;
  if (statx(dirfd, path, flags, STATX_INO | STATX_SIZE, &sx) != 0) return false;
  id->devMajor = sx.stx_dev_major;
  id->devMinor = sx.stx_dev_minor;
  id->ino = sx.stx_ino;
  id->size = static_cast<off_t>(sx.stx_size);
  return true;
}

// The log file kept open, and which file it is.
struct OpenLog {
  std::string path;
  int fd = -1;
  FileId id;
};
OpenLog g_log;

void CloseLog() {
  if (g_log.fd >= 0) close(g_log.fd);
  g_log = OpenLog();
}

// The descriptor of the file now at path, opened for appending, and the
// file's size before the next line; -1 when it cannot be opened.
int LogFile(const std::string& path, off_t* size) {
  FileId now;
  if (g_log.fd >= 0 && g_log.path == path && QueryFile(AT_FDCWD, path.c_str(), 0, &now) &&
      now.Same(g_log.id)) {
    *size = now.size;
    return g_log.fd;
  }
  CloseLog();
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!QueryFile(fd, "", AT_EMPTY_PATH, &now)) {
    close(fd);
    return -1;
  }
  g_log.path = path;
  g_log.fd = fd;
  g_log.id = now;
  *size = now.size;
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}
}  // namespace

void WriteLog(const std::string& path, const std::string& text) {
  if (g_overflowed) return;
  off_t size = 0;
  int fd = LogFile(path, &size);
  if (fd < 0) return;
  const std::string line = ToCrLf(ToCp1252(text)) + "\r\n";
  WriteAll(fd, line);
  if (size + static_cast<off_t>(line.size()) > kLogLimit) {
    WriteAll(fd, ToCp1252("Abbruch wegen LogFile-Überlaufs !!"));
    CloseLog();
    g_overflowed = true;
    exit(1);
  }
}

void LogF(const char* fmt, ...) {
  // A line is short: formatted once into a buffer on the stack, and again
  // only when it does not fit.
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  char buf[512];
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string text;
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    text.assign(buf, static_cast<size_t>(n));
  } else if (n > 0) {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    vsnprintf(big.data(), big.size(), fmt, again);
    text.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  WriteLog(kLogPath, text);
}

std::string LogGeneration(const std::string& path, int n) {
  std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
  return base + "_" + std::to_string(n) + ".txt";
}

void RotateLog(const std::string& path) {
  CloseLog();
  remove(LogGeneration(path, 9).c_str());
  for (int n = 8; n >= 1; n--)
    rename(LogGeneration(path, n).c_str(), LogGeneration(path, n + 1).c_str());
  rename(path.c_str(), LogGeneration(path, 1).c_str());
}
