// lug-transfer --check DSN SCHEMA AKR: names what a billing of the circle
// would miss, before a first run finds out by stopping.
//
// Reads ..\Files\vantesium.ini, ZTAZENTRAL.ZTA112MND and Zta133Bak,
// O1001AbrKreis, Zta171Lug, Zta170Lg1, Zta171Lu1 and Zta330Abr; writes
// nothing: no run log, no folder, no row, no run status.
#include "run/check_install.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "db/config_tables.h"
#include "db/db.h"
#include "export/export_common.h"
#include "run/startup.h"

namespace {

// Exit codes of the check. The middle one is returned only after each read has succeeded, so a
// failed read is not mistaken for an incomplete installation.
const int kComplete = 0;
const int kMissing = 1;
const int kNotChecked = 2;

const size_t kMaxCircle = 5;

// Declared apart from its definition because GCC does not accept the attribute on a definition;
// with it the compiler checks the arguments of each call against fmt.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  // vsnprintf cuts a longer text to 1023 bytes plus the terminator instead of writing past the
  // buffer.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Works on its own copy. A value of blanks only becomes empty, which lets FindMissingPieces treat
// a blank location like an absent one.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// ---- Reads ---------------------------------------------------------------------

// The interface number of the circle's row; 100 when the circle has none.
int SQL_GetCheckAkrLug(const std::string& circle, std::string* lug) {
  // Reads the circle's row alone, without joining the interface, so that an unknown circle, a
  // circle without an interface number and a number without its header row can be told apart.
  return dbSelectOne(
      "SQL_GetCheckAkrLug",
      [](const Dialect& d) {
        return "SELECT AkrLug FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
      },
      {PText(circle)}, {CText(lug, 5, true)});
}

// Record types of the payroll program.
int SQL_CountCheckLg1(const std::string& lgp, int32_t* n) {
  // COUNT(*) without grouping yields one row even when nothing matches: no record types arrive as
  // 0 in *n, and the caller may take any status but DB_OK as a failure.
  return dbSelectOne(
      "SQL_CountCheckLg1",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta170Lg1") + " WHERE Lg1Num = ?";
      },
      {PText(lgp)}, {CLong(n)});
}

// Mapping lines of the interface.
int SQL_CountCheckLu1(const std::string& lug, int32_t* n) {
  return dbSelectOne(
      "SQL_CountCheckLu1",
      [](const Dialect& d) {
        return "SELECT COUNT(*) FROM " + d.tbl("Zta171Lu1") + " WHERE Lu1Num = ?";
      },
      {PText(lug)}, {CLong(n)});
}

// One cursor object for all calls of ReadForeignRecordTypes, so two calls must not overlap.
DbCursor g_curCheckStz;

// The record types that mapping lines of the interface name but the payroll
// program does not have: the calculation walks the program's record types,
// so such lines are never read.
int ReadForeignRecordTypes(const std::string& lug, const std::string& lgp,
                           std::vector<std::string>* stz) {
  int rc = dbCursorOpen(
      &g_curCheckStz, "SQL_Open_CurCheckLu1Stz",
      [](const Dialect& d) {
        // DISTINCT names a record type once however many lines use it: with lines for 10, 10 and
        // 20 and a program that has only 10, the result is the single row 20.
        return "SELECT DISTINCT l.Lu1Stz FROM " + d.tbl("Zta171Lu1") +
               " l WHERE l.Lu1Num = ? AND NOT EXISTS (SELECT 1 FROM " + d.tbl("Zta170Lg1") +
               " g WHERE g.Lg1Num = ? AND g.Lg1Stz = l.Lu1Stz) ORDER BY l.Lu1Stz";
      },
      {PText(lug), PText(lgp)});
  // A failed open skips the loop; otherwise the status of the last fetch ends it.
  while (rc == DB_OK) {
    std::string s;
    rc = dbCursorFetch(&g_curCheckStz, "SQL_Fetch_CurCheckLu1Stz", {CText(&s, 5, true)});
    if (rc == DB_OK) stz->push_back(s);
  }
  dbCursorClose(&g_curCheckStz);
  // The loop cannot end with DB_OK, so DB_NO_ROW is the one regular end. After a failure *stz may
  // hold the types read so far and must not be used as a full list.
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

// A period of the circle, its length and the days the system calendar has
// of it.
struct CheckPeriod {
  int32_t abr = 0;
  std::string von, bis;  // yyyy.mm.dd
  int32_t days = 0, calendarDays = 0;
};

DbCursor g_curCheckAbr;

// Every period of the circle, oldest first: any of them may be billed, or
// recomputed as an earlier period, and each needs its days in the calendar.
int ReadPeriods(const std::string& circle, std::vector<CheckPeriod>* periods) {
  int rc = dbCursorOpen(
      &g_curCheckAbr, "SQL_Open_CurCheckAbr",
      [](const Dialect& d) {
        // Both ends of a period count, hence the + 1: the 1st to the 31st differ by 30 and make 31
        // days. Dates are compared as yyyy.mm.dd text, whose order is the date order. The count is
        // a subquery rather than a join so that a period without any calendar day stays in the
        // result with 0.
        return "SELECT a.AbrNum, " + d.date102("a.AbrVon") + ", " + d.date102("a.AbrBis") + ", " +
               d.dayDiff("a.AbrVon", "a.AbrBis") + " + 1, (SELECT COUNT(*) FROM " +
               d.central("Zta133Bak") + " k WHERE " + d.date102("k.BakDtm") + " BETWEEN " +
               d.date102("a.AbrVon") + " AND " + d.date102("a.AbrBis") + ") FROM " +
               d.tbl("Zta330Abr") + " a WHERE a.AbrAkr = ? ORDER BY a.AbrVon, a.AbrNum";
      },
      {PText(circle)});
  while (rc == DB_OK) {
    CheckPeriod p;
    rc = dbCursorFetch(&g_curCheckAbr, "SQL_Fetch_CurCheckAbr",
                       {CLong(&p.abr), CText(&p.von, 10), CText(&p.bis, 10), CLong(&p.days),
                        CLong(&p.calendarDays)});
    if (rc == DB_OK) periods->push_back(p);
  }
  dbCursorClose(&g_curCheckAbr);
  return rc == DB_NO_ROW ? DB_OK : DB_FAIL;
}

// Lets a caller record the failed read and return in one statement. Only the pointer is kept, so
// op must outlive the call, as a string literal does.
int Failed(const char* op, const char** failedOp) {
  *failedOp = op;
  return DB_FAIL;
}

// The database layer's error lines go to standard error, as UTF-8.
void ErrorLine(const std::string& line) {
  fprintf(stderr, "%s\n", ToUtf8(line).c_str());
}

}  // namespace

