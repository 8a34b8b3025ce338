// The calculation's progress line on standard error (see calc_progress.h).
// The line is drawn with a carriage return and "erase to end of line", cut
// to the terminal's width so that it never wraps, and redrawn at most ten
// times a second. Reads Zta310Bsv (the person count of a walk), only when
// standard error is a terminal.
#include "calc/calc_progress.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "db/db.h"

namespace {

const long kRedrawNs = 100L * 1000 * 1000;

struct Progress {
  int tty = -1;           // -1 not yet asked, 0 no terminal, 1 terminal
  bool shown = false;     // a line is on the terminal
  bool exitHook = false;  // ClearCalcProgress registered for the exit
  bool started = false;   // first walk seen (start of the elapsed time)
  timespec start{}, lastDraw{};
  // The walk in progress.
  std::string key, lastPnr;
  long done = 0, total = 0;
};
Progress g_progress;

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

long ElapsedNs(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000000000L + (to.tv_nsec - from.tv_nsec);
}

void Emit(const std::string& text) {
  // Nothing sensible is left to do when the terminal refuses the line.
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;
}

void ExitHook() { ClearCalcProgress(); }

std::string WalkKey(const CalcState& cs) {
  return std::string(cs.retro ? "R" : "A") + (cs.followUp ? "F" : "N") +
         std::to_string(cs.followMonth) + "|" + std::to_string(cs.periodNum) + "|" + cs.circle +
         "|" + cs.curVon + "|" + cs.curBis;
}

}  // namespace

std::string FormatCalcProgress(const char* kind, int32_t periodNum, const std::string& von,
                               const std::string& bis, long done, long total, long seconds) {
  char buf[160];
  if (total > 0)
    snprintf(buf, sizeof buf, "%s %ld %s-%s: Person %ld von %ld, %ld:%02ld", kind,
             static_cast<long>(periodNum), von.c_str(), bis.c_str(), done, total, seconds / 60,
             seconds % 60);
  else
    snprintf(buf, sizeof buf, "%s %ld %s-%s: Person %ld, %ld:%02ld", kind,
             static_cast<long>(periodNum), von.c_str(), bis.c_str(), done, seconds / 60,
             seconds % 60);
  return buf;
}

int SQL_CountCalcPersons(const std::string& circle, const std::string& billingBis,
                         const std::string& von, bool lugOnly, bool openEnd, int32_t* persons) {
  return dbSelectOne(
      "SQL_CountCalcPersons",
      [lugOnly, openEnd](const Dialect& d) {
        return "SELECT COUNT(DISTINCT BsvPnr) FROM " + d.tbl("Zta310Bsv") + " WHERE BsvAkr = ? AND " +
               d.date102("BsvGvo") + " <= ? AND (BsvGbi IS NULL OR " +
               (openEnd ? d.date102("BsvGbi") + " = '1900.01.01' OR " : std::string()) +
               d.date102("BsvGbi") + " >= ?)" +
               (lugOnly ? " AND BsvLug IS NOT NULL AND BsvLug > '0'" : "");
      },
      {PText(circle), PText(billingBis), PText(von)}, {CLong(persons)});
}

void ShowCalcProgress(const CalcState& cs) {
  Progress& p = g_progress;
  if (p.tty < 0) p.tty = isatty(STDERR_FILENO) ? 1 : 0;
  if (p.tty == 0) return;
  timespec now = Now();
  if (!p.started) {
    p.started = true;
    p.start = now;
  }
  std::string key = WalkKey(cs);
  bool first = key != p.key;
  if (first) {
    p.key = key;
    p.lastPnr.clear();
    p.done = 0;
    int32_t persons = 0;
    p.total = SQL_CountCalcPersons(cs.circle, cs.abrBis, cs.curVon, cs.lug.pnr != 0, cs.retro,
                                   &persons) == DB_OK
                  ? persons
                  : 0;
  }
  if (cs.emp.pnr != p.lastPnr) {
    p.lastPnr = cs.emp.pnr;
    p.done++;
  }
  if (!first && p.done != p.total && ElapsedNs(p.lastDraw, now) < kRedrawNs) return;
  p.lastDraw = now;
  const char* kind = cs.retro ? "Rueckrechnung" : (cs.followUp ? "Folgemonat" : "Abrechnung");
  std::string line = FormatCalcProgress(kind, cs.periodNum, cs.curVon, cs.curBis, p.done, p.total,
                                        ElapsedNs(p.start, now) / 1000000000L);
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
    line.resize(ws.ws_col - 1u);
  if (!p.exitHook) {
    p.exitHook = true;
    atexit(ExitHook);
  }
  p.shown = true;
  Emit("\r" + line + "\033[K");
}

void ClearCalcProgress() {
  if (!g_progress.shown) return;
  g_progress.shown = false;
  Emit("\r\033[K");
}
