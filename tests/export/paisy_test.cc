// Tests of the PAISY export.
