-- title: LODAS, the May movement data and in June the corrected May as a file of its own
-- demo: retro
-- Interface DV1 of circle 01 hands over to LODAS: consultant 12345, client 4711.
UPDATE Zta171Lug SET LugLgp = 'LODAS', LugBez = 'LODAS', LugFir = '4711', LugAkr = '12345'
 WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('LODAS', 'LA');
