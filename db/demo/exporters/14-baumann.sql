-- title: BMNLUG.txt: 80-character lines of hours per person, month and wage type
-- Circle 01 hands over to Baumann for firm 4711, with the three-digit wage
-- types of the payroll program. Payroll numbers have four places here, so
-- 1003's is shortened (a longer one would stop the run); hours of one wage
-- type on two cost centres are one line.
UPDATE Zta171Lug SET LugLgp = 'BAUMN', LugFir = '4711' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('BAUMN', 'LA');
UPDATE Zta171Lu1 SET Lu1Lna = substr(Lu1Lna, 1, 3) WHERE Lu1Num = 'DV1';
UPDATE Zta310Bsv SET BsvLug = '8003' WHERE BsvPnr = '1003';
