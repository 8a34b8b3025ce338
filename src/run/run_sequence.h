// The billing run sequence that follows start-up.
#ifndef LUG_RUN_RUN_SEQUENCE_H_
#define LUG_RUN_RUN_SEQUENCE_H_

#include <cstdint>
#include <string>

// Interface header, period, numbering, calculation, follow-up months, retro
// walk, export, README.TXT and the end lines; ends the process.
[[noreturn]] void RunTransfer();

#endif  // LUG_RUN_RUN_SEQUENCE_H_
