-- title: Raet.txt: header, one fixed-width line per person, accounting date and wage type, trailer
-- demo: retro
-- Circle 01 hands over to Raet: firm 4711, night work weighted with 1.25,
-- leave and sickness as days. The June billing shows that only the
-- period's own records go to Raet, not the difference records of May.
UPDATE Zta171Lug SET LugLgp = 'Raet', LugFir = '4711', LugMon = 0 WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('Raet', 'LA');
UPDATE Zta171Lu1 SET Lu1Mog = 1.25 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
UPDATE Zta171Lu1 SET Lu1Tge = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
