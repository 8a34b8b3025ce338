// Tests of the Asring export.
