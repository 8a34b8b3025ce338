#!/usr/bin/env python3
"""Another user of the database beside a benchmark run: books time for a
person of another circle every 20 ms on a connection of its own (busy
timeout 5 s, autocommit) until the stop file exists, then prints the
number of inserts, the longest wait for one in milliseconds and the number
that gave up.

Usage: bench_writer.py <client.db> <stop file>
"""
import os
import sqlite3
import sys
import time

db, stop = sys.argv[1], sys.argv[2]
con = sqlite3.connect(db, timeout=5, isolation_level=None)
count = failed = 0
longest = 0.0
while not os.path.exists(stop):
    start = time.monotonic()
    try:
        con.execute("INSERT INTO Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbZkt, ZkbStd) "
                    "VALUES ('Q0000001', 1, '2024-05-02', 'K1', 'URL', ?)", (count + 1,))
    except sqlite3.OperationalError:
        failed += 1
    longest = max(longest, (time.monotonic() - start) * 1000)
    count += 1
    time.sleep(0.02)
print(count, round(longest), failed)
