// Tests of the PAISY(Br) export.
