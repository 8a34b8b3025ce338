// XXL-Exact export: turns the run's transfer records (Zta331Zk1) into rows
// of the staging table Zta333Xxl (person, entry and accounting date, wage
// type, kind code, sign and quantity), nets rows with the same key by their
// signs, and writes the whole staging table as the fixed-width import file
// LO_IMP.txt in the export folder. Reads the circle's settings
// (O1001AbrKreis), the period start (Zta330Abr), the month shift of the
// interface (Zta171Lug) and the cost switches of the mapping lines
// (Zta171Lu1).
//
// A quantity is hours (minutes / 60) or days (tenths / 10) with three
// decimals. Within one run a key's quantity is netted from the exact values
// of its records, so that many small records do not add up their rounding;
// only a row stored by an earlier run is taken from its text. Every field of
// a line is written with exactly its width: a value that does not fit
// stops the run, as does a personnel number longer than the six places of
// the person field. The staged rows are read with every column of the
// table and written by position, in the table's own column order.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

const char* const kFileName = "LO_IMP.txt";

DbCursor g_curXxlZk1;
DbCursor g_curExpXxl;

// A transfer record as the XXL-Exact cursor delivers it (texts
// right-trimmed, the booking date as yyyy.mm.dd).
struct XxlZk1 {
  std::string stz, bdt, pnr, zkt, lna, kst;
  int32_t std = 0, tge = 0;
  int16_t sts = 0;
  std::string upn;
};

// The key of a staging row; XxlKtr is always a blank.
struct XxlKey {
  std::string pnr, erd, abd, lna, knz, kst;
  std::string Text() const {
    return pnr + '\x1f' + erd + '\x1f' + abd + '\x1f' + lna + '\x1f' + knz + '\x1f' + kst;
  }
};

const char* const kKtr = " ";
// "%011.2f" of 0: hours and amount, which this system never fills.
const char* const kZero11 = "00000000.00";
const size_t kEinWidth = 12;

// ---- Statements ----------------------------------------------------------------

int SQL_GetAkrVwsEbn(const std::string& circle, std::string* vws, int16_t* ebn) {
  return dbSelectOne(
      "SQL_GetAkrVwsEbn",
      [](const Dialect& d) {
        return "SELECT AkrVws, AkrEbn FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
      },
      {PText(circle)}, {CText(vws, 5, true), CShort(ebn)}, true);
}

// The run's transfer records by person, record type and booking date, then
// the rest of the record's identity.
int SQL_Open_CurXxlZk1(int32_t abr, int16_t lfn) {
  return dbCursorOpen(
      &g_curXxlZk1, "SQL_Open_CurXxlZk1",
      [](const Dialect& d) {
        return "SELECT Zk1Stz, " + d.date102("Zk1Bdt") +
               ", Zk1Pnr, Zk1Zkt, Zk1Lna, Zk1Kst, Zk1Std, Zk1Tge, Zk1Sts, Zk1Upn FROM " +
               d.tbl("Zta331Zk1") +
               " WHERE Zk1Abr = ? AND Zk1Lfn = ? ORDER BY Zk1Pnr, Zk1Stz, Zk1Bdt, Zk1Zkt, "
               "Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis";
      },
      {PLong(abr), PShort(lfn)}, true);
}

int SQL_Fetch_CurXxlZk1(XxlZk1* r) {
  *r = XxlZk1();
  return dbCursorFetch(&g_curXxlZk1, "SQL_Fetch_CurXxlZk1",
                       {CText(&r->stz, 5, true), CText(&r->bdt, 10), CText(&r->pnr, 8, true),
                        CText(&r->zkt, 5, true), CText(&r->lna, 20, true),
                        CText(&r->kst, 30, true), CLong(&r->std), CLong(&r->tge),
                        CShort(&r->sts), CText(&r->upn, 8, true)},
                       true);
}

int SQL_Close_CurXxlZk1() { return dbCursorClose(&g_curXxlZk1); }

DbParams KeyParams(const XxlKey& k) {
  return {PText(k.pnr), PText(k.erd), PText(k.abd), PText(k.lna), PText(k.knz), PText(k.kst),
          PText(kKtr)};
}

