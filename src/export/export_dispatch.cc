// Export dispatch: chooses the payroll program's exporter by LugLgp of the
// run's interface header (billing.lug) and runs it. Reads no table itself.
#include <cstring>

#include "export/export_common.h"
#include "tables/billing.h"
#include "base/run_log.h"

namespace {

// Tried in this order; the first match wins. Equals rules compare the
// terminator too, so "sage" and "Raet" must match exactly.
const ExportRule kRules[] = {
    {ExportRule::Equals, "LOGA", 5, "Loga400", ExportLoga400},
    {ExportRule::BeginsWith, "LOGA4", 5, "Loga400", ExportLoga400},
    {ExportRule::BeginsWith, "IBM", 3, "Loga400", ExportLoga400},
    {ExportRule::BeginsWith, "PAISY", 5, "PAISY", ExportPaisy},
    {ExportRule::BeginsWith, "LOGA2", 5, "Loga2001", ExportLoga2001},
    {ExportRule::BeginsWith, "DATEV", 5, "DATEV", ExportDatev},
    {ExportRule::BeginsWith, "ASR", 3, "Asring", ExportAsring},
    {ExportRule::BeginsWith, "XXL", 3, "XXL-Exact", ExportXxlExact},
    {ExportRule::BeginsWith, "EMIS", 4, "Emis", ExportEmis},
    {ExportRule::BeginsWith, "SCHLP", 5, "Schleupen", ExportSchleupen},
    {ExportRule::BeginsWith, "ProAL", 5, "ProAL", ExportProAL},
    {ExportRule::BeginsWith, "SAP", 3, "SAP", ExportSap},
    {ExportRule::BeginsWith, "SBS", 3, "SBS", ExportSbs},
    {ExportRule::BeginsWith, "BAUMN", 5, "Baumann", ExportBaumann},
    {ExportRule::Equals, "sage", 5, "sage", ExportSage},
    {ExportRule::BeginsWith, "LODAS", 5, "LODAS", ExportLodas},
    {ExportRule::Equals, "Raet", 5, "Raet", ExportRaet},
    {ExportRule::BeginsWith, "PSYBR", 5, "PAISY(Br)", ExportPaisyBr},
    {ExportRule::BeginsWith, "GOD", 3, "GOD", ExportGod},
    {ExportRule::BeginsWith, "TOPAS", 5, "TOPAS", ExportTopas},
    {ExportRule::BeginsWith, "PRMAN", 5, "Perman", ExportPerman},
};

}  // namespace

const ExportRule* FindExportRule(const std::string& lgp) {
  for (const ExportRule& r : kRules)
    if (strncmp(lgp.c_str(), r.text, r.length) == 0) return &r;
  return nullptr;
}

void ExportDispatch(const Billing& billing) {
  const ExportRule* rule = FindExportRule(billing.lug.lgp);
  if (rule == nullptr) return;
  BeginExportSet(billing);
  rule->run(billing);
  LogHandOverSummary();
}
