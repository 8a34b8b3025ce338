-- Demo, July: before the second interim billing the leave of 1001 is
-- extended by Thursday 4th and 1002 reports sick on the 10th.
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1001', 1, '2024-07-04', 'KST100', 'KT1', 'LOHN', 'URL', 480),
  ('1002', 1, '2024-07-10', 'KST100', 'KT2', 'LOHN', 'KRK', 480);
INSERT INTO Zta327Tag (TagPnr, TagTag, TagTgb) VALUES ('1001', '2024-07-04', 'U'), ('1002', '2024-07-10', 'K');
