// The run's messages for the transfer report. A run's part of the log
// begins with the start block ("Protokollierung gestartet, V...") that
// precedes its start line "LuG-Uebergabe Akr:<circle>, Schema:<schema> am
// <time> gestartet" and ends with "LuG-Uebergabe Akr: <circle>, Abrnr:
// <abr> am <time> beendet"; a run that ends otherwise (abort, refusal) ends
// before the next start block. A preview's part has the line "Vorschau Akr:
// ..." right after its start line: it stored nothing, so it is never a run
// of a stored billing. The log is Windows-1252 with CR LF.
//
// Reads the run log and its generations _1 to _9; writes nothing.
#include "report/report_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/run_log.h"
#include "base/text_encoding.h"

const char* const kPreviewLinePrefix = "Vorschau Akr: ";
const char* const kForcedLinePrefix = "Wiederholung erzwungen (/F): die spätere Endabrechnung ";

namespace {

const char* const kStartBlock = "Protokollierung gestartet, V";

// Words that mark a line, tried in this order; matched in the line with
// ASCII letters lower-cased. The first list names warnings that would
// otherwise read as errors: the run goes on unchanged after them.
const char* const kWarningFirst[] = {"standortnummer kann nicht ermittelt"};
// A value that does not fit its field or file stops the run: those lines
// are errors, however they are worded.
const char* const kErrorWords[] = {", error: ", "abbruch",     "fehler",
                                   "kann nicht", "passt nicht", "bergabe abgebrochen"};
const char* const kRefusalWords[] = {"zu lang", "zu groß", "nicht unterstützt", "nicht möglich",
                                     "überschritten", "berlauf"};
const char* const kWarningWords[] = {"warnung",          "fehlt",           "ungueltig",
                                     "ungültig",         "nicht gefunden",  "nicht enthalten",
                                     "zu gross",         "keine satzarten",
                                     "keine stammkostenstelle"};
// Status lines of failed writes ("Insert Zta331Zk2-Status: ...", "Schreiben
// ZK1 INSERT-Satz(RR1), Status : ..."); a read status line is no error.
const char* const kWriteWords[] = {"insert", "update", "schreiben", "-satz"};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool HasAny(const std::string& text, const char* const* words, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (text.find(words[i]) != std::string::npos) return true;
  return false;
}

template <size_t N>
bool HasAny(const std::string& text, const char* const (&words)[N]) {
  return HasAny(text, words, N);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string TrimLeft(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// The file's lines without their line ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    size_t len = end - pos;
    if (len > 0 && bytes[pos + len - 1] == '\r') len--;
    lines->push_back(bytes.substr(pos, len));
    pos = end + 1;
  }
  return true;
}

// The text between prefix and suffix when line has both; else empty.
std::string Between(const std::string& line, const std::string& prefix,
                    const std::string& suffix) {
  if (line.size() < prefix.size() + suffix.size()) return std::string();
  if (!StartsWith(line, prefix) || !EndsWith(line, suffix)) return std::string();
  return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

std::string StartPrefix(const std::string& circle, const std::string& schema) {
  return ToCp1252("LuG-Uebergabe Akr:" + circle + ", Schema:" + schema + " am ");
}

// The run timestamp of the first start line of any run of the schema in
// lines[from..]; empty when there is none.
std::string NextStart(const std::vector<std::string>& lines, size_t from, const std::string& schema) {
  const std::string prefix = "LuG-Uebergabe Akr:";
  const std::string mid = ToCp1252(", Schema:" + schema + " am ");
  const std::string suffix = " gestartet";
  for (size_t i = from; i < lines.size(); i++) {
    const std::string& l = lines[i];
    size_t at = l.find(mid);
    if (!StartsWith(l, prefix) || !EndsWith(l, suffix) || at == std::string::npos) continue;
    size_t stamp = at + mid.size();
    if (stamp + 19 + suffix.size() != l.size()) continue;
    // A preview writes no export file: its start ends no run's files.
    if (i + 1 < lines.size() && StartsWith(lines[i + 1], kPreviewLinePrefix)) continue;
    return l.substr(stamp, 19);
  }
  return std::string();
}

// Index of the start block at or before line i (0 when there is none).
size_t BlockStart(const std::vector<std::string>& lines, size_t i) {
  for (size_t k = i + 1; k-- > 0;)
    if (StartsWith(lines[k], kStartBlock)) return k;
  return 0;
}

// The billing of the first calculation line ("AbrNum: <abr>, Von: ...")
// in lines[from, to); -1 when there is none.
long BilledNumber(const std::vector<std::string>& lines, size_t from, size_t to) {
  const std::string prefix = "AbrNum: ";
  for (size_t i = from; i < to; i++) {
    std::string l = TrimLeft(lines[i]);
    if (!StartsWith(l, prefix)) continue;
    char* end = nullptr;
    long n = strtol(l.c_str() + prefix.size(), &end, 10);
    return end != nullptr && *end == ',' ? n : -1;
  }
  return -1;
}

}  // namespace

std::string SortableTime(const std::string& s) {
  auto digits = [&s](size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; i++)
      if (s[i] < '0' || s[i] > '9') return false;
    return true;
  };
  if (s.size() != 19 || !digits(11, 2) || !digits(14, 2) || !digits(17, 2)) return std::string();
  std::string time = s.substr(11, 2) + s.substr(14, 2) + s.substr(17, 2);
  if (s[2] == '.' && s[5] == '.' && digits(0, 2) && digits(3, 2) && digits(6, 4))
    return s.substr(6, 4) + s.substr(3, 2) + s.substr(0, 2) + time;
  if (s[4] == '-' && s[7] == '-' && digits(0, 4) && digits(5, 2) && digits(8, 2))
    return s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2) + time;
  return std::string();
}

