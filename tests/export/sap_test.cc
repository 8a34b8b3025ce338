// Tests of the SAP export.
