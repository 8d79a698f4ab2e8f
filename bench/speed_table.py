#!/usr/bin/python3
"""The speed table: every measured work item of ours beside its peer and its
goal, from one run of a build's qv_bench and pagehost.

Usage: bench/speed_table.py BUILD_DIR [--rounds N] [--served]

BUILD_DIR is a build configured with -DQV_BUILD_BENCH=ON (bin/qv_bench,
bin/pagehost, bin/qvreg, lib/libqvImage.so). The picture is the 4000 x 3000
photo-like one of compare_loads.py, written as BMP, GIF, JPEG, PNG and TIFF.
Each round times every item of ours and then every peer, so that load from
others on a shared machine falls on both alike. The table gives CPU
milliseconds, medians over the rounds (each round's figure itself a median of
3 repetitions, one for the libpng encoder, or for page calls a difference of
two pages), and the median of the rounds' ratios ours / peer. --served also serves the chart page under
wrk (served_chart.py) in each round, right after the chart's loop, and prints the medians of the requests per
second, of the server CPU per request and of its ratio to the same round's loop.

Rows:
- loads: SetLoadImage mode 3 (qv_bench BM_Load*) against Pillow decoding the
  same file to RGB, and for JPEG libjpeg decoding to memory with our decoder's
  settings (into one reused buffer, and into a new buffer per picture);
- page outputs: SaveBmpToPage, SaveJpgToPage(85), SavePngToPage of the loaded
  BMP in a page (page_output.py's difference of two pages) against Pillow
  saving BMP to memory, and libjpeg and libpng encoding the same pixels in
  process with our writers' settings (BM_LibjpegEncode, BM_LibpngEncode);
- SetResizeTo nearest to 800 x 600 (BM_ResizeNearest) against Pillow's
  resize(NEAREST);
- the HSL shifts and the gradient layouts as multiples of BM_PlainPass;
- the chart page's calls in a loop inside one page (no peer).
"""
import argparse
import os
import shlex
import statistics
import sys
import tempfile
import time
from typing import NamedTuple, Optional

import PIL
from PIL import Image

import compare_loads
import page_output
import pixel_passes
import served_chart
from bench_runs import benchmark_runs, children_cpu, cpu_ms_medians, private_registry
from compare_pillow import time_pillow

# qv_bench's benchmarks of each side: pattern, repetitions a round, minimum
# time a repetition. The first decode into fresh memory costs twice a later
# one, so decoders repeat for long enough to make that one of several; the
# PNG encoder, at seconds a file, runs once a round.
OURS = [("^BM_Load(Bmp|Gif|Jpeg|Png|Tiff)$", 3, 0.2),
        ("^BM_(ResizeNearest|SetHue|SetSaturation|SetBrightness|GradientFill)", 3, 0.02)]
PEERS = [("^BM_(LibjpegFloat|LibjpegFloatNewBuffer)$", 3, 0.2), ("^BM_(PlainPass|LibjpegEncode)$", 3, 0.02),
         ("^BM_LibpngEncode$", 1, 0.02)]
PILLOW_REPETITIONS = 3
# Calls a page makes in its two runs: PNG, at seconds a call, makes fewer.
PAGE_CALLS = {"page BMP": ("SaveBmpToPage()", (page_output.FEW, page_output.MANY)),
              "page JPEG": ("SaveJpgToPage(85)", (page_output.FEW, page_output.MANY)),
              "page PNG": ("SavePngToPage()", (1, 2))}
CHART = "chart loop"
SERVED_RATE = "chart served, requests/s"
SERVED_CPU = "chart served, CPU ms per request"
LOAD_NAMES = {"BM_LoadBmp": "BMP", "BM_LoadGif": "GIF", "BM_LoadJpeg": "JPEG baseline", "BM_LoadPng": "PNG",
              "BM_LoadTiff": "TIFF deflate"}


class Row(NamedTuple):
    """One line of the table. With a peer, the goal bounds ours / peer; for
    the chart loop, which has none, it bounds ours in milliseconds."""
    work: str
    ours: str
    peer_name: str
    peer: Optional[str]
    goal: float
    unit: str = ""


def rows():
    table = []
    for name, label in LOAD_NAMES.items():
        table.append(Row(f"load {label} (mode 3)", name, "Pillow", "Pillow " + name, 1.0))
        if name == "BM_LoadJpeg":
            table.append(Row("", name, "libjpeg, reused buffer", "BM_LibjpegFloat", 1.05))
            table.append(Row("", name, "libjpeg, new buffer", "BM_LibjpegFloatNewBuffer", 1.05))
    table.append(Row("SaveBmpToPage", "page BMP", "Pillow BMP to memory", "Pillow BMP", 2.0))
    table.append(Row("SaveJpgToPage(85)", "page JPEG", "libjpeg in process", "BM_LibjpegEncode", 1.05))
    table.append(Row("SavePngToPage", "page PNG", "libpng in process", "BM_LibpngEncode", 1.05))
    table.append(Row("SetResizeTo 800 x 600 nearest", "BM_ResizeNearest/real_time", "Pillow resize(NEAREST)",
                     "Pillow nearest", 1.0))
    for name in pixel_passes.NAMES:
        shift = name.startswith("BM_Set")
        work = f"{name[3:].split('/')[0]} 30" if shift else f"gradient layout {name.rsplit('/', 1)[1]}"
        table.append(Row(work, name, "plain pass", pixel_passes.PLAIN, 20 if shift else 30, " passes"))
    table.append(Row("chart calls in a loop in a page", CHART, "none (no peer)", None, 2.5, " ms"))
    return table


