// lug-transfer: one payroll transfer run per call.
#include <malloc.h>

#include "tables/billing.h"
#include "run/check_install.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  // A run allocates and frees result sets and texts for every statement.
  // Without a pad the allocator gives the top of the heap back to the
  // kernel after almost every statement and asks for it again on the next;
  // the pad keeps 16 MiB of address space (resident only once touched).
  mallopt(M_TOP_PAD, 16 << 20);
  // The installation check is a mode of its own: it never starts a run.
  if (IsCheckCall(argc, argv)) return RunCheckInstall(argc, argv);
  return RunMain(argc, argv);
}
