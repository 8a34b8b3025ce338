-- Tables of the shared system schema ZTAZENTRAL, SQL Server (T-SQL).
--
-- Fixture only: the transfer program never creates or alters a table. Run
-- this script as a user whose default schema is ZTAZENTRAL (after
-- CREATE SCHEMA ZTAZENTRAL); the program addresses the tables as
-- ZTAZENTRAL.<table>.

-- Client table: one row per client schema with its location number.
-- The schema name is looked up in upper case; the key ignores case so that
-- 'Mandant1' and 'MANDANT1' cannot both be stored.
CREATE TABLE ZTA112MND (
    MNDSCH  varchar(40) NOT NULL,                -- schema name of the client
    MNDSTO  varchar(5)  NOT NULL DEFAULT '',     -- location number
    MNDBEZ  varchar(60),                         -- display name of the client
    CONSTRAINT PK_ZTA112MND PRIMARY KEY (MNDSCH)
);

-- System calendar: one row per day. Day counts and the walk from one day to
-- the next rely on it, so it must cover every period that is computed.
CREATE TABLE Zta133Bak (
    BakDtm  datetime    NOT NULL,                -- the day (date)
    BakWtg  smallint    NOT NULL DEFAULT 0,      -- weekday, 1 = Monday .. 7 = Sunday
    BakFtg  smallint    NOT NULL DEFAULT 0,      -- 1 = public holiday
    CONSTRAINT PK_Zta133Bak PRIMARY KEY (BakDtm)
);
