// Picture files written for a benchmark run by a driver script
// (bench/compare_loads.py, bench/speed_table.py), which names their folder in
// QV_LOAD_BENCH_DIR.
#pragma once

#include <cstdlib>
#include <string>

namespace qvbench {

// The path of the named input file; empty when no folder is named.
inline std::string inputFile(const char* name)
{
    const char* folder = std::getenv("QV_LOAD_BENCH_DIR");
    return folder ? std::string(folder) + "/" + name : std::string();
}

}  // namespace qvbench
