// The billing run sequence. Start-up is complete when it is called.
#include "run/run_sequence.h"

#include <cstdlib>

void RunTransfer() { exit(0); }
