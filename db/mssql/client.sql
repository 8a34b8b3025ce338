-- Tables of one client schema, SQL Server (T-SQL).
--
-- Fixture only: the transfer program never creates or alters a table. This
-- script documents the tables the program reads and writes and sets them up
-- on a demo or test server. Names carry no schema: run it as a user whose
-- default schema is the client schema (for example after
-- CREATE SCHEMA MANDANT1 and ALTER USER ... WITH DEFAULT_SCHEMA = MANDANT1);
-- the program addresses every table as <SCHEMA>.<table>.
--
-- Types: dates and datetimes are datetime (dates at midnight); 16-bit
-- numbers smallint, 32-bit int, doubles float. The database is expected to
-- use a case-insensitive collation.
-- Unique keys matter: a second insert with the same key fails with native
-- error 2627, which the program uses as its duplicate signal (insert, else
-- add). Tables that may hold equal rows have none.

-- =========================================================================
-- Billing configuration
-- =========================================================================

-- Billing circle: settings of a circle and the run status the program stores.
CREATE TABLE O1001AbrKreis (
    AkrNum  varchar(5)  NOT NULL,               -- circle number (command line)
    AkrBez  varchar(40),                        -- display name
    AkrLug  varchar(5)  NOT NULL DEFAULT '',    -- payroll interface (Zta171Lug.LugLug)
    AkrAdt  smallint    NOT NULL DEFAULT 0,     -- run status: 98 done, 60 aborted
    AkrRrm  int                  DEFAULT 0,     -- earlier periods to recompute, 0..12
    AkrSsl  int         NOT NULL DEFAULT 0,     -- 1 = clear the interface before writing
    AkrAzr  int         NOT NULL DEFAULT 0,     -- Schleupen setting (31 = month in file)
    AkrVws  varchar(5)  NOT NULL DEFAULT '',    -- XXL-Exact: not empty = never clear staging
    AkrEbn  smallint    NOT NULL DEFAULT 0,     -- XXL-Exact: 2 or more = never clear staging
    CONSTRAINT PK_O1001AbrKreis PRIMARY KEY (AkrNum)
);

-- Billing periods of each circle.
CREATE TABLE Zta330Abr (
    AbrAkr  varchar(5)  NOT NULL,               -- circle number
    AbrNum  int         NOT NULL,               -- billing number
    AbrVon  datetime    NOT NULL,               -- first day (date)
    AbrBis  datetime    NOT NULL,               -- last day (date)
    AbrSts  int         NOT NULL DEFAULT 0,     -- period status; 8 = never an earlier period
    CONSTRAINT PK_Zta330Abr PRIMARY KEY (AbrAkr, AbrNum)
);
-- earlier periods of a circle, newest first
CREATE INDEX IX_Zta330Abr_Von ON Zta330Abr (AbrAkr, AbrVon);

-- Payroll interface header; LugLgp names the payroll program.
CREATE TABLE Zta171Lug (
    LugLug  varchar(5)  NOT NULL,               -- interface number
    LugBez  varchar(40),                        -- display name
    LugLgp  varchar(5)  NOT NULL DEFAULT '',    -- payroll program code, selects the exporter
    LugAnz  smallint    NOT NULL DEFAULT 0,
    LugDtm  smallint    NOT NULL DEFAULT 0,     -- 2 = book on period end, else period start
    LugMon  smallint    NOT NULL DEFAULT 0,     -- month shift of the exporters
    LugUnt  smallint    NOT NULL DEFAULT 0,
    LugFir  varchar(10) NOT NULL DEFAULT '',    -- firm number at the payroll program
    LugAkr  varchar(10) NOT NULL DEFAULT '',    -- circle number at the payroll program
    LugPnr  smallint    NOT NULL DEFAULT 0,     -- not 0 = only persons with a payroll number
    LugSta  smallint    NOT NULL DEFAULT 0,
    CONSTRAINT PK_Zta171Lug PRIMARY KEY (LugLug)
);

-- Mapping lines: time account to wage type within a record type.
-- No unique key: lines with the same account and wage type but another
-- valid-from date are normal (the newest valid one wins), and even equal
-- lines must be storable so that the duplicate warning can be exercised.
CREATE TABLE Zta171Lu1 (
    Lu1Num  varchar(5)  NOT NULL,               -- interface number
    Lu1Stz  varchar(5)  NOT NULL,               -- record type
    Lu1Ztk  varchar(5)  NOT NULL,               -- time account
    Lu1Lna  varchar(20) NOT NULL,               -- wage type
    Lu1Lgr  varchar(5)  NOT NULL DEFAULT '',    -- group code (balance lines: SFR, RUL, ...)
    Lu1Gvo  datetime    NOT NULL,               -- valid from (date)
    Lu1Gbi  datetime,                               -- valid to (date); NULL or 1900-01-01 = open
    Lu1Rre  smallint    NOT NULL DEFAULT 0,     -- 1 = takes part in retro calculation
    Lu1Tgw  smallint    NOT NULL DEFAULT 0,     -- monthly line: one row per booked day
    Lu1Kst  smallint    NOT NULL DEFAULT 1,     -- 0 = cost centre not passed on
    Lu1Ktr  smallint    NOT NULL DEFAULT 1,     -- 0 = cost unit not passed on
    Lu1Krt  smallint    NOT NULL DEFAULT 1,     -- 0 = cost type not passed on
    Lu1Tge  smallint    NOT NULL DEFAULT 0,     -- transfer tenths of days instead of minutes
    Lu1Sol  smallint    NOT NULL DEFAULT 0,     -- days without target time do not count
    Lu1Svk  smallint    NOT NULL DEFAULT 0,     -- check days feed the service days
    Lu1Flg  int         NOT NULL DEFAULT 0,     -- follow-up month (0 = own period, -9 = 0)
    Lu1Lfn  smallint    NOT NULL DEFAULT 0,
    Lu1Sts  smallint    NOT NULL DEFAULT 0,     -- kind code
    Lu1Fkt  smallint    NOT NULL DEFAULT 0,     -- follow-up rows on the earlier period's date
    Lu1Ztr  smallint    NOT NULL DEFAULT 0,     -- not 0 = daily account
    Lu1Mog  float       NOT NULL DEFAULT 0,     -- factor read by exporters
    Lu1Sta  smallint    NOT NULL DEFAULT 0,
    Lu1Art  smallint    NOT NULL DEFAULT 0,     -- 1 = days booked with 0 minutes count
    Lu1Bau  smallint    NOT NULL DEFAULT 0,     -- 1 = minutes are an amount (exporters)
    Lu1Fkz  varchar(1)  NOT NULL DEFAULT ''     -- SAP absence flag; '' or '0' = none
);
-- line cursor per record type, attribute lookup, period-line test
CREATE INDEX IX_Zta171Lu1_Line ON Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo);
-- joins from bookings to lines of a kind
CREATE INDEX IX_Zta171Lu1_Ztk ON Zta171Lu1 (Lu1Num, Lu1Ztk, Lu1Sts);
-- balance lines by group code
CREATE INDEX IX_Zta171Lu1_Lgr ON Zta171Lu1 (Lu1Num, Lu1Lgr);

-- Record types of a payroll program and their switches.
CREATE TABLE Zta170Lg1 (
    Lg1Num  varchar(5)  NOT NULL,               -- payroll program code (LugLgp)
    Lg1Stz  varchar(5)  NOT NULL,               -- record type
    Lg1Stt  smallint    NOT NULL DEFAULT 1,     -- 0 = calendar days not exported
    Lg1Svt  smallint    NOT NULL DEFAULT 1,     -- 0 = service days not exported
    Lg1Zes  smallint    NOT NULL DEFAULT 1,     -- 0 = monthly maximum not exported
    Lg1P4A  smallint    NOT NULL DEFAULT 0,     -- PAISY: no P4 row for a full month
    CONSTRAINT PK_Zta170Lg1 PRIMARY KEY (Lg1Num, Lg1Stz)
);

