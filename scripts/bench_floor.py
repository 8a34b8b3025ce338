#!/usr/bin/env python3
"""The benchmark's floor: what a plain program needs for the same volume.

bench_floor.py BEFORE AFTER reads, on BEFORE (a copy of the client taken
before the product's run), every person's bookings, day records and target
times one person at a time, and writes the rows that the product's run left
in AFTER and not in BEFORE (transfer records, summary rows and retro work
rows) into BEFORE, all in one transaction. Prints the seconds it took.
"""
import sqlite3
import sys
import time

TABLES = ("Zta331Zk1", "Zta331Zk2", "Zta331Zk3")


def main(before, after):
    src = sqlite3.connect(after)
    src.execute("ATTACH ? AS before", (before,))
    rows = {t: src.execute(f"SELECT * FROM main.{t} EXCEPT SELECT * FROM before.{t}").fetchall()
            for t in TABLES}
    src.close()
    db = sqlite3.connect(before)
    start = time.perf_counter()
    db.execute("BEGIN")
    persons = [r[0] for r in db.execute("SELECT BsvPnr FROM Zta310Bsv ORDER BY BsvPnr")]
    for pnr in persons:
        for query in ("SELECT * FROM Zta331Zkb WHERE ZkbPnr = ?",
                      "SELECT * FROM Zta327Tag WHERE TagPnr = ?",
                      "SELECT * FROM Zta320Tgb WHERE TgbPnr = ?",
                      "SELECT * FROM Zta311Zuo WHERE ZuoPnr = ?"):
            db.execute(query, (pnr,)).fetchall()
    for table, data in rows.items():
        if data:
            marks = ", ".join("?" * len(data[0]))
            db.executemany(f"INSERT INTO {table} VALUES ({marks})", data)
    db.commit()
    print(f"{time.perf_counter() - start:.3f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
