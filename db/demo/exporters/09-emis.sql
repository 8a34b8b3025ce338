-- title: Emis, hours, minutes and days per person, month and wage type in Zta333Ems
-- Circle 01's interface DV1 hands over to Emis (circle 12 at the payroll
-- program): one staging row per person, accounting month and wage type,
-- marked P for monthly accounts and T for the others.
UPDATE Zta171Lug SET LugLgp = 'EMIS' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('EMIS', 'LA');
