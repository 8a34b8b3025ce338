// Export dispatch: chooses the payroll program's exporter by LugLgp of the
// run's interface header (g_run.lug) and runs it. Reads no table itself.
#include <cstring>

#include "export/export_common.h"
#include "run/run_context.h"
#include "run/run_log.h"

namespace {

// Stands in for an exporter whose source file this version does not have
// yet; the run goes on as after a completed export.
void ExportNotIncluded() {
  LogF("Exportprogramm fuer %s ist in dieser Version nicht enthalten", g_run.lug.lgp.c_str());
}

// Tried in this order; the first match wins. Equals rules compare the
// terminator too, so "sage" and "Raet" must match exactly.
const ExportRule kRules[] = {
    {ExportRule::Equals, "LOGA", 5, "Loga400", ExportNotIncluded},
    {ExportRule::BeginsWith, "LOGA4", 5, "Loga400", ExportNotIncluded},
    {ExportRule::BeginsWith, "IBM", 3, "Loga400", ExportNotIncluded},
    {ExportRule::BeginsWith, "PAISY", 5, "PAISY", ExportNotIncluded},
    {ExportRule::BeginsWith, "LOGA2", 5, "Loga2001", ExportNotIncluded},
    {ExportRule::BeginsWith, "DATEV", 5, "DATEV", ExportDatev},
    {ExportRule::BeginsWith, "ASR", 3, "Asring", ExportNotIncluded},
    {ExportRule::BeginsWith, "XXL", 3, "XXL-Exact", ExportNotIncluded},
    {ExportRule::BeginsWith, "EMIS", 4, "Emis", ExportNotIncluded},
    {ExportRule::BeginsWith, "SCHLP", 5, "Schleupen", ExportNotIncluded},
    {ExportRule::BeginsWith, "ProAL", 5, "ProAL", ExportNotIncluded},
    {ExportRule::BeginsWith, "SAP", 3, "SAP", ExportNotIncluded},
    {ExportRule::BeginsWith, "SBS", 3, "SBS", ExportNotIncluded},
    {ExportRule::BeginsWith, "BAUMN", 5, "Baumann", ExportNotIncluded},
    {ExportRule::Equals, "sage", 5, "sage", ExportNotIncluded},
    {ExportRule::BeginsWith, "LODAS", 5, "LODAS", ExportNotIncluded},
    {ExportRule::Equals, "Raet", 5, "Raet", ExportNotIncluded},
    {ExportRule::BeginsWith, "PSYBR", 5, "PAISY(Br)", ExportNotIncluded},
    {ExportRule::BeginsWith, "GOD", 3, "GOD", ExportNotIncluded},
    {ExportRule::BeginsWith, "TOPAS", 5, "TOPAS", ExportNotIncluded},
    {ExportRule::BeginsWith, "PRMAN", 5, "Perman", ExportNotIncluded},
};

}  // namespace

const ExportRule* FindExportRule(const std::string& lgp) {
  for (const ExportRule& r : kRules)
    if (strncmp(lgp.c_str(), r.text, r.length) == 0) return &r;
  return nullptr;
}

void ExportDispatch() {
  const ExportRule* rule = FindExportRule(g_run.lug.lgp);
  if (rule != nullptr) rule->run();
}
