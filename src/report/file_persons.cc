// The person field of each payroll program's export file, and the search
// of a file for one person's lines. The table follows the line layouts the
// exporters write; a file not named in it (staging-only programs write
// none) names no person that could be found.
#include "report/file_persons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/db.h"

namespace {

// Where a file names the person and how.
struct PersonField {
  const char* name;      // the file's name, or the beginning of its names
  bool namePrefix;       // name begins the names (one file per date, firm or month)
  char sep;              // field separator; 0 for a fixed-width line
  int field;             // separated: the field, 0 for the first
  size_t offset, width;  // fixed width: the position of the field, 0 for the first
  int skipFirst, skipLast;  // header and trailer lines
  const char* linePrefix;   // only lines that begin with it name a person; nullptr: any
  bool sections;         // only lines of the sections [Bewegungsdaten] and [Entfernen]
  bool byPnr;            // the person number read as a number; else the payroll number
  size_t cut;            // the payroll number's first characters the program keeps; 0: all
  bool zeroFilled;       // filled with zeros on the left
};

const PersonField kFields[] = {
    // name                namePrefix sep field off width first last linePrefix sections byPnr cut zeros
    {"datev.csv",           false, ';', 0, 0, 0, 1, 0, nullptr, false, false, 0, false},
    {"LodasSST-",           true,  ';', 1, 0, 0, 0, 0, nullptr, true,  false, 0, false},
    {"PaisyP1.txt",         false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"PaisyP3.txt",         false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"PaisyP4.txt",         false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"PaisyP1b.txt",        false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"PaisyP3b.txt",        false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"PaisyP4b.txt",        false, 0, 0, 6, 6, 0, 0, nullptr, false, false, 6, false},
    {"LGD038IM",            false, ';', 1, 0, 0, 0, 0, nullptr, false, false, 0, false},
    {"LGD034IM",            false, ';', 1, 0, 0, 0, 0, nullptr, false, false, 0, false},
    {"SAP2010.txt",         false, 0, 0, 7, 8, 0, 0, nullptr, false, false, 8, false},
    {"SAP2001.txt",         false, 0, 0, 7, 8, 0, 0, nullptr, false, false, 8, false},
    {"SAP2010.csv",         false, ';', 2, 0, 0, 0, 0, nullptr, false, false, 8, false},
    {"SAP2001.csv",         false, ';', 2, 0, 0, 0, 0, nullptr, false, false, 8, false},
    {"Loga2001Lpc.csv",     false, ';', 4, 0, 0, 0, 0, "[VARTAB];", false, false, 0, false},
    {"Loga2001Lp1.csv",     false, ';', 8, 0, 0, 0, 0, "[ZEITENKAL];", false, false, 0, false},
    {"LO_IMP.txt",          false, 0, 0, 0, 6, 0, 0, nullptr, false, false, 6, true},
    {"LOXF-0001.csv",       false, ';', 1, 0, 0, 1, 0, nullptr, false, true, 0, true},
    {"ProAL.txt",           false, 0, 0, 13, 6, 0, 0, nullptr, false, false, 6, true},
    {"BEWA-",               true,  0, 0, 6, 6, 0, 0, nullptr, false, false, 6, true},
    {"BWA",                 true,  0, 0, 6, 6, 0, 0, nullptr, false, false, 6, true},
    {"BMNLUG.txt",          false, 0, 0, 10, 4, 0, 0, nullptr, false, false, 4, false},
    {"PVZERZDP.DAT",        false, 0, 0, 8, 8, 2, 0, nullptr, false, false, 8, false},
    {"020410",              true,  0, 0, 2, 6, 0, 0, nullptr, false, false, 6, true},
    {"Raet.txt",            false, 0, 0, 1, 15, 1, 1, nullptr, false, false, 15, false},
    {"M0060763.001",        false, 0, 0, 7, 7, 0, 0, "PK", false, false, 7, true},
};

const PersonField* FieldOf(const std::string& name) {
  for (const PersonField& f : kFields) {
    size_t n = strlen(f.name);
    if (f.namePrefix ? name.compare(0, n, f.name) == 0 && name.size() > n : name == f.name)
      return &f;
  }
  return nullptr;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// A code as the field compares it: blanks around it dropped, and the
// zeros a zero-filled field puts on its left.
std::string Normal(const std::string& code, const PersonField& f) {
  std::string t = Trim(code);
  if (f.zeroFilled) {
    size_t nz = t.find_first_not_of('0');
    t = nz == std::string::npos ? std::string() : t.substr(nz);
  }
  return t;
}

// The text of the person field of a line; false when the line has none.
bool FieldText(const PersonField& f, const std::string& line, std::string* text) {
  if (f.sep == 0) {
    if (line.size() < f.offset + f.width) return false;
    *text = line.substr(f.offset, f.width);
    return true;
  }
  size_t start = 0;
  for (int i = 0; i < f.field; i++) {
    start = line.find(f.sep, start);
    if (start == std::string::npos) return false;
    start++;
  }
  size_t end = line.find(f.sep, start);
  *text = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

// The lines of a file without their line ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  bool ok = ferror(file) == 0;
  fclose(file);
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    size_t len = end - pos;
    if (len > 0 && bytes[pos + len - 1] == '\r') len--;
    lines->push_back(bytes.substr(pos, len));
    pos = end + 1;
  }
  return ok;
}

}  // namespace

bool FileNamesPersons(const std::string& name) { return FieldOf(name) != nullptr; }

int PersonFileDataLines(const std::string& path, const std::string& name,
                        std::vector<FileLine>* out) {
  out->clear();
  const PersonField* f = FieldOf(name);
  if (f == nullptr) return DB_NO_ROW;
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines)) return DB_FAIL;
  bool inSection = false;
  const size_t prefix = f->linePrefix != nullptr ? strlen(f->linePrefix) : 0;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (i < static_cast<size_t>(f->skipFirst) || i + f->skipLast >= lines.size()) continue;
    if (f->sections && !l.empty() && l[0] == '[') {
      inSection = l == "[Bewegungsdaten]" || l == "[Entfernen]";
      continue;
    }
    if (f->sections && !inSection) continue;
    if (l.empty() || (prefix > 0 && l.compare(0, prefix, f->linePrefix) != 0)) continue;
    FileLine fl;
    fl.number = static_cast<long>(i) + 1;
    fl.text = l;
    out->push_back(fl);
  }
  return DB_OK;
}

bool LineIsPersons(const std::string& name, const std::string& line, const PersonCodes& codes) {
  const PersonField* f = FieldOf(name);
  std::string text;
  if (f == nullptr || !FieldText(*f, line, &text)) return false;
  const std::string field = Normal(text, *f);
  if (field.empty()) return false;
  if (f->byPnr) {
    // The person number written as a decimal number: leading zeros and
    // anything from the first other character on are not part of it.
    char* end = nullptr;
    long n = strtol(codes.pnr.c_str(), &end, 10);
    return end != codes.pnr.c_str() && n > 0 && field == std::to_string(n);
  }
  for (const std::string& upn : codes.upns) {
    std::string code = f->cut > 0 && upn.size() > f->cut ? upn.substr(0, f->cut) : upn;
    if (Normal(code, *f) == field) return true;
  }
  return false;
}

int PersonLinesOfFile(const std::string& path, const std::string& name, const PersonCodes& codes,
                      std::vector<FileLine>* lines) {
  std::vector<FileLine> all;
  int rc = PersonFileDataLines(path, name, &all);
  lines->clear();
  for (const FileLine& l : all)
    if (LineIsPersons(name, l.text, codes)) lines->push_back(l);
  return rc;
}
