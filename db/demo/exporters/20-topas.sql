-- title: TOPAS, wage values (LS, LGD038IM) and absence periods (SS, LGD034IM)
-- demo: retro
-- Circle 01's interface DV1 hands over to TOPAS, firm 047. The monthly
-- accounts become LS records, the leave and sickness runs SS records; TOPAS
-- takes the first three characters of each wage type.
UPDATE Zta171Lug SET LugLgp = 'TOPAS', LugBez = 'TOPAS Lohn', LugFir = '047' WHERE LugLug = 'DV1';
UPDATE Zta170Lg1 SET Lg1Num = 'TOPAS', Lg1Stz = 'LS' WHERE Lg1Num = 'DATEV';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('TOPAS', 'SS');
UPDATE Zta171Lu1 SET Lu1Stz = 'LS' WHERE Lu1Num = 'DV1' AND Lu1Ztr = 0;
UPDATE Zta171Lu1 SET Lu1Stz = 'SS' WHERE Lu1Num = 'DV1' AND Lu1Ztr <> 0;
