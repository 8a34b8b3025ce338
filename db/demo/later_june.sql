-- Demo, after the May transfer: an overtime booking of May is corrected
-- (4:30 becomes 5:30 hours), the circle recomputes one earlier period, and
-- June brings new bookings.
UPDATE Zta331Zkb SET ZkbStd = 330
 WHERE ZkbPnr = '1001' AND ZkbZtr = 3 AND ZkbDtm = '2024-05-01' AND ZkbZkt = 'UE25' AND ZkbKst = 'KST100';
UPDATE O1001AbrKreis SET AkrRrm = 1 WHERE AkrNum = '01';
INSERT INTO Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol)
SELECT b.BsvPnr, 1, k.BakDtm, 480
FROM (SELECT DISTINCT BsvPnr FROM Zta310Bsv) b, ZTAZENTRAL.Zta133Bak k
WHERE k.BakDtm BETWEEN '2024-06-01' AND '2024-07-31' AND k.BakWtg <= 5;
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1001', 3, '2024-06-01', 'KST100', 'KT1', 'LOHN', 'UE25', 120),
  ('1002', 3, '2024-06-01', 'KST100', 'KT2', 'LOHN', 'UE25', 60),
  ('1003', 3, '2024-06-01', 'KST200', 'KT2', 'LOHN', 'NZ',   420);