-- Day codes and the time account each books on.
CREATE TABLE Zta131Fcd (
    FcdNum  varchar(3)  NOT NULL,               -- day code
    FcdZkt  varchar(5)  NOT NULL DEFAULT '',    -- time account
    CONSTRAINT PK_Zta131Fcd PRIMARY KEY (FcdNum)
);

-- =========================================================================
-- Persons: employment, cost assignment, bookings, day records
-- =========================================================================

-- Employment rows: a person's billing circle over a validity range.
CREATE TABLE Zta310Bsv (
    BsvPnr  varchar(8)  NOT NULL,               -- person number
    BsvAkr  varchar(5)  NOT NULL,               -- billing circle
    BsvGvo  datetime    NOT NULL,               -- valid from (date)
    BsvGbi  datetime,                               -- valid to (date); NULL = open
    BsvLug  varchar(10),                        -- payroll personnel number
    BsvSfr  varchar(5)  NOT NULL DEFAULT '',    -- shift-free model (Zta155Sfr.SfrMod)
    BsvDms  float       NOT NULL DEFAULT 0,     -- contractual monthly time, minutes
    CONSTRAINT PK_Zta310Bsv PRIMARY KEY (BsvPnr, BsvGvo)
);
-- person cursor of a circle
CREATE INDEX IX_Zta310Bsv_Akr ON Zta310Bsv (BsvAkr, BsvPnr);

-- Master cost assignment of a person over a validity range.
CREATE TABLE Zta311Zuo (
    ZuoPnr  varchar(8)  NOT NULL,
    ZuoGvo  datetime    NOT NULL,               -- valid from (date)
    ZuoGbi  datetime,                               -- valid to (date); NULL = open
    ZuoKst  varchar(30) NOT NULL DEFAULT '',    -- cost centre
    ZuoKtr  varchar(6)  NOT NULL DEFAULT '',    -- cost unit
    ZuoKrt  varchar(4)  NOT NULL DEFAULT '',    -- cost type
    CONSTRAINT PK_Zta311Zuo PRIMARY KEY (ZuoPnr, ZuoGvo)
);

-- Booked time-account values. ZkbZtr 1 = day value, 3 = monthly value.
-- No unique key: several groups of one account and day (other quantity or
-- status) are legitimate.
CREATE TABLE Zta331Zkb (
    ZkbPnr  varchar(8)  NOT NULL,
    ZkbZtr  smallint    NOT NULL,               -- period marker
    ZkbDtm  datetime    NOT NULL,               -- booking day (date)
    ZkbKst  varchar(30) NOT NULL DEFAULT '',
    ZkbKtr  varchar(6)  NOT NULL DEFAULT '',
    ZkbKrt  varchar(4)  NOT NULL DEFAULT '',
    ZkbZkt  varchar(5)  NOT NULL,               -- time account
    ZkbStd  int         NOT NULL DEFAULT 0,     -- minutes
    ZkbTge  int         NOT NULL DEFAULT 0,     -- tenths of a day
    ZkbStg  smallint    NOT NULL DEFAULT 0,     -- quantity
    ZkbSta  smallint    NOT NULL DEFAULT 0,     -- status
    ZkbDat  datetime                            -- booked at (datetime)
);
-- account cursors per person and account
CREATE INDEX IX_Zta331Zkb_Zkt ON Zta331Zkb (ZkbPnr, ZkbZkt, ZkbZtr, ZkbDtm);
-- day lookups across accounts (presence days, next-day booking)
CREATE INDEX IX_Zta331Zkb_Dtm ON Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm);

-- Day records: day codes and presence flags of a person per day. A day may
-- have several records (one per presence span), so there is no unique key.
CREATE TABLE Zta327Tag (
    TagPnr  varchar(8)  NOT NULL,
    TagTag  datetime    NOT NULL,               -- day (date)
    TagTgb  varchar(3),                         -- full-day code
    TagHtv  varchar(3),                         -- morning half-day code
    TagHtn  varchar(3),                         -- afternoon half-day code
    TagVon  datetime,                               -- start of the record (datetime)
    TagOne  smallint    NOT NULL DEFAULT 0,     -- 1 = presence without clocking
    TagKom  smallint    NOT NULL DEFAULT 0,     -- 1 = came
    TagGeh  smallint    NOT NULL DEFAULT 0      -- 1 = went
);
CREATE INDEX IX_Zta327Tag_Tag ON Zta327Tag (TagPnr, TagTag);
CREATE INDEX IX_Zta327Tag_Von ON Zta327Tag (TagPnr, TagVon);

-- Day and month accounts: target time and balances in minutes.
-- TgbZtr 1 = day record, 3 = monthly record.
CREATE TABLE Zta320Tgb (
    TgbPnr  varchar(8)  NOT NULL,
    TgbZtr  smallint    NOT NULL,
    TgbDtm  datetime    NOT NULL,               -- day, or first day of the month (date)
    TgbSol  int         NOT NULL DEFAULT 0,     -- target time
    TgbMax  int         NOT NULL DEFAULT 0,     -- monthly maximum
    TgbUnb  int         NOT NULL DEFAULT 0,     -- unpaid time covering the target
    TgbSa1  int         NOT NULL DEFAULT 0,     -- flextime balance
    TgbVt1  int         NOT NULL DEFAULT 0,     -- flextime carry-over
    TgbSa2  int         NOT NULL DEFAULT 0,     -- overtime balance
    TgbVt2  int         NOT NULL DEFAULT 0,     -- overtime carry-over
    TgbSa3  int         NOT NULL DEFAULT 0,     -- time-off balance
    TgbVt3  int         NOT NULL DEFAULT 0,     -- time-off carry-over
    TgbVt5  int         NOT NULL DEFAULT 0,     -- carry-over of balance 5
    CONSTRAINT PK_Zta320Tgb PRIMARY KEY (TgbPnr, TgbZtr, TgbDtm)
);

-- Shift-free entitlement of a person at a period end.
CREATE TABLE Zta332Sfz (
    SfzPnr  varchar(8)  NOT NULL,
    SfzDtm  datetime    NOT NULL,               -- period end (date)
    SfzAnt  smallint    NOT NULL DEFAULT 0,     -- entitlement
    SfzGen  smallint    NOT NULL DEFAULT 0,     -- granted
    SfzGvv  smallint    NOT NULL DEFAULT 0,     -- granted before
    CONSTRAINT PK_Zta332Sfz PRIMARY KEY (SfzPnr, SfzDtm)
);

-- Shift-free models.
CREATE TABLE Zta155Sfr (
    SfrMod  varchar(5)  NOT NULL,
    SfrAnz  smallint    NOT NULL DEFAULT 0,     -- days per grant
    CONSTRAINT PK_Zta155Sfr PRIMARY KEY (SfrMod)
);

-- Leave account of a person by date.
CREATE TABLE Zta332Utg (
    UtgPnr  varchar(8)  NOT NULL,
    UtgDtm  datetime    NOT NULL,               -- as of (date)
    UtgRtg  int         NOT NULL DEFAULT 0,     -- remaining leave days
    UtgVtg  int         NOT NULL DEFAULT 0,     -- carried-over leave days
    CONSTRAINT PK_Zta332Utg PRIMARY KEY (UtgPnr, UtgDtm)
);

-- Working-time model of a person per day.
CREATE TABLE Zta329Ztg (
    ZtgPnr  varchar(8)  NOT NULL,
    ZtgVon  datetime    NOT NULL,               -- day (date)
    ZtgAzt  varchar(5)  NOT NULL,               -- model (Zta140Azv.AzvNum)
    CONSTRAINT PK_Zta329Ztg PRIMARY KEY (ZtgPnr, ZtgVon)
);

-- Working-time model settings over a validity range.
CREATE TABLE Zta140Azv (
    AzvNum  varchar(5)  NOT NULL,
    AzvGvo  datetime    NOT NULL,               -- valid from (date)
    AzvGbi  datetime,                               -- valid to (date); NULL = open
    AzvSol  int         NOT NULL DEFAULT 0,     -- target minutes of a model day
    CONSTRAINT PK_Zta140Azv PRIMARY KEY (AzvNum, AzvGvo)
);

