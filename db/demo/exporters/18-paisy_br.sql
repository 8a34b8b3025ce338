-- title: PAISY(Br), fixed-width P1b, P3b and P4b records with the monthly hours of the contract
-- demo: retro
-- Interface DV1 of circle 01 hands over to the PAISY variant PSYBR: monthly
-- accounts as P1 values (record type LS, three-digit wage types), leave and
-- sickness as P3 periods, and a contractual monthly time of 160 hours.
UPDATE Zta171Lug SET LugLgp = 'PSYBR', LugBez = 'PAISY(Br)', LugFir = '47', LugAkr = '12'
 WHERE LugLug = 'DV1';
UPDATE Zta171Lu1 SET Lu1Stz = 'LS', Lu1Lna = substr(Lu1Lna, 1, 3)
 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('UE25', 'NZ', 'SO');
UPDATE Zta171Lu1 SET Lu1Stz = 'P3', Lu1Tge = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PSYBR', 'LS'), ('PSYBR', 'P3');
UPDATE Zta310Bsv SET BsvDms = 9600;
