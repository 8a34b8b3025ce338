// Which lines of an export file are one person's. Each payroll program's
// file names the person in a field of its own: a field of a separated line
// (DATEV, LODAS, TOPAS, SAP's .csv, Loga2001, Schleupen) or a position of a
// fixed-width line (PAISY, SAP's .txt, XXL-Exact, ProAL, SBS, Baumann,
// GOD, sage, Raet, Perman), with the payroll personnel number (Zk1Upn, cut
// to the field where the program cuts it) or, for Schleupen, the person
// number as a number. Header, trailer and section lines name no person.
//
// Reads the export files; writes nothing.
#ifndef LUG_REPORT_FILE_PERSONS_H_
#define LUG_REPORT_FILE_PERSONS_H_

#include <string>
#include <vector>

// What identifies a person in the files.
struct PersonCodes {
  std::string pnr;                // person number (Zk1Pnr)
  std::vector<std::string> upns;  // payroll personnel numbers of the person's records (Zk1Upn)
};

// A line of a file: its number (1 for the first) and its text as in the
// file (Windows-1252, without the line end).
struct FileLine {
  long number = 0;
  std::string text;
};

// Whether the file of that name (in the export folder) names persons in a
// known field.
bool FileNamesPersons(const std::string& name);

// The lines of the file at path (named name) that name a person: every
// line but headers, trailers and section lines. 0; 100 when the file's
// format names no person (*lines empty); -1 when it cannot be read.
int PersonFileDataLines(const std::string& path, const std::string& name,
                        std::vector<FileLine>* lines);

// Whether a data line of the file of that name is the person's.
bool LineIsPersons(const std::string& name, const std::string& line, const PersonCodes& codes);

// The person's lines of the file: PersonFileDataLines, then LineIsPersons.
// Results as PersonFileDataLines.
int PersonLinesOfFile(const std::string& path, const std::string& name, const PersonCodes& codes,
                      std::vector<FileLine>* lines);

#endif  // LUG_REPORT_FILE_PERSONS_H_