-- =========================================================================
-- Transfer records and summary rows (results of the billing calculation)
-- =========================================================================

-- Transfer records, the common input of every exporter. The unique key is
-- the record identity; its duplicate error switches an insert to the
-- accumulate update. Leading with billing and run number, it also serves
-- the per-run deletes and cursors.
CREATE TABLE Zta331Zk1 (
    Zk1Abr  int         NOT NULL,               -- billing number
    Zk1Lfn  smallint    NOT NULL DEFAULT 0,     -- run: 0 final, 1..999 interim
    Zk1Stz  varchar(5)  NOT NULL,               -- record type
    Zk1Bdt  datetime    NOT NULL,               -- booking date (date)
    Zk1Pnr  varchar(8)  NOT NULL,               -- person number
    Zk1Zkt  varchar(5)  NOT NULL DEFAULT '',    -- time account
    Zk1Lna  varchar(20) NOT NULL DEFAULT '',    -- wage type
    Zk1Lgr  varchar(5)  NOT NULL DEFAULT '',    -- group code
    Zk1Kst  varchar(30) NOT NULL DEFAULT '',    -- cost centre
    Zk1Ktr  varchar(6)  NOT NULL DEFAULT '',    -- cost unit
    Zk1Krt  varchar(4)  NOT NULL DEFAULT '',    -- cost type
    Zk1Std  int         NOT NULL DEFAULT 0,     -- minutes
    Zk1Tge  int         NOT NULL DEFAULT 0,     -- tenths of a day
    Zk1Stg  smallint    NOT NULL DEFAULT 0,     -- quantity
    Zk1Von  datetime    NOT NULL,               -- first day covered (date)
    Zk1Bis  datetime    NOT NULL,               -- last day covered (date)
    Zk1Sts  smallint    NOT NULL DEFAULT 0,     -- kind code
    Zk1Rre  smallint    NOT NULL DEFAULT 0,     -- retro marker; negative = masked
    Zk1Sta  smallint    NOT NULL DEFAULT 0,     -- origin; 8 = excluded by TOPAS
    Zk1Dat  datetime    NOT NULL DEFAULT CURRENT_TIMESTAMP, -- written at (datetime)
    Zk1Upn  varchar(8)  NOT NULL DEFAULT '',    -- payroll personnel number
    Zk1Inf  smallint    NOT NULL DEFAULT 0,     -- 1 = half days
    Zk1Rrn  int         NOT NULL DEFAULT 0,     -- billing first computed for
    Zk1Su1  float       NOT NULL DEFAULT 0,     -- LOGA2 sequence number
    CONSTRAINT UQ_Zta331Zk1 UNIQUE (Zk1Abr, Zk1Lfn, Zk1Stz, Zk1Bdt, Zk1Pnr, Zk1Zkt,
                                    Zk1Lna, Zk1Lgr, Zk1Kst, Zk1Ktr, Zk1Von, Zk1Bis)
);
-- per-person masking, re-keying and lookups across billings
CREATE INDEX IX_Zta331Zk1_Pnr ON Zta331Zk1 (Zk1Pnr, Zk1Abr);
-- a billing's records person by person (exports and differences read in pages)
CREATE INDEX IX_Zta331Zk1_AbrPnr ON Zta331Zk1 (Zk1Abr, Zk1Pnr);
-- unmasking of every negative marker
CREATE INDEX IX_Zta331Zk1_Rre ON Zta331Zk1 (Zk1Rre);

-- Summary row per person and billing (days and hours as doubles).
CREATE TABLE Zta331Zk2 (
    Zk2Abr  int         NOT NULL,               -- billing number
    Zk2Pnr  varchar(8)  NOT NULL,
    Zk2Bdt  datetime    NOT NULL,               -- period start (date)
    Zk2Stt  float       NOT NULL DEFAULT 0,     -- calendar days
    Zk2Svt  float       NOT NULL DEFAULT 0,     -- service days
    Zk2Slt  float       NOT NULL DEFAULT 0,     -- target days
    Zk2Ant  float       NOT NULL DEFAULT 0,     -- presence days (tenths)
    Zk2Sln  float       NOT NULL DEFAULT 0,     -- target hours
    Zk2Uns  float       NOT NULL DEFAULT 0,     -- hours of kind 4 and 104
    Zk2Zes  float       NOT NULL DEFAULT 0,     -- monthly maximum, hours
    Zk2Bzt  float       NOT NULL DEFAULT 0,     -- days of kind 103
    Zk2Unt  float       NOT NULL DEFAULT 0,     -- days of kind 104
    Zk2Rre  smallint    NOT NULL DEFAULT 0,     -- 0 billing, 2 retro
    CONSTRAINT UQ_Zta331Zk2 UNIQUE (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Rre)
);

-- =========================================================================
-- Retro work tables
-- =========================================================================

-- Recomputed transfer records of one run, tagged with the run key. The
-- column order is shared with Zta331Zk4: the "ZR" rows are copied with
-- INSERT INTO Zta331Zk4 SELECT * FROM Zta331Zk3.
CREATE TABLE Zta331Zk3 (
    Zk3Key  char(19)    NOT NULL,               -- run key dd.mm.yyyy hh:mi:ss
    Zk3Abr  int         NOT NULL,               -- billing number computed
    Zk3Lfn  smallint    NOT NULL DEFAULT 0,     -- run number of the run
    Zk3Stz  varchar(5)  NOT NULL,
    Zk3Bdt  datetime    NOT NULL,               -- booking date (date)
    Zk3Pnr  varchar(8)  NOT NULL,
    Zk3Zkt  varchar(5)  NOT NULL DEFAULT '',
    Zk3Lna  varchar(20) NOT NULL DEFAULT '',
    Zk3Lgr  varchar(5)  NOT NULL DEFAULT '',
    Zk3Kst  varchar(30) NOT NULL DEFAULT '',
    Zk3Ktr  varchar(6)  NOT NULL DEFAULT '',
    Zk3Krt  varchar(4)  NOT NULL DEFAULT '',
    Zk3Std  int         NOT NULL DEFAULT 0,
    Zk3Tge  int         NOT NULL DEFAULT 0,
    Zk3Stg  smallint    NOT NULL DEFAULT 0,
    Zk3Von  datetime    NOT NULL,               -- (date)
    Zk3Bis  datetime    NOT NULL,               -- (date)
    Zk3Sts  smallint    NOT NULL DEFAULT 0,
    Zk3Upn  varchar(8)  NOT NULL DEFAULT '',
    Zk3Inf  smallint    NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta331Zk3 UNIQUE (Zk3Key, Zk3Abr, Zk3Lfn, Zk3Stz, Zk3Bdt, Zk3Pnr,
                                    Zk3Zkt, Zk3Lna, Zk3Lgr, Zk3Kst, Zk3Ktr)
);
-- match of a transferred record within the run (billing and run not part of it)
CREATE INDEX IX_Zta331Zk3_Match ON Zta331Zk3 (Zk3Key, Zk3Pnr, Zk3Stz, Zk3Bdt);
-- the run guard's look-up of the live run rows of a circle (record type, circle)
CREATE INDEX IX_Zta331Zk3_Run ON Zta331Zk3 (Zk3Stz, Zk3Upn);

-- Carried period records ("ZR", "ZR*E") of the LOGA interface; same columns
-- and order as Zta331Zk3. No unique key: copies of several runs may agree.
CREATE TABLE Zta331Zk4 (
    Zk4Key  char(19)    NOT NULL,
    Zk4Abr  int         NOT NULL,
    Zk4Lfn  smallint    NOT NULL DEFAULT 0,
    Zk4Stz  varchar(5)  NOT NULL,
    Zk4Bdt  datetime    NOT NULL,               -- (date)
    Zk4Pnr  varchar(8)  NOT NULL,
    Zk4Zkt  varchar(5)  NOT NULL DEFAULT '',
    Zk4Lna  varchar(20) NOT NULL DEFAULT '',
    Zk4Lgr  varchar(5)  NOT NULL DEFAULT '',
    Zk4Kst  varchar(30) NOT NULL DEFAULT '',
    Zk4Ktr  varchar(6)  NOT NULL DEFAULT '',
    Zk4Krt  varchar(4)  NOT NULL DEFAULT '',
    Zk4Std  int         NOT NULL DEFAULT 0,
    Zk4Tge  int         NOT NULL DEFAULT 0,
    Zk4Stg  smallint    NOT NULL DEFAULT 0,
    Zk4Von  datetime    NOT NULL,               -- (date)
    Zk4Bis  datetime    NOT NULL,               -- (date)
    Zk4Sts  smallint    NOT NULL DEFAULT 0,
    Zk4Upn  varchar(8)  NOT NULL DEFAULT '',
    Zk4Inf  smallint    NOT NULL DEFAULT 0
);
CREATE INDEX IX_Zta331Zk4_Abr ON Zta331Zk4 (Zk4Abr, Zk4Stz, Zk4Pnr);

