-- Demo: billing circle 01 on a DATEV interface, periods January to June 2024.
INSERT INTO O1001AbrKreis (AkrNum, AkrBez, AkrLug, AkrRrm, AkrSsl, AkrAzr)
VALUES ('01', 'Verwaltung', 'DV1', 0, 1, 0);
INSERT INTO Zta171Lug (LugLug, LugBez, LugLgp, LugDtm, LugMon, LugFir, LugAkr)
VALUES ('DV1', 'DATEV Lohn', 'DATEV', 0, 0, '4711', '12');
INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES
  ('01', 236, '2024-01-01', '2024-01-31', 0),
  ('01', 237, '2024-02-01', '2024-02-29', 0),
  ('01', 238, '2024-03-01', '2024-03-31', 0),
  ('01', 239, '2024-04-01', '2024-04-30', 0),
  ('01', 240, '2024-05-01', '2024-05-31', 0),
  ('01', 241, '2024-06-01', '2024-06-30', 0);
