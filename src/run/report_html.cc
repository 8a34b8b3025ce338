// The transfer report page. Sections in reading order: the run, the
// summary, the wage types with a bar chart of their hours, the persons,
// the differences of earlier periods and interim runs, the messages of the
// run's log, and what was handed over (export files and staging tables).
// Every text that did not come from this file passes HtmlText; numbers are
// formatted here. Reads and writes no files.
#include "run/report_html.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "run/text_encoding.h"

namespace {

// Goes into the head of the page, so the report needs no separate stylesheet. The class names here
// (n, sum, summary, sub, detail, mono, note, pos, neg) are written as literals by the sections
// below; renaming one means changing both places. The print rules repeat table heads on new pages
// and keep rows unsplit.
const char* const kStyle =
    "body{font-family:sans-serif;font-size:10.5pt;color:#111;margin:1.5em}"
    "h1{font-size:16pt;margin:0 0 .2em}"
    "h2{font-size:12.5pt;border-bottom:1px solid #999;margin:1.4em 0 .4em}"
    "h3{font-size:11pt;margin:1em 0 .3em}"
    "p.sub{margin:0;color:#333}"
    "table{border-collapse:collapse;margin:.3em 0}"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}"
    "th{background:#eee}"
    ".n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "tr.sum td{font-weight:bold;background:#f4f4f4}"
    "dl.summary{display:grid;grid-template-columns:max-content auto;gap:2px 14px;margin:.3em 0}"
    "dl.summary dt{font-weight:bold}dl.summary dd{margin:0}"
    ".detail{font-family:monospace;font-size:9pt;color:#444;word-break:break-all}"
    ".mono{font-family:monospace;font-size:9pt;word-break:break-all}"
    ".note{color:#444;font-size:9.5pt}"
    "svg text{font-size:11px;font-family:sans-serif;fill:#111}"
    "svg .pos{fill:#3b6ea5}svg .neg{fill:#b5524a}"
    "footer{margin-top:2em;color:#444;font-size:9pt}"
    "@media print{body{margin:0;font-size:9.5pt}tr{break-inside:avoid}"
    "thead{display:table-header-group}h2,h3{break-after:avoid}}";

// The result holds digits, dots and perhaps a minus sign, so it can go into markup without
// HtmlText.
std::string Num(long long n) { return FormatCount(n); }

// A count with its noun, singular for one.
std::string Counted(long long n, const char* one, const char* many) {
  // Exactly 1 takes the singular; 0 takes the plural, as in "0 Warnungen".
  return FormatCount(n) + " " + (n == 1 ? one : many);
}

// yyyy.mm.dd as dd.mm.yyyy; other texts as they are.
std::string ShowDate(const std::string& d) {
  // Tests length and dot positions, not the digits: "2024.03.01" becomes "01.03.2024", while a
  // text already in that order has its dots at 2 and 5 and passes through unchanged.
  if (d.size() == 10 && d[4] == '.' && d[7] == '.')
    return d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4);
  return d;
}

// The result is plain text. Callers that build markup pass it through HtmlText; ReportSummary
// leaves that to whoever shows the summary.
std::string Period(const std::string& von, const std::string& bis) {
  // With one bound missing the range is still shown, with that side blank.
  if (von.empty() && bis.empty()) return "unbekannt";
  return ShowDate(von) + " – " + ShowDate(bis);
}

// Consists of fixed words and a number, so callers put it into markup unescaped.
std::string RunKind(const TransferReport& r) {
  if (r.lfn == 0) return "Endabrechnung";
  return "Zwischenabrechnung Nr. " + std::to_string(r.lfn);
}

// Returns plain text; RunSection escapes the result, because a non-empty value comes from outside.
std::string OrUnknown(const std::string& s) { return s.empty() ? "unbekannt" : s; }

// Adds up occurrences, not groups: two error groups with counts 3 and 4 give 7.
int Count(const TransferReport& r, LogSeverity s) {
  int n = 0;
  for (const LogMessageGroup& g : r.messages)
    if (g.severity == s) n += g.count;
  return n;
}

