// lug-transfer: one payroll transfer run per call.
#include "run/run_context.h"

int main(int argc, char** argv) { return RunMain(argc, argv); }
