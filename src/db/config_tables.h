// Reads and writes of the billing configuration tables: billing circle
// (O1001AbrKreis), periods (Zta330Abr), payroll interface header
// (Zta171Lug) and mapping lines (Zta171Lu1), the client table of the
// shared system schema (ZTAZENTRAL.ZTA112MND), and the server's clock.
//
// Single-row reads return 0 with the outputs written, 100 when there is no
// row and -1 when the statement failed; on 100 and -1 the outputs keep
// their previous content. Cursors follow the open/fetch/close triple.
#ifndef LUG_DB_CONFIG_TABLES_H_
#define LUG_DB_CONFIG_TABLES_H_

#include <cstdint>
#include <string>

// One Zta171Lug row: the payroll interface of a billing circle.
struct LugHeader {
  std::string lug;  // LugLug, interface number
  std::string lgp;  // LugLgp, payroll program code (compared as read)
  int16_t anz = 0;
  int16_t dtm = 0;  // 2 = records dated on the period end
  int16_t mon = 0;
  int16_t unt = 0;
  std::string fir;  // LugFir
  std::string akr;  // LugAkr
  int16_t pnr = 0;  // not 0 = only persons with a payroll number
  int16_t sta = 0;
};

// Attributes of the mapping line that produced a transfer record.
struct Lu1Attr {
  int16_t kst = 0;
  int16_t ktr = 0;
  int16_t krt = 0;
  double mog = 0.0;
  int16_t fkt = 0;
  int16_t bau = 0;
};

// ---- Start-up reads and the run status -------------------------------------
int SQL_GetStandortnummer(const std::string& schema, std::string* mndsto);
int SQL_GetAkrSslAzr(const std::string& circle, int32_t* ssl, int32_t* azr);
// Logs its own failure; returns 0, 100 (no such circle) or the native code.
int SQL_SetRunStatus(const std::string& circle, int16_t status);
// Reads the server's time as "dd.mm.yyyy hh:mi:ss" into dest (the run key
// and the start and end lines). 0 on success (dest written), 100 when no
// row came back, -1 when the statement failed.
int SQL_GetTimestamp(std::string* dest);

// ---- Billing circle, interface, periods -------------------------------------
int SQL_GetAkrRrm(const std::string& circle, int32_t* rrm);
int SQL_GetLug(const std::string& circle, LugHeader* header);
int SQL_GetLugLug(const std::string& circle, std::string* lug);
int SQL_GetLugMonFir(const std::string& circle, std::string* lug, int16_t* mon,
                     std::string* fir, std::string* akr);
// LugLug and LugFir right-trimmed.
int SQL_GetLugFir(const std::string& circle, std::string* lug, std::string* fir);
int SQL_GetAbrDates(const std::string& circle, int32_t abr, std::string* von,
                    std::string* bis);
int SQL_GetAbrVon(const std::string& circle, int32_t abr, std::string* von);

// The three cursors below log a failed open or fetch in the two error lines.

// ---- Follow-up values of the interface (Lu1Flg > 0, ascending) -------------
int SQL_Open_CurLu1Flg(const std::string& lug);
int SQL_Fetch_CurLu1Flg(int32_t* flg);
int SQL_Close_CurLu1Flg();

// ---- Earlier periods of a circle, newest first, without status 8 ------------
int SQL_Open_CurPrevAbr(const std::string& circle, int32_t abr);
int SQL_Fetch_CurPrevAbr(std::string* circle, int32_t* abr);
int SQL_Close_CurPrevAbr();

// ---- The same on its own slot, for the retro walk ---------------------------
int SQL_Open_CurRRAbr(const std::string& circle, int32_t abr);
int SQL_Fetch_CurRRAbr(std::string* circle, int32_t* abr);
int SQL_Close_CurRRAbr();

// ---- Mapping-line attributes of a transfer record ---------------------------
// The newest line valid on the booking date (yyyy.mm.dd) comes first.
int SQL_Open_CurLu1Attr(const std::string& lug, const std::string& stz,
                        const std::string& zkt, const std::string& lna,
                        const std::string& bdt);
int SQL_Fetch_CurLu1Attr(Lu1Attr* attr);
int SQL_Close_CurLu1Attr();

#endif  // LUG_DB_CONFIG_TABLES_H_