// Takes finished markup and does not escape it, so outside text must have gone through HtmlText
// first. Escaping here would break cells that carry tags of their own, such as the message detail.
std::string Td(const std::string& html, bool number = false) {
  return number ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// The page as it is written: text gathers in a buffer that goes to the
// sink whenever it grows past a piece, so the page is never held whole.
class HtmlOut {
 public:
  // Keeps a reference to the sink, not a copy, so the function object must outlive this one. There
  // is no flush on destruction: the last piece reaches the sink only through an explicit Flush.
  explicit HtmlOut(const std::function<bool(const std::string&)>& sink) : sink_(sink) {}
  HtmlOut& operator+=(const std::string& text) {
    buf_ += text;
    // Checked after the text is appended, so a piece may exceed the limit: 65500 buffered bytes
    // plus 100 new ones go out as one piece of 65600.
    if (buf_.size() >= kPiece) Flush();
    return *this;
  }
  // False once the sink refused a piece; nothing more is handed to it.
  bool Flush() {
    // Once false, ok_ stays false, so a later call cannot hide an earlier refusal. An empty buffer
    // does not reach the sink and just returns the state so far.
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    // Cleared after a refusal too. The sections do not check for one and keep appending, so this
    // keeps memory bounded until the end.
    buf_.clear();
    return ok_;
  }

 private:
  static const size_t kPiece = 65536;
  const std::function<bool(const std::string&)>& sink_;
  std::string buf_;
  bool ok_ = true;
};

// Meant for the literal column titles of this file; the text is not escaped.
std::string Th(const char* text, bool number = false) {
  return number ? std::string("<th class=\"n\">") + text + "</th>"
                : std::string("<th>") + text + "</th>";
}

// ---- Sections -----------------------------------------------------------------

void RunSection(const TransferReport& r, HtmlOut* h) {
  // Becomes finished markup here, because the table loop below hands the second column to Td as it
  // is. The same holds for the other rows: outside texts are escaped while the list is built.
  std::string program = r.exporter.empty()
                            ? "kein Exportprogramm (LugLgp „" + HtmlText(r.lgp) + "“)"
                            : HtmlText(r.exporter) + " (LugLgp „" + HtmlText(r.lgp) + "“)";
  std::string status = std::to_string(r.status);
  // Other status values are shown as the bare number.
  if (r.status == 98) status += " (abgeschlossen)";
  else if (r.status == 60) status += " (abgebrochen)";
  // A report made later shows the status found at that time, which may belong to a newer run of
  // the circle, hence the addition.
  if (!r.atRunEnd) status += ", Stand beim Erstellen des Berichts (letzter Lauf des Abrechnungskreises)";
  const std::pair<const char*, std::string> rows[] = {
      {"Schema", HtmlText(r.schema)},
      {"Abrechnungskreis", HtmlText(r.circle)},
      {"Abrechnung", std::to_string(r.abr)},
      {"Zeitraum", HtmlText(Period(r.von, r.bis))},
      {"Lauf", RunKind(r) + " (Lauf " + std::to_string(r.lfn) + ")"},
      {"Lohnprogramm", program},
      {"Beginn", HtmlText(OrUnknown(r.started))},
      {"Ende", HtmlText(OrUnknown(r.ended))},
      {"Laufstatus", status},
      {"Bericht erstellt", HtmlText(OrUnknown(r.createdAt)) +
                               (r.atRunEnd ? ", am Ende des Laufs" : ", nachträglich mit lug-report")},
  };
  *h += "<section id=\"lauf\"><h2>Lauf</h2><table>\n";
  for (const auto& row : rows) *h += "<tr><th>" + std::string(row.first) + "</th>" + Td(row.second) + "</tr>\n";
  *h += "</table></section>\n";
}

// ReportSummary returns plain text because lug-report prints the same pairs to standard output;
// the escaping for the page therefore happens here.
void SummarySection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"zusammenfassung\"><h2>Zusammenfassung</h2>\n<dl class=\"summary\">\n";
  for (const auto& item : ReportSummary(r))
    *h += "<dt>" + HtmlText(item.first) + "</dt><dd>" + HtmlText(item.second) + "</dd>\n";
  *h += "</dl></section>\n";
}

