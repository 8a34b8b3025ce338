-- title: PVZERZDP.DAT: two header lines, "970" hours lines and "331" absence lines
-- Circle 01 hands over to GOD as participant 4711: monthly accounts as
-- record type 970 (hours per person, wage type and period), leave and
-- sickness as record type 331 (absence periods with their group code).
UPDATE Zta171Lug SET LugLgp = 'GOD', LugFir = '4711' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('GOD', '970'), ('GOD', '331');
UPDATE Zta171Lu1 SET Lu1Stz = '970' WHERE Lu1Num = 'DV1' AND Lu1Sts <> 3;
UPDATE Zta171Lu1 SET Lu1Stz = '331', Lu1Lgr = substr(Lu1Ztk, 1, 2) WHERE Lu1Num = 'DV1' AND Lu1Sts = 3;
