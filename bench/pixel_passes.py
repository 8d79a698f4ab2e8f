#!/usr/bin/python3
"""The HSL adjustments and every gradient layout as multiples of a plain
read-and-write pass over the same 4000 x 3000 x 3 bytes, from one run of each
benchmark program given (for instance a build before a change and one after):

    /usr/bin/python3 bench/pixel_passes.py REPETITIONS qv_bench [qv_bench ...]

Times are medians of the CPU time of the repetitions, in milliseconds."""
import sys

from bench_runs import benchmark_cpu_ms

PLAIN = "BM_PlainPass"
NAMES = ["BM_SetHue/real_time", "BM_SetSaturation/real_time", "BM_SetBrightness/real_time"] + [
    f"BM_GradientFill/{layout}" for layout in range(1, 13)]


def cpu_medians(bench, repetitions):
    return benchmark_cpu_ms(bench, "^BM_(PlainPass|SetHue|SetSaturation|SetBrightness|GradientFill)", repetitions)


def main():
    repetitions = int(sys.argv[1])
    benches = sys.argv[2:]
    runs = [cpu_medians(bench, repetitions) for bench in benches]
    header = f"{'benchmark':28}" + "".join(f" {'ms':>8} {'x plain':>8}" for _ in runs)
    print("\n".join(f"[{i + 1}] {bench}" for i, bench in enumerate(benches)))
    print(header)
    print(f"{PLAIN:28}" + "".join(f" {run[PLAIN]:8.2f} {1:8.1f}" for run in runs))
    for name in NAMES:
        print(f"{name.replace('/real_time', ''):28}" +
              "".join(f" {run[name]:8.2f} {run[name] / run[PLAIN]:8.1f}" for run in runs))


if __name__ == "__main__":
    main()