// Draws one horizontal bar per wage type, scaled so that the largest absolute total fills the bar
// width. Negative totals also grow to the right and are told apart by the "neg" class and the
// minus sign in the label.
void Chart(const std::vector<WageTypeTotal>& types, HtmlOut* h) {
  // The longest bar ends at 150 + 430 = 580, which leaves 140 units of the width for the hours
  // written after it.
  const int kRow = 20, kLabel = 150, kBar = 430, kWidth = 720;
  double max = 0;
  for (const WageTypeTotal& w : types) max = std::fmax(max, std::fabs(w.minutes));
  // Three wage types give 3 * 20 + 4 = 64: the rows plus a margin of 2 above and below.
  int height = static_cast<int>(types.size()) * kRow + 4;
  *h += "<svg width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
        "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
        "\" role=\"img\" aria-label=\"Stunden je Lohnart\">\n";
  int y = 2;
  for (const WageTypeTotal& w : types) {
    // With a maximum of 6000 minutes, 1500 minutes give 0.25 * 430 = 107.5, rounded to 108. The
    // test on max avoids dividing by zero when no wage type has hours, for instance when they all
    // carry days only.
    int width = max > 0 ? static_cast<int>(std::lround(std::fabs(w.minutes) / max * kBar)) : 0;
    // Text baseline of the row. In the first row y is 2, so the text stands on 16 and the bar
    // spans 5 to 19.
    std::string ys = std::to_string(y + 14);
    *h += "<text x=\"" + std::to_string(kLabel - 6) + "\" y=\"" + ys + "\" text-anchor=\"end\">" +
          HtmlText(w.lna) + "</text>";
    *h += "<rect class=\"" + std::string(w.minutes < 0 ? "neg" : "pos") + "\" x=\"" +
          std::to_string(kLabel) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
          std::to_string(width) + "\" height=\"14\"/>";
    *h += "<text x=\"" + std::to_string(kLabel + width + 6) + "\" y=\"" + ys + "\">" +
          FormatHours(w.minutes) + " h</text>\n";
    y += kRow;
  }
  *h += "</svg>\n";
}

// The sum row takes its figures from the report's own totals instead of adding up the rows. For
// persons an addition would be wrong: somebody with two wage types counts in two rows but is one
// person.
void WageTypeSection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"lohnarten\"><h2>Lohnarten</h2>\n";
  if (r.wageTypes.empty()) {
    *h += "<p>Keine Transfersätze in diesem Lauf.</p></section>\n";
    return;
  }
  *h += "<table><thead><tr>" + Th("Lohnart") + Th("Sätze", true) + Th("Personen", true) +
        Th("Stunden", true) + Th("Tage", true) + "</tr></thead><tbody>\n";
  for (const WageTypeTotal& w : r.wageTypes)
    *h += "<tr>" + Td(HtmlText(w.lna)) + Td(Num(w.records), true) + Td(Num(w.persons), true) +
          Td(FormatHours(w.minutes), true) + Td(FormatDays(w.tenths), true) + "</tr>\n";
  *h += "<tr class=\"sum\">" + Td("Summe") + Td(Num(r.records), true) +
        Td(Num(r.personsWithRecords), true) + Td(FormatHours(r.minutes), true) +
        Td(FormatDays(r.tenths), true) + "</tr>\n</tbody></table>\n";
  *h += "<h3>Stunden je Lohnart</h3>\n";
  Chart(r.wageTypes, h);
  *h += "</section>\n";
}

// Writes person lines as they come: a person's lines, then the person's
// sum row when there is more than one.
class PersonRows {
 public:
  // Relies on the lines of one person arriving next to each other. For A, A, B the sum row of A is
  // written when B arrives, and B, with a single line, gets none. The caller must call End after
  // the last line, or the last person's sum is lost.
  explicit PersonRows(HtmlOut* h) : h_(h) {}
  void Add(const PersonLine& p) {
    // Must come before the totals are reset, since End still writes the previous person's number
    // and sums.
    if (lines_ > 0 && p.pnr != pnr_) End();
    if (lines_ == 0) {
      pnr_ = p.pnr;
      records_ = 0;
      minutes_ = tenths_ = 0;
    }
    *h_ += "<tr>" + Td(HtmlText(p.pnr)) + Td(HtmlText(p.upn)) + Td(HtmlText(p.lna)) +
           Td(HtmlText(p.kst)) + Td(Num(p.records), true) + Td(FormatHours(p.minutes), true) +
           Td(FormatDays(p.tenths), true) + "</tr>\n";
    lines_++;
    records_ += p.records;
    minutes_ += p.minutes;
    tenths_ += p.tenths;
  }
  void End() {
    if (lines_ > 1)
      *h_ += "<tr class=\"sum\">" + Td("Summe " + HtmlText(pnr_)) + Td("") + Td("") + Td("") +
             Td(Num(records_), true) + Td(FormatHours(minutes_), true) +
             Td(FormatDays(tenths_), true) + "</tr>\n";
    // Marks the group as closed: the next Add starts fresh totals, and a further End writes
    // nothing.
    lines_ = 0;
  }

