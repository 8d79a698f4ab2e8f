"""Decodes picture files with Pillow for the encoder tests.

For every file named on the command line, writes FILE.rgb with the picture
as RGB rows and prints "WIDTH HEIGHT" (or "0 0" when Pillow cannot read it).
"""
import sys

from PIL import Image

for name in sys.argv[1:]:
    try:
        with Image.open(name) as image:
            rgb = image.convert("RGB")
            with open(name + ".rgb", "wb") as out:
                out.write(rgb.tobytes())
            print(rgb.width, rgb.height)
    except Exception:  # a file Pillow rejects is reported, not raised
        print(0, 0)
