-- title: Schleupen, one row per person and wage type as digit strings (LOXF-0001.csv)
-- Circle 01's interface DV1 hands over to Schleupen with the accounting
-- month in the file (AkrAzr 31). Schleupen takes wage types, cost centres
-- and person numbers as numbers (a text that is none stops the run), so the
-- demo's cost centres KST100, ... become 100, ... and its wage types have
-- three digits.
UPDATE O1001AbrKreis SET AkrAzr = 31 WHERE AkrNum = '01';
UPDATE Zta171Lug SET LugLgp = 'SCHLP', LugBez = 'Schleupen Lohn' WHERE LugLug = 'DV1';
UPDATE Zta170Lg1 SET Lg1Num = 'SCHLP' WHERE Lg1Num = 'DATEV';
UPDATE Zta171Lu1 SET Lu1Lna = substr(Lu1Lna, 1, 3) WHERE Lu1Num = 'DV1';
UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';
UPDATE Zta311Zuo SET ZuoKst = substr(ZuoKst, 4) WHERE ZuoKst LIKE 'KST%';