 private:
  HtmlOut* h_;
  std::string pnr_;
  int lines_ = 0;
  int32_t records_ = 0;
  double minutes_ = 0, tenths_ = 0;
};

// The run's records exist when its person lines do.
bool HasPersons(const TransferReport& r) {
  // With eachPerson set the lines are fetched while the page is written, so their existence has to
  // be judged from the record count known beforehand; otherwise the vector itself tells.
  return r.eachPerson ? r.records > 0 : !r.persons.empty();
}

// Returns 0, or the result of eachPerson, which also gets failedOp. WriteReportHtml abandons the
// page on anything but 0.
int PersonSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"personen\"><h2>Personen</h2>\n";
  if (!HasPersons(r)) {
    *h += "<p>Keine Transfersätze in diesem Lauf.</p></section>\n";
    return 0;
  }
  *h += "<table><thead><tr>" + Th("Person") + Th("Lohn-PersNr") + Th("Lohnart") +
        Th("Kostenstelle") + Th("Sätze", true) + Th("Stunden", true) + Th("Tage", true) +
        "</tr></thead><tbody>\n";
  PersonRows rows(h);
  int rc = 0;
  if (r.eachPerson) {
    // The callback refers to the local rows object, so it may only be called while eachPerson is
    // running.
    rc = r.eachPerson([&rows](const PersonLine& p) { rows.Add(p); }, failedOp);
  } else {
    for (const PersonLine& p : r.persons) rows.Add(p);
  }
  // Writes the sum row still pending for the last person, before the table is closed.
  rows.End();
  *h += "</tbody></table></section>\n";
  return rc;
}

// Returns finished markup for the heading of one group of difference lines; DiffRows calls it with
// the first line of the group.
std::string DiffHeading(const TransferReport& r, const DiffLine& d) {
  if (d.ofInterim) {
    // Run 2 has a single interim run before it, hence the singular; run 4 would read "1 bis 3".
    if (r.lfn == 2) return "Gegenüber der Zwischenabrechnung 1 der Abrechnung " + std::to_string(r.abr);
    if (r.lfn > 2)
      return "Gegenüber den Zwischenabrechnungen 1 bis " + std::to_string(r.lfn - 1) +
             " der Abrechnung " + std::to_string(r.abr);
    // Reached for run 0, the final billing, where lfn - 1 gives no usable upper number, so no
    // range is named.
    return "Gegenüber den Zwischenabrechnungen der Abrechnung " + std::to_string(r.abr);
  }
  std::string s = "Rückrechnung der Abrechnung " + std::to_string(d.of);
  if (!d.ofVon.empty()) s += " (" + HtmlText(Period(d.ofVon, d.ofBis)) + ")";
  return s;
}

// Writes difference lines as they come: one table per earlier period (or
// the earlier interim runs), under its heading.
class DiffRows {
 public:
  // Expects lines ordered by the billing they refer to: a return to an earlier one would open a
  // second table under the same heading. As with PersonRows, the caller finishes with End.
  DiffRows(const TransferReport& r, HtmlOut* h) : r_(r), h_(h) {}
  void Add(const DiffLine& d) {
    // The test on open_ lets the first line start a table even if its billing number equals the
    // initial 0 of of_.
    if (!open_ || d.of != of_) {
      End();
      *h_ += "<h3>" + DiffHeading(r_, d) + "</h3>\n<table><thead><tr>" + Th("Person") +
             Th("Lohnart") + Th("Stunden bisher", true) + Th("Stunden neu", true) +
             Th("Differenz", true) + Th("Tage bisher", true) + Th("Tage neu", true) +
             Th("Differenz", true) + "</tr></thead><tbody>\n";
      open_ = true;
      of_ = d.of;
    }
    *h_ += "<tr>" + Td(HtmlText(d.pnr)) + Td(HtmlText(d.lna)) +
           Td(FormatHours(d.oldMinutes), true) + Td(FormatHours(d.newMinutes), true) +
           Td(FormatHours(d.diffMinutes), true) + Td(FormatDays(d.oldTenths), true) +
           Td(FormatDays(d.newTenths), true) + Td(FormatDays(d.diffTenths), true) + "</tr>\n";
  }
  void End() {
    if (open_) *h_ += "</tbody></table>\n";
    // Makes End harmless before the first line and when called twice, so Add can call it without
    // checking.
    open_ = false;
  }

