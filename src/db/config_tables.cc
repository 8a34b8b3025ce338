// Billing configuration reads: O1001AbrKreis, Zta330Abr, Zta171Lug,
// Zta171Lu1 and ZTAZENTRAL.ZTA112MND; the run-status update of the circle.
#include "db/config_tables.h"

#include "db/db.h"

namespace {

// Each slot holds one result at a time, and opening it again drops the rows still unread. Walks
// that overlap therefore need separate slots, which is why the earlier periods have two.
DbCursor g_curLu1Flg;
DbCursor g_curPrevAbr;
DbCursor g_curRRAbr;
DbCursor g_curLu1Attr;

// The interface row of a circle: LugLug = AkrLug of the circle's row.
std::string LugOfCircle(const Dialect& d) {
  // Takes one marker, the circle. For an unknown circle the sub-select is NULL, no row matches and
  // the read returns 100.
  return "LugLug = (SELECT AkrLug FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?)";
}

// Earlier periods of a circle, newest first (billing number breaking a tie
// of start dates), never those with status 8.
std::string EarlierPeriods(const Dialect& d) {
  // The markers are circle, circle, billing number. The comparison is strict, so the period itself
  // and others starting on the same day stay out. If the given period does not exist, the inner
  // select is NULL and the list is empty. A period with a NULL status is left out as well, because
  // NULL <> 8 is not true.
  return "SELECT AbrAkr, AbrNum FROM " + d.tbl("Zta330Abr") +
         " WHERE AbrAkr = ? AND AbrVon < (SELECT AbrVon FROM " + d.tbl("Zta330Abr") +
         " WHERE AbrAkr = ? AND AbrNum = ?) AND AbrSts <> 8 ORDER BY AbrVon DESC, AbrNum DESC";
}

}  // namespace

int SQL_GetStandortnummer(const std::string& schema, std::string* mndsto) {
  return dbSelectOne(
      "SQL_GetStandortnummer",
      [](const Dialect& d) {
        // Only the column is put into upper case, so the caller must pass the schema name in upper
        // case to find its row.
        return "SELECT MNDSTO FROM " + d.central("ZTA112MND") + " WHERE UPPER(MNDSCH) = ?";
      },
      {PText(schema)}, {CText(mndsto, 5)});
}

int SQL_GetTimestamp(std::string* dest) {
  // The width of 19 is 10 for the date, 1 for the blank and 8 for the time. The local text is
  // copied out only on success.
  std::string stamp;
  int rc = dbSelectOne(
      "SQL_GetTimestamp",
      [](const Dialect& d) {
        // Date style 104 plus one blank, then hh:mi:ss of style 114.
        return "SELECT " + d.concat(d.concat(d.style(d.now(), 104), "' '"),
                                    d.style(d.now(), 114));
      },
      {}, {CText(&stamp, 19)});
  if (rc == DB_OK) *dest = stamp;
  return rc;
}

// A NULL in either column arrives as 0 and cannot be told from a stored 0.
int SQL_GetAkrSslAzr(const std::string& circle, int32_t* ssl, int32_t* azr) {
  return dbSelectOne(
      "SQL_GetAkrSslAzr",
      [](const Dialect& d) {
        return "SELECT AkrSsl, AkrAzr FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
      },
      {PText(circle)}, {CLong(ssl), CLong(azr)});
}

// The update joins the current group of uncommitted writes, so other connections may see the new
// status only after the next commit.
int SQL_SetRunStatus(const std::string& circle, int16_t status) {
  return dbExecute(
      "SQL_SetRunStatus",
      [](const Dialect& d) {
        return "UPDATE " + d.tbl("O1001AbrKreis") + " SET AkrAdt = ? WHERE AkrNum = ?";
      },
      {PShort(status), PText(circle)}, DbWrite::Logged);
}

int SQL_GetAkrRrm(const std::string& circle, int32_t* rrm) {
  return dbSelectOne(
      "SQL_GetAkrRrm",
      [](const Dialect& d) {
        return "SELECT AkrRrm FROM " + d.tbl("O1001AbrKreis") + " WHERE AkrNum = ?";
      },
      {PText(circle)}, {CLong(rrm)});
}