namespace {

bool ClassifyText(const std::string& line, LogSeverity* severity) {
  std::string text = LowerAscii(ToUtf8(line));
  if (HasAny(text, kWarningFirst)) {
    *severity = LogSeverity::Warning;
    return true;
  }
  // "Pnr <pnr>: <field> zu lang (<text>)": a field too long stops the run.
  bool stopTooLong = StartsWith(text, "pnr ") && text.find(" zu lang (") != std::string::npos;
  if (HasAny(text, kErrorWords) || stopTooLong ||
      (text.find("status") != std::string::npos && HasAny(text, kWriteWords))) {
    *severity = LogSeverity::Error;
    return true;
  }
  if (HasAny(text, kRefusalWords)) {
    *severity = LogSeverity::Refusal;
    return true;
  }
  if (HasAny(text, kWarningWords)) {
    *severity = LogSeverity::Warning;
    return true;
  }
  return false;
}

// A run's log repeats a few shapes of line thousands of times, which differ
// only in their digits (person numbers, statuses). No word above has a
// digit, so lines of one shape share their severity: each shape is
// classified once, and the shapes kept are bounded.
const size_t kMaxShapes = 4096;

}  // namespace

bool ClassifyLogLine(const std::string& line, LogSeverity* severity) {
  // On the heap: never destroyed, so no step at the process's exit can
  // find it gone.
  static auto* shapes = new std::unordered_map<std::string, int>();
  std::string shape = line;
  for (char& c : shape)
    if (c >= '1' && c <= '9') c = '0';
  auto it = shapes->find(shape);
  if (it == shapes->end()) {
    LogSeverity s = LogSeverity::Warning;
    int kind = ClassifyText(line, &s) ? static_cast<int>(s) : -1;
    if (shapes->size() >= kMaxShapes) shapes->clear();
    it = shapes->emplace(std::move(shape), kind).first;
  }
  if (it->second < 0) return false;
  *severity = static_cast<LogSeverity>(it->second);
  return true;
}

