-- title: PAISY, wage values (P1), absence periods (P3) and day statistics (P4) of firm 47
-- demo: retro
-- Interface DV1 of circle 01 hands over to PAISY: monthly accounts as P1
-- wage values (record type LS), leave and sickness as P3 periods.
UPDATE Zta171Lug SET LugLgp = 'PAISY', LugBez = 'PAISY', LugFir = '47', LugAkr = '12'
 WHERE LugLug = 'DV1';
UPDATE Zta171Lu1 SET Lu1Stz = 'LS' WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('UE25', 'NZ', 'SO');
UPDATE Zta171Lu1 SET Lu1Stz = 'P3', Lu1Tge = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('PAISY', 'LS'), ('PAISY', 'P3');