// Columns and destinations are matched by position, so a new column must be added at the same
// place in both lists. All ten values are checked for fit before the first is written, so the
// header is never half filled.
int SQL_GetLug(const std::string& circle, LugHeader* h) {
  return dbSelectOne(
      "SQL_GetLug",
      [](const Dialect& d) {
        return "SELECT LugLug, LugLgp, LugAnz, LugDtm, LugMon, LugUnt, LugFir, LugAkr, "
               "LugPnr, LugSta FROM " +
               d.tbl("Zta171Lug") + " WHERE " + LugOfCircle(d);
      },
      {PText(circle)},
      {CText(&h->lug, 5), CText(&h->lgp, 5), CShort(&h->anz), CShort(&h->dtm),
       CShort(&h->mon), CShort(&h->unt), CText(&h->fir, 10), CText(&h->akr, 10),
       CShort(&h->pnr), CShort(&h->sta)});
}

int SQL_GetLugLug(const std::string& circle, std::string* lug) {
  return dbSelectOne(
      "SQL_GetLugLug",
      [](const Dialect& d) {
        return "SELECT LugLug FROM " + d.tbl("Zta171Lug") + " WHERE " + LugOfCircle(d);
      },
      {PText(circle)}, {CText(lug, 5)});
}

int SQL_GetLugMonFir(const std::string& circle, std::string* lug, int16_t* mon,
                     std::string* fir, std::string* akr) {
  // The result is kept per circle, even when no row was found. A later change to the interface row
  // stays unseen until the kept results are dropped, by dbForgetCachedReads or a new connection
  // for example.
  return dbSelectOneCached(
      "SQL_GetLugMonFir",
      [](const Dialect& d) {
        return "SELECT LugLug, LugMon, LugFir, LugAkr FROM " + d.tbl("Zta171Lug") +
               " WHERE " + LugOfCircle(d);
      },
      {PText(circle)}, {CText(lug, 5), CShort(mon), CText(fir, 10), CText(akr, 10)});
}

int SQL_GetLugFir(const std::string& circle, std::string* lug, std::string* fir) {
  return dbSelectOne(
      "SQL_GetLugFir",
      [](const Dialect& d) {
        return "SELECT LugLug, LugFir FROM " + d.tbl("Zta171Lug") + " WHERE " +
               LugOfCircle(d);
      },
      {PText(circle)}, {CText(lug, 5, true), CText(fir, 10, true)});
}

// Both dates come as yyyy.mm.dd texts of ten characters, a form in which comparing the texts also
// compares the dates.
int SQL_GetAbrDates(const std::string& circle, int32_t abr, std::string* von,
                    std::string* bis) {
  return dbSelectOne(
      "SQL_GetAbrDates",
      [](const Dialect& d) {
        return "SELECT " + d.date102("AbrVon") + ", " + d.date102("AbrBis") + " FROM " +
               d.tbl("Zta330Abr") + " WHERE AbrAkr = ? AND AbrNum = ?";
      },
      {PText(circle), PLong(abr)}, {CText(von, 10), CText(bis, 10)});
}

int SQL_GetAbrVon(const std::string& circle, int32_t abr, std::string* von) {
  return dbSelectOne(
      "SQL_GetAbrVon",
      [](const Dialect& d) {
        return "SELECT " + d.date102("AbrVon") + " FROM " + d.tbl("Zta330Abr") +
               " WHERE AbrAkr = ? AND AbrNum = ?";
      },
      {PText(circle), PLong(abr)}, {CText(von, 10)});
}

int SQL_Open_CurLu1Flg(const std::string& lug) {
  return dbCursorOpen(
      &g_curLu1Flg, "SQL_Open_CurLu1Flg",
      [](const Dialect& d) {
        // Several mapping lines may carry the same value, and it is delivered once: lines with 2,
        // 0, 1 and 2 give 1, then 2.
        return "SELECT DISTINCT Lu1Flg FROM " + d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Flg > 0 ORDER BY Lu1Flg";
      },
      {PText(lug)}, true);
}

