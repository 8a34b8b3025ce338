// Schleupen export: not contained in this version yet; the run goes on as
// after a completed export.
#include "export/export_common.h"
#include "run/run_context.h"
#include "run/run_log.h"

void ExportSchleupen() {
  LogF("Exportprogramm fuer %s ist in dieser Version nicht enthalten", g_run.lug.lgp.c_str());
}
