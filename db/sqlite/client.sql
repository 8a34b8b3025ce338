-- Tables of one client schema, embedded engine (SQLite).
--
-- Fixture only: the transfer program never creates or alters a table. Tests
-- and the demo build a client schema file from this script,
--     sqlite3 <dir>/<SCHEMA>.db < db/sqlite/client.sql
-- and the program attaches that file under the schema's name, so every table
-- here is created without a prefix and addressed as <SCHEMA>.<table>.
--
-- Types: dates are TEXT 'YYYY-MM-DD', datetimes TEXT 'YYYY-MM-DD HH:MM:SS';
-- 16- and 32-bit numbers INTEGER, doubles REAL. VARCHAR(n)/CHAR(n) widths
-- document the longest value the product holds; SQLite neither enforces
-- nor pads them.
-- Unique keys matter: a second insert with the same key fails with
-- "UNIQUE constraint failed", which the program turns into its duplicate
-- signal (insert, else add). Tables that may hold equal rows have none.

-- =========================================================================
-- Billing configuration
-- =========================================================================

-- Billing circle: settings of a circle and the run status the program stores.
CREATE TABLE O1001AbrKreis (
    AkrNum  VARCHAR(5)  NOT NULL,               -- circle number (command line)
    AkrBez  VARCHAR(40),                        -- display name
    AkrLug  VARCHAR(5)  NOT NULL DEFAULT '',    -- payroll interface (Zta171Lug.LugLug)
    AkrAdt  INTEGER     NOT NULL DEFAULT 0,     -- run status: 98 done, 60 aborted
    AkrRrm  INTEGER              DEFAULT 0,     -- earlier periods to recompute, 0..12
    AkrSsl  INTEGER     NOT NULL DEFAULT 0,     -- 1 = clear the interface before writing
    AkrAzr  INTEGER     NOT NULL DEFAULT 0,     -- Schleupen setting (31 = month in file)
    AkrVws  VARCHAR(5)  NOT NULL DEFAULT '',    -- XXL-Exact: not empty = never clear staging
    AkrEbn  INTEGER     NOT NULL DEFAULT 0,     -- XXL-Exact: 2 or more = never clear staging
    CONSTRAINT PK_O1001AbrKreis PRIMARY KEY (AkrNum)
);

-- Billing periods of each circle.
CREATE TABLE Zta330Abr (
    AbrAkr  VARCHAR(5)  NOT NULL,               -- circle number
    AbrNum  INTEGER     NOT NULL,               -- billing number
    AbrVon  TEXT        NOT NULL,               -- first day (date)
    AbrBis  TEXT        NOT NULL,               -- last day (date)
    AbrSts  INTEGER     NOT NULL DEFAULT 0,     -- period status; 8 = never an earlier period
    CONSTRAINT PK_Zta330Abr PRIMARY KEY (AbrAkr, AbrNum)
);
-- earlier periods of a circle, newest first
CREATE INDEX IX_Zta330Abr_Von ON Zta330Abr (AbrAkr, AbrVon);

-- Payroll interface header; LugLgp names the payroll program.
CREATE TABLE Zta171Lug (
    LugLug  VARCHAR(5)  NOT NULL,               -- interface number
    LugBez  VARCHAR(40),                        -- display name
    LugLgp  VARCHAR(5)  NOT NULL DEFAULT '',    -- payroll program code, selects the exporter
    LugAnz  INTEGER     NOT NULL DEFAULT 0,
    LugDtm  INTEGER     NOT NULL DEFAULT 0,     -- 2 = book on period end, else period start
    LugMon  INTEGER     NOT NULL DEFAULT 0,     -- month shift of the exporters
    LugUnt  INTEGER     NOT NULL DEFAULT 0,
    LugFir  VARCHAR(10) NOT NULL DEFAULT '',    -- firm number at the payroll program
    LugAkr  VARCHAR(10) NOT NULL DEFAULT '',    -- circle number at the payroll program
    LugPnr  INTEGER     NOT NULL DEFAULT 0,     -- not 0 = only persons with a payroll number
    LugSta  INTEGER     NOT NULL DEFAULT 0,
    CONSTRAINT PK_Zta171Lug PRIMARY KEY (LugLug)
);

-- Mapping lines: time account to wage type within a record type.
-- No unique key: lines with the same account and wage type but another
-- valid-from date are normal (the newest valid one wins), and even equal
-- lines must be storable so that the duplicate warning can be exercised.
CREATE TABLE Zta171Lu1 (
    Lu1Num  VARCHAR(5)  NOT NULL,               -- interface number
    Lu1Stz  VARCHAR(5)  NOT NULL,               -- record type
    Lu1Ztk  VARCHAR(5)  NOT NULL,               -- time account
    Lu1Lna  VARCHAR(20) NOT NULL,               -- wage type
    Lu1Lgr  VARCHAR(5)  NOT NULL DEFAULT '',    -- group code (balance lines: SFR, RUL, ...)
    Lu1Gvo  TEXT        NOT NULL,               -- valid from (date)
    Lu1Gbi  TEXT,                               -- valid to (date); NULL or 1900-01-01 = open
    Lu1Rre  INTEGER     NOT NULL DEFAULT 0,     -- 1 = takes part in retro calculation
    Lu1Tgw  INTEGER     NOT NULL DEFAULT 0,     -- monthly line: one row per booked day
    Lu1Kst  INTEGER     NOT NULL DEFAULT 1,     -- 0 = cost centre not passed on
    Lu1Ktr  INTEGER     NOT NULL DEFAULT 1,     -- 0 = cost unit not passed on
    Lu1Krt  INTEGER     NOT NULL DEFAULT 1,     -- 0 = cost type not passed on
    Lu1Tge  INTEGER     NOT NULL DEFAULT 0,     -- transfer tenths of days instead of minutes
    Lu1Sol  INTEGER     NOT NULL DEFAULT 0,     -- days without target time do not count
    Lu1Svk  INTEGER     NOT NULL DEFAULT 0,     -- check days feed the service days
    Lu1Flg  INTEGER     NOT NULL DEFAULT 0,     -- follow-up month (0 = own period, -9 = 0)
    Lu1Lfn  INTEGER     NOT NULL DEFAULT 0,
    Lu1Sts  INTEGER     NOT NULL DEFAULT 0,     -- kind code
    Lu1Fkt  INTEGER     NOT NULL DEFAULT 0,     -- follow-up rows on the earlier period's date
    Lu1Ztr  INTEGER     NOT NULL DEFAULT 0,     -- not 0 = daily account
    Lu1Mog  REAL        NOT NULL DEFAULT 0,     -- factor read by exporters
    Lu1Sta  INTEGER     NOT NULL DEFAULT 0,
    Lu1Art  INTEGER     NOT NULL DEFAULT 0,     -- 1 = days booked with 0 minutes count
    Lu1Bau  INTEGER     NOT NULL DEFAULT 0,     -- 1 = minutes are an amount (exporters)
    Lu1Fkz  VARCHAR(1)  NOT NULL DEFAULT ''     -- SAP absence flag; '' or '0' = none
);
-- line cursor per record type, attribute lookup, period-line test
CREATE INDEX IX_Zta171Lu1_Line ON Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo);
-- joins from bookings to lines of a kind
CREATE INDEX IX_Zta171Lu1_Ztk ON Zta171Lu1 (Lu1Num, Lu1Ztk, Lu1Sts);
-- balance lines by group code
CREATE INDEX IX_Zta171Lu1_Lgr ON Zta171Lu1 (Lu1Num, Lu1Lgr);

