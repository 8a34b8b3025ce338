-- Demo: billing circle 01 on a DATEV interface, periods January to June 2024.
-- The client's location number (ZTAZENTRAL attached; the system calendar
-- is filled by the demo script).
INSERT INTO ZTAZENTRAL.ZTA112MND (MNDSCH, MNDSTO) VALUES ('Mandant1', '01234');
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

-- A second circle: the person who moves to circle 01 in May came from here.
INSERT INTO O1001AbrKreis (AkrNum, AkrBez, AkrLug, AkrRrm, AkrSsl, AkrAzr)
VALUES ('02', 'Produktion', 'DV1', 0, 1, 0);
INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES
  ('02', 536, '2024-01-01', '2024-01-31', 0),
  ('02', 537, '2024-02-01', '2024-02-29', 0),
  ('02', 538, '2024-03-01', '2024-03-31', 0),
  ('02', 539, '2024-04-01', '2024-04-30', 0),
  ('02', 540, '2024-05-01', '2024-05-31', 0);

-- Record type of the payroll program and the mapping lines of interface DV1.
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('DATEV', 'LA');
INSERT INTO Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Rre, Lu1Tge, Lu1Flg, Lu1Sts, Lu1Ztr, Lu1Kst, Lu1Ktr)
VALUES
  -- monthly accounts: overtime 25 %, night work, Sunday work (one month late)
  ('DV1', 'LA', 'UE25', '1200', 'ZUS', '2020-01-01', 1, 0, 0, 1, 0, 1, 1),
  ('DV1', 'LA', 'NZ',   '1300', 'ZUS', '2020-01-01', 1, 0, 0, 1, 0, 1, 0),
  ('DV1', 'LA', 'SO',   '1310', 'ZUS', '2020-01-01', 1, 0, 1, 1, 0, 1, 1),
  -- daily accounts: leave and sickness as runs of days
  ('DV1', 'LA', 'URL',  '2000', '',    '2020-01-01', 1, 0, 0, 3, 1, 1, 1),
  ('DV1', 'LA', 'KRK',  '2100', '',    '2020-01-01', 1, 0, 0, 3, 1, 1, 1);

-- Day codes and the accounts they book on.
INSERT INTO Zta131Fcd (FcdNum, FcdZkt) VALUES ('U', 'URL'), ('K', 'KRK');