const char* const kKeyCondition =
    " WHERE XxlPnr = ? AND XxlErd = ? AND XxlAbd = ? AND XxlLna = ? AND XxlKnz = ? AND "
    "XxlKst = ? AND XxlKtr = ?";

// 0, or the native error (2627 when the key exists); no log line.
int SQL_Zta333Xxl_Insert(const XxlKey& k, const std::string& vo1, const std::string& ein) {
  DbParams params = {PText(k.pnr), PText(k.erd), PText(k.abd), PText(k.lna),
                     PText(k.knz), PText(vo1),   PText(ein),   PText(kZero11),
                     PText(kZero11), PText(k.kst), PText(kKtr)};
  return dbExecute(
      "SQL_Zta333Xxl_Insert",
      [](const Dialect& d) {
        return "INSERT INTO " + d.tbl("Zta333Xxl") +
               " (XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlVo1, XxlEin, XxlStd, XxlBtr, "
               "XxlKst, XxlKtr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      },
      params, DbWrite::Silent);
}

// Sign and quantity of the row with the key: 0, 100 or -1 (two error lines).
int SQL_GetZta333Xxl(const XxlKey& k, std::string* vo1, std::string* ein) {
  return dbSelectOne(
      "SQL_GetZta333Xxl",
      [](const Dialect& d) {
        return "SELECT XxlVo1, XxlEin FROM " + d.tbl("Zta333Xxl") + kKeyCondition;
      },
      KeyParams(k), {CText(vo1, 1), CText(ein, 40, true)}, true);
}

// 0, 100 when no row has the key, or the native error; no log line.
int SQL_Zta333Xxl_Update(const XxlKey& k, const std::string& vo1, const std::string& ein) {
  DbParams params = {PText(vo1), PText(ein)};
  DbParams key = KeyParams(k);
  params.insert(params.end(), key.begin(), key.end());
  return dbExecute(
      "SQL_Zta333Xxl_Update",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("Zta333Xxl") + " SET XxlVo1 = ?, XxlEin = ?" + kKeyCondition;
      },
      params, DbWrite::Silent);
}

// The columns of a staged row in the table's order: the file's positions.
struct XxlStaged {
  std::string col[17];
};

// Every staged row with all columns of the table in its own order (the
// columns after the seventh belong to the product's table definition),
// ordered by person and then by the rest of the key.
int SQL_Open_ExpXxl() {
  return dbCursorOpen(
      &g_curExpXxl, "SQL_Open_ExpXxl",
      [](const Dialect& d) {
        return "SELECT * FROM " + d.tbl("Zta333Xxl") +
               " ORDER BY XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlKst, XxlKtr";
      },
      {}, true);
}

// Texts are taken wider than their fields, so that a value too long for
// its field is seen rather than cut.
int SQL_Fetch_ExpXxl(XxlStaged* s) {
  *s = XxlStaged();
  DbCols cols;
  for (std::string& c : s->col) cols.push_back(CText(&c, 40, true));
  return dbCursorFetch(&g_curExpXxl, "SQL_Fetch_ExpXxl", cols, true);
}

int SQL_Close_ExpXxl() { return dbCursorClose(&g_curExpXxl); }

// ---- Mapping -------------------------------------------------------------------

// yyyymmdd of a yyyy.mm.dd text moved by shift months (a day beyond the
// end of the new month becomes its last day); a text that is no date stays
// as its digits read.
std::string ShiftedDate(const std::string& date, int shift) {
  CalendarDate d = DateOf(date);
  if (shift != 0 && d.month >= 1 && d.month <= 12) d = AddMonths(d, shift);
  return std::to_string(YmdNumber(d));
}

// The kind code of Zk1Sts; the kinds with a code of their own are handed
// over without wage type. nullptr for every other kind.
const char* KindCode(int16_t sts) {
  switch (sts) {
    case 5: return "65";
    case 8: return "64";
    case 101: return "56";
    case 102: return "58";
    case 105: return "52";
    case 108: return "53";
    case 109: return "60";
    default: return nullptr;
  }
}

