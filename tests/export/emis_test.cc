// Tests of the Emis export.
