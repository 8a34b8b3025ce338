-- Main file of the embedded engine's data source. It holds no tables: each
-- client schema and ZTAZENTRAL are files of their own, attached by name.
PRAGMA journal_mode=WAL;
