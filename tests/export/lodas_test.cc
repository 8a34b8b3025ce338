// Tests of the LODAS export.
