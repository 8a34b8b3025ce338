// The transfer report page. Sections in reading order: the marks of a
// preview and of a forced rerun, the outcome, the run, the summary, the
// wage types with a bar chart of their hours, the persons, the differences
// of earlier periods and interim runs, the messages of the run's log, and
// what was handed over (export files and staging tables).
// Every text that did not come from this file passes HtmlText; numbers are
// formatted here. Reads and writes no files.
#include "report/report_html.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/text_encoding.h"

namespace {

// Hands every person line (difference line) of the report to take: from its
// row source when it has one, else from its vector. 0, or the row source's
// -1 with *failedOp naming the read.
int EachPerson(const TransferReport& r, const TransferReport::PersonSink& take,
               const char** failedOp) {
  // A row source takes precedence over the vector. Both must hand over a person's lines one after
  // another, because PersonRows and PersonSums close a person as soon as the number changes.
  if (r.eachPerson) return r.eachPerson(take, failedOp);
  for (const PersonLine& p : r.persons) take(p);
  return 0;
}

int EachDiff(const TransferReport& r, const TransferReport::DiffSink& take,
             const char** failedOp) {
  // The same choice as in EachPerson. The lines of one earlier billing have to come together,
  // since DiffRows begins a new table whenever the billing changes.
  if (r.eachDiff) return r.eachDiff(take, failedOp);
  for (const DiffLine& d : r.diffs) take(d);
  return 0;
}

int EachUnmapped(const TransferReport& r, const TransferReport::UnmappedSink& take,
                 const char** failedOp) {
  // Here the order of the lines matters to the reader alone: UnmappedSection adds them up by
  // account in a map.
  if (r.eachUnmapped) return r.eachUnmapped(take, failedOp);
  for (const UnmappedPersonLine& l : r.unmappedPersons) take(l);
  return 0;
}

// Tables of class c and d are written with bare cells to stay short, so their numbers are aligned
// by column position: from the third column in c, from the second in d. A text column inserted
// there needs its selector changed too. The other tables mark number cells with class n.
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
    "table.c td:nth-child(n+3){text-align:right;white-space:nowrap}"
    "table.d td:nth-child(n+2){text-align:right;white-space:nowrap}"
    ".verdict{border:2px solid #3b6ea5;padding:.4em .8em;margin:.6em 0}"
    ".verdict.abort{border-color:#b5524a;background:#fbeeed}"
    ".verdict p{margin:.2em 0}"
    ".mark{border:2px solid #a5803b;background:#fdf6e7;padding:.4em .8em;margin:.6em 0}"
    ".mark p{margin:.2em 0}"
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

std::string Num(long long n) { return FormatCount(n); }

// A count with its noun, singular for one.
std::string Counted(long long n, const char* one, const char* many) {
  // Zero takes the plural: 1 gives "1 Satz", 0 gives "0 Sätze", 1200 gives "1.200 Sätze".
  return FormatCount(n) + " " + (n == 1 ? one : many);
}

// yyyy.mm.dd as dd.mm.yyyy; other texts as they are.
std::string ShowDate(const std::string& d) {
  // Only the length and the two points are tested, so 2024.03.01 becomes 01.03.2024, and an empty
  // text or another form passes through unchanged.
  if (d.size() == 10 && d[4] == '.' && d[7] == '.')
    return d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4);
  return d;
}

// Unknown means both ends are missing; with one end given, the other side of the dash stays blank.
// The result is plain text, so callers that write it to the page pass it through HtmlText.
std::string Period(const std::string& von, const std::string& bis) {
  if (von.empty() && bis.empty()) return "unbekannt";
  return ShowDate(von) + " – " + ShowDate(bis);
}

// Run 0 is the final billing and other numbers are interim runs. The text holds nothing from
// outside, so it may go to the page without escaping.
std::string RunKind(const TransferReport& r) {
  if (r.lfn == 0) return "Endabrechnung";
  return "Zwischenabrechnung Nr. " + std::to_string(r.lfn);
}

std::string OrUnknown(const std::string& s) { return s.empty() ? "unbekannt" : s; }

// Adds the messages, not the groups: two error groups with counts 3 and 2 give 5. MessageSection
// also uses a result of 0 to leave out a heading.
int Count(const TransferReport& r, LogSeverity s) {
  int n = 0;
  for (const LogMessageGroup& g : r.messages)
    if (g.severity == s) n += g.count;
  return n;
}

