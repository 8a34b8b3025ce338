// The export files of a run as one set: every file is written under a
// temporary name, and the whole set (new files, and the removal of files the
// run replaces) is put in place only once the run's status is stored, so the
// export folder holds the files of one run, all old or all new, and never a
// half-written file under a real name.
//
// Writes and renames files of the export folder and removes files of the old
// transfer folder "..\Transfer\Lohn- und Gehaltsübergabe". A preview's
// export folder is a folder of its own beside its report, where its set is
// put in place without a journal and nothing is removed.
//
// Names in the export folder: "<name>.tmp" is the file being written or
// waiting to be put in place; "<name>.bak.tmp" is the old file while the set
// is put in place; "placing.tmp" names the run putting a set in place and
// the files of the set, from before the first rename until the run's end is
// committed or the set is back. All are removed again whatever happens,
// except when the process is killed. The next run then settles the set by
// whether the killed run's end was committed (SettlePlacement): committed,
// the new files stay; else every old file comes back and every new one
// goes, so the folder never keeps a set whose run did not complete. The
// next export clears the temporary files left.
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "export/export_common.h"
#include "export/export_files.h"
#include "tables/billing.h"
#include "base/run_log.h"
#include "base/text_encoding.h"

namespace {

namespace fs = std::filesystem;

const char* const kOldTransferDir = "..\\Transfer\\Lohn- und Gehaltsübergabe\\";
const char* const kTempSuffix = ".tmp";
const char* const kBackupSuffix = ".bak.tmp";
const char* const kJournal = "placing.tmp";

// One change of the export folder waiting for the set to be put in place:
// a written file (temp holds it) or the removal of an old one (temp empty).
struct PendingFile {
  std::string name;
  std::string temp;
};

// The run's pending set. Process-wide because a run has exactly one export
// and the exit path must discard what is still pending. Its folder and run
// key are the billing's, recorded by BeginExportSet.
std::vector<PendingFile> g_pending;
std::string g_setDir;
std::string g_setKey;
// Old copies in the old transfer folder, removed with the set.
std::vector<std::string> g_oldCopies;
// The temporary files of the export files being written (an exporter may
// write several at once).
std::vector<std::string> g_openTemps;

void Forget(const std::string& temp) {
  for (size_t i = 0; i < g_openTemps.size(); i++)
    if (g_openTemps[i] == temp) {
      g_openTemps.erase(g_openTemps.begin() + static_cast<long>(i));
      return;
    }
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Test switch LUG_FILE_FAIL=<open|write|close|place>[:<k>[:kill]]: the k-th
// call (default 1) of that file operation since the switch was set fails as
// a full disk would, or with "kill" the process ends there as a kill would.
enum FileOp { kFaultOpen, kFaultWrite, kFaultClose, kFaultPlace };

bool FileFault(FileOp op) {
  static const char* const kNames[] = {"open", "write", "close", "place"};
  static int calls[4] = {0, 0, 0, 0};
  static std::string seen;
  const char* sw = getenv("LUG_FILE_FAIL");
  if (sw == nullptr) return false;
  if (seen != sw) {
    seen = sw;
    for (int& c : calls) c = 0;
  }
  size_t len = strlen(kNames[op]);
  if (strncmp(sw, kNames[op], len) != 0 || (sw[len] != '\0' && sw[len] != ':')) return false;
  char* end = nullptr;
  long k = sw[len] == ':' ? strtol(sw + len + 1, &end, 10) : 1;
  if (++calls[op] != k) return false;
  if (end != nullptr && strcmp(end, ":kill") == 0) raise(SIGKILL);
  return true;
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The journal of a set being put in place: the run key, then one line per
// file of the set, "N <name>" for a new file, "D <name>" for a removal.
bool WriteJournal() {
  std::string text = g_setKey + "\n";
  for (const PendingFile& p : g_pending) text += (p.temp.empty() ? "D " : "N ") + p.name + "\n";
  FILE* f = fopen(ExportPath(kJournal).c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fflush(f) == 0 && ok;
  return fclose(f) == 0 && ok;
}

// The lines of the journal a killed run left; empty when there is none.
std::vector<std::string> JournalLines() {
  std::vector<std::string> lines;
  std::string text;
  FILE* f = fopen(ExportPath(kJournal).c_str(), "rb");
  if (f == nullptr) return lines;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  size_t a = 0;
  for (size_t e; (e = text.find('\n', a)) != std::string::npos; a = e + 1)
    lines.push_back(text.substr(a, e - a));
  return lines;
}

void RegisterExitHandler() {
  static bool registered = false;
  if (!registered) registered = atexit(DiscardExportFiles) == 0;
}

}  // namespace

std::string ExportPath(const std::string& name) { return g_setDir + "/" + name; }

void DeleteExportFile(const std::string& name) {
  for (PendingFile& p : g_pending)
    if (p.name == name) {
      Remove(p.temp);
      p.temp.clear();
      return;
    }
  g_pending.push_back(PendingFile{name, std::string()});
}

void DeleteOldTransferFile(const std::string& name) { g_oldCopies.push_back(name); }

void BeginExportSet(const Billing& billing) {
  g_setDir = billing.exportDir;
  g_setKey = billing.timestamp;
  const std::string& dir = g_setDir;
  auto path = [&dir](const std::string& name) { return dir + "/" + name; };
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Backups first: an old file whose new one never arrived goes back.
  for (const std::string& n : names) {
    if (!EndsWith(n, kBackupSuffix)) continue;
    std::string real = n.substr(0, n.size() - strlen(kBackupSuffix));
    std::error_code e;
    if (fs::exists(path(real), e)) {
      Remove(path(n));
    } else {
      fs::rename(path(n), path(real), e);
    }
  }
  for (const std::string& n : names)
    if (EndsWith(n, kTempSuffix) && !EndsWith(n, kBackupSuffix)) Remove(path(n));
}

std::string PlacementRunKey(const std::string& exportDir) {
  g_setDir = exportDir;
  std::vector<std::string> lines = JournalLines();
  return lines.empty() ? std::string() : lines[0];
}

void SettlePlacement(const std::string& exportDir, bool committed) {
  g_setDir = exportDir;
  std::vector<std::string> lines = JournalLines();
  for (size_t i = 1; i < lines.size(); i++) {
    if (lines[i].size() < 3) continue;
    const bool fresh = lines[i][0] == 'N';
    const std::string name = lines[i].substr(2);
    const std::string real = ExportPath(name), backup = ExportPath(name + kBackupSuffix);
    std::error_code ec;
    if (committed) {
      Remove(backup);
    } else if (fs::exists(backup, ec)) {
      fs::rename(backup, real, ec);
    } else if (fresh) {
      // Put in place without an old file to replace, or not yet renamed
      // (then there is nothing under the real name that is not old).
      if (!fs::exists(ExportPath(name + kTempSuffix), ec)) Remove(real);
    }
  }
  Remove(ExportPath(kJournal));
}

int PlaceExportFiles() {
  // Every old file that the set replaces or removes is moved aside first,
  // so that a failure can put all of them back; the journal lets the next
  // run do the same after a kill.
  std::vector<const PendingFile*> moved, placed;
  bool ok = g_pending.empty() || WriteJournal();
  for (const PendingFile& p : g_pending) {
    std::error_code ec;
    std::string real = ExportPath(p.name);
    if (!fs::exists(real, ec)) continue;
    if (FileFault(kFaultPlace)) ok = false;
    if (ok) fs::rename(real, ExportPath(p.name + kBackupSuffix), ec);
    if (!ok || ec) {
      ok = false;
      break;
    }
    moved.push_back(&p);
  }
  for (const PendingFile& p : g_pending) {
    if (!ok) break;
    if (p.temp.empty()) continue;
    std::error_code ec;
    if (FileFault(kFaultPlace)) ok = false;
    if (ok) fs::rename(p.temp, ExportPath(p.name), ec);
    if (!ok || ec) {
      ok = false;
      break;
    }
    placed.push_back(&p);
  }
  if (!ok) {
    for (const PendingFile* p : placed) {
      std::error_code ec;
      fs::rename(ExportPath(p->name), p->temp, ec);
    }
    for (const PendingFile* p : moved) {
      std::error_code ec;
      fs::rename(ExportPath(p->name + kBackupSuffix), ExportPath(p->name), ec);
    }
    Remove(ExportPath(kJournal));
    DiscardExportFiles();
    return -1;
  }
  return 0;
}

int PlacePreviewFiles() {
  std::vector<const PendingFile*> placed;
  bool ok = true;
  for (const PendingFile& p : g_pending) {
    if (p.temp.empty()) continue;
    std::error_code ec;
    if (FileFault(kFaultPlace)) ok = false;
    if (ok) fs::rename(p.temp, ExportPath(p.name), ec);
    if (!ok || ec) {
      ok = false;
      break;
    }
    placed.push_back(&p);
  }
  if (!ok)
    for (const PendingFile* p : placed) Remove(ExportPath(p->name));
  DiscardExportFiles();
  return ok ? 0 : -1;
}

void KeepPlacedExportFiles() {
  for (const PendingFile& p : g_pending) Remove(ExportPath(p.name + kBackupSuffix));
  for (const std::string& n : g_oldCopies) Remove(HostPath(kOldTransferDir + n));
  if (!g_pending.empty()) Remove(ExportPath(kJournal));
  g_pending.clear();
  g_oldCopies.clear();
}

void RestoreExportFiles() {
  for (const PendingFile& p : g_pending) {
    std::error_code ec;
    std::string backup = ExportPath(p.name + kBackupSuffix);
    if (fs::exists(backup, ec)) {
      fs::rename(backup, ExportPath(p.name), ec);
    } else if (!p.temp.empty()) {
      Remove(ExportPath(p.name));
    }
  }
  if (!g_pending.empty()) Remove(ExportPath(kJournal));
  DiscardExportFiles();
}

void DiscardExportFiles() {
  for (const std::string& t : g_openTemps) Remove(t);
  g_openTemps.clear();
  for (const PendingFile& p : g_pending)
    if (!p.temp.empty()) Remove(p.temp);
  g_pending.clear();
  g_oldCopies.clear();
}

void ExportFile::Open(const std::string& name, const char* failMsg) {
  Close();
  name_ = name;
  failMsg_ = failMsg;
  failed_ = false;
  temp_ = ExportPath(name + kTempSuffix);
  RegisterExitHandler();
  g_openTemps.push_back(temp_);
  f_ = FileFault(kFaultOpen) ? nullptr : fopen(temp_.c_str(), "wb");
  if (f_ == nullptr) Fail();
}

void ExportFile::Printf(const char* fmt, ...) {
  // The formats are the program's own texts, nearly all plain ASCII, and a
  // line of a file is short: formatted once into a buffer on the stack.
  std::string converted;
  const char* format = fmt;
  if (!IsAscii(fmt, strlen(fmt))) {
    converted = ToCp1252(fmt);
    format = converted.c_str();
  }
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  char buf[512];
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::string text;
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    text.assign(buf, static_cast<size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  Raw(text);
}

void ExportFile::Raw(const std::string& bytes) {
  if (f_ == nullptr || failed_) return;
  std::string out = ToCrLf(bytes);
  if (FileFault(kFaultWrite) || fwrite(out.data(), 1, out.size(), f_) != out.size())
    failed_ = true;
}

void ExportFile::Line(const std::string& bytes) { Raw(bytes + "\n"); }

void ExportFile::Close() {
  if (f_ == nullptr) return;
  bool ok = !failed_ && fflush(f_) == 0 && ferror(f_) == 0;
  ok = fclose(f_) == 0 && ok && !FileFault(kFaultClose);
  f_ = nullptr;
  if (!ok) Fail();
  Forget(temp_);
  for (PendingFile& p : g_pending)
    if (p.name == name_) {
      p.temp = temp_;
      return;
    }
  g_pending.push_back(PendingFile{name_, temp_});
}

void ExportFile::Fail() {
  if (f_ != nullptr) fclose(f_);
  f_ = nullptr;
  Remove(temp_);
  Forget(temp_);
  ExportFatal(failMsg_);
}