 private:
  const TransferReport& r_;
  HtmlOut* h_;
  bool open_ = false;
  int32_t of_ = 0;
};

int DiffSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"differenzen\"><h2>Differenzen</h2>\n";
  // Same choice as in HasPersons: the difference count decides when lines are streamed, the vector
  // otherwise.
  if (r.eachDiff ? r.diffRecords == 0 : r.diffs.empty()) {
    *h += "<p>Dieser Lauf enthält keine Differenzsätze.</p></section>\n";
    return 0;
  }
  *h += "<p class=\"note\">„Bisher“ ist die Summe der vor diesem Lauf übergebenen Sätze, "
        "„neu“ das Ergebnis der Neuberechnung; die Differenz wird mit diesem Lauf übergeben.</p>\n";
  DiffRows rows(r, h);
  int rc = 0;
  if (r.eachDiff) {
    rc = r.eachDiff([&rows](const DiffLine& d) { rows.Add(d); }, failedOp);
  } else {
    for (const DiffLine& d : r.diffs) rows.Add(d);
  }
  rows.End();
  *h += "</section>\n";
  return rc;
}

// Keeps three cases apart: log part not found, found without messages, and found with messages.
// Reporting the first as the second would claim a clean run without evidence.
void MessageSection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"meldungen\"><h2>Meldungen des Protokolls</h2>\n";
  if (!r.log.found) {
    *h += "<p>Der Abschnitt dieses Laufs wurde im Protokoll nicht gefunden.</p></section>\n";
    return;
  }
  *h += "<p class=\"note\">Aus " + HtmlText(r.log.file) + ", " + Num(static_cast<long long>(r.log.lineCount)) +
        " Zeilen dieses Laufs.</p>\n";
  if (r.messages.empty()) {
    *h += "<p>Keine Fehler, Abweisungen oder Warnungen.</p></section>\n";
    return;
  }
  // Sets the order of the tables on the page.
  const std::pair<LogSeverity, const char*> kinds[] = {
      {LogSeverity::Error, "Fehler"},
      {LogSeverity::Refusal, "Abgewiesen"},
      {LogSeverity::Warning, "Warnungen"}};
  for (const auto& kind : kinds) {
    // Leaves out the heading and table of a kind without messages.
    if (Count(r, kind.first) == 0) continue;
    *h += "<h3>" + std::string(kind.second) + "</h3>\n<table><thead><tr>" + Th("Anzahl", true) +
          Th("Meldung") + "</tr></thead><tbody>\n";
    // Goes through the whole list once per kind, so messages of a kind keep their order from
    // r.messages.
    for (const LogMessageGroup& g : r.messages) {
      if (g.severity != kind.first) continue;
      std::string text = HtmlText(g.text);
      if (!g.detail.empty()) text += "<div class=\"detail\">" + HtmlText(g.detail) + "</div>";
      *h += "<tr>" + Td(Num(g.count), true) + Td(text) + "</tr>\n";
    }
    *h += "</tbody></table>\n";
  }
  *h += "</section>\n";
}

