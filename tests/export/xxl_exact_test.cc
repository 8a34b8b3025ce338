// Tests of the XXL-Exact export.
