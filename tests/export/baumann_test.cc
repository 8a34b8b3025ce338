// Tests of the Baumann export.
