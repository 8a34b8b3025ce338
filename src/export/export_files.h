// Settling a set of export files that a killed run left half in place (see
// export_files.cc). Called by the run sequence before a run clears the
// leftovers of killed runs, while the killed run's guard row still tells
// whether its end was committed.
#ifndef LUG_EXPORT_EXPORT_FILES_H_
#define LUG_EXPORT_EXPORT_FILES_H_

#include <string>

// The run key of a set that a run began to put in place and never settled;
// empty when there is none.
// exportDir is the billing's export folder.
std::string PlacementRunKey(const std::string& exportDir);
// Settles that set: committed, its old files go; else its old files come
// back and its new files go.
void SettlePlacement(const std::string& exportDir, bool committed);

#endif  // LUG_EXPORT_EXPORT_FILES_H_
