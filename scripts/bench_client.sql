-- Synthetic client for the benchmark: @PERSONS@ persons in circle 01 with
-- target times on the working days of May 2024, eight monthly accounts on
-- two cost centres and three daily accounts with absences of one to five
-- days, some of them half days. Needs ZTAZENTRAL attached (calendar).
INSERT INTO O1001AbrKreis (AkrNum, AkrLug, AkrRrm, AkrSsl) VALUES ('01', 'DV1', @RETRO@, 1);
INSERT INTO Zta171Lug (LugLug, LugLgp, LugFir, LugAkr) VALUES ('DV1', 'DATEV', '4711', '12');
INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis) VALUES
  ('01', 238, '2024-03-01', '2024-03-31'), ('01', 239, '2024-04-01', '2024-04-30'),
  ('01', 240, '2024-05-01', '2024-05-31');
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
INSERT INTO Zta131Fcd (FcdNum, FcdZkt) VALUES ('U', 'URL'), ('K', 'KRK'), ('S', 'SON');

WITH RECURSIVE a(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM a WHERE i < 8)
INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Sts, Lu1Ztr)
SELECT 'DV1', 'LA', 'M' || i, '1' || i || '00', '2020-01-01', 1, 1, 0 FROM a;
INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Gvo, Lu1Rre, Lu1Sts, Lu1Ztr) VALUES
  ('DV1', 'LA', 'URL', '2000', '2020-01-01', 1, 3, 1),
  ('DV1', 'LA', 'KRK', '2100', '2020-01-01', 1, 3, 1),
  ('DV1', 'LA', 'SON', '2200', '2020-01-01', 1, 3, 1);

CREATE TEMP TABLE p AS
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < @PERSONS@)
SELECT i, printf('%06d', i) AS pnr FROM s;

INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug)
SELECT pnr, '01', '2020-01-01', NULL, NULL FROM p;
INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt)
SELECT pnr, '2020-01-01', 'K' || (i % 10), 'T1', 'L' FROM p;

CREATE TEMP TABLE wd AS
SELECT BakDtm AS d, ROW_NUMBER() OVER (ORDER BY BakDtm) AS k FROM ZTAZENTRAL.Zta133Bak
WHERE BakDtm BETWEEN '2024-03-01' AND '2024-05-31' AND BakWtg <= 5;

INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol) SELECT pnr, 1, d, 480 FROM p, wd;

-- eight monthly accounts on two cost centres
WITH RECURSIVE a(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM a WHERE j < 8)
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
SELECT pnr, 3, m.d, 'K' || (j % 2), 'T1', 'L', 'M' || j, 30 + (i * 7 + j * 13) % 400
FROM p, a, (SELECT '2024-03-01' AS d UNION ALL SELECT '2024-04-01' UNION ALL SELECT '2024-05-01') m;

-- absences: per daily account one run of 1 to 5 working days per month
WITH acc(z, c, off) AS (VALUES ('URL', 'U', 2), ('KRK', 'K', 9), ('SON', 'S', 15)),
     m(base) AS (VALUES (0), (22), (43))
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
SELECT p.pnr, 1, wd.d, 'K1', 'T1', 'L', acc.z, CASE WHEN wd.k % 4 = 0 THEN 240 ELSE 480 END
FROM p, acc, m, wd
WHERE wd.k BETWEEN m.base + acc.off + (p.i % 3) AND m.base + acc.off + (p.i % 3) + (p.i % 5);

INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb, TagHtv)
SELECT z.ZkbPnr, z.ZkbDtm,
       CASE WHEN z.ZkbStd = 480 THEN f.FcdNum END, CASE WHEN z.ZkbStd < 480 THEN f.FcdNum END
FROM Zta331Zkb z JOIN Zta131Fcd f ON f.FcdZkt = z.ZkbZkt WHERE z.ZkbZtr = 1;
