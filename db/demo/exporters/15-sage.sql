-- title: sage, 38-character lines per month, person, wage type and cost assignment (file 020410mm)
-- Circle 01 hands over to sage: values summed per month, person, wage type
-- and cost assignment, one 38-character line each. The file's fields are
-- narrow (wage type 3, cost centre 5 characters), so the demo's wage types
-- and cost centres are shortened here; night work is passed as an amount
-- (the minutes as they are), leave and sickness as days.
UPDATE Zta171Lug SET LugLgp = 'sage', LugBez = 'sage Lohn' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('sage', 'LA');
UPDATE Zta171Lu1 SET Lu1Lna = substr(Lu1Lna, 1, 3) WHERE Lu1Num = 'DV1';
UPDATE Zta171Lu1 SET Lu1Bau = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
UPDATE Zta171Lu1 SET Lu1Tge = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
UPDATE Zta331Zkb SET ZkbKst = replace(ZkbKst, 'KST', 'K');
UPDATE Zta311Zuo SET ZuoKst = replace(ZuoKst, 'KST', 'K');