// The record's quantity with its sign: hours when it has minutes, else
// days. A negative day value is signed like negative minutes.
double SignedQuantity(const XxlZk1& r) {
  if (r.std != 0) return r.std / 60.0;
  return r.tge / 10.0;
}

// "%012.3f" of |value|; false when it needs more than the field's twelve
// characters.
bool QuantityText(double value, std::string* out) {
  char buf[64];
  snprintf(buf, sizeof buf, "%012.3f", std::fabs(value));
  *out = buf;
  return out->size() <= kEinWidth;
}

// The stored sign and quantity as one number.
double StoredQuantity(const std::string& vo1, const std::string& ein) {
  double q = strtod(ein.c_str(), nullptr);
  return vo1 == "-" ? -q : q;
}

// Exact netted quantity of each key written in this run.
std::map<std::string, double> g_netted;

// A quantity beyond the twelve characters of its field stops the run.
[[noreturn]] void StopQuantity(const XxlZk1& r, double value) {
  char text[64];
  snprintf(text, sizeof text, "%.3f", value);
  StopUnfitValue(r.pnr, r.lna, "Menge", text);
}

// Stages one record: inserts its row, or nets it into the row with the
// same key. A quantity too large for its field, and a failed statement,
// stop the run.
void StageRecord(const XxlZk1& r, const XxlKey& key) {
  const double value = SignedQuantity(r);
  const std::string id = key.Text();
  std::string ein;
  int rc;
  double sum;
  auto known = g_netted.find(id);
  if (known != g_netted.end()) {
    sum = known->second + value;
  } else {
    if (!QuantityText(value, &ein)) StopQuantity(r, value);
    rc = SQL_Zta333Xxl_Insert(key, value < 0 ? "-" : "+", ein);
    if (rc != DB_DUPLICATE) {
      StopUnlessOk(rc, "Zta333Xxl-InsertFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
      g_netted[id] = value;
      return;
    }
    // A row of an earlier run: netted from its stored text. Without it the
    // update would overwrite the stored quantity.
    std::string vo1, stored;
    rc = SQL_GetZta333Xxl(key, &vo1, &stored);
    StopUnlessOk(rc, "Zta333Xxl-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
    sum = StoredQuantity(vo1, stored) + value;
  }
  if (!QuantityText(sum, &ein)) StopQuantity(r, sum);
  rc = SQL_Zta333Xxl_Update(key, sum < 0 ? "-" : "+", ein);
  StopUnlessOk(rc, "Zta333Xxl-UpdateFehler, Pnr: %s, Sqlfhl: %d", r.pnr.c_str(), rc);
  g_netted[id] = sum;
}

// ---- File ----------------------------------------------------------------------

// How a position of the line is filled to its width: blanks on the right,
// or zeros on the left (right-aligned).
enum class Fill { Blanks, LeftZeros };

struct Position {
  size_t width;
  Fill fill;
};

// Widths of the seventeen positions, in the table's column order; the
// seventeenth is written as blanks whatever the row holds.
const Position kPositions[17] = {
    {6, Fill::LeftZeros},  // XxlPnr
    {8, Fill::Blanks},     // XxlErd
    {8, Fill::Blanks},     // XxlAbd
    {3, Fill::LeftZeros},  // XxlLna
    {2, Fill::Blanks},     // XxlKnz
    {1, Fill::Blanks},     // XxlVo1
    {12, Fill::Blanks},    // XxlEin
    {1, Fill::Blanks},     // XxlVo2
    {12, Fill::Blanks},    // XxlEi2
    {1, Fill::Blanks},     // XxlVo3
    {11, Fill::Blanks},    // XxlStd
    {8, Fill::Blanks},     // XxlKst
    {12, Fill::Blanks},    // XxlBtr
    {1, Fill::Blanks},     // XxlKtr
    {12, Fill::Blanks},    // XxlEi3
    {10, Fill::Blanks},    // XxlDat
    {20, Fill::Blanks},    // XxlTxt, never written
};

// The line of a staged row; not ok (bad the value) when a value is longer
// than its field.
FixedLine FormatLine(const XxlStaged& s) {
  FixedLine line;
  for (int i = 0; i < 17; i++) {
    const Position& p = kPositions[i];
    const std::string v = i == 16 ? std::string() : s.col[i];
    if (p.fill == Fill::LeftZeros) {
      line.ZeroFilled(v, p.width);
    } else {
      line.Text(v, p.width);
    }
  }
  return line;
}

void WriteFile() {
  ExportFile file;
  file.Open(kFileName, "XXL-Exportdatei kann nicht geoeffnet werden !");
  SQL_Open_ExpXxl();
  // A table of another shape would put its columns at positions the
  // import reads as something else.
  const int columns = dbCursorColumnCount(&g_curExpXxl);
  if (columns >= 0 && columns != 17) {
    SQL_Close_ExpXxl();
    LogF("Zta333Xxl hat %d Spalten statt 17, Übergabe abgebrochen", columns);
    AbortRun(60);
  }
  XxlStaged s;
  int rc;
  int lines = 0;
  while ((rc = SQL_Fetch_ExpXxl(&s)) == DB_OK) {
    FixedLine line = FormatLine(s);
    if (!line.ok) {
      // A value longer than its position would shift the line.
      SQL_Close_ExpXxl();
      StopUnfitValue(s.col[0], s.col[3], "Wert", line.bad);
    }
    file.Line(line.text);
    lines++;
  }
  // A file that ended early would hand over part of the rows as if it were
  // all of them; the abort leaves no file.
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_ExpXxl();
  file.Close();
  LogF("%d Datensätze in Datei LO_IMP.txt geschrieben.", lines);
}

}  // namespace

void ExportXxlExact(const Billing& billing) {
  LogExportStart(billing, "\nXXL-Exact Lohnprogramm fuer Akr: %s mit der Abrnr: %d gestartet");
  g_netted.clear();
  std::string vws;
  int16_t ebn = 0;
  int rc = SQL_GetAkrVwsEbn(billing.circle, &vws, &ebn);
  StopUnlessOk(rc, "Fehler beim Lesen O1001AbrKreis: %d", rc);
  // A circle that keeps its hand-over (AkrVws or AkrEbn) is never emptied.
  if (vws.empty() && ebn < 2) {
    ClearStagingTable(billing, "Zta333Xxl", "DeleteFehler ZTA333Xxl, Sqlfhl: %d");
  }

  std::string von;
  rc = SQL_GetAbrVon(billing.circle, billing.abrNum, &von);
  StopUnlessOk(rc, "Zta330Abr-Lesenfehler: %d", rc);
  std::string lug, fir, akr;
  int16_t mon = 0;
  rc = SQL_GetLugMonFir(billing.circle, &lug, &mon, &fir, &akr);
  StopUnlessOk(rc, "Zta171Lug-Lesenfehler: %d", rc);
  const std::string erd = ShiftedDate(von, mon);

  SQL_Open_CurXxlZk1(billing.abrNum, billing.lfn);
  XxlZk1 r;
  while ((rc = SQL_Fetch_CurXxlZk1(&r)) == DB_OK) {
    Lu1Attr attr;  // switches cleared
    // No line is no message: the record keeps its cost centre.
    int lookup = LookupMappingLine(billing, r.stz, r.zkt, r.lna, r.bdt, &attr, false);
    XxlKey key;
    RequirePersonNumber(r.pnr, r.upn, 6, false);
    key.pnr = r.upn;
    key.erd = erd;
    key.abd = ShiftedDate(r.bdt, mon);
    const char* kind = KindCode(r.sts);
    key.knz = kind != nullptr ? kind : "99";
    key.lna = kind != nullptr ? "000" : r.lna.substr(0, 3);
    if (kind == nullptr) NoteFieldValue("Lohnart", r.lna, key.lna);
    key.kst = lookup == DB_OK && attr.kst == 0 ? " " : r.kst.substr(0, 8);
    if (key.kst != " ") NoteFieldValue("Kostenstelle", r.kst, key.kst);
    StageRecord(r, key);
  }
  if (rc == DB_FAIL) AbortRun(60);
  SQL_Close_CurXxlZk1();
  WriteFile();
  LogF("XXL-Exact Lohnprogramm beendet");
}
