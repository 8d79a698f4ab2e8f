#!/usr/bin/python3
"""Loads of a 4000 x 3000 photo-like picture (BMP, GIF, baseline JPEG, PNG,
deflate TIFF) and nearest-neighbour resizing to 800 x 600: qv_bench against
Pillow in the same run (and, for JPEG, libjpeg alone with our decoder's
settings), printing both times and their ratio (below 1: qv is faster).

Usage: bench/compare_loads.py build-bench/bin/qv_bench [repetitions]

Times are CPU milliseconds of the working thread, medians of the repetitions.
Ours is the whole load path of SetLoadImage mode 3 (file read, decoder,
working picture). Pillow is Image.open(...).load(), and convert("RGB") for the
GIF, whose picture Pillow keeps as palette indexes; it reuses freed image
memory (a block cache of 64).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

WIDTH, HEIGHT = 4000, 3000

FILES = {
    "BM_LoadBmp": ("picture.bmp", "load BMP (mode 3)"),
    "BM_LoadGif": ("picture.gif", "load GIF"),
    "BM_LoadJpeg": ("picture.jpg", "load JPEG baseline"),
    "BM_LoadPng": ("picture.png", "load PNG"),
    "BM_LoadTiff": ("picture.tif", "load TIFF (deflate)"),
}


def write_inputs(folder):
    # Smooth fields with noise, as in bench/decode_bench.cpp.
    ramp = Image.linear_gradient("L").resize((WIDTH, HEIGHT))
    noise = Image.effect_noise((WIDTH, HEIGHT), 24)
    picture = Image.merge("RGB", (Image.blend(ramp, noise, 0.25),
                                  ramp.transpose(Image.Transpose.ROTATE_90).resize((WIDTH, HEIGHT)),
                                  Image.blend(noise, ramp.transpose(Image.Transpose.FLIP_TOP_BOTTOM), 0.7)))
    picture.save(os.path.join(folder, "picture.bmp"))
    picture.quantize(256).save(os.path.join(folder, "picture.gif"))
    picture.save(os.path.join(folder, "picture.jpg"), quality=90)
    picture.save(os.path.join(folder, "picture.png"))
    picture.save(os.path.join(folder, "picture.tif"), compression="tiff_adobe_deflate")


def median_cpu(fn, repetitions):
    fn()  # warm up: the file in the page cache, Pillow's blocks allocated
    times = []
    for _ in range(repetitions):
        start = time.thread_time()
        fn()
        times.append(time.thread_time() - start)
    return statistics.median(times)


def pillow_load(path):
    def load():
        with Image.open(path) as im:
            if im.mode == "RGB":
                im.load()
            else:
                im.convert("RGB")
    return load


def run_qv(bench, folder, repetitions):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_filter=^BM_(Load|LibjpegFloat|ResizeNearest|ScaleNearest)",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True,
        env=dict(os.environ, QV_LOAD_BENCH_DIR=folder)).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            result[b["run_name"].split("/")[0]] = b["cpu_time"] * scale * 1e3
    return result


def row(name, ours, peer_name, peer):
    print(f"{name:26} {ours:9.1f} {peer_name:24} {peer:9.1f} {ours / peer:7.2f}")


def main():
    Image.core.set_blocks_max(64)
    bench = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    with tempfile.TemporaryDirectory(prefix="qvload-bench-") as folder:
        write_inputs(folder)
        qv = run_qv(bench, folder, repetitions)
        pillow = {name: median_cpu(pillow_load(os.path.join(folder, f)), repetitions)
                  for name, (f, _) in FILES.items()}
        with Image.open(os.path.join(folder, "picture.bmp")) as im:
            im.load()
            nearest = median_cpu(lambda: im.resize((800, 600), Image.NEAREST), repetitions)
    print(f"{'operation':26} {'qv ms':>9} {'peer':24} {'peer ms':>9} {'ratio':>7}")
    for name, (_, label) in FILES.items():
        if name in qv:
            row(label, qv[name], "Pillow", pillow[name] * 1e3)
        if name == "BM_LoadJpeg" and "BM_LibjpegFloat" in qv and name in qv:
            row("", qv[name], "libjpeg float, in memory", qv["BM_LibjpegFloat"])
    for name, label in (("BM_ResizeNearest", "SetResizeTo 800x600 q1"),
                        ("BM_ScaleNearest", "nearest stretch alone")):
        if name in qv:
            row(label, qv[name], "Pillow resize NEAREST", nearest * 1e3)


if __name__ == "__main__":
    main()
