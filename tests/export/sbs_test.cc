// Tests of the SBS export.
