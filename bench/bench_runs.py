"""Helpers shared by the benchmark scripts: CPU-time medians of qv_bench
benchmarks, the CPU time of finished child processes, and a private component
registry holding a build's server library."""
import json
import os
import resource
import statistics
import subprocess

MILLISECONDS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def benchmark_runs(bench, pattern, repetitions, env=None, min_time=None):
    """The JSON entry of each repetition of the qv_bench benchmarks matching
    pattern; a benchmark that reports an error raises it."""
    command = [bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
               f"--benchmark_filter={pattern}"]
    if min_time:
        command.append(f"--benchmark_min_time={min_time}")
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    runs = []
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("error_occurred"):
            raise RuntimeError(f"{entry['run_name']}: {entry.get('error_message')}")
        if entry.get("run_type") == "iteration":
            runs.append(entry)
    return runs


def cpu_ms_medians(runs):
    """Median CPU milliseconds of the runs of each benchmark, by run name (with
    any /real_time suffix)."""
    times = {}
    for entry in runs:
        times.setdefault(entry["run_name"], []).append(entry["cpu_time"] * MILLISECONDS[entry["time_unit"]])
    return {name: statistics.median(values) for name, values in times.items()}


def benchmark_cpu_ms(bench, pattern, repetitions, env=None, min_time=None):
    """Median CPU milliseconds over the repetitions of each qv_bench benchmark
    matching pattern, by run name."""
    return cpu_ms_medians(benchmark_runs(bench, pattern, repetitions, env, min_time))


def children_cpu():
    """User and system seconds of every finished child process so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def private_registry(build, work):
    """An environment whose component registry, in work, holds the build's
    server library, for the build's pagehost."""
    env = dict(os.environ, QVCOM_REGISTRY=os.path.join(work, "registry"))
    subprocess.run([os.path.join(build, "bin", "qvreg"), os.path.join(build, "lib", "libqvImage.so")],
                   env=env, stdout=subprocess.DEVNULL, check=True)
    return env
