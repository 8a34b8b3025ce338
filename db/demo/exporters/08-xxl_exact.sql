-- title: XXL-Exact, netted rows in Zta333Xxl and the fixed-width file LO_IMP.txt
-- Circle 01's interface DV1 hands over to XXL-Exact: each transfer record
-- becomes a row of person, entry date, accounting date, wage type (three
-- digits: the demo's wage types are shortened to XXL-Exact's three), kind
-- code, sign and quantity; night work withholds its cost centre.
UPDATE Zta171Lug SET LugLgp = 'XXL01' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('XXL01', 'LA');
UPDATE Zta171Lu1 SET Lu1Kst = 0 WHERE Lu1Num = 'DV1' AND Lu1Ztk = 'NZ';
UPDATE Zta171Lu1 SET Lu1Lna = CASE Lu1Ztk WHEN 'UE25' THEN '120' WHEN 'NZ' THEN '130'
  WHEN 'SO' THEN '131' WHEN 'URL' THEN '200' WHEN 'KRK' THEN '210' END WHERE Lu1Num = 'DV1';