void HandOverSection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"uebergabe\"><h2>Übergeben</h2>\n<h3>Exportdateien</h3>\n";
  *h += "<p class=\"note\">Ordner " + HtmlText(r.exportDir) + "</p>\n";
  // Has to be tested before the empty list, because unknown files must not be presented as no
  // files. ReportSummary uses the same order.
  if (!r.filesKnown) {
    *h += "<p>Die Exportdateien dieses Laufs sind nicht bestimmbar: sein Zeitraum ist im "
          "Protokoll nicht zu finden.</p>\n";
  } else if (r.files.empty()) {
    *h += r.atRunEnd ? "<p>Dieser Lauf hat keine Exportdatei geschrieben.</p>\n"
                     : "<p>Keine Exportdatei dieses Laufs liegt mehr unverändert im Ordner.</p>\n";
  } else {
    if (!r.atRunEnd)
      *h += "<p class=\"note\">Dateien, die während des Laufs geschrieben und seither nicht "
            "ersetzt wurden.</p>\n";
    *h += "<table><thead><tr>" + Th("Datei") + Th("Bytes", true) + Th("Zeilen", true) +
          Th("Geändert") + Th("SHA-256") + "</tr></thead><tbody>\n";
    for (const ExportFileInfo& f : r.files)
      *h += "<tr>" + Td(HtmlText(f.name)) + Td(Num(f.size), true) + Td(Num(f.lines), true) +
            Td(HtmlText(f.modified)) + "<td class=\"mono\">" + HtmlText(f.sha256) + "</td></tr>\n";
    *h += "</tbody></table>\n";
  }
  *h += "<h3>Stagingtabellen</h3>\n";
  if (r.staging.empty()) {
    *h += "<p>Das Lohnprogramm wird ohne Stagingtabelle beliefert.</p>\n";
  } else {
    *h += "<p class=\"note\">Zeilen beim Erstellen des Berichts (die Tabellen sammeln über "
          "Läufe, solange die Schnittstelle nicht geleert wird).</p>\n<table><thead><tr>" +
          Th("Tabelle") + Th("Zeilen", true) + "</tr></thead><tbody>\n";
    // A table that could not be counted shows words in place of a number, so it is not mistaken
    // for an empty one.
    for (const StagingCount& c : r.staging)
      *h += "<tr>" + Td(HtmlText(c.table)) + Td(c.readable ? Num(c.rows) : "nicht lesbar", true) +
            "</tr>\n";
    *h += "</tbody></table>\n";
  }
  *h += "</section>\n";
}

}  // namespace

// Escapes both kinds of quotes as well, so the result fits element content and quoted attribute
// values.
std::string HtmlText(const std::string& text) {
  // Conversion comes first so that the loop sees UTF-8. There the bytes of multi-byte characters
  // are all 0x80 or above and cannot be taken for one of the characters escaped below.
  std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 16);
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters except tab, line breaks included, become the replacement character
        // U+FFFD, written as its three UTF-8 bytes. The cast matters where char is signed: bytes
        // from 0x80 up would be negative and count as below 0x20.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
  return out;
}

