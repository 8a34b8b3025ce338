-- title: ProAL, hours per person, day, wage type and cost centre in Zta333Pro and ProAL.txt
-- Circle 01's interface DV1 hands over to ProAL (firm 4711). ProAL takes
-- three-digit wage types and cost centres as numbers, so the demo's wage
-- types are shortened and its cost centres KST100 to KST300 become 100 to
-- 300. Night work withholds its cost unit.
UPDATE Zta171Lug SET LugLgp = 'ProAL' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('ProAL', 'LA');
UPDATE Zta171Lu1 SET Lu1Lna = CASE Lu1Ztk WHEN 'UE25' THEN '120' WHEN 'NZ' THEN '130'
  WHEN 'SO' THEN '131' WHEN 'URL' THEN '200' WHEN 'KRK' THEN '210' END WHERE Lu1Num = 'DV1';
UPDATE Zta331Zkb SET ZkbKst = substr(ZkbKst, 4) WHERE ZkbKst LIKE 'KST%';
UPDATE Zta311Zuo SET ZuoKst = substr(ZuoKst, 4) WHERE ZuoKst LIKE 'KST%';
