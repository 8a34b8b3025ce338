-- title: SAP, hour records (2010) and absence records (2001), fixed width and semicolons
-- demo: retro
-- Circle 01's interface DV1 hands over to SAP, client MUC. Leave and
-- sickness lines carry an absence flag and become absence records; the
-- overtime and night work lines become hour records, night work counted
-- one and a half times.
UPDATE Zta171Lug SET LugLgp = 'SAP01', LugBez = 'SAP HR', LugFir = 'MUC01' WHERE LugLug = 'DV1';
UPDATE Zta170Lg1 SET Lg1Num = 'SAP01' WHERE Lg1Num = 'DATEV';
UPDATE Zta171Lu1 SET Lu1Fkz = 'U' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'URL';
UPDATE Zta171Lu1 SET Lu1Fkz = 'K' WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'KRK';
UPDATE Zta171Lu1 SET Lu1Mog = 1.5 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
