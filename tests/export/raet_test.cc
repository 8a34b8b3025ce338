// Tests of the Raet export.