// Takes finished HTML and doesn't escape it. That lets a cell hold markup, as the messages do, but
// text from the database, the log or a file has to pass HtmlText before it comes here.
std::string Td(const std::string& html, bool number = false) {
  return number ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// The page as it is written: text gathers in a buffer that goes to the
// sink whenever it grows past a piece, so the page is never held whole.
class HtmlOut {
 public:
  // Keeps a reference to the sink, not a copy, so the function object must live as long as this
  // writer.
  explicit HtmlOut(const std::function<bool(const std::string&)>& sink) : sink_(sink) {}
  HtmlOut& operator+=(const std::string& text) {
    buf_ += text;
    // kPiece is a threshold, not a largest size: text is added whole before the test, so 65000
    // buffered bytes plus 1000 go out as one piece of 66000.
    if (buf_.size() >= kPiece) Flush();
    return *this;
  }
  // False once the sink refused a piece; nothing more is handed to it.
  bool Flush() {
    // ok_ never returns to true once the sink has refused. The buffer is emptied even then, so the
    // sections may go on writing without the memory growing, and the last Flush still reports the
    // refusal.
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    buf_.clear();
    return ok_;
  }

 private:
  static const size_t kPiece = 65536;
  const std::function<bool(const std::string&)>& sink_;
  std::string buf_;
  bool ok_ = true;
};

// Like Td, it writes its text unescaped; the callers pass fixed headings from this file.
std::string Th(const char* text, bool number = false) {
  return number ? std::string("<th class=\"n\">") + text + "</th>"
                : std::string("<th>") + text + "</th>";
}

// ---- Sections -----------------------------------------------------------------

// The marks above everything else: a preview, whose numbers and files
// never reached payroll, and a forced rerun of a final billing that a
// later one had built on.
void MarkSection(const TransferReport& r, HtmlOut* h) {
  if (r.preview) {
    *h += "<section id=\"vorschau\" class=\"mark\"><p><strong>Vorschau: nichts wurde an das "
          "Lohnprogramm übergeben, die Datenbank ist unverändert.</strong></p>\n<p>Die Zahlen "
          "sind die der Vorschau, gelesen, bevor sie zurückgenommen wurde; ihre Dateien liegen "
          "nur im Ordner " +
          HtmlText(r.exportDir) + ".</p></section>\n";
  }
  // forcedOver holds the number of the later final billing, with 0 for none. The mark is
  // independent of the preview mark, so a page can carry both.
  if (r.log.outcome.forcedOver != 0) {
    *h += "<section id=\"erzwungen\" class=\"mark\"><p><strong>Erzwungene Wiederholung (/F): "
          "die spätere Endabrechnung " +
          std::to_string(r.log.outcome.forcedOver) + " des Abrechnungskreises " +
          HtmlText(r.circle) +
          " war bereits übergeben, als diese Abrechnung neu berechnet wurde.</strong></p>"
          "</section>\n";
  }
}

void RunSection(const TransferReport& r, HtmlOut* h) {
  std::string program = r.exporter.empty()
                            ? "kein Exportprogramm (LugLgp „" + HtmlText(r.lgp) + "“)"
                            : HtmlText(r.exporter) + " (LugLgp „" + HtmlText(r.lgp) + "“)";
  std::string status = std::to_string(r.status);
  // 98 is the one status that counts as finished, the same test as in ReportAborted; the two must
  // stay alike or this row would contradict the verdict.
  if (r.status == 98) status += " (abgeschlossen)";
  else status += " (abgebrochen)";
  // An unknown status replaces the number altogether, so a meaningless value is not shown. Of the
  // two additions the log remark comes first: a report made after the run names the log as its
  // source even for a preview.
  if (!r.statusKnown) status = "unbekannt (Abschnitt des Laufs im Protokoll nicht gefunden)";
  else if (!r.atRunEnd) status += ", laut Protokollabschnitt dieses Laufs";
  else if (r.preview) status += ", Vorschau: nicht gespeichert";
  // The second part of each row is finished HTML, as the loop hands it to Td unchanged. A new row
  // with outside text needs its own HtmlText; numbers and RunKind do without.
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

// The top of the page: whether what the run computed reached payroll,
// what the payroll program left out by its rule, the values cut to their
// fields, and (lug-report) the runs that wrote the records.
void VerdictSection(const TransferReport& r, HtmlOut* h) {
  // An unknown status is not an abort, so the box then keeps its ordinary colour and the first
  // branch below says that the outcome is not known.
  bool aborted = ReportAborted(r);
  *h += std::string("<section id=\"ergebnis\" class=\"verdict") + (aborted ? " abort" : "") + "\">\n";
  // The order of the branches matters. An unknown status and an abort are settled first; only
  // after them may the text say that everything, or not everything, was handed over. An aborted
  // run with an empty leftOut would otherwise read as complete.
  if (!r.statusKnown) {
    *h += "<p><strong>Ob dieser Lauf abgeschlossen wurde, ist nicht bekannt: sein Abschnitt "
          "im Protokoll wurde nicht gefunden.</strong></p>\n";
  } else if (aborted) {
    *h += "<p><strong>Lauf abgebrochen (Status " + std::to_string(r.status) +
          "): nichts wurde an das Lohnprogramm übergeben.</strong></p>\n";
    const std::string& stop = r.log.outcome.stopLine;
    *h += "<p>Abgebrochen wegen: " +
          (stop.empty() ? std::string("(Meldung im Protokoll nicht gefunden)")
                        : "<span class=\"mono\">" + HtmlText(stop) + "</span>") +
          "</p>\n";
  } else if (r.leftOut.empty()) {
    *h += r.preview ? "<p><strong>Alles Berechnete würde übergeben.</strong></p>\n"
                    : "<p><strong>Alles Berechnete wurde übergeben.</strong></p>\n";
  } else {
    // LeftOutLine holds hours while FormatHours wants minutes, hence the factor 60 here and in the
    // table below: 1.5 hours go in as 90 minutes and come out as "1,50".
    long long records = 0;
    double hours = 0;
    for (const LeftOutLine& l : r.leftOut) {
      records += l.records;
      hours += l.hours;
    }
    *h += std::string(r.preview ? "<p><strong>Nicht alles Berechnete würde übergeben: "
                                : "<p><strong>Nicht alles Berechnete wurde übergeben: ") +
          Counted(records, "Satz", "Sätze") + " (" + FormatHours(hours * 60.0) +
          (r.preview ? " Std.) würde das Lohnprogramm nach seiner Regel nicht übernehmen."
                     : " Std.) hat das Lohnprogramm nach seiner Regel nicht übernommen.") +
          "</strong></p>\n";
  }
  const BookedTotals& booked = r.log.outcome.booked;
  // Missed time is mentioned only when the run reconciled its bookings and logged at least one
  // account. UnmappedSection, the target of the link, shows its details under the same conditions.
  if (booked.known && !r.log.outcome.unmapped.empty())
    *h += "<p>Gebuchte Zeit, die keine Zuordnungszeile übernimmt: " +
          FormatHours(booked.missedHours * 60.0) + " Std. (" +
          Counted(static_cast<long long>(r.log.outcome.unmapped.size()), "Konto", "Konten") +
          "), siehe <a href=\"#nicht-uebertragen\">Nicht übertragen</a>.</p>\n";
  // Depends on leftOut alone, not on the branch taken above.
  if (!r.leftOut.empty()) {
    *h += "<h3>Nicht übergeben (Regel des Lohnprogramms " + HtmlText(r.exporter) +
          ")</h3>\n<table><thead><tr>" + Th("Art") + Th("Sätze", true) + Th("Stunden", true) +
          "</tr></thead><tbody>\n";
    for (const LeftOutLine& l : r.leftOut)
      *h += "<tr>" + Td(HtmlText(l.what)) + Td(Num(l.records), true) +
            Td(FormatHours(l.hours * 60.0), true) + "</tr>\n";
    *h += "</tbody></table>\n";
  }
  if (!r.log.outcome.cuts.empty()) {
    *h += "<h3>Gekürzte Werte</h3>\n<table><thead><tr>" + Th("Feld") + Th("Wert") +
          Th("Übergeben als") + Th("Sätze", true) + "</tr></thead><tbody>\n";
    for (const CutLine& c : r.log.outcome.cuts)
      *h += "<tr>" + Td(HtmlText(c.field)) + Td(HtmlText(c.from)) + Td(HtmlText(c.to)) +
            Td(Num(c.records), true) + "</tr>\n";
    *h += "</tbody></table>\n";
  }
  // A single run without a filter is the plain case and needs no list. Several runs, or one
  // limited to certain persons, are listed because the stored records then don't come from one
  // full run.
  if (r.writers.size() > 1 || (r.writers.size() == 1 && !r.writers[0].filter.empty())) {
    *h += "<h3>Läufe, die die Sätze dieser Abrechnung geschrieben haben</h3>\n<ul>\n";
    for (const WritingRun& w : r.writers) {
      std::string item = "Lauf vom " + HtmlText(w.started);
      if (!w.ended.empty()) item += " bis " + HtmlText(w.ended);
      item += " (Status " + std::to_string(w.status) + ")";
      if (!w.filter.empty()) item += ", Filter auf Pnr " + HtmlText(w.filter);
      item += ": " + Counted(w.records, "Satz", "Sätze");
      *h += "<li>" + item + "</li>\n";
    }
    *h += "</ul>\n<p class=\"note\">Dieser Bericht zeigt den letzten dieser Läufe.</p>\n";
  }
  *h += "</section>\n";
}

void SummarySection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"zusammenfassung\"><h2>Zusammenfassung</h2>\n<dl class=\"summary\">\n";
  // ReportSummary returns plain text for use outside the page as well, so labels and values are
  // escaped here.
  for (const auto& item : ReportSummary(r))
    *h += "<dt>" + HtmlText(item.first) + "</dt><dd>" + HtmlText(item.second) + "</dd>\n";
  *h += "</dl></section>\n";
}

// Draws one row per wage type: the name right-aligned before x 150, a bar of at most 430 pixels,
// then the hours. The longest bar ends at 580, which leaves its hours 134 pixels up to the width
// of 720. Three wage types give a height of 3 * 20 + 4 = 64.
void Chart(const std::vector<WageTypeTotal>& types, HtmlOut* h) {
  const int kRow = 20, kLabel = 150, kBar = 430, kWidth = 720;
  double max = 0;
  // The scale follows the largest absolute value, so a large negative total cannot run out of the
  // picture.
  for (const WageTypeTotal& w : types) max = std::fmax(max, std::fabs(w.minutes));
  int height = static_cast<int>(types.size()) * kRow + 4;
  *h += "<svg width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
        "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
        "\" role=\"img\" aria-label=\"Stunden je Lohnart\">\n";
  int y = 2;
  for (const WageTypeTotal& w : types) {
    // With a maximum of 6000 minutes, -1500 gives 1500 / 6000 * 430 = 107.5, rounded to 108.
    // Negative bars run to the right too and differ by their class. When all totals are 0 the test
    // of max avoids a division by zero and the bars have no width.
    int width = max > 0 ? static_cast<int>(std::lround(std::fabs(w.minutes) / max * kBar)) : 0;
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

void WageTypeSection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"lohnarten\"><h2>Lohnarten</h2>\n";
  // Leaves before the table and the chart, and so has to close the section itself; the other early
  // returns of the sections do the same.
  if (r.wageTypes.empty()) {
    *h += "<p>Keine Transfersätze in diesem Lauf.</p></section>\n";
    return;
  }
  // The factor column appears when the payroll program weights a wage type
  // (Raet, Perman), the amount column when it takes amounts (sage).
  bool factors = false, amounts = r.amount != 0;
  // One wage type is enough to bring in a column for the whole table. The single amounts are
  // looked at besides the total because they can cancel out: 50 and -50 add up to 0, yet both
  // should be shown.
  for (const WageTypeTotal& w : r.wageTypes) {
    factors = factors || w.factor != 1;
    amounts = amounts || w.amount != 0;
  }
  if (factors)
    *h += "<p class=\"note\">Stunden und Tage mit dem Faktor der Zuordnung (Lu1Mog), wie an " +
          HtmlText(r.exporter) + " übergeben.</p>\n";
  *h += "<table><thead><tr>" + Th("Lohnart") + Th("Sätze", true) + Th("Personen", true) +
        Th("Stunden", true) + Th("Tage", true) + (factors ? Th("Faktor", true) : "") +
        (amounts ? Th("Betrag", true) : "") + "</tr></thead><tbody>\n";
  // The optional cells follow the same two flags as the headings. The sum row below takes its
  // figures from the report and doesn't add up the column, which matters for persons: someone with
  // two wage types would count twice. Its factor cell stays blank to keep the amount in its
  // column.
  for (const WageTypeTotal& w : r.wageTypes)
    *h += "<tr>" + Td(HtmlText(w.lna)) + Td(Num(w.records), true) + Td(Num(w.persons), true) +
          Td(FormatHours(w.minutes), true) + Td(FormatDays(w.tenths), true) +
          (factors ? Td(FormatFactor(w.factor), true) : "") +
          (amounts ? Td(FormatAmount(w.amount), true) : "") + "</tr>\n";
  *h += "<tr class=\"sum\">" + Td("Summe") + Td(Num(r.records), true) +
        Td(Num(r.personsWithRecords), true) + Td(FormatHours(r.minutes), true) +
        Td(FormatDays(r.tenths), true) + (factors ? Td("") : "") +
        (amounts ? Td(FormatAmount(r.amount), true) : "") + "</tr>\n</tbody></table>\n";
  *h += "<h3>Stunden je Lohnart</h3>\n";
  Chart(r.wageTypes, h);
  *h += "</section>\n";
}

// Booked, transferred and not transferred hours side by side, then the
// accounts whose bookings no mapping line takes (as the run logged them)
// and their person lines (as the database holds them now). The person
// lines of an account that do not add up to what the run logged are named
// below them: its bookings changed since the run.
int UnmappedSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"nicht-uebertragen\"><h2>Nicht übertragen</h2>\n";
  const RunOutcome& o = r.log.outcome;
  // Three cases end the section early, from least to most known: no log section, a run that didn't
  // reconcile its bookings, and a run where nothing was missed. Past them the figures in o are
  // valid and unmapped has at least one line.
  if (!r.log.found) {
    *h += "<p>Nicht bestimmbar: der Abschnitt dieses Laufs wurde im Protokoll nicht "
          "gefunden.</p></section>\n";
    return 0;
  }
  if (!o.booked.known) {
    *h += "<p>Dieser Lauf hat seine Buchungen nicht abgeglichen: seine Berechnung kam nicht "
          "zu ihrem Ende, oder er stammt von einem älteren Programmstand.</p></section>\n";
    return 0;
  }
  *h += "<p class=\"note\">Gebucht ist, was die berechneten Personen im Zeitraum auf ihren "
        "Zeitkonten haben (Zta331Zkb: die Monatswerte eines Kontos, ohne sie seine Tageswerte; "
        "Buchungen ohne Minuten zählen nicht). Übertragen sind die Stunden der Transfersätze, "
        "die das Lohnprogramm erhält, auch Salden, Folgemonate und Differenzen. Nicht "
        "übertragen sind Buchungen, die keine Zuordnungszeile der Schnittstelle "
        "übernimmt.</p>\n";
  *h += "<table><thead><tr>" + Th("Stunden gebucht", true) + Th("Stunden übertragen", true) +
        Th("Stunden nicht übertragen", true) + "</tr></thead><tbody>\n<tr>" +
        Td(FormatHours(o.booked.hours * 60.0), true) +
        Td(ReportAborted(r) ? "nichts (Lauf abgebrochen)" : FormatHours(r.minutes), true) +
        Td(FormatHours(o.booked.missedHours * 60.0), true) + "</tr>\n</tbody></table>\n";
  if (o.unmapped.empty()) {
    *h += "<p>Jede gebuchte Minute der " +
          Counted(o.booked.persons, "Person mit Buchungen", "Personen mit Buchungen") +
          " übernimmt eine Zuordnungszeile der Schnittstelle.</p></section>\n";
    return 0;
  }
  *h += "<h3>Je Konto</h3>\n<table><thead><tr>" + Th("Konto") + Th("Grund") +
        Th("Personen", true) + Th("Buchungen", true) + Th("Stunden", true) +
        "</tr></thead><tbody>\n";
  // Bookings and hours are added while the rows are written. Persons get no total, since one
  // person may be missing time on several accounts.
  long long bookings = 0;
  double hours = 0;
  for (const UnmappedLine& l : o.unmapped) {
    *h += "<tr>" + Td(HtmlText(l.zkt)) + Td(HtmlText(l.reason)) + Td(Num(l.persons), true) +
          Td(Num(l.bookings), true) + Td(FormatHours(l.hours * 60.0), true) + "</tr>\n";
    bookings += l.bookings;
    hours += l.hours;
  }
  *h += "<tr class=\"sum\">" + Td("Summe") + Td("") + Td("") + Td(Num(bookings), true) +
        Td(FormatHours(hours * 60.0), true) + "</tr>\n</tbody></table>\n";
  *h += "<h3>Je Person und Konto</h3>\n<table class=\"c\"><thead><tr>" + Th("Person") +
        Th("Konto") + Th("Buchungen", true) + Th("Stunden", true) + "</tr></thead><tbody>\n";
  // Minutes, not hours, so that the database lines and the converted log lines can be compared in
  // one unit.
  struct Sum {
    long long bookings = 0;
    double minutes = 0;
  };
  std::map<std::string, Sum> sums;
  // One pass over the lines both writes the rows and adds them up by account, so a row source is
  // read once and the lines are never held. The cells are written without end tags, and their
  // alignment comes from class c.
  int rc = EachUnmapped(
      r,
      [h, &sums](const UnmappedPersonLine& l) {
        *h += "<tr><td>" + HtmlText(l.pnr) + "<td>" + HtmlText(l.zkt) + "<td>" + Num(l.bookings) +
              "<td>" + FormatHours(l.minutes) + "\n";
        // The log names accounts in UTF-8. Converting the database's account gives both maps the
        // same keys; otherwise an account with an umlaut could look changed.
        Sum& s = sums[ToUtf8(l.zkt)];
        s.bookings += l.bookings;
        s.minutes += l.minutes;
      },
      failedOp);
  *h += "</tbody></table>\n";
  // The run's lines of one account, of every interface, against the
  // person lines of today.
  std::map<std::string, Sum> logged;
  // An account may have several logged lines. With 2 bookings of 1.5 hours and 1 of 0.5 hours,
  // logged holds 3 bookings and 120 minutes.
  for (const UnmappedLine& l : o.unmapped) {
    logged[l.zkt].bookings += l.bookings;
    logged[l.zkt].minutes += l.hours * 60.0;
  }
  std::string changed;
  int changedCount = 0;
  for (const auto& a : logged) {
    // An account without person lines today gets an empty sum here, and so differs from what was
    // logged. Hours are compared as they are printed, because the logged ones went through hours
    // and back: tiny rounding differences, and any the page couldn't show, don't count as a
    // change.
    const Sum& now = sums[a.first];
    if (now.bookings == a.second.bookings && FormatHours(now.minutes) == FormatHours(a.second.minutes))
      continue;
    changed += (changed.empty() ? "" : ", ") + HtmlText(a.first);
    changedCount++;
  }
  if (changedCount > 0)
    *h += std::string("<p class=\"note\">Die Buchungen ") +
          (changedCount == 1 ? "des Kontos " : "der Konten ") + changed +
          " haben sich seit dem Lauf geändert: die Zeilen je Person zeigen den heutigen "
          "Stand, die Summen je Konto den des Laufs.</p>\n";
  *h += "</section>\n";
  // After a failed read the table and the section are still closed, but rc carries the failure to
  // WriteReportHtml, which then stops.
  return rc;
}

// Writes person lines as they come: a person's lines, then the person's
// sum row when there is more than one.
class PersonRows {
 public:
  // amounts has to be the same condition the caller used for its heading, or the cells would shift
  // against the columns.
  PersonRows(HtmlOut* h, bool amounts) : h_(h), amounts_(amounts) {}
  // The lines must come grouped by person. For A, A, B the third call finds a new number and lets
  // End write the sum of A before B's first row; B, with a single line, gets no sum row.
  void Add(const PersonLine& p) {
    if (lines_ > 0 && p.pnr != pnr_) End();
    // lines_ is 0 at the very start and after End, so this one test covers both the first person
    // and a change of person.
    if (lines_ == 0) {
      pnr_ = p.pnr;
      records_ = 0;
      minutes_ = tenths_ = amount_ = 0;
    }
    *h_ += "<tr>" + Td(HtmlText(p.pnr)) + Td(HtmlText(p.upn)) + Td(HtmlText(p.lna)) +
           Td(HtmlText(p.kst)) + Td(Num(p.records), true) + Td(FormatHours(p.minutes), true) +
           Td(FormatDays(p.tenths), true) + (amounts_ ? Td(FormatAmount(p.amount), true) : "") +
           "</tr>\n";
    lines_++;
    records_ += p.records;
    minutes_ += p.minutes;
    tenths_ += p.tenths;
    amount_ += p.amount;
  }
  // The caller has to call this once after the last line, as no further change of person would
  // close the last group. Without lines it writes nothing.
  void End() {
    if (lines_ > 1)
      *h_ += "<tr class=\"sum\">" + Td("Summe " + HtmlText(pnr_)) + Td("") + Td("") + Td("") +
             Td(Num(records_), true) + Td(FormatHours(minutes_), true) +
             Td(FormatDays(tenths_), true) + (amounts_ ? Td(FormatAmount(amount_), true) : "") +
             "</tr>\n";
    lines_ = 0;
  }

 private:
  HtmlOut* h_;
  bool amounts_;
  std::string pnr_;
  int lines_ = 0;
  int32_t records_ = 0;
  double minutes_ = 0, tenths_ = 0, amount_ = 0;
};

// The run's records exist when its person lines do.
bool HasPersons(const TransferReport& r) {
  // With a row source the vector may be empty although there are lines, and asking the source
  // would start a read; the record count answers instead.
  return r.eachPerson ? r.records > 0 : !r.persons.empty();
}

// One compact row per person (the sums of the person's lines); the lines
// themselves are on the second page.
class PersonSums {
 public:
  // amounts must match the heading here too, as in PersonRows.
  PersonSums(HtmlOut* h, bool amounts) : h_(h), amounts_(amounts) {}
  // Only gathers and writes nothing itself; the row of a person appears when the next one begins
  // or the caller calls End. Lines of one person that came apart would give two rows.
  void Add(const PersonLine& p) {
    if (open_ && p.pnr != pnr_) End();
    if (!open_) {
      // The payroll number is that of the person's first line; later lines add to the sums but
      // don't change it.
      pnr_ = p.pnr;
      upn_ = p.upn;
      records_ = 0;
      minutes_ = tenths_ = amount_ = 0;
      open_ = true;
    }
    records_ += p.records;
    minutes_ += p.minutes;
    tenths_ += p.tenths;
    amount_ += p.amount;
  }
  void End() {
    // Covers the call after a read that delivered no line, which would otherwise write an empty
    // row.
    if (!open_) return;
    // End tags of cells and rows are implied: a row of a long table stays short.
    *h_ += "<tr><td>" + HtmlText(pnr_) + "<td>" + HtmlText(upn_) + "<td>" + Num(records_) +
           "<td>" + FormatHours(minutes_) + "<td>" + FormatDays(tenths_) +
           (amounts_ ? "<td>" + FormatAmount(amount_) : "") + "\n";
    open_ = false;
  }

 private:
  HtmlOut* h_;
  bool amounts_;
  bool open_ = false;
  std::string pnr_, upn_;
  int32_t records_ = 0;
  double minutes_ = 0, tenths_ = 0, amount_ = 0;
};

// Returns nothing when the report has no second page. The file name is used both as link target
// and as text; HtmlText also escapes quotes, which the attribute needs.
std::string DetailsLink(const TransferReport& r, const char* what) {
  if (r.detailsFile.empty()) return std::string();
  return "<p class=\"note\">" + std::string(what) + ": <a href=\"" + HtmlText(r.detailsFile) +
         "\">" + HtmlText(r.detailsFile) + "</a></p>\n";
}

int PersonSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"personen\"><h2>Personen</h2>\n";
  if (!HasPersons(r)) {
    *h += "<p>Keine Transfersätze in diesem Lauf.</p></section>\n";
    return 0;
  }
  *h += DetailsLink(r, "Sätze je Person, Lohnart und Kostenstelle");
  // The total amount decides on the column here, and the same flag goes to the rows.
  bool amounts = r.amount != 0;
  *h += "<table class=\"c\"><thead><tr>" + Th("Person") + Th("Lohn-PersNr") + Th("Sätze", true) +
        Th("Stunden", true) + Th("Tage", true) + (amounts ? Th("Betrag", true) : "") +
        "</tr></thead><tbody>\n";
  PersonSums rows(h, amounts);
  int rc = EachPerson(r, [&rows](const PersonLine& p) { rows.Add(p); }, failedOp);
  // Must come before the table is closed: the last person's row is still held back in rows. It
  // also runs after a failed read, whose code is returned below.
  rows.End();
  *h += "</tbody></table></section>\n";
  return rc;
}

