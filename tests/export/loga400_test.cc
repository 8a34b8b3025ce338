// Tests of the Loga400 export.