// The rows were read into memory by the open, so other statements may run between fetches. The end
// of the list returns 100 and leaves the slot open; a failed fetch closes it.
int SQL_Fetch_CurLu1Flg(int32_t* flg) {
  return dbCursorFetch(&g_curLu1Flg, "SQL_Fetch_CurLu1Flg", {CLong(flg)}, true);
}

int SQL_Close_CurLu1Flg() { return dbCursorClose(&g_curLu1Flg); }

int SQL_Open_CurPrevAbr(const std::string& circle, int32_t abr) {
  // The circle is bound twice, once for the list and once for the sub-select that finds the start
  // date of abr.
  return dbCursorOpen(&g_curPrevAbr, "SQL_Open_CurPrevAbr", EarlierPeriods,
                      {PText(circle), PText(circle), PLong(abr)}, true);
}

int SQL_Fetch_CurPrevAbr(std::string* circle, int32_t* abr) {
  return dbCursorFetch(&g_curPrevAbr, "SQL_Fetch_CurPrevAbr",
                       {CText(circle, 5, true), CLong(abr)}, true);
}

int SQL_Close_CurPrevAbr() { return dbCursorClose(&g_curPrevAbr); }

int SQL_Open_CurRRAbr(const std::string& circle, int32_t abr) {
  // Uses the same query as CurPrevAbr, but opening, fetching or closing here does not move the
  // position of that cursor.
  return dbCursorOpen(&g_curRRAbr, "SQL_Open_CurRRAbr", EarlierPeriods,
                      {PText(circle), PText(circle), PLong(abr)}, true);
}

int SQL_Fetch_CurRRAbr(std::string* circle, int32_t* abr) {
  return dbCursorFetch(&g_curRRAbr, "SQL_Fetch_CurRRAbr",
                       {CText(circle, 5, true), CLong(abr)}, true);
}

int SQL_Close_CurRRAbr() { return dbCursorClose(&g_curRRAbr); }

// Mapping lines have no key: of lines valid from the same day, the one
// first in the attributes it delivers counts, so every engine picks lines
// with the same values.
const char* const kAttrTies = ", Lu1Kst, Lu1Ktr, Lu1Krt, Lu1Mog, Lu1Fkt, Lu1Bau";

int SQL_Open_CurLu1Attr(const std::string& lug, const std::string& stz,
                        const std::string& zkt, const std::string& lna,
                        const std::string& bdt) {
  // Results are kept by statement and all five values, so records that agree in these share one
  // execution.
  return dbCursorOpenCached(
      &g_curLu1Attr, "SQL_Open_CurLu1Attr",
      [](const Dialect& d) {
        // The start date is compared as text, so bdt needs leading zeros: "2024.2.1" would count
        // as later than "2024.11.30". With lines from 2023.01.01 and 2024.01.01, a booking on
        // 2023.12.31 gets only the first, while one on 2024.03.01 gets the 2024 line first and the
        // older one after it.
        return "SELECT Lu1Kst, Lu1Ktr, Lu1Krt, Lu1Mog, Lu1Fkt, Lu1Bau FROM " +
               d.tbl("Zta171Lu1") +
               " WHERE Lu1Num = ? AND Lu1Stz = ? AND Lu1Ztk = ? AND Lu1Lna = ? AND " +
               d.date102("Lu1Gvo") + " <= ? ORDER BY Lu1Gvo DESC" + kAttrTies;
      },
      {PText(lug), PText(stz), PText(zkt), PText(lna), PText(bdt)});
}

// When no line is left the result is 100 and the attributes keep their old content, so a structure
// used again must be reset by the caller.
int SQL_Fetch_CurLu1Attr(Lu1Attr* a) {
  return dbCursorFetch(&g_curLu1Attr, "SQL_Fetch_CurLu1Attr",
                       {CShort(&a->kst), CShort(&a->ktr), CShort(&a->krt),
                        CDouble(&a->mog), CShort(&a->fkt), CShort(&a->bau)});
}

// Closing drops only the slot's copy, and the kept result still serves the next open. Closing a
// slot that is not open returns 0.
int SQL_Close_CurLu1Attr() { return dbCursorClose(&g_curLu1Attr); }
