// The run log: one text file in the web front end's log folder, appended
// line by line in Windows-1252 with CR LF, rotated into nine generations,
// limited to 10 MiB.
#ifndef LUG_BASE_RUN_LOG_H_
#define LUG_BASE_RUN_LOG_H_

#include <string>

// The fixed log path, relative to the working folder (host separators).
extern const char* const kLogPath;

// Appends text and a line end; line feeds inside the text become CR LF and
// the program's own UTF-8 texts are written in Windows-1252. An unwritable
// log drops the line. When the file grows past 10,485,760 bytes the
// overflow text is written and the process ends with exit code 1 (a run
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

// Name of generation n of the log at path ("x.txt" -> "x_n.txt").
std::string LogGeneration(const std::string& path, int n);

#endif  // LUG_BASE_RUN_LOG_H_
