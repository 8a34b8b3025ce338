-- Demo: twelve persons of circle 01 (one came from circle 02 on May 1st, one
-- carries a payroll personnel number) with their bookings of April and May
-- 2024: monthly values on two cost centres and daily absences.
INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug) VALUES
  ('1001', '01', '2019-04-01', NULL, NULL),
  ('1002', '01', '2020-01-01', NULL, NULL),
  ('1003', '01', '2018-07-01', NULL, '80003'),
  ('1004', '01', '2021-02-15', NULL, NULL),
  ('1005', '02', '2022-01-01', '2024-04-30', NULL),
  ('1005', '01', '2024-05-01', NULL, NULL),
  ('1006', '01', '2017-10-01', NULL, NULL),
  ('1007', '01', '2023-03-01', NULL, NULL),
  ('1008', '01', '2016-01-01', NULL, NULL),
  ('1009', '01', '2020-09-01', NULL, NULL),
  ('1010', '01', '2022-05-01', NULL, NULL),
  ('1011', '01', '2019-01-01', NULL, NULL),
  ('1012', '01', '2024-05-13', NULL, NULL);

-- Target time of 8 hours on every working day (Monday to Friday).
INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol)
SELECT b.BsvPnr, 1, k.BakDtm, 480
FROM (SELECT DISTINCT BsvPnr FROM Zta310Bsv) b, ZTAZENTRAL.Zta133Bak k
WHERE k.BakDtm BETWEEN '2024-04-01' AND '2024-05-31' AND k.BakWtg <= 5;

-- Monthly values (ZkbZtr 3), booked on the first day of the month.
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd, ZkbStg) VALUES
  ('1001', 3, '2024-05-01', 'KST100', 'KT1', 'LOHN', 'UE25', 270, 0),
  ('1001', 3, '2024-05-01', 'KST200', 'KT1', 'LOHN', 'UE25', 90, 0),
  ('1001', 3, '2024-05-01', 'KST100', 'KT1', 'LOHN', 'NZ',   120, 0),
  ('1002', 3, '2024-05-01', 'KST100', 'KT2', 'LOHN', 'UE25', 45, 0),
  ('1003', 3, '2024-05-01', 'KST200', 'KT2', 'LOHN', 'UE25', 600, 0),
  ('1003', 3, '2024-05-01', 'KST200', 'KT2', 'LOHN', 'NZ',   360, 0),
  ('1004', 3, '2024-05-01', 'KST100', 'KT1', 'LOHN', 'NZ',   30, 0),
  ('1005', 3, '2024-05-01', 'KST300', 'KT3', 'LOHN', 'UE25', 150, 0),
  ('1006', 3, '2024-05-01', 'KST100', 'KT1', 'LOHN', 'UE25', 0, 0),
  ('1008', 3, '2024-05-01', 'KST200', 'KT2', 'LOHN', 'UE25', 75, 0),
  ('1009', 3, '2024-05-01', 'KST300', 'KT3', 'LOHN', 'NZ',   240, 0),
  ('1011', 3, '2024-05-01', 'KST100', 'KT1', 'LOHN', 'UE25', 510, 0),
  -- Sunday work of April, transferred one period late with the May billing
  ('1001', 3, '2024-04-01', 'KST100', 'KT1', 'LOHN', 'SO',   480, 0),
  ('1008', 3, '2024-04-01', 'KST200', 'KT2', 'LOHN', 'SO',   240, 0),
  -- Sunday work of May: transferred with the June billing
  ('1003', 3, '2024-05-01', 'KST200', 'KT2', 'LOHN', 'SO',   300, 0);

-- Daily absences (ZkbZtr 1). 1001: leave Mon 6th to Wed 8th and Fri 10th
-- (Thursday 9th is not booked: two runs). 1002: leave Mon 13th, a half day
-- on Tue 14th, full Wed 15th. 1004: sick Mon 27th to Fri 31st. 1007: leave
-- half a day on Fri 17th.
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1001', 1, '2024-05-06', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1001', 1, '2024-05-07', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1001', 1, '2024-05-08', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1001', 1, '2024-05-10', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1002', 1, '2024-05-13', 'KST100', 'KT2', 'LOHN', 'URL', 480),
  ('1002', 1, '2024-05-14', 'KST100', 'KT2', 'LOHN', 'URL', 240),
  ('1002', 1, '2024-05-15', 'KST100', 'KT2', 'LOHN', 'URL', 480),
  ('1004', 1, '2024-05-27', 'KST100', 'KT1', 'LOHN', 'KRK', 480),
  ('1004', 1, '2024-05-28', 'KST100', 'KT1', 'LOHN', 'KRK', 480),
  ('1004', 1, '2024-05-29', 'KST100', 'KT1', 'LOHN', 'KRK', 480),
  ('1004', 1, '2024-05-30', 'KST100', 'KT1', 'LOHN', 'KRK', 480),
  ('1004', 1, '2024-05-31', 'KST100', 'KT1', 'LOHN', 'KRK', 480),
  ('1007', 1, '2024-05-17', 'KST300', 'KT3', 'LOHN', 'URL', 240);

-- Day records: full-day codes, and half-day codes for the half days.
INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb, TagHtv, TagHtn) VALUES
  ('1001', '2024-05-06', 'U', NULL, NULL), ('1001', '2024-05-07', 'U', NULL, NULL),
  ('1001', '2024-05-08', 'U', NULL, NULL), ('1001', '2024-05-10', 'U', NULL, NULL),
  ('1002', '2024-05-13', 'U', NULL, NULL), ('1002', '2024-05-14', NULL, 'U', NULL),
  ('1002', '2024-05-15', 'U', NULL, NULL),
  ('1004', '2024-05-27', 'K', NULL, NULL), ('1004', '2024-05-28', 'K', NULL, NULL),
  ('1004', '2024-05-29', 'K', NULL, NULL), ('1004', '2024-05-30', 'K', NULL, NULL),
  ('1004', '2024-05-31', 'K', NULL, NULL),
  ('1007', '2024-05-17', NULL, NULL, 'U');

-- Master cost assignment.
INSERT INTO Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt)
SELECT DISTINCT BsvPnr, '2016-01-01', 'KST100', 'KT1', 'LOHN' FROM Zta310Bsv;

-- Monthly totals of the daily accounts: the retro calculation walks the
-- accounts from the monthly values and recomputes the runs of days of each.
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
SELECT ZkbPnr, 3, '2024-05-01', ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, SUM(ZkbStd)
FROM Zta331Zkb WHERE ZkbZtr = 1 AND ZkbDtm BETWEEN '2024-05-01' AND '2024-05-31'
GROUP BY ZkbPnr, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt;
