#!/usr/bin/python3
"""Loads of a 4000 x 3000 photo-like picture (BMP, GIF, baseline JPEG, PNG,
deflate TIFF) and nearest-neighbour resizing to 800 x 600: qv_bench against
Pillow in the same run (and, for JPEG, libjpeg alone with our decoder's
settings), printing both times and their ratio (below 1: qv is faster).

Usage: bench/compare_loads.py build-bench/bin/qv_bench [rounds] [earlier qv_bench]

An earlier build's qv_bench (one with this load benchmark) adds a column of its
times from the same rounds, for before and after.

Times are CPU milliseconds of the working thread. The machine may be shared,
so the run alternates: each round times every case of ours (median of 3) and
then Pillow's (median of 3); the table gives the medians over the rounds and
the median of the rounds' ratios.
Ours is the whole load path of SetLoadImage mode 3 (file read, decoder,
working picture). Pillow is Image.open(...).load(), and convert("RGB") for the
GIF, whose picture Pillow keeps as palette indexes; it reuses freed image
memory (a block cache of 64).
"""
import os
import statistics
import sys
import tempfile

from PIL import Image

from bench_runs import benchmark_cpu_ms
from compare_pillow import time_pillow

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


def pillow_load(path):
    def load():
        with Image.open(path) as im:
            if im.mode == "RGB":
                im.load()
            else:
                im.convert("RGB")
    return load


def run_qv(bench, folder, repetitions):
    times = benchmark_cpu_ms(bench, "^BM_(Load|LibjpegFloat|ResizeNearest|ScaleNearest)", repetitions,
                             env=dict(os.environ, QV_LOAD_BENCH_DIR=folder), min_time=0.2)
    return {name.split("/")[0]: ms for name, ms in times.items()}


def row(name, rounds, ours, peer_name, peer):
    mine = statistics.median(r[ours] for r in rounds)
    before = "before " + ours
    earlier = f"{statistics.median(r[before] for r in rounds):9.1f}" if before in rounds[0] else f"{'-':>9}"
    theirs = statistics.median(r[peer] for r in rounds)
    ratio = statistics.median(r[ours] / r[peer] for r in rounds)
    print(f"{name:26} {earlier} {mine:9.1f} {peer_name:24} {theirs:9.1f} {ratio:7.2f}")


def main():
    Image.core.set_blocks_max(64)
    bench = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    earlier_bench = sys.argv[3] if len(sys.argv) > 3 else None
    rounds = []
    with tempfile.TemporaryDirectory(prefix="qvload-bench-") as folder:
        write_inputs(folder)
        with Image.open(os.path.join(folder, "picture.bmp")) as im:
            im.load()
            for _ in range(count):
                times = run_qv(bench, folder, 3)
                if earlier_bench:
                    times.update({"before " + k: v for k, v in run_qv(earlier_bench, folder, 3).items()})
                for name, (f, _) in FILES.items():
                    times["Pillow " + name] = time_pillow(pillow_load(os.path.join(folder, f)), 3) * 1e3
                times["Pillow nearest"] = time_pillow(lambda: im.resize((800, 600), Image.NEAREST), 3) * 1e3
                rounds.append(times)
    print(f"{'operation':26} {'before ms':>9} {'qv ms':>9} {'peer':24} {'peer ms':>9} {'ratio':>7}  ({count} rounds)")
    for name, (_, label) in FILES.items():
        row(label, rounds, name, "Pillow", "Pillow " + name)
        if name == "BM_LoadJpeg":
            row("", rounds, name, "libjpeg, reused buffer", "BM_LibjpegFloat")
            row("", rounds, name, "libjpeg, new buffer", "BM_LibjpegFloatNewBuffer")
    row("SetResizeTo 800x600 q1", rounds, "BM_ResizeNearest", "Pillow resize NEAREST", "Pillow nearest")
    row("nearest stretch alone", rounds, "BM_ScaleNearest", "Pillow resize NEAREST", "Pillow nearest")


if __name__ == "__main__":
    main()