// argc is tested first because argv[1] is null when the program is called without arguments.
bool IsCheckCall(int argc, char** argv) { return argc >= 2 && strcmp(argv[1], "--check") == 0; }

// Circle, interface number, interface header and payroll program depend on each other, so the
// first missing link is reported and the checks behind it are skipped. Location and periods are
// checked regardless. On -1 *missing may be partly filled and is to be discarded.
int FindMissingPieces(const std::string& schema, const std::string& circle,
                      std::vector<std::string>* missing, const char** failedOp) {
  missing->clear();
  std::string location;
  int rc = SQL_GetStandortnummer(schema, &location);
  if (rc == DB_FAIL) return Failed("SQL_GetStandortnummer", failedOp);
  if (rc == DB_NO_ROW || TrimRight(location).empty())
    missing->push_back(
        Format("Fehlt: Standortnummer des Schemas %s (ZTAZENTRAL.ZTA112MND)", schema.c_str()));

  std::string akrLug;
  rc = SQL_GetCheckAkrLug(circle, &akrLug);
  if (rc == DB_FAIL) return Failed("SQL_GetCheckAkrLug", failedOp);
  bool circleFound = rc == DB_OK;
  if (!circleFound) {
    missing->push_back(Format("Fehlt: Abrechnungskreis %s (O1001AbrKreis)", circle.c_str()));
  } else if (akrLug.empty()) {
    missing->push_back(Format(
        "Fehlt: Schnittstelle des Abrechnungskreises %s (O1001AbrKreis.AkrLug ist leer)",
        circle.c_str()));
  } else {
    LugHeader lug;
    rc = SQL_GetLug(circle, &lug);
    if (rc == DB_FAIL) return Failed("SQL_GetLug", failedOp);
    if (rc == DB_NO_ROW) {
      missing->push_back(Format("Fehlt: Schnittstelle %s des Abrechnungskreises %s (Zta171Lug)",
                                akrLug.c_str(), circle.c_str()));
    } else {
      // Trimmed for the messages only; the lookups below use the value as it was read.
      std::string lgp = TrimRight(lug.lgp);
      // A payroll program that matches no dispatch rule exports nothing.
      if (FindExportRule(lug.lgp) == nullptr)
        missing->push_back(Format(
            "Fehlt: Exporter für das Lohnprogramm %s der Schnittstelle %s (Zta171Lug.LugLgp)",
            lgp.c_str(), akrLug.c_str()));
      int32_t recordTypes = 0, lines = 0;
      if (SQL_CountCheckLg1(lug.lgp, &recordTypes) != DB_OK)
        return Failed("SQL_CountCheckLg1", failedOp);
      if (recordTypes == 0)
        missing->push_back(
            Format("Fehlt: Satzarten des Lohnprogramms %s (Zta170Lg1)", lgp.c_str()));
      if (SQL_CountCheckLu1(lug.lug, &lines) != DB_OK) return Failed("SQL_CountCheckLu1", failedOp);
      if (lines == 0)
        missing->push_back(
            Format("Fehlt: Zuordnungszeilen der Schnittstelle %s (Zta171Lu1)", akrLug.c_str()));
      std::vector<std::string> foreign;
      // Without any record types each type named by a mapping line would count as foreign, and the
      // one line already added would be followed by one more per type.
      if (recordTypes > 0 && lines > 0) {
        if (ReadForeignRecordTypes(lug.lug, lug.lgp, &foreign) != DB_OK)
          return Failed("SQL_Open_CurCheckLu1Stz", failedOp);
      }
      for (const std::string& stz : foreign)
        missing->push_back(Format(
            "Fehlt: Satzart %s des Lohnprogramms %s, die Zuordnungszeilen der Schnittstelle %s "
            "nennen (Zta170Lg1)",
            stz.c_str(), lgp.c_str(), akrLug.c_str()));
    }
  }

  std::vector<CheckPeriod> periods;
  // Read by circle alone, so an unknown circle can be reported together with its missing periods.
  if (ReadPeriods(circle, &periods) != DB_OK) return Failed("SQL_Open_CurCheckAbr", failedOp);
  if (periods.empty())
    missing->push_back(
        Format("Fehlt: Abrechnungszeiträume des Abrechnungskreises %s (Zta330Abr)", circle.c_str()));
  for (const CheckPeriod& p : periods) {
    // A 31-day period with 30 calendar days is reported as "30 von 31"; one with all its days adds
    // no line.
    if (p.calendarDays >= p.days) continue;
    missing->push_back(Format(
        "Fehlt: Kalendertage der Abrechnung %d (%s-%s): %d von %d im Systemkalender "
        "(ZTAZENTRAL.Zta133Bak)",
        p.abr, p.von.c_str(), p.bis.c_str(), p.calendarDays, p.days));
  }
  return DB_OK;
}

