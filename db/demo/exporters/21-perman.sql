-- title: M0060763.001: header, one movement record per person, wage type and cost centre, trailer
-- demo: retro
-- Circle 01 hands over to Perman with wage types of four characters:
-- overtime per cost centre, night work weighted with 1.25, leave and
-- sickness as days. The June billing shows that only the period's own
-- records go to Perman, not the difference records of May.
UPDATE Zta171Lug SET LugLgp = 'PRMAN' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PRMAN', 'LA');
UPDATE Zta171Lu1 SET Lu1Lna = 'V' || substr(Lu1Lna, 1, 3) WHERE Lu1Num = 'DV1';
UPDATE Zta171Lu1 SET Lu1Mog = 1.25, Lu1Kst = 0 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
UPDATE Zta171Lu1 SET Lu1Tge = 1, Lu1Kst = 0 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