-- Difference images (3 insert, 4 delete; 2 = kept PAISY P3 periods).
-- No unique key: an insert and a delete image of one record share all
-- identity columns but the image kind, and kept periods may repeat.
CREATE TABLE Zta331Zk5 (
    Zk5Key  char(19)    NOT NULL,               -- run key
    Zk5Abr  int         NOT NULL,               -- billing number of the run
    Zk5Stz  varchar(5)  NOT NULL,
    Zk5Bdt  datetime    NOT NULL,               -- (date)
    Zk5Pnr  varchar(8)  NOT NULL,
    Zk5Zkt  varchar(5)  NOT NULL DEFAULT '',
    Zk5Lna  varchar(20) NOT NULL DEFAULT '',
    Zk5Lgr  varchar(5)  NOT NULL DEFAULT '',
    Zk5Kst  varchar(30) NOT NULL DEFAULT '',
    Zk5Ktr  varchar(6)  NOT NULL DEFAULT '',
    Zk5Krt  varchar(4)  NOT NULL DEFAULT '',
    Zk5Std  int         NOT NULL DEFAULT 0,
    Zk5Tge  int         NOT NULL DEFAULT 0,
    Zk5Von  datetime    NOT NULL,               -- (date)
    Zk5Bis  datetime    NOT NULL,               -- (date)
    Zk5Sts  smallint    NOT NULL DEFAULT 0,
    Zk5Rre  smallint    NOT NULL DEFAULT 0,     -- image kind
    Zk5Upn  varchar(8)  NOT NULL DEFAULT '',
    Zk5Inf  smallint    NOT NULL DEFAULT 0,
    Zk5Su1  float       NOT NULL DEFAULT 0,     -- sequence number of the record
    Zk5Stg  smallint    NOT NULL DEFAULT 0,     -- left to the default by the writers
    Zk5Sta  smallint    NOT NULL DEFAULT 0,     -- left to the default by the writers
    Zk5Lfn  smallint    NOT NULL DEFAULT 0      -- left to the default by the writers
);
-- images of a run key (Loga exports, clean-up)
CREATE INDEX IX_Zta331Zk5_Key ON Zta331Zk5 (Zk5Key, Zk5Abr);
-- images by billing and run number (LODAS)
CREATE INDEX IX_Zta331Zk5_Abr ON Zta331Zk5 (Zk5Abr, Zk5Lfn);

-- =========================================================================
-- Staging tables of the payroll exports (Zta333 + program code)
-- Each unique key is the key of the exporter's insert-else-add.
-- =========================================================================

-- LODAS: movement data summed per key.
CREATE TABLE Zta333Ld1 (
    Ld1Art  varchar(2)  NOT NULL,               -- record number of the description
    Ld1Pnr  varchar(5)  NOT NULL,               -- payroll personnel number
    Ld1Azr  datetime    NOT NULL,               -- accounting period (date)
    Ld1Key  varchar(2)  NOT NULL,               -- 01 hours, 10 days
    Ld1Val  float       NOT NULL DEFAULT 0,
    Ld1Lna  varchar(4)  NOT NULL DEFAULT '',
    Ld1Kst  varchar(8)  NOT NULL DEFAULT '',
    Ld1Ktr  varchar(8)  NOT NULL DEFAULT '',    -- not part of the key
    Ld1Rre  smallint    NOT NULL DEFAULT 0,     -- 0 current, 3/4 image kind
    CONSTRAINT UQ_Zta333Ld1 UNIQUE (Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna, Ld1Kst, Ld1Rre)
);

-- PAISY P1: wage values. Fixed-width record; the filler columns default to
-- blanks of their width so that read-back fields keep their positions.
CREATE TABLE Zta333Ps1 (
    Ps1Stz  char(2)     NOT NULL,               -- "P1"
    Ps1Frm  char(2)     NOT NULL,               -- firm code
    Ps1F02  char(2)     NOT NULL DEFAULT '  ',
    Ps1Prs  char(6)     NOT NULL,               -- person code
    Ps1F04  char(4)     NOT NULL DEFAULT '    ',
    Ps1Abt  smallint,                           -- day; NULL when not dated by day
    Ps1Abd  int         NOT NULL,               -- billing month mmyy as number
    Ps1Abn  smallint    NOT NULL,               -- retro number
    Ps1Dne  char(1)     NOT NULL DEFAULT '1',
    Ps1Lhn  int         NOT NULL,               -- wage type number (up to 6 digits)
    Ps1Ztd  float       NOT NULL DEFAULT 0,     -- hours, added up
    Ps1Lhg  varchar(5)  NOT NULL DEFAULT '',    -- group
    Ps1Btr  float       NOT NULL DEFAULT 0,     -- amount, added up
    Ps1Kst  char(6)     NOT NULL DEFAULT '',    -- cost centre
    Ps1F05  varchar(5)  NOT NULL DEFAULT '',
    Ps1F25  varchar(10) NOT NULL DEFAULT ''
);
-- A unique constraint treats NULL days as equal, so undated rows add up too.
ALTER TABLE Zta333Ps1 ADD CONSTRAINT UQ_Zta333Ps1 UNIQUE
    (Ps1Stz, Ps1Frm, Ps1Prs, Ps1Abt, Ps1Abd, Ps1Abn, Ps1Lhn, Ps1Lhg, Ps1Kst);

-- PAISY P3: absence periods; a duplicate only sets the end date.
CREATE TABLE Zta333Ps3 (
    Ps3Stz  char(2)     NOT NULL,               -- "P3"
    Ps3Frm  char(2)     NOT NULL,
    Ps3F02  char(2)     NOT NULL DEFAULT '  ',
    Ps3Prs  char(6)     NOT NULL,
    Ps3F04  char(4)     NOT NULL DEFAULT '    ',
    Ps3Bdt  char(6)     NOT NULL DEFAULT '',    -- start ddmmyy
    Ps3Abn  char(1)     NOT NULL DEFAULT '1',
    Ps3F01  char(1)     NOT NULL DEFAULT ' ',
    Ps3Lna  char(3)     NOT NULL,               -- wage type text
    Ps3Zet  char(5)     NOT NULL DEFAULT '     ', -- five blanks, "0" on reversal
    Ps3F05  char(5)     NOT NULL DEFAULT '     ',
    Ps3Edt  char(6)     NOT NULL DEFAULT '',    -- end ddmmyy; empty = open
    Ps3Res  varchar(37) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps3 UNIQUE (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet)
);