std::vector<LogMessageGroup> GroupLogMessages(const std::vector<std::string>& lines) {
  std::vector<LogMessageGroup> groups;
  const size_t kNone = static_cast<size_t>(-1);
  size_t last = kNone;  // group of the line before, while it may take a statement text
  for (const std::string& raw : lines) {
    std::string text = TrimLeft(ToUtf8(raw));
    if (StartsWith(text, "sqlStmt : ")) {
      if (last != kNone && groups[last].severity == LogSeverity::Error &&
          groups[last].detail.empty())
        groups[last].detail = text.substr(10);
      continue;
    }
    last = kNone;
    LogSeverity severity;
    if (text.empty() || !ClassifyLogLine(raw, &severity)) continue;
    bool known = false;
    for (LogMessageGroup& g : groups) {
      if (g.severity == severity && g.text == text) {
        // Only the first line of a group brings its statement text.
        g.count++;
        known = true;
        break;
      }
    }
    if (known) continue;
    LogMessageGroup g;
    g.severity = severity;
    g.text = text;
    g.count = 1;
    groups.push_back(g);
    last = groups.size() - 1;
  }
  std::vector<LogMessageGroup> ordered;
  for (LogSeverity s : {LogSeverity::Error, LogSeverity::Refusal, LogSeverity::Warning})
    for (const LogMessageGroup& g : groups)
      if (g.severity == s) ordered.push_back(g);
  return ordered;
}

namespace {

// A count followed by its noun ("3 Buchungen", "1 Person") at *pos, which
// moves past the noun; false when no digit is there.
bool TakeCount(const std::string& text, size_t* pos, int* n) {
  if (*pos >= text.size() || text[*pos] < '0' || text[*pos] > '9') return false;
  *n = atoi(text.c_str() + *pos);
  size_t blank = text.find(' ', *pos);
  if (blank == std::string::npos) return false;
  size_t end = text.find_first_of(",;", blank);
  *pos = end == std::string::npos ? text.size() : end;
  return true;
}

// Hours ("12.50 Std.") at *pos, which moves past them.
bool TakeHours(const std::string& text, size_t* pos, double* hours) {
  const std::string unit = " Std.";
  size_t at = text.find(unit, *pos);
  if (at == std::string::npos || at == *pos) return false;
  char* end = nullptr;
  *hours = strtod(text.c_str() + *pos, &end);
  if (end != text.c_str() + at) return false;
  *pos = at + unit.size();
  return true;
}

// Skips sep at *pos; false when it is not there.
bool Skip(const std::string& text, size_t* pos, const std::string& sep) {
  if (text.compare(*pos, sep.size(), sep) != 0) return false;
  *pos += sep.size();
  return true;
}

// "Nicht übertragen: Konto <zkt>, <n> Buchungen, <p> Personen, <h> Std. (<reason>)"
bool ParseUnmapped(const std::string& text, UnmappedLine* l) {
  const std::string prefix = "Nicht übertragen: Konto ";
  if (!StartsWith(text, prefix) || !EndsWith(text, ")")) return false;
  size_t comma = text.find(", ", prefix.size());
  if (comma == std::string::npos) return false;
  l->zkt = text.substr(prefix.size(), comma - prefix.size());
  size_t pos = comma + 2;
  if (!TakeCount(text, &pos, &l->bookings) || !Skip(text, &pos, ", ") ||
      !TakeCount(text, &pos, &l->persons) || !Skip(text, &pos, ", ") ||
      !TakeHours(text, &pos, &l->hours) || !Skip(text, &pos, " ("))
    return false;
  l->reason = text.substr(pos, text.size() - pos - 1);
  return true;
}

// "Gebucht im Zeitraum: <p> Personen, <n> Buchungen, <h> Std.; davon nicht
// übertragen: <n> Buchungen, <h> Std."
bool ParseBooked(const std::string& text, BookedTotals* b) {
  size_t pos = 0;
  BookedTotals t;
  if (!Skip(text, &pos, "Gebucht im Zeitraum: ") || !TakeCount(text, &pos, &t.persons) ||
      !Skip(text, &pos, ", ") || !TakeCount(text, &pos, &t.bookings) || !Skip(text, &pos, ", ") ||
      !TakeHours(text, &pos, &t.hours) || !Skip(text, &pos, "; davon nicht übertragen: ") ||
      !TakeCount(text, &pos, &t.missedBookings) || !Skip(text, &pos, ", ") ||
      !TakeHours(text, &pos, &t.missedHours) || pos != text.size())
    return false;
  t.known = true;
  *b = t;
  return true;
}

}  // namespace

