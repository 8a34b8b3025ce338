// Tests of the TOPAS export.
