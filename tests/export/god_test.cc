// Tests of the GOD export.
