// Run log "..\Vantesium_php\log\log#lug.txt": appending with the size limit,
// rotation into generations _1 (newest) to _9 (oldest).
//
// Each line reaches the file in one write (appending: lines of runs of
// other circles and schemas never split it) before the next step runs, and
// other programs can read the log meanwhile. The file stays open between
// lines; before each line its path is looked up again, so that once another
// run has rotated or removed the log the line goes to the file now at the
// path.
//
// A lock file beside the log (log#lug.lock, flock) keeps one run's section
// in one file: a run holds it shared from taking its guard to its end
// (HoldLogSection), every other line is written under it shared, and a
// rotation needs it alone. A rotation while another run writes its section
// is left out (logged); the next start without company rotates.
#include "base/run_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/exit_code.h"
#include "base/text_encoding.h"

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

// Appends bytes in one write: a second write for a remainder could land
// after another process's line. (Only a full disk writes less.)
void WriteWhole(int fd, const std::string& bytes) {
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
}

// The lock file beside the log and this process's hold of it.
struct LogLock {
  std::string path;  // of the lock file
  int fd = -1;
  FileId id;
  bool section = false;  // held shared for the rest of the run
};
LogLock g_lock;

std::string LockPathOf(const std::string& logPath) {
  std::string base = logPath.size() >= 4 ? logPath.substr(0, logPath.size() - 4) : logPath;
  return base + ".lock";
}

// flock that waits through signals.
int Flock(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The descriptor of the lock file beside the log at logPath; -1 when it
// cannot be opened (the log is then written without it). A lock file that
// was removed or replaced is opened afresh (a held section goes with the
// old one).
int LockFile(const std::string& logPath) {
  std::string path = LockPathOf(logPath);
  FileId now;
  if (g_lock.fd >= 0 && g_lock.path == path && QueryFile(AT_FDCWD, path.c_str(), 0, &now) &&
      now.Same(g_lock.id))
    return g_lock.fd;
  if (g_lock.fd >= 0) close(g_lock.fd);
  g_lock = LogLock();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!QueryFile(fd, "", AT_EMPTY_PATH, &now)) {
    close(fd);
    return -1;
  }
  g_lock.path = path;
  g_lock.fd = fd;
  g_lock.id = now;
  return fd;
}

// Lines held while start-up defers them (DeferLogLines).
bool g_deferring = false;
std::vector<HeldLogLine> g_held;
// Set while the held lines are written at the process exit, where an
// overflow must not call exit again.
bool g_atExit = false;

// The last two texts WriteLog got, the newest first.
std::string g_recent[2];

void FlushAtExit() {
  g_atExit = true;
  FlushDeferredLog();
}

// Appends the line to the file now (WriteLog without the deferral).
void AppendLine(const std::string& path, const std::string& text) {
  if (g_overflowed) return;
  // Shared for the line: no rotation moves the file between the look-up of
  // the path and the write.
  int lock = LockFile(path);
  bool locked = lock >= 0 && !g_lock.section && Flock(lock, LOCK_SH) == 0;
  off_t size = 0;
  int fd = LogFile(path, &size);
  std::string line = ToCrLf(ToCp1252(text)) + "\r\n";
  bool overflow = fd >= 0 && size + static_cast<off_t>(line.size()) > kLogLimit;
  if (overflow) line += ToCp1252("Abbruch wegen LogFile-Überlaufs !!");
  if (fd >= 0) WriteWhole(fd, line);
  if (locked) Flock(lock, LOCK_UN);
  if (overflow) {
    CloseLog();
    g_overflowed = true;
    TellTerminal("Abbruch wegen LogFile-Überlaufs !! (" + path + ")");
    // Inside an exit handler the process is ending already: calling exit
    // again would be undefined.
    if (!g_atExit && !ProcessEnding()) EndProcess(ExitCodeFor(RunEnd::kAborted));
  }
}
}  // namespace

void WriteLog(const std::string& path, const std::string& text) {
  if (g_overflowed) return;
  g_recent[1].swap(g_recent[0]);
  g_recent[0] = text;
  if (g_deferring)
    g_held.push_back(HeldLogLine{path, text});
  else
    AppendLine(path, text);
}

void DeferLogLines() {
  static bool registered = false;
  if (!registered) registered = atexit(FlushAtExit) == 0;
  g_deferring = true;
}

std::vector<HeldLogLine> EndLogDeferral() {
  g_deferring = false;
  std::vector<HeldLogLine> lines;
  lines.swap(g_held);
  return lines;
}

void WriteHeldLogLines(const std::vector<HeldLogLine>& lines) {
  for (const HeldLogLine& line : lines) AppendLine(line.path, line.text);
}

void FlushDeferredLog() { WriteHeldLogLines(EndLogDeferral()); }

std::string RecentLogText(int back) {
  return back >= 0 && back < 2 ? g_recent[back] : std::string();
}

void HoldLogSection(const std::string& path) {
  int lock = LockFile(path);
  if (lock < 0 || g_lock.section) return;
  g_lock.section = Flock(lock, LOCK_SH) == 0;
}

void EndLogSection() {
  if (!g_lock.section) return;
  Flock(g_lock.fd, LOCK_UN);
  g_lock.section = false;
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

bool RotateLog(const std::string& path) {
  // Alone on the lock: a line being written is waited for (a few tries),
  // another run's section is not. Converting a held section to exclusive
  // may drop it on failure, so it is taken again afterwards.
  const int kTries = 20;
  int lock = LockFile(path);
  bool alone = lock < 0;
  for (int i = 0; lock >= 0 && i < kTries && !alone; i++) {
    alone = Flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (!alone) {
      timespec pause{0, 50 * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }
  if (alone) {
    CloseLog();
    remove(LogGeneration(path, 9).c_str());
    for (int n = 8; n >= 1; n--)
      rename(LogGeneration(path, n).c_str(), LogGeneration(path, n + 1).c_str());
    rename(path.c_str(), LogGeneration(path, 1).c_str());
  }
  if (lock >= 0) Flock(lock, g_lock.section ? LOCK_SH : LOCK_UN);
  if (!alone)
    WriteLog(path, "Protokoll nicht gewechselt: ein anderer Lauf schreibt hinein");
  return alone;
}
