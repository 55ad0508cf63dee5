// The songs the benchmarks measure, each written once for the run.
#pragma once

#include <string>

namespace korvel::bench {

// Notes in two tracks, 4/4 at 480 ticks per quarter, many crossing bar lines.
const std::string& SyntheticPath(int notes = 100000);
// Two notes, the second at tick 10,000,000.
const std::string& SparsePath();
// The largest .mid of the shared folder, or "" when there is none.
const std::string& LargestPath();
// Events of all tracks as the reader sees them; 0 when the file cannot be read.
double EventsIn(const std::string& path);

} // namespace korvel::bench
