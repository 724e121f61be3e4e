// Builds benchmark survey databases of a given number of readings (about 30% as many
// locations), cached under the system's temporary folder so that each size is built once.
#pragma once

#include <string>
#include <vector>

namespace bench_support {

// Path of a survey database with `readings` readings; built on first use.
std::string survey_database(long long readings);
// The location keys stored in that database, in a shuffled order, for lookups.
std::vector<std::string> location_keys(long long readings);
long long location_count(long long readings);
// A copy of that database in this run's own temporary folder (made on first use, removed
// when the program ends), for benchmarks that write; synced before it is handed out.
std::string scratch_copy(long long readings, const std::string& name);

} // namespace bench_support
