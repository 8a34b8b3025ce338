-- Tables of the shared system schema ZTAZENTRAL, embedded engine (SQLite).
--
-- Fixture only: the transfer program never creates or alters a table. Tests
-- and the demo build the file with
--     sqlite3 <dir>/ZTAZENTRAL.db < db/sqlite/central.sql
-- and the program attaches it as ZTAZENTRAL, so the tables are created
-- without a prefix and addressed as ZTAZENTRAL.<table>.
--
-- Types: dates are TEXT 'YYYY-MM-DD'; numbers INTEGER.

-- Client table: one row per client schema with its location number.
-- The schema name is looked up in upper case; the key ignores case so that
-- 'Mandant1' and 'MANDANT1' cannot both be stored.
CREATE TABLE ZTA112MND (
    MNDSCH  VARCHAR(40) NOT NULL COLLATE NOCASE, -- schema name of the client
    MNDSTO  VARCHAR(5)  NOT NULL DEFAULT '',     -- location number
    MNDBEZ  VARCHAR(60),                         -- display name of the client
    CONSTRAINT PK_ZTA112MND PRIMARY KEY (MNDSCH)
);

-- System calendar: one row per day. Day counts and the walk from one day to
-- the next rely on it, so it must cover every period that is computed.
CREATE TABLE Zta133Bak (
    BakDtm  TEXT        NOT NULL,                -- the day (date)
    BakWtg  INTEGER     NOT NULL DEFAULT 0,      -- weekday, 1 = Monday .. 7 = Sunday
    BakFtg  INTEGER     NOT NULL DEFAULT 0,      -- 1 = public holiday
    CONSTRAINT PK_Zta133Bak PRIMARY KEY (BakDtm)
);