-- Record types of a payroll program and their switches.
CREATE TABLE Zta170Lg1 (
    Lg1Num  VARCHAR(5)  NOT NULL,               -- payroll program code (LugLgp)
    Lg1Stz  VARCHAR(5)  NOT NULL,               -- record type
    Lg1Stt  INTEGER     NOT NULL DEFAULT 1,     -- 0 = calendar days not exported
    Lg1Svt  INTEGER     NOT NULL DEFAULT 1,     -- 0 = service days not exported
    Lg1Zes  INTEGER     NOT NULL DEFAULT 1,     -- 0 = monthly maximum not exported
    Lg1P4A  INTEGER     NOT NULL DEFAULT 0,     -- PAISY: no P4 row for a full month
    CONSTRAINT PK_Zta170Lg1 PRIMARY KEY (Lg1Num, Lg1Stz)
);

-- Day codes and the time account each books on.
CREATE TABLE Zta131Fcd (
    FcdNum  VARCHAR(3)  NOT NULL,               -- day code
    FcdZkt  VARCHAR(5)  NOT NULL DEFAULT '',    -- time account
    CONSTRAINT PK_Zta131Fcd PRIMARY KEY (FcdNum)
);

-- =========================================================================
-- Persons: employment, cost assignment, bookings, day records
-- =========================================================================

-- Employment rows: a person's billing circle over a validity range.
CREATE TABLE Zta310Bsv (
    BsvPnr  VARCHAR(8)  NOT NULL,               -- person number
    BsvAkr  VARCHAR(5)  NOT NULL,               -- billing circle
    BsvGvo  TEXT        NOT NULL,               -- valid from (date)
    BsvGbi  TEXT,                               -- valid to (date); NULL = open
    BsvLug  VARCHAR(10),                        -- payroll personnel number
    BsvSfr  VARCHAR(5)  NOT NULL DEFAULT '',    -- shift-free model (Zta155Sfr.SfrMod)
    BsvDms  REAL        NOT NULL DEFAULT 0,     -- contractual monthly time, minutes
    CONSTRAINT PK_Zta310Bsv PRIMARY KEY (BsvPnr, BsvGvo)
);
-- person cursor of a circle
CREATE INDEX IX_Zta310Bsv_Akr ON Zta310Bsv (BsvAkr, BsvPnr);

-- Master cost assignment of a person over a validity range.
CREATE TABLE Zta311Zuo (
    ZuoPnr  VARCHAR(8)  NOT NULL,
    ZuoGvo  TEXT        NOT NULL,               -- valid from (date)
    ZuoGbi  TEXT,                               -- valid to (date); NULL = open
    ZuoKst  VARCHAR(30) NOT NULL DEFAULT '',    -- cost centre
    ZuoKtr  VARCHAR(6)  NOT NULL DEFAULT '',    -- cost unit
    ZuoKrt  VARCHAR(4)  NOT NULL DEFAULT '',    -- cost type
    CONSTRAINT PK_Zta311Zuo PRIMARY KEY (ZuoPnr, ZuoGvo)
);

-- Booked time-account values. ZkbZtr 1 = day value, 3 = monthly value.
-- No unique key: several groups of one account and day (other quantity or
-- status) are legitimate.
CREATE TABLE Zta331Zkb (
    ZkbPnr  VARCHAR(8)  NOT NULL,
    ZkbZtr  INTEGER     NOT NULL,               -- period marker
    ZkbDtm  TEXT        NOT NULL,               -- booking day (date)
    ZkbKst  VARCHAR(30) NOT NULL DEFAULT '',
    ZkbKtr  VARCHAR(6)  NOT NULL DEFAULT '',
    ZkbKrt  VARCHAR(4)  NOT NULL DEFAULT '',
    ZkbZkt  VARCHAR(5)  NOT NULL,               -- time account
    ZkbStd  INTEGER     NOT NULL DEFAULT 0,     -- minutes
    ZkbTge  INTEGER     NOT NULL DEFAULT 0,     -- tenths of a day
    ZkbStg  INTEGER     NOT NULL DEFAULT 0,     -- quantity
    ZkbSta  INTEGER     NOT NULL DEFAULT 0,     -- status
    ZkbDat  TEXT                                -- booked at (datetime)
);
-- account cursors per person and account
CREATE INDEX IX_Zta331Zkb_Zkt ON Zta331Zkb (ZkbPnr, ZkbZkt, ZkbZtr, ZkbDtm);
-- day lookups across accounts (presence days, next-day booking)
CREATE INDEX IX_Zta331Zkb_Dtm ON Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm);

-- Day records: day codes and presence flags of a person per day. A day may
-- have several records (one per presence span), so there is no unique key.
CREATE TABLE Zta327Tag (
    TagPnr  VARCHAR(8)  NOT NULL,
    TagTag  TEXT        NOT NULL,               -- day (date)
    TagTgb  VARCHAR(3),                         -- full-day code
    TagHtv  VARCHAR(3),                         -- morning half-day code
    TagHtn  VARCHAR(3),                         -- afternoon half-day code
    TagVon  TEXT,                               -- start of the record (datetime)
    TagOne  INTEGER     NOT NULL DEFAULT 0,     -- 1 = presence without clocking
    TagKom  INTEGER     NOT NULL DEFAULT 0,     -- 1 = came
    TagGeh  INTEGER     NOT NULL DEFAULT 0      -- 1 = went
);
CREATE INDEX IX_Zta327Tag_Tag ON Zta327Tag (TagPnr, TagTag);
CREATE INDEX IX_Zta327Tag_Von ON Zta327Tag (TagPnr, TagVon);

-- Day and month accounts: target time and balances in minutes.
-- TgbZtr 1 = day record, 3 = monthly record.
CREATE TABLE Zta320Tgb (
    TgbPnr  VARCHAR(8)  NOT NULL,
    TgbZtr  INTEGER     NOT NULL,
    TgbDtm  TEXT        NOT NULL,               -- day, or first day of the month (date)
    TgbSol  INTEGER     NOT NULL DEFAULT 0,     -- target time
    TgbMax  INTEGER     NOT NULL DEFAULT 0,     -- monthly maximum
    TgbUnb  INTEGER     NOT NULL DEFAULT 0,     -- unpaid time covering the target
    TgbSa1  INTEGER     NOT NULL DEFAULT 0,     -- flextime balance
    TgbVt1  INTEGER     NOT NULL DEFAULT 0,     -- flextime carry-over
    TgbSa2  INTEGER     NOT NULL DEFAULT 0,     -- overtime balance
    TgbVt2  INTEGER     NOT NULL DEFAULT 0,     -- overtime carry-over
    TgbSa3  INTEGER     NOT NULL DEFAULT 0,     -- time-off balance
    TgbVt3  INTEGER     NOT NULL DEFAULT 0,     -- time-off carry-over
    TgbVt5  INTEGER     NOT NULL DEFAULT 0,     -- carry-over of balance 5
    CONSTRAINT PK_Zta320Tgb PRIMARY KEY (TgbPnr, TgbZtr, TgbDtm)
);

-- Shift-free entitlement of a person at a period end.
CREATE TABLE Zta332Sfz (
    SfzPnr  VARCHAR(8)  NOT NULL,
    SfzDtm  TEXT        NOT NULL,               -- period end (date)
    SfzAnt  INTEGER     NOT NULL DEFAULT 0,     -- entitlement
    SfzGen  INTEGER     NOT NULL DEFAULT 0,     -- granted
    SfzGvv  INTEGER     NOT NULL DEFAULT 0,     -- granted before
    CONSTRAINT PK_Zta332Sfz PRIMARY KEY (SfzPnr, SfzDtm)
);

-- Shift-free models.
CREATE TABLE Zta155Sfr (
    SfrMod  VARCHAR(5)  NOT NULL,
    SfrAnz  INTEGER     NOT NULL DEFAULT 0,     -- days per grant
    CONSTRAINT PK_Zta155Sfr PRIMARY KEY (SfrMod)
);

-- Leave account of a person by date.
CREATE TABLE Zta332Utg (
    UtgPnr  VARCHAR(8)  NOT NULL,
    UtgDtm  TEXT        NOT NULL,               -- as of (date)
    UtgRtg  INTEGER     NOT NULL DEFAULT 0,     -- remaining leave days
    UtgVtg  INTEGER     NOT NULL DEFAULT 0,     -- carried-over leave days
    CONSTRAINT PK_Zta332Utg PRIMARY KEY (UtgPnr, UtgDtm)
);

