// Tests of the Schleupen export.