-- PAISY P4: day statistics; field number, value, "*" per field.
CREATE TABLE Zta333Ps4 (
    Ps4Stz  char(2)     NOT NULL,               -- "P4"
    Ps4Frm  char(2)     NOT NULL,
    Ps4F02  char(2)     NOT NULL DEFAULT '  ',
    Ps4Prs  char(6)     NOT NULL,
    Ps4F06  char(6)     NOT NULL DEFAULT '      ',
    Ps4Abd  int         NOT NULL,               -- billing month
    Ps4Abn  smallint    NOT NULL,               -- retro number
    Ps4Dne  char(1)     NOT NULL DEFAULT '1',
    Ps4F37  char(2)     NOT NULL DEFAULT '37',
    Ps4Bta  float       NOT NULL DEFAULT 0,     -- days of kind 103
    Ps4St1  char(1)     NOT NULL DEFAULT '*',
    Ps4F33  char(2)     NOT NULL DEFAULT '33',
    Ps4Bas  float       NOT NULL DEFAULT 0,     -- minutes of kind 3
    Ps4St2  char(1)     NOT NULL DEFAULT '*',
    Ps4F12  char(2)     NOT NULL DEFAULT '12',
    Ps4Sta  varchar(3)  NOT NULL DEFAULT '',    -- calendar days as text
    Ps4St3  char(1)     NOT NULL DEFAULT '*',
    Ps4F13  char(2)     NOT NULL DEFAULT '13',
    Ps4Sva  varchar(3)  NOT NULL DEFAULT '',    -- service days as text
    Ps4St4  char(1)     NOT NULL DEFAULT '*',
    Ps4F14  char(2)     NOT NULL DEFAULT '14',
    Ps4Ana  float       NOT NULL DEFAULT 0,     -- presence days
    Ps4St5  char(1)     NOT NULL DEFAULT '*',
    Ps4F15  char(2)     NOT NULL DEFAULT '15',
    Ps4Kra  float       NOT NULL DEFAULT 0,     -- days of kind 108
    Ps4St6  char(1)     NOT NULL DEFAULT '*',
    Ps4F22  char(2)     NOT NULL DEFAULT '22',
    Ps4Arn  char(1)     NOT NULL DEFAULT '1',
    Ps4St7  char(1)     NOT NULL DEFAULT '*',
    Ps4F80  varchar(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps4 UNIQUE (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn)
);

-- PAISY(Br) P1: wage values; the exporter pads the fields itself.
CREATE TABLE Zta333Ps1B (
    Ps1Stz  varchar(2)  NOT NULL,               -- "P1"
    Ps1Frm  varchar(2)  NOT NULL,
    Ps1F02  varchar(2)  NOT NULL DEFAULT '',
    Ps1Prs  varchar(6)  NOT NULL,
    Ps1F04  varchar(4)  NOT NULL DEFAULT '',
    Ps1Abt  smallint    NOT NULL DEFAULT 0,     -- day
    Ps1Abd  int         NOT NULL,               -- billing month
    Ps1Abn  smallint    NOT NULL,               -- retro number
    Ps1Dne  varchar(1)  NOT NULL DEFAULT '1',
    Ps1F10  smallint    NOT NULL DEFAULT 10,    -- field number of the wage type
    Ps1Lhn  int         NOT NULL,               -- wage type number
    Ps1St1  varchar(1)  NOT NULL DEFAULT '*',
    Ps1F11  smallint    NOT NULL DEFAULT 11,    -- field number of the hours
    Ps1Ztd  float       NOT NULL DEFAULT 0,     -- value, added up
    Ps1St2  varchar(1)  NOT NULL DEFAULT '*',
    Ps1F13  smallint    NOT NULL DEFAULT 13,    -- field number of the group
    Ps1Lhg  varchar(4)  NOT NULL DEFAULT '',
    Ps1St3  varchar(1)  NOT NULL DEFAULT '*',
    Ps1F14  smallint    NOT NULL DEFAULT 14,
    Ps1Kst  varchar(5)  NOT NULL DEFAULT '',
    Ps1F25  varchar(10) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps1B UNIQUE (Ps1Stz, Ps1Frm, Ps1Prs, Ps1Abt, Ps1Abd, Ps1Abn,
                                     Ps1Dne, Ps1Lhn, Ps1Lhg, Ps1Kst)
);

-- PAISY(Br) P3: absence periods; a duplicate is left unchanged.
CREATE TABLE Zta333Ps3B (
    Ps3Stz  varchar(2)  NOT NULL,               -- "P3"
    Ps3Frm  varchar(2)  NOT NULL,
    Ps3F02  varchar(2)  NOT NULL DEFAULT '',
    Ps3Prs  varchar(6)  NOT NULL,
    Ps3F04  varchar(4)  NOT NULL DEFAULT '',
    Ps3Bdt  varchar(6)  NOT NULL DEFAULT '',    -- start ddmmyy
    Ps3Abn  varchar(1)  NOT NULL DEFAULT '1',
    Ps3F01  varchar(1)  NOT NULL DEFAULT '',
    Ps3Aln  varchar(2)  NOT NULL DEFAULT '',
    Ps3Lna  varchar(3)  NOT NULL,
    Ps3Eln  varchar(1)  NOT NULL DEFAULT '*',
    Ps3Azt  varchar(2)  NOT NULL DEFAULT '',
    Ps3Zet  varchar(5)  NOT NULL DEFAULT '',    -- blanks, "00000" on reversal
    Ps3Ezt  varchar(1)  NOT NULL DEFAULT '*',
    Ps3Aen  varchar(2)  NOT NULL DEFAULT '',    -- one blank when the end is empty
    Ps3Edt  varchar(6)  NOT NULL DEFAULT '',    -- end ddmmyy
    Ps3Een  varchar(1)  NOT NULL DEFAULT '*',   -- one blank when the end is empty
    Ps3Res  varchar(37) NOT NULL DEFAULT '',    -- "16" start "*" of an earlier start
    CONSTRAINT UQ_Zta333Ps3B UNIQUE (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet)
);

-- PAISY(Br) P4: day statistics with the monthly hours.
CREATE TABLE Zta333Ps4B (
    Ps4Stz  varchar(2)  NOT NULL,               -- "P4"
    Ps4Frm  varchar(2)  NOT NULL,
    Ps4F02  varchar(2)  NOT NULL DEFAULT '',
    Ps4Prs  varchar(6)  NOT NULL,
    Ps4F06  varchar(6)  NOT NULL DEFAULT '',
    Ps4Abd  int         NOT NULL,
    Ps4Abn  smallint    NOT NULL,
    Ps4Dne  varchar(1)  NOT NULL DEFAULT ' ',
    Ps4F37  smallint    NOT NULL DEFAULT 37,
    Ps4Bta  float       NOT NULL DEFAULT 0,
    Ps4St1  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F33  smallint    NOT NULL DEFAULT 33,
    Ps4Bas  float       NOT NULL DEFAULT 0,     -- monthly hours or minutes of kind 3
    Ps4St2  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F12  smallint    NOT NULL DEFAULT 12,
    Ps4Sta  float       NOT NULL DEFAULT 0,
    Ps4St3  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F13  smallint    NOT NULL DEFAULT 13,
    Ps4Sva  float       NOT NULL DEFAULT 0,
    Ps4St4  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F14  smallint    NOT NULL DEFAULT 14,
    Ps4Ana  float       NOT NULL DEFAULT 0,
    Ps4St5  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F15  smallint    NOT NULL DEFAULT 15,
    Ps4Kra  float       NOT NULL DEFAULT 0,
    Ps4St6  varchar(1)  NOT NULL DEFAULT '*',
    Ps4F19  varchar(10) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps4B UNIQUE (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn)
);

-- Loga400 B1: month values per firm and person.
CREATE TABLE Zta333B01 (
    B01Art  varchar(2)  NOT NULL,               -- "B1"
    B01Fir  varchar(2)  NOT NULL,
    B01Pnr  varchar(7)  NOT NULL,
    B01Fln  smallint    NOT NULL DEFAULT 0,
    B01Bdt  int         NOT NULL DEFAULT 0,     -- payroll month yyyymm
    B01Ltt  smallint    NOT NULL DEFAULT 0,     -- payroll day
    B01Arb  smallint    NOT NULL DEFAULT 0,     -- days of kind 101
    B01Sol  float       NOT NULL DEFAULT 0,     -- hours of kind 1
    B01Stg  varchar(3)  NOT NULL DEFAULT '',    -- calendar days as text
    B01Anw  float       NOT NULL DEFAULT 0,     -- presence days
    B01Url  float       NOT NULL DEFAULT 0,
    B01Krk  float       NOT NULL DEFAULT 0,
    B01Ftg  float       NOT NULL DEFAULT 0,
    B01Soz  float       NOT NULL DEFAULT 0,
    B01Ent  float       NOT NULL DEFAULT 0,
    B01Unt  float       NOT NULL DEFAULT 0,
    B01Urs  float       NOT NULL DEFAULT 0,
    B01Krs  float       NOT NULL DEFAULT 0,
    B01Fts  float       NOT NULL DEFAULT 0,
    B01Ens  float       NOT NULL DEFAULT 0,
    B01Uns  float       NOT NULL DEFAULT 0,
    B01Sos  float       NOT NULL DEFAULT 0,
    B01Sez  float       NOT NULL DEFAULT 0,
    B01Aun  float       NOT NULL DEFAULT 0,
    B01Std  float       NOT NULL DEFAULT 0,     -- monthly maximum
    CONSTRAINT UQ_Zta333B01 UNIQUE (B01Art, B01Fir, B01Pnr)
);

-- Loga400 B6: hours per transfer record. The cost centre columns are wider
-- than the 10 characters passed on, because a record whose mapping line is
-- not found keeps its cost centre uncut.
CREATE TABLE Zta333B06 (
    B06Art  varchar(2)  NOT NULL,               -- "B6"
    B06Fir  varchar(2)  NOT NULL,
    B06Pnr  varchar(7)  NOT NULL,
    B06Bln  varchar(5)  NOT NULL,               -- line number per person
    B06Bdt  int         NOT NULL DEFAULT 0,     -- payroll month
    B06Ltt  smallint    NOT NULL DEFAULT 0,     -- payroll day
    B06Aks  varchar(30) NOT NULL DEFAULT '',
    B06Bks  varchar(30) NOT NULL DEFAULT '',
    B06Lna  varchar(3)  NOT NULL DEFAULT '',
    B06Lbt  float       NOT NULL DEFAULT 0,
    B06Bzt  float       NOT NULL DEFAULT 0,     -- hours, added up
    CONSTRAINT UQ_Zta333B06 UNIQUE (B06Art, B06Fir, B06Pnr, B06Bln)
);

-- Loga400 B5: signed hours of the difference images (layout of B6).
CREATE TABLE Zta333B05 (
    B05Art  varchar(2)  NOT NULL,               -- "B5"
    B05Fir  varchar(2)  NOT NULL,
    B05Pnr  varchar(7)  NOT NULL,
    B05Bln  varchar(5)  NOT NULL,
    B05Bdt  int         NOT NULL DEFAULT 0,
    B05Ltt  smallint    NOT NULL DEFAULT 0,
    B05Aks  varchar(30) NOT NULL DEFAULT '',
    B05Bks  varchar(30) NOT NULL DEFAULT '',
    B05Lna  varchar(3)  NOT NULL DEFAULT '',
    B05Lbt  float       NOT NULL DEFAULT 0,
    B05Bzt  float       NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333B05 UNIQUE (B05Art, B05Fir, B05Pnr, B05Bln)
);

-- Loga400 absence calendar: absence code on the first day, "0" on the first
-- day back. BzrT32 takes the day after an absence ending on the 31st when
-- that is not the period end.
CREATE TABLE Zta333Bzr (
    BzrFir  varchar(2)  NOT NULL,
    BzrPnr  varchar(8)  NOT NULL,               -- person key
    BzrBdt  int         NOT NULL,               -- payroll month yyyymm
    BzrT01  varchar(3)  NOT NULL DEFAULT '',
    BzrT02  varchar(3)  NOT NULL DEFAULT '',
    BzrT03  varchar(3)  NOT NULL DEFAULT '',
    BzrT04  varchar(3)  NOT NULL DEFAULT '',
    BzrT05  varchar(3)  NOT NULL DEFAULT '',
    BzrT06  varchar(3)  NOT NULL DEFAULT '',
    BzrT07  varchar(3)  NOT NULL DEFAULT '',
    BzrT08  varchar(3)  NOT NULL DEFAULT '',
    BzrT09  varchar(3)  NOT NULL DEFAULT '',
    BzrT10  varchar(3)  NOT NULL DEFAULT '',
    BzrT11  varchar(3)  NOT NULL DEFAULT '',
    BzrT12  varchar(3)  NOT NULL DEFAULT '',
    BzrT13  varchar(3)  NOT NULL DEFAULT '',
    BzrT14  varchar(3)  NOT NULL DEFAULT '',
    BzrT15  varchar(3)  NOT NULL DEFAULT '',
    BzrT16  varchar(3)  NOT NULL DEFAULT '',
    BzrT17  varchar(3)  NOT NULL DEFAULT '',
    BzrT18  varchar(3)  NOT NULL DEFAULT '',
    BzrT19  varchar(3)  NOT NULL DEFAULT '',
    BzrT20  varchar(3)  NOT NULL DEFAULT '',
    BzrT21  varchar(3)  NOT NULL DEFAULT '',
    BzrT22  varchar(3)  NOT NULL DEFAULT '',
    BzrT23  varchar(3)  NOT NULL DEFAULT '',
    BzrT24  varchar(3)  NOT NULL DEFAULT '',
    BzrT25  varchar(3)  NOT NULL DEFAULT '',
    BzrT26  varchar(3)  NOT NULL DEFAULT '',
    BzrT27  varchar(3)  NOT NULL DEFAULT '',
    BzrT28  varchar(3)  NOT NULL DEFAULT '',
    BzrT29  varchar(3)  NOT NULL DEFAULT '',
    BzrT30  varchar(3)  NOT NULL DEFAULT '',
    BzrT31  varchar(3)  NOT NULL DEFAULT '',
    BzrT32  varchar(3)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Bzr UNIQUE (BzrFir, BzrPnr, BzrBdt)
);

-- TOPAS LS: wage values per person, month and wage type.
CREATE TABLE Zta333Tp1 (
    Tp1Fir  varchar(3)  NOT NULL,
    Tp1Pnr  varchar(8)  NOT NULL,
    Tp1Jmm  int         NOT NULL,               -- yyyymm
    Tp1Jmv  int         NOT NULL DEFAULT 0,     -- yyyymm
    Tp1Lna  varchar(3)  NOT NULL,
    Tp1Bzt  float       NOT NULL DEFAULT 0,     -- hours, added up
    Tp1Tge  float       NOT NULL DEFAULT 0,     -- days, added up
    Tp1Fak  float       NOT NULL DEFAULT 0,
    Tp1Gbf  float       NOT NULL DEFAULT 0,
    Tp1Stb  float       NOT NULL DEFAULT 0,
    Tp1Svb  float       NOT NULL DEFAULT 0,
    Tp1Gsb  float       NOT NULL DEFAULT 0,     -- minutes of special wage types
    Tp1Kst  varchar(30) NOT NULL DEFAULT '',
    Tp1Ktr  varchar(6)  NOT NULL DEFAULT '',
    Tp1Bdt  varchar(10) NOT NULL DEFAULT '',    -- booking date dd.mm.yyyy
    CONSTRAINT UQ_Zta333Tp1 UNIQUE (Tp1Fir, Tp1Pnr, Tp1Jmm, Tp1Lna)
);

-- TOPAS SS: absence periods per person and wage type.
CREATE TABLE Zta333Tp2 (
    Tp2Fir  varchar(3)  NOT NULL,
    Tp2Pnr  varchar(8)  NOT NULL,
    Tp2Von  varchar(10) NOT NULL,               -- dd.mm.yyyy
    Tp2Bis  varchar(10) NOT NULL,               -- dd.mm.yyyy
    Tp2Fgr  varchar(3)  NOT NULL,
    Tp2Fgd  varchar(3)  NOT NULL,
    Tp2Tge  float       NOT NULL DEFAULT 0,
    Tp2Std  float       NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Tp2 UNIQUE (Tp2Fir, Tp2Pnr, Tp2Fgr, Tp2Fgd, Tp2Von, Tp2Bis)
);

-- SAP 2010: hour records.
CREATE TABLE Zta333S10 (
    S10Art  varchar(4)  NOT NULL,               -- "2010"
    S10Mnd  varchar(3)  NOT NULL,               -- client
    S10Pnr  varchar(8)  NOT NULL,
    S10Nam  varchar(30) NOT NULL DEFAULT '',
    S10Lna  varchar(4)  NOT NULL,
    S10Von  varchar(10) NOT NULL,               -- ddmmyyyy and two blanks
    S10Std  float       NOT NULL DEFAULT 0,     -- hours, added up
    S10Btr  varchar(13) NOT NULL DEFAULT '',
    S10Hnd  varchar(1)  NOT NULL DEFAULT ' ',   -- "X" = difference record
    S10Fil  varchar(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333S10 UNIQUE (S10Mnd, S10Pnr, S10Lna, S10Von)
);

-- SAP 2001: absence records.
CREATE TABLE Zta333S01 (
    S01Art  varchar(4)  NOT NULL,               -- "2001"
    S01Mnd  varchar(3)  NOT NULL,
    S01Pnr  varchar(8)  NOT NULL,
    S01Nam  varchar(30) NOT NULL DEFAULT '',
    S01Lna  varchar(4)  NOT NULL,
    S01Von  varchar(10) NOT NULL,               -- ddmmyyyy and two blanks
    S01Bis  varchar(10) NOT NULL DEFAULT '',
    S01Uzv  varchar(5)  NOT NULL DEFAULT '',
    S01Uzb  varchar(5)  NOT NULL DEFAULT '',
    S01Hnd  varchar(1)  NOT NULL DEFAULT ' ',
    S01Fil  varchar(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333S01 UNIQUE (S01Mnd, S01Pnr, S01Lna, S01Von)
);

-- Loga2001 time-calendar lines, kept across runs in index order.
CREATE TABLE Zta333Lp1 (
    Lp1Fld  varchar(433) NOT NULL,              -- whole line
    Lp1Idx  int          NOT NULL,
    CONSTRAINT PK_Zta333Lp1 PRIMARY KEY (Lp1Idx)
);

-- Loga2001 variable-table lines, kept across runs in index order.
CREATE TABLE Zta333Lpc (
    LpcFld  varchar(333) NOT NULL,
    LpcIdx  int          NOT NULL,
    CONSTRAINT PK_Zta333Lpc PRIMARY KEY (LpcIdx)
);

-- Loga2001 monthly values of one export. Written without a column list:
-- the column order is part of the contract.
CREATE TABLE Zta333Lp2 (
    Lp2Fir  varchar(10) NOT NULL,               -- firm number
    Lp2Akr  varchar(10) NOT NULL,               -- LugAkr
    Lp2Pnr  varchar(8)  NOT NULL,
    Lp2Lna  varchar(20) NOT NULL,
    Lp2Kst  varchar(7)  NOT NULL,
    Lp2Dat  datetime    NOT NULL,               -- month or image date (date)
    Lp2Pst  float       NOT NULL DEFAULT 0,     -- days
    Lp2Std  float       NOT NULL DEFAULT 0,     -- hours
    Lp2Va1  float       NOT NULL DEFAULT 0,
    Lp2Va2  float       NOT NULL DEFAULT 0,
    Lp2Rre  smallint    NOT NULL DEFAULT 0,     -- 0 record, 3/4 image kind
    CONSTRAINT UQ_Zta333Lp2 UNIQUE (Lp2Fir, Lp2Akr, Lp2Pnr, Lp2Lna, Lp2Kst, Lp2Dat, Lp2Rre)
);

-- Asring wage records; the cost centre is passed on with at most 10
-- characters, with or without mapping line.
CREATE TABLE Zta333Asr (
    AsrFir  varchar(3)  NOT NULL,
    AsrPnr  varchar(8)  NOT NULL,
    AsrJhr  smallint    NOT NULL,
    AsrMon  smallint    NOT NULL,
    AsrLna  varchar(20) NOT NULL,
    AsrStd  float       NOT NULL DEFAULT 0,
    AsrTag  float       NOT NULL DEFAULT 0,
    AsrKst  varchar(10) NOT NULL DEFAULT '',
    AsrAbr  int         NOT NULL DEFAULT 0,     -- month * 10000 + year
    AsrLkz  varchar(1)  NOT NULL DEFAULT 'N',   -- "J" = negative correction
    AsrUhr  varchar(8)  NOT NULL DEFAULT '',    -- hh:mi:ss of the export
    AsrVfj  smallint    NOT NULL DEFAULT 0,
    AsrVfm  smallint    NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Asr UNIQUE (AsrFir, AsrPnr, AsrKst, AsrLna, AsrJhr, AsrMon,
                                    AsrLkz, AsrVfj, AsrVfm)
);

-- Asring absence records, one per absence period (looked up before insert).
CREATE TABLE Zta333Ask (
    AskFir  varchar(3)  NOT NULL,
    AskPnr  varchar(8)  NOT NULL,
    AskJhr  smallint    NOT NULL,
    AskMon  smallint    NOT NULL,
    AskEnr  smallint    NOT NULL DEFAULT 0,     -- running number in the export
    AskArt  varchar(1)  NOT NULL,
    AskVon  varchar(10) NOT NULL,               -- dd.mm.yyyy
    AskBis  varchar(10) NOT NULL,               -- dd.mm.yyyy
    AskEin  varchar(1)  NOT NULL,               -- "S" hours, "T" days
    AskMge  float       NOT NULL DEFAULT 0,
    AskLkz  varchar(1)  NOT NULL DEFAULT 'N',
    AskUhr  varchar(8)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ask UNIQUE (AskFir, AskPnr, AskJhr, AskMon, AskArt, AskLkz,
                                    AskVon, AskBis)
);

-- XXL-Exact import rows, netted by sign. Columns 8 to 17 give the file
-- positions; the six the exporter does not write read back empty.
CREATE TABLE Zta333Xxl (
    XxlPnr  varchar(6)  NOT NULL,
    XxlErd  varchar(8)  NOT NULL,               -- entry date yyyymmdd
    XxlAbd  varchar(8)  NOT NULL,               -- accounting date yyyymmdd
    XxlLna  varchar(3)  NOT NULL,
    XxlKnz  varchar(2)  NOT NULL,
    XxlVo1  varchar(1)  NOT NULL DEFAULT '+',
    XxlEin  varchar(12) NOT NULL DEFAULT '',    -- quantity %012.3f
    XxlVo2  varchar(1)  NOT NULL DEFAULT '',
    XxlEi2  varchar(12) NOT NULL DEFAULT '',
    XxlVo3  varchar(1)  NOT NULL DEFAULT '',
    XxlStd  varchar(11) NOT NULL DEFAULT '',
    XxlKst  varchar(8)  NOT NULL DEFAULT '',
    XxlBtr  varchar(12) NOT NULL DEFAULT '',
    XxlKtr  varchar(1)  NOT NULL DEFAULT ' ',
    XxlEi3  varchar(12) NOT NULL DEFAULT '',
    XxlDat  varchar(10) NOT NULL DEFAULT '',
    XxlTxt  varchar(20) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Xxl UNIQUE (XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlKst, XxlKtr)
);

-- Emis hand-over: values per person, month and wage type.
CREATE TABLE Zta333Ems (
    EmsAkr  varchar(10) NOT NULL DEFAULT '',
    EmsPnr  varchar(8)  NOT NULL,
    EmsDat  varchar(6)  NOT NULL,               -- mmyyyy
    EmsLna  varchar(20) NOT NULL,
    EmsStd  float       NOT NULL DEFAULT 0,
    EmsMin  int         NOT NULL DEFAULT 0,
    EmsTge  int         NOT NULL DEFAULT 0,
    EmsKnz  varchar(1)  NOT NULL DEFAULT 'T',   -- "P" monthly account, else "T"
    CONSTRAINT UQ_Zta333Ems UNIQUE (EmsPnr, EmsDat, EmsLna)
);

-- Schleupen: one row per person and wage type, values as digit strings of
-- the absolute value, their signs in SliVzs and SliVzt.
CREATE TABLE Zta333Sli (
    SliKon  varchar(4)  NOT NULL DEFAULT 'LOAF',
    SliPnr  varchar(5)  NOT NULL,
    SliFnr  varchar(2)  NOT NULL DEFAULT '00',
    SliLna  varchar(3)  NOT NULL,
    SliVzb  varchar(1)  NOT NULL DEFAULT '+',
    SliBtg  varchar(8)  NOT NULL DEFAULT '00000000',
    SliKst  varchar(5)  NOT NULL DEFAULT '00000',
    SliPrd  varchar(1)  NOT NULL DEFAULT '0',
    SliAmt  varchar(6)  NOT NULL DEFAULT '',
    SliEmt  varchar(6)  NOT NULL DEFAULT '',
    SliVzs  varchar(1)  NOT NULL DEFAULT '+',
    SliStd  varchar(5)  NOT NULL DEFAULT '00000',
    SliVzt  varchar(1)  NOT NULL DEFAULT '+',
    SliTge  varchar(4)  NOT NULL DEFAULT '0000',
    SliVzp  varchar(1)  NOT NULL DEFAULT '+',
    SliPrz  varchar(5)  NOT NULL DEFAULT '00000',
    SliTxt  varchar(14) NOT NULL DEFAULT ' ',
    CONSTRAINT UQ_Zta333Sli UNIQUE (SliPnr, SliLna)
);

-- ProAL: hours per person, day, wage type and cost centre.
CREATE TABLE Zta333Pro (
    ProLer  varchar(2)  NOT NULL DEFAULT '',
    ProFir  varchar(10) NOT NULL DEFAULT '',
    ProKnz  varchar(1)  NOT NULL DEFAULT 'P',
    ProPnr  varchar(6)  NOT NULL,
    ProTag  int         NOT NULL,
    ProMon  int         NOT NULL,
    ProJhr  int         NOT NULL,
    ProLna  varchar(3)  NOT NULL,
    ProZet  float       NOT NULL DEFAULT 0,     -- hours, added up
    ProMge  float,                               -- written as NULL
    ProStz  float,
    ProMgs  float,
    ProPrz  float,
    ProBtr  float,
    ProKst  int         NOT NULL DEFAULT 0,     -- cost centre as number
    ProKtr  varchar(20) NOT NULL DEFAULT '',
    ProBes  varchar(60) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Pro UNIQUE (ProPnr, ProTag, ProMon, ProJhr, ProLna, ProKst)
);

-- SBS: hours per person, day, wage type and cost centre.
CREATE TABLE Zta333Sbs (
    SbsJhr  varchar(2)  NOT NULL,               -- yy
    SbsMon  varchar(2)  NOT NULL,
    SbsTag  varchar(2)  NOT NULL,
    SbsPnr  varchar(6)  NOT NULL,
    SbsLna  varchar(3)  NOT NULL,
    SbsVzn  varchar(1)  NOT NULL DEFAULT '',
    SbsStd  float       NOT NULL DEFAULT 0,     -- hours, added up
    SbsFkb  float       NOT NULL DEFAULT 0,
    SbsFkc  float       NOT NULL DEFAULT 0,
    SbsFkd  float       NOT NULL DEFAULT 0,
    SbsFke  float       NOT NULL DEFAULT 0,
    SbsKst  varchar(12) NOT NULL DEFAULT '',
    SbsKtr  varchar(12) NOT NULL DEFAULT '*00000000000',
    SbsBab  varchar(3)  NOT NULL DEFAULT '*00',
    SbsF01  varchar(1)  NOT NULL DEFAULT '0',
    SbsAda  varchar(2)  NOT NULL DEFAULT '0',
    SbsWkz  varchar(1)  NOT NULL DEFAULT 'E',
    SbsF63  varchar(63) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Sbs UNIQUE (SbsPnr, SbsTag, SbsMon, SbsJhr, SbsLna, SbsKst)
);

-- Baumann: hours per person, month and wage type.
CREATE TABLE Zta333Bmn (
    BmnStz  varchar(2)  NOT NULL,               -- "83"
    BmnFir  varchar(5)  NOT NULL DEFAULT '',
    BmnFl1  varchar(3)  NOT NULL DEFAULT '',
    BmnPnr  varchar(4)  NOT NULL,
    BmnKst  varchar(6)  NOT NULL DEFAULT '',    -- not part of the key
    BmnDat  varchar(2)  NOT NULL DEFAULT '',
    BmnAbm  varchar(2)  NOT NULL,               -- accounting month mm
    BmnLna  varchar(3)  NOT NULL,
    BmnStd  float       NOT NULL DEFAULT 0,     -- hours, added up
    BmnKnz  varchar(1)  NOT NULL DEFAULT '0',
    BmnZf1  float       NOT NULL DEFAULT 0,
    BmnZf2  float       NOT NULL DEFAULT 0,
    BmnFl2  varchar(2)  NOT NULL DEFAULT '',
    BmnAnf  varchar(11) NOT NULL DEFAULT '',
    BmnPsn  varchar(5)  NOT NULL DEFAULT '',
    BmnFkt  float       NOT NULL DEFAULT 0,
    BmnZus  float       NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Bmn UNIQUE (BmnStz, BmnPnr, BmnAbm, BmnLna)
);

-- GOD: hour records "970" and absence records "331".
CREATE TABLE Zta333God (
    GodArt  varchar(3)  NOT NULL,
    GodTnr  varchar(4)  NOT NULL DEFAULT '',    -- participant number
    GodPnr  varchar(8)  NOT NULL,
    GodLna  varchar(4)  NOT NULL,
    GodDvo  varchar(4)  NOT NULL,               -- mmyy
    GodDbi  varchar(4)  NOT NULL,               -- mmyy
    GodStd  float       NOT NULL DEFAULT 0,     -- hours, added up
    GodEin  varchar(8)  NOT NULL DEFAULT '',
    GodKst  varchar(6)  NOT NULL DEFAULT '',
    GodEar  varchar(2)  NOT NULL DEFAULT '',
    GodFvo  varchar(6)  NOT NULL,               -- ddmmyy, " " for "970"
    GodFbi  varchar(6)  NOT NULL DEFAULT '',
    GodFgr  varchar(2)  NOT NULL DEFAULT '',
    GodNam  varchar(50) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333God UNIQUE (GodArt, GodPnr, GodLna, GodDvo, GodDbi, GodFvo)
);

-- sage: values per month, person, wage type and cost assignment.
CREATE TABLE Zta333Sag (
    SagMon  varchar(2)  NOT NULL,
    SagPnr  varchar(6)  NOT NULL,
    SagLna  varchar(3)  NOT NULL,
    SagStd  float       NOT NULL DEFAULT 0,
    SagBtr  float       NOT NULL DEFAULT 0,
    SagKst  varchar(5)  NOT NULL DEFAULT '',
    SagSkt  varchar(5)  NOT NULL DEFAULT '',
    SagKtr  varchar(5)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Sag UNIQUE (SagMon, SagPnr, SagLna, SagKst, SagKtr)
);

-- Raet: values per person, accounting date and wage type.
CREATE TABLE Zta333Rat (
    RatArt  varchar(1)  NOT NULL DEFAULT '5',
    RatPnr  varchar(15) NOT NULL,
    RatVid  varchar(15) NOT NULL DEFAULT '1',
    RatLna  varchar(20) NOT NULL,
    RatAbd  varchar(8)  NOT NULL,               -- yyyymmdd
    RatUeb  varchar(1)  NOT NULL DEFAULT ' ',
    RatVal  float       NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Rat UNIQUE (RatPnr, RatAbd, RatLna)
);

-- Perman: values per person, wage type and cost assignment.
CREATE TABLE Zta333Pm1 (
    Pm1Pnr  varchar(20) NOT NULL,               -- whole payroll personnel number
    Pm1Lna  varchar(20) NOT NULL,
    Pm1Val  float       NOT NULL DEFAULT 0,
    Pm1Kst  varchar(30) NOT NULL DEFAULT ' ',
    Pm1Ktr  varchar(8)  NOT NULL DEFAULT ' ',
    CONSTRAINT UQ_Zta333Pm1 UNIQUE (Pm1Pnr, Pm1Lna, Pm1Kst, Pm1Ktr)
);
