-- title: Loga400, month values (B01), hours (B06), retro hours (B05) and the absence calendar (Bzr)
-- demo: retro
-- Circle 01 hands over to Loga400: the monthly accounts become hours rows
-- (record type B6), leave and sickness runs of days period records (ZR) of
-- the absence calendar; the overtime also feeds the month values (B1) as
-- target hours of kind 1. The June billing recomputes May: the corrected
-- overtime arrives as a delete and an insert image in Zta333B05, and 1004's
-- sickness to the end of May puts "0" on June 1st of the calendar.
UPDATE Zta171Lug SET LugLgp = 'LOGA', LugBez = 'Loga400' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz, Lg1Stt, Lg1Zes) VALUES
  ('LOGA', 'B1', 1, 1), ('LOGA', 'B6', 1, 1), ('LOGA', 'ZR', 1, 1);
UPDATE Zta171Lu1 SET Lu1Stz = 'B6' WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('UE25', 'NZ', 'SO');
UPDATE Zta171Lu1 SET Lu1Stz = 'ZR' WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
-- wage types of three characters: the calendar takes the first three
UPDATE Zta171Lu1 SET Lu1Lna = 'URL' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'URL';
UPDATE Zta171Lu1 SET Lu1Lna = 'KRK' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'KRK';
INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Rre, Lu1Sts, Lu1Ztr)
VALUES ('DV1', 'B1', 'UE25', '100', '', '2020-01-01', 1, 1, 0);
