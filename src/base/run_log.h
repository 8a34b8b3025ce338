// The run log: one text file in the web front end's log folder, appended
// line by line in Windows-1252 with CR LF, rotated into nine generations,
// limited to 10 MiB.
#ifndef LUG_BASE_RUN_LOG_H_
#define LUG_BASE_RUN_LOG_H_

#include <string>
#include <vector>

// The fixed log path, relative to the working folder (host separators).
extern const char* const kLogPath;

// Appends text and a line end; line feeds inside the text become CR LF and
// the program's own UTF-8 texts are written in Windows-1252. An unwritable
// log drops the line. When the file grows past 10,485,760 bytes the
// overflow text is written and the process ends as aborted (exit_code.h;
// the overflow is told on a terminal's standard error, too; a run
// that holds its guard stores run status 60 on the way out, run_guard.h);
// later lines are dropped.
void WriteLog(const std::string& path, const std::string& text);

// WriteLog into kLogPath with printf formatting.
void LogF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Deletes generation 9, shifts 8..1 up by one and makes the log generation 1.
// Results of the file operations are ignored. Left out, with a log line,
// while another process holds its section of the log (HoldLogSection):
// that run's lines stay in one file. True when rotated.
bool RotateLog(const std::string& path);

// The run's lines from here to the process end are one section of the log
// at path: no other process rotates the log meanwhile. Held through a lock
// file beside the log; nothing when it cannot be opened.
void HoldLogSection(const std::string& path);
// Ends the section early (a process that goes on without its run).
void EndLogSection();

// Start-up lines come before the run knows which generation of the log is
// its own (the log may still be rotated). From DeferLogLines on, WriteLog
// keeps its lines in memory, in order, until EndLogDeferral hands them
// back; a process that ends meanwhile writes them on its way out.
struct HeldLogLine {
  std::string path, text;
};
void DeferLogLines();
std::vector<HeldLogLine> EndLogDeferral();
// Writes held lines as WriteLog would have.
void WriteHeldLogLines(const std::vector<HeldLogLine>& lines);
// Ends the deferral and writes what it held.
void FlushDeferredLog();

// The text that WriteLog got last (back 0) or the one before it (back 1);
// empty when there is none.
std::string RecentLogText(int back);

// Name of generation n of the log at path ("x.txt" -> "x_n.txt").
std::string LogGeneration(const std::string& path, int n);

#endif  // LUG_BASE_RUN_LOG_H_
