#!/usr/bin/python3
"""The same benchmarks of two builds (before and after a change) in one run:

    /usr/bin/python3 bench/compare_builds.py ROUNDS FILTER before/qv_bench after/qv_bench

Each round runs the benchmarks matching FILTER (a Google Benchmark regex) in
the one program, then in the other, alternating which goes first, so that the
load of a shared machine falls on both alike. Prints per benchmark the median
CPU time of each build over the rounds (each round's figure a median of 3
repetitions) and the median of the rounds' ratios after / before."""
import json
import statistics
import subprocess
import sys


def cpu_medians(bench, only):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=3",
                          f"--benchmark_filter={only}"],
                         check=True, capture_output=True, text=True).stdout
    times, units = {}, {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") == "iteration":
            times.setdefault(entry["run_name"], []).append(entry["cpu_time"])
            units[entry["run_name"]] = entry["time_unit"]
    return {name: statistics.median(values) for name, values in times.items()}, units


def main():
    rounds, only, before, after = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    runs = {before: [], after: []}
    units = {}
    for r in range(rounds):
        for bench in ([before, after] if r % 2 == 0 else [after, before]):
            times, units = cpu_medians(bench, only)
            runs[bench].append(times)
    print(f"before: {before}\nafter:  {after}\n{rounds} rounds, CPU time")
    print(f"{'benchmark':64} {'before':>10} {'after':>10} {'after/before':>13}")
    for name in runs[after][0]:
        if name not in runs[before][0]:
            continue
        b = statistics.median(t[name] for t in runs[before])
        a = statistics.median(t[name] for t in runs[after])
        ratio = statistics.median(ta[name] / tb[name] for ta, tb in zip(runs[after], runs[before]))
        unit = units.get(name, "")
        print(f"{name:64} {b:8.3f}{unit:>2} {a:8.3f}{unit:>2} {ratio:13.3f}")


if __name__ == "__main__":
    main()