std::string FormatCount(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A dot goes where the digits left are a multiple of three: for 1234567 before positions 1 and
    // 4, giving 1.234.567. The test i > 0 keeps 123 from becoming ".123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

namespace {

// value / 10^decimals, rounded, with German separators.
std::string Decimal(long long scaled, int decimals) {
  // Supports two decimals or one; a value other than 2 is treated as 1.
  long long unit = decimals == 2 ? 100 : 10;
  // Splits the absolute value and adds the sign once at the end. Otherwise -5 with two decimals,
  // whose whole part is 0, would lose its minus; it gives "-0,05".
  long long whole = std::llabs(scaled) / unit, part = std::llabs(scaled) % unit;
  char frac[8];
  // The padding keeps a leading zero: 705 becomes "7,05", not "7,5".
  snprintf(frac, sizeof frac, decimals == 2 ? "%02lld" : "%01lld", part);
  return (scaled < 0 ? "-" : "") + FormatCount(whole) + "," + frac;
}

}  // namespace

// 100 minutes are 1.666 hours, scaled and rounded to 167, shown as "1,67". Each figure is rounded
// by itself, so shown rows need not add up to the shown sum: three times 20 minutes read 0,33
// each, but the total reads 1,00.
std::string FormatHours(double minutes) { return Decimal(std::llround(minutes / 60.0 * 100.0), 2); }

// The input already counts tenths, so 25 gives "2,5".
std::string FormatDays(double tenths) { return Decimal(std::llround(tenths), 1); }

// Builds label and value pairs in display order, as plain unescaped text, for both the page and
// the output of lug-report. Markup must not be added here, since it would appear literally in
// both.
std::vector<std::pair<std::string, std::string>> ReportSummary(const TransferReport& r) {
  std::vector<std::pair<std::string, std::string>> s;
  s.emplace_back("Lauf", "Abrechnungskreis " + r.circle + ", Abrechnung " + std::to_string(r.abr) +
                             " (" + Period(r.von, r.bis) + "), " + RunKind(r));
  s.emplace_back("Personen", Num(r.personsComputed) + " berechnet, " + Num(r.personsWithRecords) +
                                 " mit Transfersätzen");
  std::string records =
      Num(r.records) + ", davon " + Counted(r.diffRecords, "Differenzsatz", "Differenzsätze");
  // Mentioned only when there are any, unlike the difference records, which are shown even as 0.
  if (r.excludedRecords > 0)
    records += ", " + Num(r.excludedRecords) + " von der Übergabe ausgeschlossen";
  s.emplace_back("Transfersätze", records);
  s.emplace_back("Stunden", FormatHours(r.minutes));
  s.emplace_back("Tage", FormatDays(r.tenths));
  s.emplace_back("Meldungen",
                 r.log.found ? Num(Count(r, LogSeverity::Error)) + " Fehler, " +
                                   Num(Count(r, LogSeverity::Refusal)) + " abgewiesen, " +
                                   Counted(Count(r, LogSeverity::Warning), "Warnung", "Warnungen")
                             : "Protokollabschnitt nicht gefunden");
  std::string files;
  if (!r.filesKnown) {
    files = "nicht bestimmbar";
  } else if (r.files.empty()) {
    files = r.atRunEnd ? "keine" : "keine mehr unverändert im Ordner";
  } else {
    for (const ExportFileInfo& f : r.files)
      files += (files.empty() ? "" : ", ") + f.name + " (" + Counted(f.lines, "Zeile", "Zeilen") + ")";
  }
  s.emplace_back("Exportdateien", files);
  // The line is dropped altogether when no staging tables are listed.
  if (!r.staging.empty()) {
    std::string tables;
    for (const StagingCount& c : r.staging)
      tables += (tables.empty() ? "" : ", ") + c.table + " (" +
                (c.readable ? Num(c.rows) : std::string("nicht lesbar")) + ")";
    s.emplace_back("Stagingtabellen", tables);
  }
  return s;
}

// Writes the page piece by piece and returns 0, or -1 when reading lines failed or the sink
// refused a piece. By then earlier pieces may have reached the sink, so on -1 the caller holds an
// incomplete page. failedOp is handed only to the line readers; a refusal by the sink does not set
// it here.
int WriteReportHtml(const TransferReport& r, const std::function<bool(const std::string&)>& sink,
                    const char** failedOp) {
  HtmlOut out(sink);
  HtmlOut* h = &out;
  std::string title = "Übergabebericht Abrechnungskreis " + HtmlText(r.circle) + ", Abrechnung " +
                      std::to_string(r.abr) + ", " + RunKind(r);
  *h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  *h += "<header><h1>Übergabebericht Lohn und Gehalt</h1>\n<p class=\"sub\">Abrechnungskreis " +
        HtmlText(r.circle) + " · Abrechnung " + std::to_string(r.abr) + " · " +
        HtmlText(Period(r.von, r.bis)) + " · " + RunKind(r) + "</p></header>\n";
  RunSection(r, h);
  SummarySection(r, h);
  WageTypeSection(r, h);
  // The || stops at the first failure, so the difference query does not run after a failed person
  // query and cannot overwrite its failedOp. Text still buffered is dropped.
  if (PersonSection(r, h, failedOp) != 0 || DiffSection(r, h, failedOp) != 0) return -1;
  MessageSection(r, h);
  HandOverSection(r, h);
  *h += "<footer>Alle Zahlen stammen aus den gespeicherten Transfersätzen (Zta331Zk1) der "
        "Abrechnung " +
        std::to_string(r.abr) + ", Lauf " + std::to_string(r.lfn) +
        ", und den Summenzeilen (Zta331Zk2) der Abrechnung; Stunden aus Minuten, Tage aus "
        "Zehnteltagen.</footer>\n</body>\n</html>\n";
  // Sends the rest and also reports a refusal from any earlier piece, since the sections return
  // none.
  return out.Flush() ? 0 : -1;
}

// Collects the pieces into one string, so unlike WriteReportHtml it holds the whole page in
// memory.
std::string RenderReportHtml(const TransferReport& r) {
  std::string page;
  const char* failedOp = "";
  WriteReportHtml(
      r, [&page](const std::string& piece) { page += piece; return true; }, &failedOp);
  return page;
}
