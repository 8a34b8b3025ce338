-- Demo, July: the monthly values arrive for the final billing.
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1001', 3, '2024-07-01', 'KST100', 'KT1', 'LOHN', 'UE25', 200),
  ('1011', 3, '2024-07-01', 'KST100', 'KT1', 'LOHN', 'NZ',   90);
INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
SELECT ZkbPnr, 3, '2024-07-01', ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, SUM(ZkbStd)
FROM Zta331Zkb WHERE ZkbZtr = 1 AND ZkbDtm BETWEEN '2024-07-01' AND '2024-07-31'
GROUP BY ZkbPnr, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt;