-- Working-time model of a person per day.
CREATE TABLE Zta329Ztg (
    ZtgPnr  VARCHAR(8)  NOT NULL,
    ZtgVon  TEXT        NOT NULL,               -- day (date)
    ZtgAzt  VARCHAR(5)  NOT NULL,               -- model (Zta140Azv.AzvNum)
    CONSTRAINT PK_Zta329Ztg PRIMARY KEY (ZtgPnr, ZtgVon)
);

-- Working-time model settings over a validity range.
CREATE TABLE Zta140Azv (
    AzvNum  VARCHAR(5)  NOT NULL,
    AzvGvo  TEXT        NOT NULL,               -- valid from (date)
    AzvGbi  TEXT,                               -- valid to (date); NULL = open
    AzvSol  INTEGER     NOT NULL DEFAULT 0,     -- target minutes of a model day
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
    Zk1Abr  INTEGER     NOT NULL,               -- billing number
    Zk1Lfn  INTEGER     NOT NULL DEFAULT 0,     -- run: 0 final, 1..999 interim
    Zk1Stz  VARCHAR(5)  NOT NULL,               -- record type
    Zk1Bdt  TEXT        NOT NULL,               -- booking date (date)
    Zk1Pnr  VARCHAR(8)  NOT NULL,               -- person number
    Zk1Zkt  VARCHAR(5)  NOT NULL DEFAULT '',    -- time account
    Zk1Lna  VARCHAR(20) NOT NULL DEFAULT '',    -- wage type
    Zk1Lgr  VARCHAR(5)  NOT NULL DEFAULT '',    -- group code
    Zk1Kst  VARCHAR(30) NOT NULL DEFAULT '',    -- cost centre
    Zk1Ktr  VARCHAR(6)  NOT NULL DEFAULT '',    -- cost unit
    Zk1Krt  VARCHAR(4)  NOT NULL DEFAULT '',    -- cost type
    Zk1Std  INTEGER     NOT NULL DEFAULT 0,     -- minutes
    Zk1Tge  INTEGER     NOT NULL DEFAULT 0,     -- tenths of a day
    Zk1Stg  INTEGER     NOT NULL DEFAULT 0,     -- quantity
    Zk1Von  TEXT        NOT NULL,               -- first day covered (date)
    Zk1Bis  TEXT        NOT NULL,               -- last day covered (date)
    Zk1Sts  INTEGER     NOT NULL DEFAULT 0,     -- kind code
    Zk1Rre  INTEGER     NOT NULL DEFAULT 0,     -- retro marker; negative = masked
    Zk1Sta  INTEGER     NOT NULL DEFAULT 0,     -- origin; 8 = excluded by TOPAS
    Zk1Dat  TEXT        NOT NULL DEFAULT CURRENT_TIMESTAMP, -- written at (datetime)
    Zk1Upn  VARCHAR(8)  NOT NULL DEFAULT '',    -- payroll personnel number
    Zk1Inf  INTEGER     NOT NULL DEFAULT 0,     -- 1 = half days
    Zk1Rrn  INTEGER     NOT NULL DEFAULT 0,     -- billing first computed for
    Zk1Su1  REAL        NOT NULL DEFAULT 0,     -- LOGA2 sequence number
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
    Zk2Abr  INTEGER     NOT NULL,               -- billing number
    Zk2Pnr  VARCHAR(8)  NOT NULL,
    Zk2Bdt  TEXT        NOT NULL,               -- period start (date)
    Zk2Stt  REAL        NOT NULL DEFAULT 0,     -- calendar days
    Zk2Svt  REAL        NOT NULL DEFAULT 0,     -- service days
    Zk2Slt  REAL        NOT NULL DEFAULT 0,     -- target days
    Zk2Ant  REAL        NOT NULL DEFAULT 0,     -- presence days (tenths)
    Zk2Sln  REAL        NOT NULL DEFAULT 0,     -- target hours
    Zk2Uns  REAL        NOT NULL DEFAULT 0,     -- hours of kind 4 and 104
    Zk2Zes  REAL        NOT NULL DEFAULT 0,     -- monthly maximum, hours
    Zk2Bzt  REAL        NOT NULL DEFAULT 0,     -- days of kind 103
    Zk2Unt  REAL        NOT NULL DEFAULT 0,     -- days of kind 104
    Zk2Rre  INTEGER     NOT NULL DEFAULT 0,     -- 0 billing, 2 retro
    CONSTRAINT UQ_Zta331Zk2 UNIQUE (Zk2Abr, Zk2Pnr, Zk2Bdt, Zk2Rre)
);

-- =========================================================================
-- Retro work tables
-- =========================================================================

-- Recomputed transfer records of one run, tagged with the run key. The
-- column order is shared with Zta331Zk4: the "ZR" rows are copied with
-- INSERT INTO Zta331Zk4 SELECT * FROM Zta331Zk3.
CREATE TABLE Zta331Zk3 (
    Zk3Key  CHAR(19)    NOT NULL,               -- run key dd.mm.yyyy hh:mi:ss
    Zk3Abr  INTEGER     NOT NULL,               -- billing number computed
    Zk3Lfn  INTEGER     NOT NULL DEFAULT 0,     -- run number of the run
    Zk3Stz  VARCHAR(5)  NOT NULL,
    Zk3Bdt  TEXT        NOT NULL,               -- booking date (date)
    Zk3Pnr  VARCHAR(8)  NOT NULL,
    Zk3Zkt  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk3Lna  VARCHAR(20) NOT NULL DEFAULT '',
    Zk3Lgr  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk3Kst  VARCHAR(30) NOT NULL DEFAULT '',
    Zk3Ktr  VARCHAR(6)  NOT NULL DEFAULT '',
    Zk3Krt  VARCHAR(4)  NOT NULL DEFAULT '',
    Zk3Std  INTEGER     NOT NULL DEFAULT 0,
    Zk3Tge  INTEGER     NOT NULL DEFAULT 0,
    Zk3Stg  INTEGER     NOT NULL DEFAULT 0,
    Zk3Von  TEXT        NOT NULL,               -- (date)
    Zk3Bis  TEXT        NOT NULL,               -- (date)
    Zk3Sts  INTEGER     NOT NULL DEFAULT 0,
    Zk3Upn  VARCHAR(8)  NOT NULL DEFAULT '',
    Zk3Inf  INTEGER     NOT NULL DEFAULT 0,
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
    Zk4Key  CHAR(19)    NOT NULL,
    Zk4Abr  INTEGER     NOT NULL,
    Zk4Lfn  INTEGER     NOT NULL DEFAULT 0,
    Zk4Stz  VARCHAR(5)  NOT NULL,
    Zk4Bdt  TEXT        NOT NULL,               -- (date)
    Zk4Pnr  VARCHAR(8)  NOT NULL,
    Zk4Zkt  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk4Lna  VARCHAR(20) NOT NULL DEFAULT '',
    Zk4Lgr  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk4Kst  VARCHAR(30) NOT NULL DEFAULT '',
    Zk4Ktr  VARCHAR(6)  NOT NULL DEFAULT '',
    Zk4Krt  VARCHAR(4)  NOT NULL DEFAULT '',
    Zk4Std  INTEGER     NOT NULL DEFAULT 0,
    Zk4Tge  INTEGER     NOT NULL DEFAULT 0,
    Zk4Stg  INTEGER     NOT NULL DEFAULT 0,
    Zk4Von  TEXT        NOT NULL,               -- (date)
    Zk4Bis  TEXT        NOT NULL,               -- (date)
    Zk4Sts  INTEGER     NOT NULL DEFAULT 0,
    Zk4Upn  VARCHAR(8)  NOT NULL DEFAULT '',
    Zk4Inf  INTEGER     NOT NULL DEFAULT 0
);
CREATE INDEX IX_Zta331Zk4_Abr ON Zta331Zk4 (Zk4Abr, Zk4Stz, Zk4Pnr);

