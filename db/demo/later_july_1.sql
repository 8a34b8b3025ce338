-- Demo, July: leave known at the first interim billing.
INSERT INTO Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES ('01', 242, '2024-07-01', '2024-07-31', 0);
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1001', 1, '2024-07-01', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1001', 1, '2024-07-02', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1001', 1, '2024-07-03', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1008', 1, '2024-07-08', 'KST200', 'KT2', 'LOHN', 'KRK', 480),
  ('1008', 1, '2024-07-09', 'KST200', 'KT2', 'LOHN', 'KRK', 480);
INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb) VALUES
  ('1001', '2024-07-01', 'U'), ('1001', '2024-07-02', 'U'), ('1001', '2024-07-03', 'U'),
  ('1008', '2024-07-08', 'K'), ('1008', '2024-07-09', 'K');