// Every line of every person, for the second page.
int PersonLinesSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"personen\"><h2>Personen</h2>\n";
  if (!HasPersons(r)) {
    *h += "<p>Keine Transfersätze in diesem Lauf.</p></section>\n";
    return 0;
  }
  *h += "<table><thead><tr>" + Th("Person") + Th("Lohn-PersNr") + Th("Lohnart") +
        Th("Kostenstelle") + Th("Sätze", true) + Th("Stunden", true) + Th("Tage", true) +
        (r.amount != 0 ? Th("Betrag", true) : "") + "</tr></thead><tbody>\n";
  // Uses PersonRows where the first page uses PersonSums, so the same lines appear singly with
  // their wage type and cost centre.
  PersonRows rows(h, r.amount != 0);
  int rc = EachPerson(r, [&rows](const PersonLine& p) { rows.Add(p); }, failedOp);
  rows.End();
  *h += "</tbody></table></section>\n";
  return rc;
}

// For interim differences the wording follows the run: run 2 names interim run 1, run 4 names 1 to
// 3, and the final billing (0) names them without numbers. The result is HTML with the period
// already escaped, so it must not be escaped again.
std::string DiffHeading(const TransferReport& r, const DiffLine& d) {
  if (d.ofInterim) {
    if (r.lfn == 2) return "Gegenüber der Zwischenabrechnung 1 der Abrechnung " + std::to_string(r.abr);
    if (r.lfn > 2)
      return "Gegenüber den Zwischenabrechnungen 1 bis " + std::to_string(r.lfn - 1) +
             " der Abrechnung " + std::to_string(r.abr);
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
  // Holds the report by reference for the headings, so the report must outlive the rows.
  DiffRows(const TransferReport& r, HtmlOut* h) : r_(r), h_(h) {}
  void Add(const DiffLine& d) {
    // open_ is tested besides the number because of_ starts at 0: a first line with of 0 would
    // otherwise be written without a table. Lines of one billing that came apart would get the
    // heading twice.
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
  // Closes the current table if there is one. Add calls it at each change, so the caller has to
  // call it after the last line; a repeated call does nothing.
  void End() {
    if (open_) *h_ += "</tbody></table>\n";
    open_ = false;
  }

 private:
  const TransferReport& r_;
  HtmlOut* h_;
  bool open_ = false;
  int32_t of_ = 0;
};

std::string DiffNote(const TransferReport& r) {
  std::string note = "<p class=\"note\">„Bisher“ ist die Summe der vor diesem Lauf übergebenen Sätze, "
                     "„neu“ das Ergebnis der Neuberechnung; ";
  // The first reason that applies is given. A payroll program that takes no differences comes
  // before an abort and a preview, because there the difference wouldn't be handed over in a
  // finished run either.
  if (r.diffsLeftOut)
    return note + "die Differenz wird von " + HtmlText(r.exporter) +
           " nicht übergeben: das Lohnprogramm übernimmt keine Differenzsätze.</p>\n";
  if (ReportAborted(r))
    return note + "der Lauf wurde abgebrochen, die Differenz wurde nicht übergeben.</p>\n";
  if (r.preview) return note + "die Differenz würde mit diesem Lauf übergeben.</p>\n";
  return note + "die Differenz wird mit diesem Lauf übergeben.</p>\n";
}

// The differences summed per earlier period and wage type.
struct DiffSum {
  DiffLine line;  // of, ofInterim, period, lna and the sums
  // Holds the person counted last, so that several lines of one person in this group count once.
  std::string lastPnr;
  int persons = 0;
};

int DiffSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"differenzen\"><h2>Differenzen</h2>\n";
  // As in HasPersons, a report with a row source is judged by its count, as its vector says
  // nothing about the rows.
  if (r.eachDiff ? r.diffRecords == 0 : r.diffs.empty()) {
    *h += "<p>Dieser Lauf enthält keine Differenzsätze.</p></section>\n";
    return 0;
  }
  *h += DiffNote(r);
  *h += DetailsLink(r, "Differenzen je Person");
  // Groups by billing and wage type, in the order in which they first appear. The lines themselves
  // aren't kept, so the memory used follows the number of groups and not that of the persons.
  std::vector<DiffSum> sums;
  auto add = [&sums](const DiffLine& d) {
    // The pointer is looked up anew for each line and not kept between calls, because emplace_back
    // may move the elements of sums.
    DiffSum* s = nullptr;
    for (DiffSum& x : sums)
      if (x.line.of == d.of && x.line.lna == d.lna) s = &x;
    if (s == nullptr) {
      sums.emplace_back();
      s = &sums.back();
      s->line = DiffLine();
      s->line.of = d.of;
      s->line.ofInterim = d.ofInterim;
      s->line.ofVon = d.ofVon;
      s->line.ofBis = d.ofBis;
      s->line.lna = d.lna;
    }
    // Counts changes of person within the group, which needs a person's lines of that group to
    // follow one another. For A, A, B the count becomes 2.
    if (s->lastPnr != d.pnr) s->persons++;
    s->lastPnr = d.pnr;
    s->line.oldMinutes += d.oldMinutes;
    s->line.newMinutes += d.newMinutes;
    s->line.diffMinutes += d.diffMinutes;
    s->line.oldTenths += d.oldTenths;
    s->line.newTenths += d.newTenths;
    s->line.diffTenths += d.diffTenths;
  };
  // The tables can be written only after all lines are read, since the last line may still change
  // the first sum. After a failed read the sums so far are written and rc reports the failure.
  int rc = EachDiff(r, add, failedOp);
  bool open = false;
  int32_t of = 0;
  for (const DiffSum& s : sums) {
    const DiffLine& d = s.line;
    // A new table begins when the billing changes from one sum to the next, so the groups of a
    // billing must be neighbours in sums. They are when the lines arrive ordered by billing.
    if (!open || d.of != of) {
      if (open) *h += "</tbody></table>\n";
      *h += "<h3>" + DiffHeading(r, d) + "</h3>\n<table class=\"d\"><thead><tr>" + Th("Lohnart") +
            Th("Personen", true) + Th("Stunden bisher", true) + Th("Stunden neu", true) +
            Th("Differenz", true) + Th("Tage bisher", true) + Th("Tage neu", true) +
            Th("Differenz", true) + "</tr></thead><tbody>\n";
      open = true;
      of = d.of;
    }
    *h += "<tr><td>" + HtmlText(d.lna) + "<td>" + Num(s.persons) + "<td>" +
          FormatHours(d.oldMinutes) + "<td>" + FormatHours(d.newMinutes) + "<td>" +
          FormatHours(d.diffMinutes) + "<td>" + FormatDays(d.oldTenths) + "<td>" +
          FormatDays(d.newTenths) + "<td>" + FormatDays(d.diffTenths) + "\n";
  }
  // The loop closes a table only when another begins; the last one is closed here.
  if (open) *h += "</tbody></table>\n";
  *h += "</section>\n";
  return rc;
}

// Every difference line, for the second page.
int DiffLinesSection(const TransferReport& r, HtmlOut* h, const char** failedOp) {
  *h += "<section id=\"differenzen\"><h2>Differenzen</h2>\n";
  if (r.eachDiff ? r.diffRecords == 0 : r.diffs.empty()) {
    *h += "<p>Dieser Lauf enthält keine Differenzsätze.</p></section>\n";
    return 0;
  }
  *h += DiffNote(r);
  DiffRows rows(r, h);
  int rc = EachDiff(r, [&rows](const DiffLine& d) { rows.Add(d); }, failedOp);
  // Closes the table of the last billing, which no further line would do.
  rows.End();
  *h += "</section>\n";
  return rc;
}

void MessageSection(const TransferReport& r, HtmlOut* h) {
  *h += "<section id=\"meldungen\"><h2>Meldungen des Protokolls</h2>\n";
  // An absent log section is kept apart from an empty message list: the second states that there
  // were no errors, which can't be said without the log.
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
  // The order of this list is the order on the page, whatever the order of the groups in the
  // report. A severity missing from it wouldn't be shown.
  const std::pair<LogSeverity, const char*> kinds[] = {
      {LogSeverity::Error, "Fehler"},
      {LogSeverity::Refusal, "Abgewiesen"},
      {LogSeverity::Warning, "Warnungen"}};
  for (const auto& kind : kinds) {
    // Avoids a heading above an empty table.
    if (Count(r, kind.first) == 0) continue;
    *h += "<h3>" + std::string(kind.second) + "</h3>\n<table><thead><tr>" + Th("Anzahl", true) +
          Th("Meldung") + "</tr></thead><tbody>\n";
    for (const LogMessageGroup& g : r.messages) {
      if (g.severity != kind.first) continue;
      std::string text = HtmlText(g.text);
      // The detail's markup is added after both texts were escaped, as Td doesn't escape.
      if (!g.detail.empty()) text += "<div class=\"detail\">" + HtmlText(g.detail) + "</div>";
      *h += "<tr>" + Td(Num(g.count), true) + Td(text) + "</tr>\n";
    }
    *h += "</tbody></table>\n";
  }
  *h += "</section>\n";
}

void HandOverSection(const TransferReport& r, HtmlOut* h) {
  *h += r.preview ? "<section id=\"uebergabe\"><h2>In der Vorschau erzeugt (nicht übergeben)"
                   "</h2>\n<h3>Dateien der Vorschau</h3>\n"
                 : "<section id=\"uebergabe\"><h2>Übergeben</h2>\n<h3>Exportdateien</h3>\n";
  *h += "<p class=\"note\">Ordner " + HtmlText(r.exportDir) + "</p>\n";
  // Unknown is tested before empty, because an empty list means something only when the run's
  // files could be determined. For a report made later, empty means that no file is left
  // unchanged, not that none was written.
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
    *h += std::string(r.preview ? "<p class=\"note\">Zeilen in der Vorschau, bevor sie "
                                  "zurückgenommen wurde; die Tabellen sind unverändert.</p>\n"
                                : "<p class=\"note\">Zeilen beim Erstellen des Berichts (die "
                                  "Tabellen sammeln über Läufe, solange die Schnittstelle nicht "
                                  "geleert wird).</p>\n") +
          "<table><thead><tr>" +
          Th("Tabelle") + Th("Zeilen", true) + "</tr></thead><tbody>\n";
    // A table that couldn't be counted says so in words, as a 0 would read as an empty table.
    for (const StagingCount& c : r.staging)
      *h += "<tr>" + Td(HtmlText(c.table)) + Td(c.readable ? Num(c.rows) : "nicht lesbar", true) +
            "</tr>\n";
    *h += "</tbody></table>\n";
  }
  *h += "</section>\n";
}

}  // namespace

