/*
 * Turns a failed statement into the end of the run, and builds each schema's export folder path.
 */
#include "tables/billing.h"

#include "base/text_encoding.h"
#include "db/db.h"

const char* const kExportBase[3] = {"..\\Transfer", "\\Lohn und Gehalt", "\\Export"};

int StopOnFailure(int rc) {
  if (rc == DB_FAIL) AbortRun(60);
  return rc;
}

std::string ExportFolderFor(const std::string& schema) {
  return HostPath(std::string(kExportBase[0]) + kExportBase[1] + kExportBase[2] + "\\" + schema);
}
