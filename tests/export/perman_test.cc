// Tests of the Perman export.