int RunCheckInstall(int argc, char** argv) {
  // Five counts the program name and --check along with the three values.
  if (argc != 5) {
    fprintf(stderr, "Aufruf: lug-transfer --check DSN SCHEMA AKR\n");
    return kNotChecked;
  }
  // Only the schema is folded to upper case; the circle is looked up as typed.
  std::string schema = UpperAscii(CutAtBlank(argv[3]));
  std::string circle = CutAtBlank(argv[4]);
  if (!IsPlainIdentifier(schema)) {
    fprintf(stderr,
            "Prüfung nicht möglich: Schema ist kein gültiger Name (Buchstaben, Ziffern, "
            "Unterstrich; nicht mit Ziffer beginnend; max. 40 Zeichen)\n");
    return kNotChecked;
  }
  if (circle.empty() || circle.size() > kMaxCircle) {
    fprintf(stderr, "Prüfung nicht möglich: Abrechnungskreis leer oder länger als %zu Zeichen\n",
            kMaxCircle);
    return kNotChecked;
  }
  IniLogin login;
  const char* keyProblem = ReadIniLogin(&login);
  // A key problem alone is just printed and the check goes on; only a mismatch ends it.
  if (keyProblem != nullptr) ErrorLine(keyProblem);
  if (login.keyMismatch) return kNotChecked;  // the login is noise
  std::string dsn = ChooseDsn(CutAtBlank(argv[2]), login.database);
  // Set before connecting, so that error lines of the connection attempt reach standard error too
  // and standard output carries only the result.
  dbSetLogSink(ErrorLine);
  int rc = dbConnect(login.user, login.password, dsn, schema);
  // Overwritten before rc is looked at, so the failure path does not keep the password either.
  login.password.assign(login.password.size(), '\0');
  if (rc != DB_OK) {
    ErrorLine(Format("Prüfung nicht möglich: dbConnect-Fehler: %d (Datenquelle %s, Schema %s): %s",
                     rc, dsn.c_str(), schema.c_str(), g_diag.message));
    return kNotChecked;
  }
  std::vector<std::string> missing;
  const char* failedOp = "";
  // The pieces found before a failed read are not printed, since a partial list would look like a
  // finished check.
  if (FindMissingPieces(schema, circle, &missing, &failedOp) != DB_OK) {
    dbLogError(failedOp);
    ErrorLine(Format("Prüfung nicht möglich: Lesefehler in %s", failedOp));
    dbDisconnect();
    return kNotChecked;
  }
  for (const std::string& line : missing) printf("%s\n", ToUtf8(line).c_str());
  if (missing.empty()) {
    printf("%s\n", ToUtf8(Format("Prüfung Schema %s, Abrechnungskreis %s: vollständig",
                                 schema.c_str(), circle.c_str()))
                       .c_str());
  } else {
    // The count selects the wording: 1 gives "1 Teil fehlt", 3 gives "3 Teile fehlen".
    printf("%s\n",
           ToUtf8(Format("Prüfung Schema %s, Abrechnungskreis %s: %zu %s", schema.c_str(),
                         circle.c_str(), missing.size(),
                         missing.size() == 1 ? "Teil fehlt" : "Teile fehlen"))
               .c_str());
  }
  // Hands the buffered lines over before disconnecting, so the result is out whatever the
  // disconnect does.
  fflush(stdout);
  dbDisconnect();
  return missing.empty() ? kComplete : kMissing;
}