// Escapes both kinds of quotes besides the angle brackets and the ampersand, so the result fits
// into text as well as into attribute values. It must be applied once: a second pass would turn
// the ampersands of the first into text.
std::string HtmlText(const std::string& text) {
  std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 16);
  // Control characters (but the tab), C1 ones included, are shown as the
  // replacement character: they have no picture on a page.
  for (size_t i = 0; i < utf8.size(); i++) {
    char c = utf8[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
        // there and count as below 0x20. Line feeds fall under this rule too, so a text with line
        // breaks is shown on one line.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else if (c == '\xC2' && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
          // In UTF-8 the C1 characters are the pairs C2 80 to C2 9F. Both bytes give way to one
          // replacement, so the second is skipped; left behind, it would be an invalid sequence.
          // C2 A0, the no-break space, is outside the range and stays.
          out += "\xEF\xBF\xBD";
          i++;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string FormatFactor(double f) {
  char buf[32];
  // Four decimals are written first and the surplus is then cut: 1.5 goes from "1.5000" to "1,5".
  // For 10 the zeros stop at the point, which is removed on its own, so "10.0000" becomes "10" and
  // not "1".
  snprintf(buf, sizeof buf, "%.4f", f);
  std::string t = buf;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

std::string FormatCount(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A point goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5, giving 1.234.567. The sign is added at the end so that it
    // doesn't count as a digit.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

namespace {

// value / 10^decimals, rounded, with German separators.
std::string Decimal(long long scaled, int decimals) {
  // Works for two decimals and for one, the cases used below. The sign is written apart from the
  // whole part because that may be 0: -50 with two decimals gives "-0,50". The padding keeps 507
  // from becoming "5,7" instead of "5,07".
  long long unit = decimals == 2 ? 100 : 10;
  long long whole = std::llabs(scaled) / unit, part = std::llabs(scaled) % unit;
  char frac[8];
  snprintf(frac, sizeof frac, decimals == 2 ? "%02lld" : "%01lld", part);
  return (scaled < 0 ? "-" : "") + FormatCount(whole) + "," + frac;
}

}  // namespace

// Decimal hours, not hours and minutes: 90 minutes give 150 hundredths and "1,50", 50 minutes give
// 83.33, rounded to 83, and "0,83". A small negative value that rounds to 0 has no minus sign.
std::string FormatHours(double minutes) { return Decimal(std::llround(minutes / 60.0 * 100.0), 2); }

// The input is already in tenths, so 15 gives "1,5"; fractions of a tenth are rounded.
std::string FormatDays(double tenths) { return Decimal(std::llround(tenths), 1); }

// An amount handed as it is stored (sage: the minutes column of an amount
// line), two decimals.
std::string FormatAmount(double a) { return Decimal(std::llround(a * 100.0), 2); }

// False means finished or unknown. Callers that must tell these two apart test statusKnown first.
bool ReportAborted(const TransferReport& r) { return r.statusKnown && r.status != 98; }

std::vector<std::pair<std::string, std::string>> ReportSummary(const TransferReport& r) {
  // The order of the entries is the order shown. All values are plain text, so SummarySection
  // escapes them; markup added here would appear literally.
  std::vector<std::pair<std::string, std::string>> s;
  s.emplace_back("Lauf", "Abrechnungskreis " + r.circle + ", Abrechnung " + std::to_string(r.abr) +
                             " (" + Period(r.von, r.bis) + "), " + RunKind(r));
  s.emplace_back("Personen", Num(r.personsComputed) + " berechnet, " + Num(r.personsWithRecords) +
                                 " mit Transfersätzen");
  // Whether the differences are part of the count depends on the payroll program. If it takes
  // none, r.records leaves them out and they are named as additional ("dazu"), otherwise as
  // contained in it ("davon").
  std::string records =
      r.diffsLeftOut
          ? Num(r.records) + ", dazu " + Counted(r.diffRecords, "Differenzsatz", "Differenzsätze") +
                " (von " + r.exporter + " nicht übergeben)"
          : Num(r.records) + ", davon " + Counted(r.diffRecords, "Differenzsatz", "Differenzsätze");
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
  // Follows the same three cases as HandOverSection: not determinable, none, or a list with the
  // line counts.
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
  // The entry is present only for a total other than 0, so a reader of the list shouldn't rely on
  // fixed positions after it.
  if (r.amount != 0) s.emplace_back("Betrag", FormatAmount(r.amount));
  std::string handed;
  // The same order of cases as in VerdictSection, with the preview added before the two answers
  // that speak of a real hand-over.
  if (!r.statusKnown) {
    handed = "unbekannt (Protokollabschnitt nicht gefunden)";
  } else if (ReportAborted(r)) {
    handed = "nichts (Lauf abgebrochen)";
  } else if (r.preview) {
    handed = "nichts (Vorschau)";
  } else if (r.leftOut.empty()) {
    handed = "alles Berechnete";
  } else {
    handed = "nicht alles Berechnete:";
    // The colon at the end of handed marks the first item: it is joined by a blank and later ones
    // by a semicolon. Each item ends in a word, so the test doesn't hit again.
    for (const LeftOutLine& l : r.leftOut)
      handed += (handed.back() == ':' ? " " : "; ") + Num(l.records) + " " + l.what + " (" +
                FormatHours(l.hours * 60.0) + " Std.) nicht übergeben";
  }
  s.emplace_back("Übergeben", handed);
  // Booked time beside what reached payroll and what no mapping line takes.
  const BookedTotals& booked = r.log.outcome.booked;
  // An aborted run transferred nothing, so the hours of its records aren't shown as transferred,
  // though booked and missed hours still are.
  s.emplace_back("Stunden gebucht / übertragen / nicht übertragen",
                 booked.known ? FormatHours(booked.hours * 60.0) + " / " +
                                    (ReportAborted(r) ? std::string("nichts") : FormatHours(r.minutes)) +
                                    " / " + FormatHours(booked.missedHours * 60.0)
                              : std::string("nicht abgeglichen"));
  if (!r.staging.empty()) {
    std::string tables;
    for (const StagingCount& c : r.staging)
      tables += (tables.empty() ? "" : ", ") + c.table + " (" +
                (c.readable ? Num(c.rows) : std::string("nicht lesbar")) + ")";
    s.emplace_back("Stagingtabellen", tables);
  }
  return s;
}

int WriteReportHtml(const TransferReport& r, const std::function<bool(const std::string&)>& sink,
                    const char** failedOp) {
  // The sections write through this one buffer, so their calls below set the order on the page. On
  // a failed read earlier pieces may already be with the sink: on -1 the caller has to discard
  // what it received.
  HtmlOut out(sink);
  HtmlOut* h = &out;
  // The circle is escaped at this point, so the title can be put into the page as it is.
  std::string title = std::string(r.preview ? "Vorschau: " : "") +
                      "Übergabebericht Abrechnungskreis " + HtmlText(r.circle) + ", Abrechnung " +
                      std::to_string(r.abr) + ", " + RunKind(r);
  *h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  *h += "<header><h1>Übergabebericht Lohn und Gehalt</h1>\n<p class=\"sub\">Abrechnungskreis " +
        HtmlText(r.circle) + " · Abrechnung " + std::to_string(r.abr) + " · " +
        HtmlText(Period(r.von, r.bis)) + " · " + RunKind(r) + "</p></header>\n";
  MarkSection(r, h);
  VerdictSection(r, h);
  RunSection(r, h);
  SummarySection(r, h);
  WageTypeSection(r, h);
  // These three may read from the database through their row sources. The first failure stops the
  // rest, so failedOp keeps naming the read that failed.
  if (UnmappedSection(r, h, failedOp) != 0 || PersonSection(r, h, failedOp) != 0 ||
      DiffSection(r, h, failedOp) != 0)
    return -1;
  MessageSection(r, h);
  HandOverSection(r, h);
  *h += std::string(r.preview ? "<footer>Alle Zahlen stammen aus den in der Vorschau "
                                "geschriebenen, danach zurückgenommenen Transfersätzen "
                                "(Zta331Zk1) der Abrechnung "
                              : "<footer>Alle Zahlen stammen aus den gespeicherten "
                                "Transfersätzen (Zta331Zk1) der Abrechnung ") +
        std::to_string(r.abr) + ", Lauf " + std::to_string(r.lfn) +
        ", und den Summenzeilen (Zta331Zk2) der Abrechnung; Stunden aus Minuten, Tage aus "
        "Zehnteltagen.</footer>\n</body>\n</html>\n";
  // Hands over the remainder, which is below the threshold and wouldn't go out by itself. The
  // result covers earlier refusals as well; failedOp isn't set for them here, as no read failed.
  return out.Flush() ? 0 : -1;
}

int WriteReportDetailsHtml(const TransferReport& r,
                           const std::function<bool(const std::string&)>& sink,
                           const char** failedOp) {
  // Has a buffer of its own, so this page can be written apart from the first one. It carries the
  // single lines whose sums the first page shows, and reads the row sources again for them.
  HtmlOut out(sink);
  HtmlOut* h = &out;
  std::string title = std::string(r.preview ? "Vorschau: " : "") +
                      "Übergabebericht Abrechnungskreis " + HtmlText(r.circle) + ", Abrechnung " +
                      std::to_string(r.abr) + ", " + RunKind(r) + ": Personen und Differenzen";
  *h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  *h += "<header><h1>Übergabebericht Lohn und Gehalt: Personen und Differenzen</h1>\n<p class=\"sub\">Abrechnungskreis " +
        HtmlText(r.circle) + " · Abrechnung " + std::to_string(r.abr) + " · " +
        HtmlText(Period(r.von, r.bis)) + " · " + RunKind(r) + "</p></header>\n";
  MarkSection(r, h);
  // This page has no verdict section, so an abort is stated here; without it the lines below could
  // be taken as handed over.
  if (ReportAborted(r))
    *h += "<p><strong>Lauf abgebrochen (Status " + std::to_string(r.status) +
          "): nichts wurde an das Lohnprogramm übergeben.</strong></p>\n";
  // The persons' lines come first, and if reading them fails the differences are not read. As in
  // WriteReportHtml, pieces may already have reached the sink by then.
  if (PersonLinesSection(r, h, failedOp) != 0 || DiffLinesSection(r, h, failedOp) != 0) return -1;
  *h += "</body>\n</html>\n";
  return out.Flush() ? 0 : -1;
}

std::string RenderReportHtml(const TransferReport& r) {
  // Collects the pieces in one string, so here the whole page is held in memory, unlike with
  // WriteReportHtml. The sink always accepts, and therefore never ends the output early.
  std::string page;
  const char* failedOp = "";
  WriteReportHtml(
      r, [&page](const std::string& piece) { page += piece; return true; }, &failedOp);
  return page;
}