void OutcomeScanner::Add(const std::string& raw) {
  std::string text = TrimLeft(ToUtf8(raw));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return;
  const std::string abortPrefix = "Abbruch wegen Fehler, Status: ";
  const std::string leftOutPrefix = "Nicht übergeben (Regel des Lohnprogramms): ";
  const std::string cutPrefix = "Gekürzt ";
  const std::string filterPrefix = "FILTER AUF PNR: ";
  if (StartsWith(text, abortPrefix)) {
    outcome_.aborted = true;
    outcome_.ended = false;
    outcome_.status = atoi(text.c_str() + abortPrefix.size());
    // A failed statement logs its error line and then its statement text:
    // the error line says what stopped the run.
    outcome_.stopLine =
        StartsWith(last_, "sqlStmt : ") && !beforeLast_.empty() ? beforeLast_ : last_;
    return;
  }
  if (StartsWith(text, "LuG-Uebergabe Akr: ") && EndsWith(text, " beendet")) {
    outcome_.ended = true;
    outcome_.aborted = false;
  } else if (StartsWith(text, kPreviewLinePrefix)) {
    outcome_.preview = true;
  } else if (StartsWith(text, kForcedLinePrefix)) {
    outcome_.forcedOver = atol(text.c_str() + strlen(kForcedLinePrefix));
  } else if (StartsWith(text, filterPrefix) && EndsWith(text, " GESETZT !!")) {
    outcome_.filter =
        text.substr(filterPrefix.size(), text.size() - filterPrefix.size() - 11);
  } else if (StartsWith(text, leftOutPrefix) && EndsWith(text, " Std.")) {
    // "<records> <what>, <hours> Std."
    std::string rest = text.substr(leftOutPrefix.size(), text.size() - leftOutPrefix.size() - 5);
    size_t blank = rest.find(' '), comma = rest.rfind(", ");
    if (blank != std::string::npos && comma != std::string::npos && comma > blank) {
      LeftOutLine l;
      l.records = atoi(rest.c_str());
      l.what = rest.substr(blank + 1, comma - blank - 1);
      l.hours = strtod(rest.c_str() + comma + 2, nullptr);
      outcome_.leftOut.push_back(l);
    }
  } else if (StartsWith(text, "Nicht übertragen: ")) {
    UnmappedLine l;
    if (ParseUnmapped(text, &l)) outcome_.unmapped.push_back(l);
  } else if (StartsWith(text, "Gebucht im Zeitraum: ")) {
    ParseBooked(text, &outcome_.booked);
  } else if (StartsWith(text, cutPrefix) && EndsWith(text, " Sätze)")) {
    // "<field>: "<from>" -> "<to>" (<n> Sätze)"
    size_t open = text.find(": \"", cutPrefix.size());
    size_t arrow = open == std::string::npos ? open : text.find("\" -> \"", open + 3);
    size_t close = text.rfind("\" (");
    if (arrow != std::string::npos && close != std::string::npos && close >= arrow + 6) {
      CutLine c;
      c.field = text.substr(cutPrefix.size(), open - cutPrefix.size());
      c.from = text.substr(open + 3, arrow - open - 3);
      c.to = text.substr(arrow + 6, close - arrow - 6);
      c.records = atoi(text.c_str() + close + 3);
      outcome_.cuts.push_back(c);
    }
  }
  beforeLast_ = last_;
  last_ = text;
}

