#!/usr/bin/python3
"""Runs the effects benchmarks and times Pillow's nearest operations on a
picture of the same size in the same run, then prints the ratios.

Usage: bench/compare_effects_pillow.py build/bin/qv_bench [repetitions]

Times are processor time of the calling thread, the best of the repetitions:
the machine is shared, and wall-clock times there mostly measure the other
users. Pillow runs these operations on one thread, as the effects do. Each effect's time is also given as
a multiple of the plain read-and-write pass over the same bytes.
"""
import json
import math
import subprocess
import sys
import time

from PIL import Image, ImageFilter, ImageOps

WIDTH, HEIGHT = 4000, 3000

# (our benchmark, Pillow's operation, what is compared)
PAIRS = [
    ("BM_InvertColor", lambda im: ImageOps.invert(im), "ImageOps.invert"),
    ("BM_Splitlight/1", lambda im: im.point(CURVE), "Image.point with a 256-entry table"),
    ("BM_Solorize/127", lambda im: ImageOps.solarize(im, 128), "ImageOps.solarize (per channel)"),
    ("BM_Posterize/32", lambda im: ImageOps.posterize(im, 3), "ImageOps.posterize (bit mask)"),
    ("BM_SplitBlur/3", lambda im: im.filter(ImageFilter.BoxBlur(3)), "BoxBlur(3)"),
    ("BM_GaussianBlur/0", lambda im: im.filter(ImageFilter.GaussianBlur(3)), "GaussianBlur(3)"),
    ("BM_Emboss", lambda im: im.filter(ImageFilter.EMBOSS), "ImageFilter.EMBOSS"),
    ("BM_Mosaic/10",
     lambda im: im.resize((WIDTH // 10, HEIGHT // 10), Image.NEAREST).resize((WIDTH, HEIGHT), Image.NEAREST),
     "NEAREST down by 10 and up again"),
    ("BM_Tile/3", lambda im: im.resize((WIDTH // 3, HEIGHT // 3), Image.BILINEAR), "BILINEAR resize to a third"),
]

# The split-light curve, once per band.
CURVE = [round(255 * math.sin(v / 255 * math.pi / 2)) for v in range(256)] * 3


def picture():
    ramp = Image.linear_gradient("L")
    r = ramp.resize((WIDTH, HEIGHT))
    g = ramp.rotate(90).resize((WIDTH, HEIGHT))
    b = Image.radial_gradient("L").resize((WIDTH, HEIGHT))
    return Image.merge("RGB", (r, g, b))


def best_time_ms(operation, image, repetitions):
    best = None
    for _ in range(repetitions):
        began = time.thread_time()
        operation(image)
        elapsed = (time.thread_time() - began) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    bench = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    # The effects, the gradients and the yardstick; the program holds other
    # benchmarks as well.
    only = ("^BM_(PlainPass$|InvertColor|AddColorNoise|AddMonoNoise|Splitlight|Solorize|Posterize|SplitBlur|"
            "GaussianBlur|Mosaic|Emboss|Tile|Trace|GradientFill)")
    out = subprocess.run([bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                          f"--benchmark_filter={only}"],
                         check=True, capture_output=True, text=True).stdout
    ours = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name = entry["run_name"]
        ours[name] = min(ours.get(name, float("inf")), entry["cpu_time"])
    plain = ours["BM_PlainPass"]

    print(f"Plain read-and-write pass over {WIDTH} x {HEIGHT} x 3 bytes: {plain:.2f} ms\n")
    print(f"{'effect':24} {'ms':>8} {'x plain':>8}")
    for name, ms in ours.items():
        print(f"{name:24} {ms:8.2f} {ms / plain:8.1f}")

    image = picture()
    print(f"\n{'effect':20} {'ms':>8} {'Pillow ms':>10} {'Pillow/ours':>12}  Pillow operation")
    for name, operation, label in PAIRS:
        theirs = best_time_ms(operation, image, repetitions)
        print(f"{name:20} {ours[name]:8.2f} {theirs:10.2f} {theirs / ours[name]:12.2f}  {label}")


if __name__ == "__main__":
    main()
