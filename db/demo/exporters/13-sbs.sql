-- title: BWA04711.DAT: 150-character movement lines per person, day, wage type and cost centre
-- Circle 01 hands over to SBS for firm 4711 (five places from 1000 on:
-- BWA04711.DAT), with the three-digit wage types of the payroll program.
UPDATE Zta171Lug SET LugLgp = 'SBS', LugFir = '4711' WHERE LugLug = 'DV1';
INSERT INTO Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('SBS', 'LA');
UPDATE Zta171Lu1 SET Lu1Lna = substr(Lu1Lna, 1, 3) WHERE Lu1Num = 'DV1';
