// Tests of the Loga2001 export.
