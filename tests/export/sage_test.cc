// Tests of the sage export.
