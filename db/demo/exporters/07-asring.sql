-- title: Asring, wage records in Zta333Asr and absence records in Zta333Ask
-- demo: retro
-- Circle 01's interface DV1 hands over to Asring (firm 047): the monthly
-- accounts as wage records (record type LS), leave and sickness as absence
-- records (record type SS) whose kind is the first letter of the group code.
-- Night work withholds its cost centre.
UPDATE Zta171Lug SET LugLgp = 'ASR01', LugFir = '047' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('ASR01', 'LS'), ('ASR01', 'SS');
UPDATE Zta171Lu1 SET Lu1Stz = 'LS' WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('UE25', 'NZ', 'SO');
UPDATE Zta171Lu1 SET Lu1Kst = 0 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
UPDATE Zta171Lu1 SET Lu1Stz = 'SS', Lu1Lgr = 'U' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'URL';
UPDATE Zta171Lu1 SET Lu1Stz = 'SS', Lu1Lgr = 'K' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'KRK';
