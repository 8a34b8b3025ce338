-- Demo: client row of MANDANT1 and the system calendar 2023-2025.
INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('Mandant1', '01234');
WITH RECURSIVE d(x) AS (SELECT '2023-01-01' UNION ALL
                        SELECT date(x, '+1 day') FROM d WHERE x < '2025-12-31')
INSERT INTO Zta133Bak (BakDtm, BakWtg)
SELECT x, (CAST(strftime('%w', x) AS INTEGER) + 6) % 7 + 1 FROM d;
