"""Times Pillow saving one picture in the four formats, for encode_bench.

Usage: pillow_encode_timing.py PICTURE.ppm REPETITIONS
Prints one line per format: NAME CPU_SECONDS_PER_SAVE (the best of the runs).

Settings are the nearest Pillow has to the C++ encoders: PNG at deflate
level 5 with the filtered strategy (Pillow writes no interlaced PNG), GIF
with Pillow's own palette reduction, JPEG at quality 75, progressive, with
optimised Huffman tables and 4:2:0 (Pillow has no float DCT switch).
"""
import io
import sys
import time

from PIL import Image

SETTINGS = {
    "BMP": {"format": "BMP"},
    "PNG": {"format": "PNG", "compress_level": 5, "compress_type": 1},
    "GIF": {"format": "GIF"},
    "JPEG": {"format": "JPEG", "quality": 75, "progressive": True, "optimize": True, "subsampling": 2},
}


def main():
    picture = Image.open(sys.argv[1])
    picture.load()
    repetitions = int(sys.argv[2])
    for name, options in SETTINGS.items():
        best = None
        for _ in range(repetitions):
            buffer = io.BytesIO()
            start = time.process_time()
            picture.save(buffer, **options)
            elapsed = time.process_time() - start
            best = elapsed if best is None else min(best, elapsed)
        print(name, best, flush=True)


if __name__ == "__main__":
    main()