def benchmark_group(build, load_env, group, sizes):
    """CPU milliseconds of a group's benchmarks; the files' sizes the encoders
    report go into sizes."""
    times = {}
    for pattern, repetitions, min_time in group:
        runs = benchmark_runs(os.path.join(build, "bin", "qv_bench"), pattern, repetitions, env=load_env,
                              min_time=min_time)
        times.update(cpu_ms_medians(runs))
        sizes.update((run["run_name"], int(run["bytes"])) for run in runs if "bytes" in run)
    return times


def ours_round(build, env, load_env, work, load_page, sizes, served):
    times = benchmark_group(build, load_env, OURS, sizes)
    pagehost = os.path.join(build, "bin", "pagehost")
    for name, (call, counts) in PAGE_CALLS.items():
        sent = os.path.join(work, "sent")
        times[name] = page_output.call_cpu(pagehost, work, call, env, picture=load_page, counts=counts,
                                           keep=sent) * 1e3
        sizes[name] = os.path.getsize(sent)
    times[CHART] = served_chart.in_page(build, env, work) * 1e3
    if served:
        times[SERVED_RATE], cpu = served_chart.served(build, env, work, *served)
        times[SERVED_CPU] = cpu * 1e3
    return times


def peers_round(build, load_env, folder, picture, sizes):
    times = benchmark_group(build, load_env, PEERS, sizes)
    for name, (file, _) in compare_loads.FILES.items():
        load = compare_loads.pillow_load(os.path.join(folder, file))
        times["Pillow " + name] = time_pillow(load, PILLOW_REPETITIONS) * 1e3
    times["Pillow nearest"] = time_pillow(lambda: picture.resize((800, 600), Image.NEAREST), PILLOW_REPETITIONS) * 1e3
    times["Pillow BMP"] = page_output.pillow_bmp_cpu(picture) * 1e3
    return times


def print_table(rounds):
    print("| work | ours ms | peer | peer ms | ours / peer | goal | met |")
    print("|---|---|---|---|---|---|---|")
    for row in rows():
        ours = statistics.median(r[row.ours] for r in rounds)
        if row.peer is None:
            print(f"| {row.work} | {ours:.1f} | {row.peer_name} | - | - | <= {row.goal:g}{row.unit} | "
                  f"{'yes' if ours <= row.goal else 'no'} |")
            continue
        peer = statistics.median(r[row.peer] for r in rounds)
        ratio = statistics.median(r[row.ours] / r[row.peer] for r in rounds)
        shown = f"{ratio:.1f}" if row.unit else f"{ratio:.2f}"
        print(f"| {row.work} | {ours:.1f} | {row.peer_name} | {peer:.1f} | {shown}{row.unit} | "
              f"<= {row.goal:g}{row.unit} | {'yes' if ratio <= row.goal else 'no'} |")


def cpu_so_far():
    own = time.process_time()
    return own + children_cpu()


def print_sizes(sizes):
    """Our page's file beside the in-process peer's: equal sizes say that
    both encoders ran with the same settings on the same pixels."""
    for row in rows():
        if row.peer in sizes:
            ours, peer = sizes[row.ours], sizes[row.peer]
            verdict = "same size" if ours == peer else "sizes differ: not the same settings or pixels"
            print(f"{row.work}: {ours} bytes, {row.peer_name}: {peer} bytes ({verdict})")


def load_average():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="build directory configured with -DQV_BUILD_BENCH=ON")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of ours then peers (default 3)")
    parser.add_argument("--served", action="store_true", help="also serve the chart page under wrk in each round")
    parser.add_argument("--served-seconds", type=int, default=10, help="wrk's duration with --served")
    parser.add_argument("--served-connections", type=int, default=16, help="wrk's connections with --served")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    started = time.monotonic()
    print("command:", shlex.join([sys.executable] + sys.argv))
    calls = ", ".join(f"{call} {few} and {many}" for call, (few, many) in PAGE_CALLS.values())
    print(f"build {build}; {args.rounds} rounds; "
          f"calls a page: {calls}, chart {served_chart.FEW} and {served_chart.MANY}; Pillow {PIL.__version__}")
    print("load average at start:", load_average(), flush=True)
    Image.core.set_blocks_max(64)
    rounds, sizes = [], {}
    served = (args.served_seconds, args.served_connections) if args.served else None
    with tempfile.TemporaryDirectory(prefix="qv-speed-table-") as folder:
        compare_loads.write_inputs(folder)
        env = private_registry(build, folder)
        load_env = dict(env, QV_LOAD_BENCH_DIR=folder)
        bmp = os.path.join(folder, "picture.bmp")
        load_page = f'img.SetLoadImage("{bmp}", 3);'
        with Image.open(bmp) as picture:
            picture.load()
            for number in range(args.rounds):
                times = ours_round(build, env, load_env, folder, load_page, sizes, served)
                times.update(peers_round(build, load_env, folder, picture, sizes))
                rounds.append(times)
                print(f"round {number + 1}: {time.monotonic() - started:.0f} s, CPU {cpu_so_far():.0f} s, "
                      f"load average {load_average()}", file=sys.stderr, flush=True)
    print_table(rounds)
    print_sizes(sizes)
    if served:
        rate = statistics.median(r[SERVED_RATE] for r in rounds)
        cpu = statistics.median(r[SERVED_CPU] for r in rounds)
        ratio = statistics.median(r[SERVED_CPU] / r[CHART] for r in rounds)
        print(f"chart served (wrk -t2 -c{args.served_connections} -d{args.served_seconds}s, right after the loop "
              f"in each round): {rate:.1f} requests/s, {cpu:.2f} ms server CPU per request, {ratio:.2f} x the loop")
    print("load average at end:", load_average())
    print(f"took {time.monotonic() - started:.0f} s, {cpu_so_far():.0f} s of CPU")


if __name__ == "__main__":
    main()