-- Difference images (3 insert, 4 delete; 2 = kept PAISY P3 periods).
-- No unique key: an insert and a delete image of one record share all
-- identity columns but the image kind, and kept periods may repeat.
CREATE TABLE Zta331Zk5 (
    Zk5Key  CHAR(19)    NOT NULL,               -- run key
    Zk5Abr  INTEGER     NOT NULL,               -- billing number of the run
    Zk5Stz  VARCHAR(5)  NOT NULL,
    Zk5Bdt  TEXT        NOT NULL,               -- (date)
    Zk5Pnr  VARCHAR(8)  NOT NULL,
    Zk5Zkt  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk5Lna  VARCHAR(20) NOT NULL DEFAULT '',
    Zk5Lgr  VARCHAR(5)  NOT NULL DEFAULT '',
    Zk5Kst  VARCHAR(30) NOT NULL DEFAULT '',
    Zk5Ktr  VARCHAR(6)  NOT NULL DEFAULT '',
    Zk5Krt  VARCHAR(4)  NOT NULL DEFAULT '',
    Zk5Std  INTEGER     NOT NULL DEFAULT 0,
    Zk5Tge  INTEGER     NOT NULL DEFAULT 0,
    Zk5Von  TEXT        NOT NULL,               -- (date)
    Zk5Bis  TEXT        NOT NULL,               -- (date)
    Zk5Sts  INTEGER     NOT NULL DEFAULT 0,
    Zk5Rre  INTEGER     NOT NULL DEFAULT 0,     -- image kind
    Zk5Upn  VARCHAR(8)  NOT NULL DEFAULT '',
    Zk5Inf  INTEGER     NOT NULL DEFAULT 0,
    Zk5Su1  REAL        NOT NULL DEFAULT 0,     -- sequence number of the record
    Zk5Stg  INTEGER     NOT NULL DEFAULT 0,     -- left to the default by the writers
    Zk5Sta  INTEGER     NOT NULL DEFAULT 0,     -- left to the default by the writers
    Zk5Lfn  INTEGER     NOT NULL DEFAULT 0      -- left to the default by the writers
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
    Ld1Art  VARCHAR(2)  NOT NULL,               -- record number of the description
    Ld1Pnr  VARCHAR(5)  NOT NULL,               -- payroll personnel number
    Ld1Azr  TEXT        NOT NULL,               -- accounting period (date)
    Ld1Key  VARCHAR(2)  NOT NULL,               -- 01 hours, 10 days
    Ld1Val  REAL        NOT NULL DEFAULT 0,
    Ld1Lna  VARCHAR(4)  NOT NULL DEFAULT '',
    Ld1Kst  VARCHAR(8)  NOT NULL DEFAULT '',
    Ld1Ktr  VARCHAR(8)  NOT NULL DEFAULT '',    -- not part of the key
    Ld1Rre  INTEGER     NOT NULL DEFAULT 0,     -- 0 current, 3/4 image kind
    CONSTRAINT UQ_Zta333Ld1 UNIQUE (Ld1Art, Ld1Pnr, Ld1Azr, Ld1Key, Ld1Lna, Ld1Kst, Ld1Rre)
);

-- PAISY P1: wage values. Fixed-width record; the filler columns default to
-- blanks of their width so that read-back fields keep their positions.
CREATE TABLE Zta333Ps1 (
    Ps1Stz  CHAR(2)     NOT NULL,               -- "P1"
    Ps1Frm  CHAR(2)     NOT NULL,               -- firm code
    Ps1F02  CHAR(2)     NOT NULL DEFAULT '  ',
    Ps1Prs  CHAR(6)     NOT NULL,               -- person code
    Ps1F04  CHAR(4)     NOT NULL DEFAULT '    ',
    Ps1Abt  INTEGER,                            -- day; NULL when not dated by day
    Ps1Abd  INTEGER     NOT NULL,               -- billing month mmyy as number
    Ps1Abn  INTEGER     NOT NULL,               -- retro number
    Ps1Dne  CHAR(1)     NOT NULL DEFAULT '1',
    Ps1Lhn  INTEGER     NOT NULL,               -- wage type number (up to 6 digits)
    Ps1Ztd  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    Ps1Lhg  VARCHAR(5)  NOT NULL DEFAULT '',    -- group
    Ps1Btr  REAL        NOT NULL DEFAULT 0,     -- amount, added up
    Ps1Kst  CHAR(6)     NOT NULL DEFAULT '',    -- cost centre
    Ps1F05  VARCHAR(5)  NOT NULL DEFAULT '',
    Ps1F25  VARCHAR(10) NOT NULL DEFAULT ''
);
-- The key treats a NULL day as a value of its own, so that undated rows
-- add up as well (SQLite would otherwise see every NULL as distinct).
CREATE UNIQUE INDEX UQ_Zta333Ps1 ON Zta333Ps1
    (Ps1Stz, Ps1Frm, Ps1Prs, IFNULL(Ps1Abt, -1), Ps1Abd, Ps1Abn, Ps1Lhn, Ps1Lhg, Ps1Kst);

-- PAISY P3: absence periods; a duplicate only sets the end date.
CREATE TABLE Zta333Ps3 (
    Ps3Stz  CHAR(2)     NOT NULL,               -- "P3"
    Ps3Frm  CHAR(2)     NOT NULL,
    Ps3F02  CHAR(2)     NOT NULL DEFAULT '  ',
    Ps3Prs  CHAR(6)     NOT NULL,
    Ps3F04  CHAR(4)     NOT NULL DEFAULT '    ',
    Ps3Bdt  CHAR(6)     NOT NULL DEFAULT '',    -- start ddmmyy
    Ps3Abn  CHAR(1)     NOT NULL DEFAULT '1',
    Ps3F01  CHAR(1)     NOT NULL DEFAULT ' ',
    Ps3Lna  CHAR(3)     NOT NULL,               -- wage type text
    Ps3Zet  CHAR(5)     NOT NULL DEFAULT '     ', -- five blanks, "0" on reversal
    Ps3F05  CHAR(5)     NOT NULL DEFAULT '     ',
    Ps3Edt  CHAR(6)     NOT NULL DEFAULT '',    -- end ddmmyy; empty = open
    Ps3Res  VARCHAR(37) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps3 UNIQUE (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet)
);