namespace {

// The next line of f without its line end; false at the end of the file.
bool ReadLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') *line += static_cast<char>(c);
  if (c == EOF && line->empty()) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Lines of a part of the log as they come, all of them or only what
// GroupLogMessages takes (see FindRunSection).
struct SectionLines {
  bool onlyMessages = false;
  std::vector<std::string> lines;
  size_t count = 0;
  bool dropped = false;  // the line kept last stands for lines left out
  OutcomeScanner outcome;

  void Add(const std::string& line) {
    count++;
    outcome.Add(line);
    LogSeverity severity;
    if (!onlyMessages || StartsWith(TrimLeft(line), "sqlStmt : ") ||
        ClassifyLogLine(line, &severity)) {
      lines.push_back(line);
      dropped = false;
    } else if (!dropped) {
      // One empty line ends a message as any other line does.
      lines.push_back(std::string());
      dropped = true;
    }
  }
};

}  // namespace

bool FindRunSection(const std::string& logPath, const std::string& circle,
                    const std::string& schema, const std::string& runKey,
                    RunLogSection* section, bool onlyMessages) {
  *section = RunLogSection();
  FILE* f = fopen(logPath.c_str(), "rb");
  if (f == nullptr) return false;
  const std::string startLine = StartPrefix(circle, schema) + runKey + " gestartet";
  // The lines since the last start block, and the run's part: from the
  // start block before the last start line of the run to the end.
  SectionLines block, run;
  block.onlyMessages = run.onlyMessages = onlyMessages;
  bool found = false;
  std::string line;
  while (ReadLine(f, &line)) {
    if (StartsWith(line, kStartBlock)) {
      block = SectionLines();
      block.onlyMessages = onlyMessages;
    }
    block.Add(line);
    if (found) run.Add(line);
    if (line == startLine) {
      found = true;
      run = block;
    }
  }
  fclose(f);
  if (!found) return false;
  section->found = true;
  section->file = logPath;
  section->started = runKey;
  section->lines.swap(run.lines);
  section->lineCount = run.count;
  section->outcome = run.outcome.outcome();
  return true;
}

bool EachRunSectionLine(const std::string& logPath, const std::string& circle,
                        const std::string& schema, const std::string& runKey,
                        const std::function<bool(const std::string&)>& take) {
  FILE* f = fopen(logPath.c_str(), "rb");
  if (f == nullptr) return false;
  const std::string startLine = StartPrefix(circle, schema) + runKey + " gestartet";
  // First pass: where the start block before the run's last start line
  // begins (the file's start when no block precedes it).
  long block = 0, from = -1;
  long at = ftell(f);
  std::string line;
  while (at >= 0 && ReadLine(f, &line)) {
    if (StartsWith(line, kStartBlock)) block = at;
    if (line == startLine) from = block;
    at = ftell(f);
  }
  bool ok = at >= 0 && from >= 0 && fseek(f, from, SEEK_SET) == 0;
  while (ok && ReadLine(f, &line)) ok = take(ToUtf8(line));
  ok = ok && ferror(f) == 0;
  fclose(f);
  return ok;
}

