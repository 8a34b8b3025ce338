// Tests of the ProAL export.