-- PAISY P4: day statistics; field number, value, "*" per field.
CREATE TABLE Zta333Ps4 (
    Ps4Stz  CHAR(2)     NOT NULL,               -- "P4"
    Ps4Frm  CHAR(2)     NOT NULL,
    Ps4F02  CHAR(2)     NOT NULL DEFAULT '  ',
    Ps4Prs  CHAR(6)     NOT NULL,
    Ps4F06  CHAR(6)     NOT NULL DEFAULT '      ',
    Ps4Abd  INTEGER     NOT NULL,               -- billing month
    Ps4Abn  INTEGER     NOT NULL,               -- retro number
    Ps4Dne  CHAR(1)     NOT NULL DEFAULT '1',
    Ps4F37  CHAR(2)     NOT NULL DEFAULT '37',
    Ps4Bta  REAL        NOT NULL DEFAULT 0,     -- days of kind 103
    Ps4St1  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F33  CHAR(2)     NOT NULL DEFAULT '33',
    Ps4Bas  REAL        NOT NULL DEFAULT 0,     -- minutes of kind 3
    Ps4St2  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F12  CHAR(2)     NOT NULL DEFAULT '12',
    Ps4Sta  VARCHAR(3)  NOT NULL DEFAULT '',    -- calendar days as text
    Ps4St3  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F13  CHAR(2)     NOT NULL DEFAULT '13',
    Ps4Sva  VARCHAR(3)  NOT NULL DEFAULT '',    -- service days as text
    Ps4St4  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F14  CHAR(2)     NOT NULL DEFAULT '14',
    Ps4Ana  REAL        NOT NULL DEFAULT 0,     -- presence days
    Ps4St5  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F15  CHAR(2)     NOT NULL DEFAULT '15',
    Ps4Kra  REAL        NOT NULL DEFAULT 0,     -- days of kind 108
    Ps4St6  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F22  CHAR(2)     NOT NULL DEFAULT '22',
    Ps4Arn  CHAR(1)     NOT NULL DEFAULT '1',
    Ps4St7  CHAR(1)     NOT NULL DEFAULT '*',
    Ps4F80  VARCHAR(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps4 UNIQUE (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn)
);

-- PAISY(Br) P1: wage values; the exporter pads the fields itself.
CREATE TABLE Zta333Ps1B (
    Ps1Stz  VARCHAR(2)  NOT NULL,               -- "P1"
    Ps1Frm  VARCHAR(2)  NOT NULL,
    Ps1F02  VARCHAR(2)  NOT NULL DEFAULT '',
    Ps1Prs  VARCHAR(6)  NOT NULL,
    Ps1F04  VARCHAR(4)  NOT NULL DEFAULT '',
    Ps1Abt  INTEGER     NOT NULL DEFAULT 0,     -- day
    Ps1Abd  INTEGER     NOT NULL,               -- billing month
    Ps1Abn  INTEGER     NOT NULL,               -- retro number
    Ps1Dne  VARCHAR(1)  NOT NULL DEFAULT '1',
    Ps1F10  INTEGER     NOT NULL DEFAULT 10,    -- field number of the wage type
    Ps1Lhn  INTEGER     NOT NULL,               -- wage type number
    Ps1St1  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps1F11  INTEGER     NOT NULL DEFAULT 11,    -- field number of the hours
    Ps1Ztd  REAL        NOT NULL DEFAULT 0,     -- value, added up
    Ps1St2  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps1F13  INTEGER     NOT NULL DEFAULT 13,    -- field number of the group
    Ps1Lhg  VARCHAR(4)  NOT NULL DEFAULT '',
    Ps1St3  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps1F14  INTEGER     NOT NULL DEFAULT 14,
    Ps1Kst  VARCHAR(5)  NOT NULL DEFAULT '',
    Ps1F25  VARCHAR(10) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps1B UNIQUE (Ps1Stz, Ps1Frm, Ps1Prs, Ps1Abt, Ps1Abd, Ps1Abn,
                                     Ps1Dne, Ps1Lhn, Ps1Lhg, Ps1Kst)
);

-- PAISY(Br) P3: absence periods; a duplicate is left unchanged.
CREATE TABLE Zta333Ps3B (
    Ps3Stz  VARCHAR(2)  NOT NULL,               -- "P3"
    Ps3Frm  VARCHAR(2)  NOT NULL,
    Ps3F02  VARCHAR(2)  NOT NULL DEFAULT '',
    Ps3Prs  VARCHAR(6)  NOT NULL,
    Ps3F04  VARCHAR(4)  NOT NULL DEFAULT '',
    Ps3Bdt  VARCHAR(6)  NOT NULL DEFAULT '',    -- start ddmmyy
    Ps3Abn  VARCHAR(1)  NOT NULL DEFAULT '1',
    Ps3F01  VARCHAR(1)  NOT NULL DEFAULT '',
    Ps3Aln  VARCHAR(2)  NOT NULL DEFAULT '',
    Ps3Lna  VARCHAR(3)  NOT NULL,
    Ps3Eln  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps3Azt  VARCHAR(2)  NOT NULL DEFAULT '',
    Ps3Zet  VARCHAR(5)  NOT NULL DEFAULT '',    -- blanks, "00000" on reversal
    Ps3Ezt  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps3Aen  VARCHAR(2)  NOT NULL DEFAULT '',    -- one blank when the end is empty
    Ps3Edt  VARCHAR(6)  NOT NULL DEFAULT '',    -- end ddmmyy
    Ps3Een  VARCHAR(1)  NOT NULL DEFAULT '*',   -- one blank when the end is empty
    Ps3Res  VARCHAR(37) NOT NULL DEFAULT '',    -- "16" start "*" of an earlier start
    CONSTRAINT UQ_Zta333Ps3B UNIQUE (Ps3Stz, Ps3Frm, Ps3Prs, Ps3Bdt, Ps3Abn, Ps3Lna, Ps3Zet)
);

-- PAISY(Br) P4: day statistics with the monthly hours.
CREATE TABLE Zta333Ps4B (
    Ps4Stz  VARCHAR(2)  NOT NULL,               -- "P4"
    Ps4Frm  VARCHAR(2)  NOT NULL,
    Ps4F02  VARCHAR(2)  NOT NULL DEFAULT '',
    Ps4Prs  VARCHAR(6)  NOT NULL,
    Ps4F06  VARCHAR(6)  NOT NULL DEFAULT '',
    Ps4Abd  INTEGER     NOT NULL,
    Ps4Abn  INTEGER     NOT NULL,
    Ps4Dne  VARCHAR(1)  NOT NULL DEFAULT ' ',
    Ps4F37  INTEGER     NOT NULL DEFAULT 37,
    Ps4Bta  REAL        NOT NULL DEFAULT 0,
    Ps4St1  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F33  INTEGER     NOT NULL DEFAULT 33,
    Ps4Bas  REAL        NOT NULL DEFAULT 0,     -- monthly hours or minutes of kind 3
    Ps4St2  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F12  INTEGER     NOT NULL DEFAULT 12,
    Ps4Sta  REAL        NOT NULL DEFAULT 0,
    Ps4St3  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F13  INTEGER     NOT NULL DEFAULT 13,
    Ps4Sva  REAL        NOT NULL DEFAULT 0,
    Ps4St4  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F14  INTEGER     NOT NULL DEFAULT 14,
    Ps4Ana  REAL        NOT NULL DEFAULT 0,
    Ps4St5  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F15  INTEGER     NOT NULL DEFAULT 15,
    Ps4Kra  REAL        NOT NULL DEFAULT 0,
    Ps4St6  VARCHAR(1)  NOT NULL DEFAULT '*',
    Ps4F19  VARCHAR(10) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ps4B UNIQUE (Ps4Stz, Ps4Frm, Ps4Prs, Ps4Abd, Ps4Abn)
);

-- Loga400 B1: month values per firm and person.
CREATE TABLE Zta333B01 (
    B01Art  VARCHAR(2)  NOT NULL,               -- "B1"
    B01Fir  VARCHAR(2)  NOT NULL,
    B01Pnr  VARCHAR(7)  NOT NULL,
    B01Fln  INTEGER     NOT NULL DEFAULT 0,
    B01Bdt  INTEGER     NOT NULL DEFAULT 0,     -- payroll month yyyymm
    B01Ltt  INTEGER     NOT NULL DEFAULT 0,     -- payroll day
    B01Arb  INTEGER     NOT NULL DEFAULT 0,     -- days of kind 101
    B01Sol  REAL        NOT NULL DEFAULT 0,     -- hours of kind 1
    B01Stg  VARCHAR(3)  NOT NULL DEFAULT '',    -- calendar days as text
    B01Anw  REAL        NOT NULL DEFAULT 0,     -- presence days
    B01Url  REAL        NOT NULL DEFAULT 0,
    B01Krk  REAL        NOT NULL DEFAULT 0,
    B01Ftg  REAL        NOT NULL DEFAULT 0,
    B01Soz  REAL        NOT NULL DEFAULT 0,
    B01Ent  REAL        NOT NULL DEFAULT 0,
    B01Unt  REAL        NOT NULL DEFAULT 0,
    B01Urs  REAL        NOT NULL DEFAULT 0,
    B01Krs  REAL        NOT NULL DEFAULT 0,
    B01Fts  REAL        NOT NULL DEFAULT 0,
    B01Ens  REAL        NOT NULL DEFAULT 0,
    B01Uns  REAL        NOT NULL DEFAULT 0,
    B01Sos  REAL        NOT NULL DEFAULT 0,
    B01Sez  REAL        NOT NULL DEFAULT 0,
    B01Aun  REAL        NOT NULL DEFAULT 0,
    B01Std  REAL        NOT NULL DEFAULT 0,     -- monthly maximum
    CONSTRAINT UQ_Zta333B01 UNIQUE (B01Art, B01Fir, B01Pnr)
);

-- Loga400 B6: hours per transfer record. The cost centre columns are wider
-- than the 10 characters passed on, because a record whose mapping line is
-- not found keeps its cost centre uncut.
CREATE TABLE Zta333B06 (
    B06Art  VARCHAR(2)  NOT NULL,               -- "B6"
    B06Fir  VARCHAR(2)  NOT NULL,
    B06Pnr  VARCHAR(7)  NOT NULL,
    B06Bln  VARCHAR(5)  NOT NULL,               -- line number per person
    B06Bdt  INTEGER     NOT NULL DEFAULT 0,     -- payroll month
    B06Ltt  INTEGER     NOT NULL DEFAULT 0,     -- payroll day
    B06Aks  VARCHAR(30) NOT NULL DEFAULT '',
    B06Bks  VARCHAR(30) NOT NULL DEFAULT '',
    B06Lna  VARCHAR(3)  NOT NULL DEFAULT '',
    B06Lbt  REAL        NOT NULL DEFAULT 0,
    B06Bzt  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    CONSTRAINT UQ_Zta333B06 UNIQUE (B06Art, B06Fir, B06Pnr, B06Bln)
);

-- Loga400 B5: signed hours of the difference images (layout of B6).
CREATE TABLE Zta333B05 (
    B05Art  VARCHAR(2)  NOT NULL,               -- "B5"
    B05Fir  VARCHAR(2)  NOT NULL,
    B05Pnr  VARCHAR(7)  NOT NULL,
    B05Bln  VARCHAR(5)  NOT NULL,
    B05Bdt  INTEGER     NOT NULL DEFAULT 0,
    B05Ltt  INTEGER     NOT NULL DEFAULT 0,
    B05Aks  VARCHAR(30) NOT NULL DEFAULT '',
    B05Bks  VARCHAR(30) NOT NULL DEFAULT '',
    B05Lna  VARCHAR(3)  NOT NULL DEFAULT '',
    B05Lbt  REAL        NOT NULL DEFAULT 0,
    B05Bzt  REAL        NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333B05 UNIQUE (B05Art, B05Fir, B05Pnr, B05Bln)
);

-- Loga400 absence calendar: absence code on the first day, "0" on the first
-- day back. BzrT32 takes the day after an absence ending on the 31st when
-- that is not the period end.
CREATE TABLE Zta333Bzr (
    BzrFir  VARCHAR(2)  NOT NULL,
    BzrPnr  VARCHAR(8)  NOT NULL,               -- person key
    BzrBdt  INTEGER     NOT NULL,               -- payroll month yyyymm
    BzrT01  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT02  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT03  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT04  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT05  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT06  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT07  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT08  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT09  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT10  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT11  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT12  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT13  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT14  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT15  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT16  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT17  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT18  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT19  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT20  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT21  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT22  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT23  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT24  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT25  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT26  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT27  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT28  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT29  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT30  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT31  VARCHAR(3)  NOT NULL DEFAULT '',
    BzrT32  VARCHAR(3)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Bzr UNIQUE (BzrFir, BzrPnr, BzrBdt)
);

-- TOPAS LS: wage values per person, month and wage type.
CREATE TABLE Zta333Tp1 (
    Tp1Fir  VARCHAR(3)  NOT NULL,
    Tp1Pnr  VARCHAR(8)  NOT NULL,
    Tp1Jmm  INTEGER     NOT NULL,               -- yyyymm
    Tp1Jmv  INTEGER     NOT NULL DEFAULT 0,     -- yyyymm
    Tp1Lna  VARCHAR(3)  NOT NULL,
    Tp1Bzt  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    Tp1Tge  REAL        NOT NULL DEFAULT 0,     -- days, added up
    Tp1Fak  REAL        NOT NULL DEFAULT 0,
    Tp1Gbf  REAL        NOT NULL DEFAULT 0,
    Tp1Stb  REAL        NOT NULL DEFAULT 0,
    Tp1Svb  REAL        NOT NULL DEFAULT 0,
    Tp1Gsb  REAL        NOT NULL DEFAULT 0,     -- minutes of special wage types
    Tp1Kst  VARCHAR(30) NOT NULL DEFAULT '',
    Tp1Ktr  VARCHAR(6)  NOT NULL DEFAULT '',
    Tp1Bdt  VARCHAR(10) NOT NULL DEFAULT '',    -- booking date dd.mm.yyyy
    CONSTRAINT UQ_Zta333Tp1 UNIQUE (Tp1Fir, Tp1Pnr, Tp1Jmm, Tp1Lna)
);

-- TOPAS SS: absence periods per person and wage type.
CREATE TABLE Zta333Tp2 (
    Tp2Fir  VARCHAR(3)  NOT NULL,
    Tp2Pnr  VARCHAR(8)  NOT NULL,
    Tp2Von  VARCHAR(10) NOT NULL,               -- dd.mm.yyyy
    Tp2Bis  VARCHAR(10) NOT NULL,               -- dd.mm.yyyy
    Tp2Fgr  VARCHAR(3)  NOT NULL,
    Tp2Fgd  VARCHAR(3)  NOT NULL,
    Tp2Tge  REAL        NOT NULL DEFAULT 0,
    Tp2Std  REAL        NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Tp2 UNIQUE (Tp2Fir, Tp2Pnr, Tp2Fgr, Tp2Fgd, Tp2Von, Tp2Bis)
);

-- SAP 2010: hour records.
CREATE TABLE Zta333S10 (
    S10Art  VARCHAR(4)  NOT NULL,               -- "2010"
    S10Mnd  VARCHAR(3)  NOT NULL,               -- client
    S10Pnr  VARCHAR(8)  NOT NULL,
    S10Nam  VARCHAR(30) NOT NULL DEFAULT '',
    S10Lna  VARCHAR(4)  NOT NULL,
    S10Von  VARCHAR(10) NOT NULL,               -- ddmmyyyy and two blanks
    S10Std  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    S10Btr  VARCHAR(13) NOT NULL DEFAULT '',
    S10Hnd  VARCHAR(1)  NOT NULL DEFAULT ' ',   -- "X" = difference record
    S10Fil  VARCHAR(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333S10 UNIQUE (S10Mnd, S10Pnr, S10Lna, S10Von)
);

-- SAP 2001: absence records.
CREATE TABLE Zta333S01 (
    S01Art  VARCHAR(4)  NOT NULL,               -- "2001"
    S01Mnd  VARCHAR(3)  NOT NULL,
    S01Pnr  VARCHAR(8)  NOT NULL,
    S01Nam  VARCHAR(30) NOT NULL DEFAULT '',
    S01Lna  VARCHAR(4)  NOT NULL,
    S01Von  VARCHAR(10) NOT NULL,               -- ddmmyyyy and two blanks
    S01Bis  VARCHAR(10) NOT NULL DEFAULT '',
    S01Uzv  VARCHAR(5)  NOT NULL DEFAULT '',
    S01Uzb  VARCHAR(5)  NOT NULL DEFAULT '',
    S01Hnd  VARCHAR(1)  NOT NULL DEFAULT ' ',
    S01Fil  VARCHAR(14) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333S01 UNIQUE (S01Mnd, S01Pnr, S01Lna, S01Von)
);

-- Loga2001 time-calendar lines, kept across runs in index order.
CREATE TABLE Zta333Lp1 (
    Lp1Fld  VARCHAR(433) NOT NULL,              -- whole line
    Lp1Idx  INTEGER      NOT NULL,
    CONSTRAINT PK_Zta333Lp1 PRIMARY KEY (Lp1Idx)
);

-- Loga2001 variable-table lines, kept across runs in index order.
CREATE TABLE Zta333Lpc (
    LpcFld  VARCHAR(333) NOT NULL,
    LpcIdx  INTEGER      NOT NULL,
    CONSTRAINT PK_Zta333Lpc PRIMARY KEY (LpcIdx)
);

-- Loga2001 monthly values of one export. Written without a column list:
-- the column order is part of the contract.
CREATE TABLE Zta333Lp2 (
    Lp2Fir  VARCHAR(10) NOT NULL,               -- firm number
    Lp2Akr  VARCHAR(10) NOT NULL,               -- LugAkr
    Lp2Pnr  VARCHAR(8)  NOT NULL,
    Lp2Lna  VARCHAR(20) NOT NULL,
    Lp2Kst  VARCHAR(7)  NOT NULL,
    Lp2Dat  TEXT        NOT NULL,               -- month or image date (date)
    Lp2Pst  REAL        NOT NULL DEFAULT 0,     -- days
    Lp2Std  REAL        NOT NULL DEFAULT 0,     -- hours
    Lp2Va1  REAL        NOT NULL DEFAULT 0,
    Lp2Va2  REAL        NOT NULL DEFAULT 0,
    Lp2Rre  INTEGER     NOT NULL DEFAULT 0,     -- 0 record, 3/4 image kind
    CONSTRAINT UQ_Zta333Lp2 UNIQUE (Lp2Fir, Lp2Akr, Lp2Pnr, Lp2Lna, Lp2Kst, Lp2Dat, Lp2Rre)
);

-- Asring wage records; the cost centre is passed on with at most 10
-- characters, with or without mapping line.
CREATE TABLE Zta333Asr (
    AsrFir  VARCHAR(3)  NOT NULL,
    AsrPnr  VARCHAR(8)  NOT NULL,
    AsrJhr  INTEGER     NOT NULL,
    AsrMon  INTEGER     NOT NULL,
    AsrLna  VARCHAR(20) NOT NULL,
    AsrStd  REAL        NOT NULL DEFAULT 0,
    AsrTag  REAL        NOT NULL DEFAULT 0,
    AsrKst  VARCHAR(10) NOT NULL DEFAULT '',
    AsrAbr  INTEGER     NOT NULL DEFAULT 0,     -- month * 10000 + year
    AsrLkz  VARCHAR(1)  NOT NULL DEFAULT 'N',   -- "J" = negative correction
    AsrUhr  VARCHAR(8)  NOT NULL DEFAULT '',    -- hh:mi:ss of the export
    AsrVfj  INTEGER     NOT NULL DEFAULT 0,
    AsrVfm  INTEGER     NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Asr UNIQUE (AsrFir, AsrPnr, AsrKst, AsrLna, AsrJhr, AsrMon,
                                    AsrLkz, AsrVfj, AsrVfm)
);

-- Asring absence records, one per absence period (looked up before insert).
CREATE TABLE Zta333Ask (
    AskFir  VARCHAR(3)  NOT NULL,
    AskPnr  VARCHAR(8)  NOT NULL,
    AskJhr  INTEGER     NOT NULL,
    AskMon  INTEGER     NOT NULL,
    AskEnr  INTEGER     NOT NULL DEFAULT 0,     -- running number in the export
    AskArt  VARCHAR(1)  NOT NULL,
    AskVon  VARCHAR(10) NOT NULL,               -- dd.mm.yyyy
    AskBis  VARCHAR(10) NOT NULL,               -- dd.mm.yyyy
    AskEin  VARCHAR(1)  NOT NULL,               -- "S" hours, "T" days
    AskMge  REAL        NOT NULL DEFAULT 0,
    AskLkz  VARCHAR(1)  NOT NULL DEFAULT 'N',
    AskUhr  VARCHAR(8)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Ask UNIQUE (AskFir, AskPnr, AskJhr, AskMon, AskArt, AskLkz,
                                    AskVon, AskBis)
);

-- XXL-Exact import rows, netted by sign. Columns 8 to 17 give the file
-- positions; the six the exporter does not write read back empty.
CREATE TABLE Zta333Xxl (
    XxlPnr  VARCHAR(6)  NOT NULL,
    XxlErd  VARCHAR(8)  NOT NULL,               -- entry date yyyymmdd
    XxlAbd  VARCHAR(8)  NOT NULL,               -- accounting date yyyymmdd
    XxlLna  VARCHAR(3)  NOT NULL,
    XxlKnz  VARCHAR(2)  NOT NULL,
    XxlVo1  VARCHAR(1)  NOT NULL DEFAULT '+',
    XxlEin  VARCHAR(12) NOT NULL DEFAULT '',    -- quantity %012.3f
    XxlVo2  VARCHAR(1)  NOT NULL DEFAULT '',
    XxlEi2  VARCHAR(12) NOT NULL DEFAULT '',
    XxlVo3  VARCHAR(1)  NOT NULL DEFAULT '',
    XxlStd  VARCHAR(11) NOT NULL DEFAULT '',
    XxlKst  VARCHAR(8)  NOT NULL DEFAULT '',
    XxlBtr  VARCHAR(12) NOT NULL DEFAULT '',
    XxlKtr  VARCHAR(1)  NOT NULL DEFAULT ' ',
    XxlEi3  VARCHAR(12) NOT NULL DEFAULT '',
    XxlDat  VARCHAR(10) NOT NULL DEFAULT '',
    XxlTxt  VARCHAR(20) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Xxl UNIQUE (XxlPnr, XxlErd, XxlAbd, XxlLna, XxlKnz, XxlKst, XxlKtr)
);

-- Emis hand-over: values per person, month and wage type.
CREATE TABLE Zta333Ems (
    EmsAkr  VARCHAR(10) NOT NULL DEFAULT '',
    EmsPnr  VARCHAR(8)  NOT NULL,
    EmsDat  VARCHAR(6)  NOT NULL,               -- mmyyyy
    EmsLna  VARCHAR(20) NOT NULL,
    EmsStd  REAL        NOT NULL DEFAULT 0,
    EmsMin  INTEGER     NOT NULL DEFAULT 0,
    EmsTge  INTEGER     NOT NULL DEFAULT 0,
    EmsKnz  VARCHAR(1)  NOT NULL DEFAULT 'T',   -- "P" monthly account, else "T"
    CONSTRAINT UQ_Zta333Ems UNIQUE (EmsPnr, EmsDat, EmsLna)
);

-- Schleupen: one row per person and wage type, values as digit strings of
-- the absolute value, their signs in SliVzs and SliVzt.
CREATE TABLE Zta333Sli (
    SliKon  VARCHAR(4)  NOT NULL DEFAULT 'LOAF',
    SliPnr  VARCHAR(5)  NOT NULL,
    SliFnr  VARCHAR(2)  NOT NULL DEFAULT '00',
    SliLna  VARCHAR(3)  NOT NULL,
    SliVzb  VARCHAR(1)  NOT NULL DEFAULT '+',
    SliBtg  VARCHAR(8)  NOT NULL DEFAULT '00000000',
    SliKst  VARCHAR(5)  NOT NULL DEFAULT '00000',
    SliPrd  VARCHAR(1)  NOT NULL DEFAULT '0',
    SliAmt  VARCHAR(6)  NOT NULL DEFAULT '',
    SliEmt  VARCHAR(6)  NOT NULL DEFAULT '',
    SliVzs  VARCHAR(1)  NOT NULL DEFAULT '+',
    SliStd  VARCHAR(5)  NOT NULL DEFAULT '00000',
    SliVzt  VARCHAR(1)  NOT NULL DEFAULT '+',
    SliTge  VARCHAR(4)  NOT NULL DEFAULT '0000',
    SliVzp  VARCHAR(1)  NOT NULL DEFAULT '+',
    SliPrz  VARCHAR(5)  NOT NULL DEFAULT '00000',
    SliTxt  VARCHAR(14) NOT NULL DEFAULT ' ',
    CONSTRAINT UQ_Zta333Sli UNIQUE (SliPnr, SliLna)
);

-- ProAL: hours per person, day, wage type and cost centre.
CREATE TABLE Zta333Pro (
    ProLer  VARCHAR(2)  NOT NULL DEFAULT '',
    ProFir  VARCHAR(10) NOT NULL DEFAULT '',
    ProKnz  VARCHAR(1)  NOT NULL DEFAULT 'P',
    ProPnr  VARCHAR(6)  NOT NULL,
    ProTag  INTEGER     NOT NULL,
    ProMon  INTEGER     NOT NULL,
    ProJhr  INTEGER     NOT NULL,
    ProLna  VARCHAR(3)  NOT NULL,
    ProZet  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    ProMge  REAL,                               -- written as NULL
    ProStz  REAL,
    ProMgs  REAL,
    ProPrz  REAL,
    ProBtr  REAL,
    ProKst  INTEGER     NOT NULL DEFAULT 0,     -- cost centre as number
    ProKtr  VARCHAR(20) NOT NULL DEFAULT '',
    ProBes  VARCHAR(60) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Pro UNIQUE (ProPnr, ProTag, ProMon, ProJhr, ProLna, ProKst)
);

-- SBS: hours per person, day, wage type and cost centre.
CREATE TABLE Zta333Sbs (
    SbsJhr  VARCHAR(2)  NOT NULL,               -- yy
    SbsMon  VARCHAR(2)  NOT NULL,
    SbsTag  VARCHAR(2)  NOT NULL,
    SbsPnr  VARCHAR(6)  NOT NULL,
    SbsLna  VARCHAR(3)  NOT NULL,
    SbsVzn  VARCHAR(1)  NOT NULL DEFAULT '',
    SbsStd  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    SbsFkb  REAL        NOT NULL DEFAULT 0,
    SbsFkc  REAL        NOT NULL DEFAULT 0,
    SbsFkd  REAL        NOT NULL DEFAULT 0,
    SbsFke  REAL        NOT NULL DEFAULT 0,
    SbsKst  VARCHAR(12) NOT NULL DEFAULT '',
    SbsKtr  VARCHAR(12) NOT NULL DEFAULT '*00000000000',
    SbsBab  VARCHAR(3)  NOT NULL DEFAULT '*00',
    SbsF01  VARCHAR(1)  NOT NULL DEFAULT '0',
    SbsAda  VARCHAR(2)  NOT NULL DEFAULT '0',
    SbsWkz  VARCHAR(1)  NOT NULL DEFAULT 'E',
    SbsF63  VARCHAR(63) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Sbs UNIQUE (SbsPnr, SbsTag, SbsMon, SbsJhr, SbsLna, SbsKst)
);

-- Baumann: hours per person, month and wage type.
CREATE TABLE Zta333Bmn (
    BmnStz  VARCHAR(2)  NOT NULL,               -- "83"
    BmnFir  VARCHAR(5)  NOT NULL DEFAULT '',
    BmnFl1  VARCHAR(3)  NOT NULL DEFAULT '',
    BmnPnr  VARCHAR(4)  NOT NULL,
    BmnKst  VARCHAR(6)  NOT NULL DEFAULT '',    -- not part of the key
    BmnDat  VARCHAR(2)  NOT NULL DEFAULT '',
    BmnAbm  VARCHAR(2)  NOT NULL,               -- accounting month mm
    BmnLna  VARCHAR(3)  NOT NULL,
    BmnStd  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    BmnKnz  VARCHAR(1)  NOT NULL DEFAULT '0',
    BmnZf1  REAL        NOT NULL DEFAULT 0,
    BmnZf2  REAL        NOT NULL DEFAULT 0,
    BmnFl2  VARCHAR(2)  NOT NULL DEFAULT '',
    BmnAnf  VARCHAR(11) NOT NULL DEFAULT '',
    BmnPsn  VARCHAR(5)  NOT NULL DEFAULT '',
    BmnFkt  REAL        NOT NULL DEFAULT 0,
    BmnZus  REAL        NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Bmn UNIQUE (BmnStz, BmnPnr, BmnAbm, BmnLna)
);

-- GOD: hour records "970" and absence records "331".
CREATE TABLE Zta333God (
    GodArt  VARCHAR(3)  NOT NULL,
    GodTnr  VARCHAR(4)  NOT NULL DEFAULT '',    -- participant number
    GodPnr  VARCHAR(8)  NOT NULL,
    GodLna  VARCHAR(4)  NOT NULL,
    GodDvo  VARCHAR(4)  NOT NULL,               -- mmyy
    GodDbi  VARCHAR(4)  NOT NULL,               -- mmyy
    GodStd  REAL        NOT NULL DEFAULT 0,     -- hours, added up
    GodEin  VARCHAR(8)  NOT NULL DEFAULT '',
    GodKst  VARCHAR(6)  NOT NULL DEFAULT '',
    GodEar  VARCHAR(2)  NOT NULL DEFAULT '',
    GodFvo  VARCHAR(6)  NOT NULL,               -- ddmmyy, " " for "970"
    GodFbi  VARCHAR(6)  NOT NULL DEFAULT '',
    GodFgr  VARCHAR(2)  NOT NULL DEFAULT '',
    GodNam  VARCHAR(50) NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333God UNIQUE (GodArt, GodPnr, GodLna, GodDvo, GodDbi, GodFvo)
);

-- sage: values per month, person, wage type and cost assignment.
CREATE TABLE Zta333Sag (
    SagMon  VARCHAR(2)  NOT NULL,
    SagPnr  VARCHAR(6)  NOT NULL,
    SagLna  VARCHAR(3)  NOT NULL,
    SagStd  REAL        NOT NULL DEFAULT 0,
    SagBtr  REAL        NOT NULL DEFAULT 0,
    SagKst  VARCHAR(5)  NOT NULL DEFAULT '',
    SagSkt  VARCHAR(5)  NOT NULL DEFAULT '',
    SagKtr  VARCHAR(5)  NOT NULL DEFAULT '',
    CONSTRAINT UQ_Zta333Sag UNIQUE (SagMon, SagPnr, SagLna, SagKst, SagKtr)
);

-- Raet: values per person, accounting date and wage type.
CREATE TABLE Zta333Rat (
    RatArt  VARCHAR(1)  NOT NULL DEFAULT '5',
    RatPnr  VARCHAR(15) NOT NULL,
    RatVid  VARCHAR(15) NOT NULL DEFAULT '1',
    RatLna  VARCHAR(20) NOT NULL,
    RatAbd  VARCHAR(8)  NOT NULL,               -- yyyymmdd
    RatUeb  VARCHAR(1)  NOT NULL DEFAULT ' ',
    RatVal  REAL        NOT NULL DEFAULT 0,
    CONSTRAINT UQ_Zta333Rat UNIQUE (RatPnr, RatAbd, RatLna)
);

-- Perman: values per person, wage type and cost assignment.
CREATE TABLE Zta333Pm1 (
    Pm1Pnr  VARCHAR(20) NOT NULL,               -- whole payroll personnel number
    Pm1Lna  VARCHAR(20) NOT NULL,
    Pm1Val  REAL        NOT NULL DEFAULT 0,
    Pm1Kst  VARCHAR(30) NOT NULL DEFAULT ' ',
    Pm1Ktr  VARCHAR(8)  NOT NULL DEFAULT ' ',
    CONSTRAINT UQ_Zta333Pm1 UNIQUE (Pm1Pnr, Pm1Lna, Pm1Kst, Pm1Ktr)
);