bool FindStoredRunSection(const std::string& logPath, const std::string& circle,
                          const std::string& schema, int32_t abr, const std::string& within,
                          RunLogSection* section) {
  *section = RunLogSection();
  const std::string at = SortableTime(within);
  if (at.empty()) return false;
  const std::string startPrefix = StartPrefix(circle, schema);
  const std::string endPrefix =
      ToCp1252("LuG-Uebergabe Akr: " + circle + ", Abrnr: " + std::to_string(abr) + " am ");
  for (int generation = 0; generation <= 9; generation++) {
    std::string path = generation == 0 ? logPath : LogGeneration(logPath, generation);
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines)) continue;
    for (size_t i = 0; i < lines.size(); i++) {
      std::string started = Between(lines[i], startPrefix, " gestartet");
      std::string from = SortableTime(started);
      if (from.empty() || at < from) continue;
      for (size_t k = i + 1; k < lines.size() && !StartsWith(lines[k], kStartBlock); k++) {
        std::string ended = Between(lines[k], endPrefix, " beendet");
        if (ended.empty()) continue;
        std::string to = SortableTime(ended);
        if (to.empty() || at > to) break;
        section->found = true;
        section->file = path;
        section->started = started;
        section->ended = ended;
        section->lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(BlockStart(lines, i)),
                              lines.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        section->lineCount = section->lines.size();
        OutcomeScanner scan;
        for (const std::string& l : section->lines) scan.Add(l);
        section->outcome = scan.outcome();
        section->nextStarted = NextStart(lines, k + 1, schema);
        if (section->outcome.preview) {
          *section = RunLogSection();
          break;
        }
        // Generations are numbered newest first.
        for (int newer = generation - 1; newer >= 0 && section->nextStarted.empty(); newer--) {
          std::vector<std::string> later;
          if (ReadLines(newer == 0 ? logPath : LogGeneration(logPath, newer), &later))
            section->nextStarted = NextStart(later, 0, schema);
        }
        return true;
      }
    }
  }
  return false;
}

std::vector<StoredRun> FindStoredRuns(const std::string& logPath, const std::string& circle,
                                      const std::string& schema, int32_t abr) {
  std::vector<StoredRun> runs;
  const std::string startPrefix = StartPrefix(circle, schema);
  const std::string endPrefix =
      ToCp1252("LuG-Uebergabe Akr: " + circle + ", Abrnr: " + std::to_string(abr) + " am ");
  const std::string otherEnd = ToCp1252("LuG-Uebergabe Akr: " + circle + ", Abrnr: ");
  const std::string abortLine = "Abbruch wegen Fehler, Status: ";
  // Generations are numbered newest first: the oldest is read first.
  for (int generation = 9; generation >= 0; generation--) {
    std::string path = generation == 0 ? logPath : LogGeneration(logPath, generation);
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines)) continue;
    for (size_t i = 0; i < lines.size(); i++) {
      std::string started = Between(lines[i], startPrefix, " gestartet");
      std::string from = SortableTime(started);
      if (from.empty()) continue;
      for (size_t k = i + 1; k < lines.size() && !StartsWith(lines[k], kStartBlock); k++) {
        std::string ended = Between(lines[k], endPrefix, " beendet");
        bool aborted = StartsWith(lines[k], abortLine);
        // An aborted run is one of this billing when its calculation began
        // with it ("AbrNum: <abr>, Von: ..."); one that aborted before that
        // wrote no records.
        if (aborted && BilledNumber(lines, i + 1, k) != abr) break;
        if (ended.empty() && !aborted) {
          // The end line of another billing: not a run of this one.
          if (StartsWith(lines[k], otherEnd) && EndsWith(lines[k], " beendet")) break;
          continue;
        }
        StoredRun run;
        RunLogSection& s = run.section;
        s.found = true;
        s.file = path;
        s.started = started;
        s.ended = ended;
        s.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(BlockStart(lines, i)),
                       lines.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        s.lineCount = s.lines.size();
        OutcomeScanner scan;
        for (const std::string& l : s.lines) scan.Add(l);
        s.outcome = scan.outcome();
        if (s.outcome.preview) break;
        s.nextStarted = NextStart(lines, k + 1, schema);
        for (int newer = generation - 1; newer >= 0 && s.nextStarted.empty(); newer--) {
          std::vector<std::string> later;
          if (ReadLines(newer == 0 ? logPath : LogGeneration(logPath, newer), &later))
            s.nextStarted = NextStart(later, 0, schema);
        }
        run.fromSortable = from;
        run.untilSortable = aborted ? SortableTime(s.nextStarted) : SortableTime(ended);
        runs.push_back(std::move(run));
        break;
      }
    }
  }
  return runs;
}
