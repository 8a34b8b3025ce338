-- title: Loga2001, variable-table lines (Loga2001Lpc.csv) and time-calendar lines (Loga2001Lp1.csv)
-- demo: retro
-- Circle 01 hands over to Loga2001: the monthly accounts (kind 0) are summed
-- per person, wage type, cost centre and month into variable-table lines;
-- leave and sickness (kind 3, in days) become time-calendar lines with
-- their sequence numbers. The June billing recomputes May: the corrected
-- overtime of 1001 arrives as a DELETE line and an INSERT line. A DELETE
-- line is valid from the day its record was first transferred when that
-- lies before the current month; the demo transferred May today, so the
-- field stays empty.
UPDATE Zta171Lug SET LugLgp = 'LOGA2', LugBez = 'Loga2001' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LOGA2', 'LA');
UPDATE Zta171Lu1 SET Lu1Sts = 0 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('UE25', 'NZ', 'SO');
UPDATE Zta171Lu1 SET Lu1Tge = 1 WHERE Lu1Num = 'DV1' AND Lu1Ztk IN ('URL', 'KRK');
