#!/usr/bin/python3
"""Runs qv_bench and Pillow doing comparable work on a 4000 x 3000 RGB picture
in the same run, and prints both times and their ratio (qv / Pillow; below 1
means qv is faster).

Usage: bench/compare_pillow.py build/bin/qv_bench [repetitions]

Pillow reuses its freed image memory (a block cache of 64), which spares it
the cost of first touching fresh pages. Times are CPU seconds of the working thread (the machine is shared, so wall
time swings with other people's load); each figure is the median of the
repetitions. Pillow keeps RGB pictures at 4 bytes a pixel; qv at 3.
"""
import json
import statistics
import subprocess
import sys
import time

from PIL import Image, ImageEnhance

WIDTH, HEIGHT = 4000, 3000


def photo_like():
    # Smooth fields and noise, like the C++ benchmark's picture; the content
    # does not change the cost of these Pillow operations.
    red = Image.linear_gradient("L").resize((WIDTH, HEIGHT), Image.BILINEAR)
    green = Image.radial_gradient("L").resize((WIDTH, HEIGHT), Image.BILINEAR)
    blue = Image.effect_noise((WIDTH, HEIGHT), 40)
    return Image.merge("RGB", (red, green, blue))


def pillow_cases(img):
    return {
        # Pillow has no hue shift: its HSV round trip is the nearest comparable
        # whole-picture colour-model conversion.
        "BM_SetHue": lambda: img.convert("HSV").convert("RGB"),
        "BM_SetContrast": lambda: ImageEnhance.Contrast(img).enhance(1.4),
        "BM_SetDarkness": lambda: ImageEnhance.Brightness(img).enhance(0.6),
        "BM_SetGray": lambda: img.convert("L"),
        "BM_ScaleNearest": lambda: img.resize((800, 600), Image.NEAREST),
        "BM_ScaleBox": lambda: img.resize((800, 600), Image.BOX),
        "BM_FlipHorz": lambda: img.transpose(Image.FLIP_LEFT_RIGHT),
        "BM_FlipVert": lambda: img.transpose(Image.FLIP_TOP_BOTTOM),
        "BM_Rotate90": lambda: img.transpose(Image.ROTATE_270),  # clockwise
        "BM_Rotate30Bilinear": lambda: img.rotate(-30, resample=Image.BILINEAR, expand=True),
        "BM_Rotate30Nearest": lambda: img.rotate(-30, resample=Image.NEAREST, expand=True),
    }


def time_pillow(fn, repetitions):
    fn()  # warm up
    times = []
    for _ in range(repetitions):
        start = time.thread_time()
        fn()
        times.append(time.thread_time() - start)
    return statistics.median(times)


def run_qv(bench, repetitions):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_filter=^BM_(PlainPass|Set|Resize|Scale|Flip|Rotate)",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/")[0]
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            result[name] = (b["cpu_time"] * scale, b["real_time"] * scale)
    return result


def main():
    # Let Pillow reuse freed image memory instead of touching fresh pages for
    # every result: it is then at its fastest.
    Image.core.set_blocks_max(64)
    bench = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    qv = run_qv(bench, repetitions)
    img = photo_like()
    pillow = {name: time_pillow(fn, repetitions) for name, fn in pillow_cases(img).items()}
    print(f"{'operation':24} {'qv cpu ms':>10} {'Pillow cpu ms':>14} {'qv/Pillow':>10}")
    for name in qv:
        qv_cpu = qv[name][0] * 1e3
        if name in pillow:
            p = pillow[name] * 1e3
            print(f"{name:24} {qv_cpu:10.1f} {p:14.1f} {qv_cpu / p:10.2f}")
        else:
            print(f"{name:24} {qv_cpu:10.1f} {'-':>14} {'-':>10}")
    plain = qv.get("BM_PlainPass")
    if plain:
        for name in ("BM_SetContrast", "BM_SetDarkness", "BM_SetGray"):
            if name in qv:
                print(f"{name} / BM_PlainPass: {qv[name][0] / plain[0]:.2f}")


if __name__ == "__main__":
    main()
