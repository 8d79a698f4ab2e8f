#!/usr/bin/python3
"""Expected pictures for the decoder conformance tests, made with Pillow.

Usage: decode_reference.py OUT_DIR FILE[@WxH][=REFERENCE]...

For the i-th FILE (counting from 0) writes OUT_DIR/i.ppm, the picture our
decoders should produce as 8-bit RGB, or OUT_DIR/i.skip holding the reason
when Pillow cannot give an independent expectation, and OUT_DIR/i.note when
the expectation is approximate ("blended": partly transparent pixels that
libpng composites in linear light). WxH is the icon size our decoder chose;
REFERENCE is a rendering shipped with the test file, used instead of
decoding FILE with Pillow. Pillow decodes; this script only applies the
rules Pillow does not share: PNG gamma and background, GIF and icon
pictures drawn over a white target, the first GIF image at its own size,
CMYK to RGB, Targa's 16-bit channels and ignored right-to-left bit.
"""

import os
import struct
import sys

from PIL import Image

WHITE = (255, 255, 255)


def write_ppm(path, image):
    image = image.convert("RGB")
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % image.size)
        f.write(image.tobytes())


def high_byte_grey(image):
    """16-bit grey ('I', 'I;16', 'I;16B') reduced to its high byte."""
    data = image.getdata()
    out = Image.new("L", image.size)
    out.putdata([(v >> 8) & 0xFF for v in data])
    return out


def cmyk_to_rgb(image):
    """CMYK with 0 for no ink, as Pillow delivers it, to RGB."""
    out = Image.new("RGB", image.size)
    out.putdata([tuple((255 - x) * (255 - k) // 255 for x in (c, m, y)) for c, m, y, k in image.getdata()])
    return out


def over(background_rgb, rgba):
    base = Image.new("RGBA", rgba.size, background_rgb + (255,))
    base.alpha_composite(rgba)
    return base.convert("RGB")


# PNG ------------------------------------------------------------------------

def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    chunks = {}
    i = 8
    while i + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[i:i + 8])
        chunks.setdefault(kind.decode("latin-1"), data[i + 8:i + 8 + length])
        i += 12 + length
    return chunks


def png_background(chunks, depth, color_type, palette):
    """The bKGD colour as 8-bit RGB (Pillow does not report it), or None."""
    data = chunks.get("bKGD")
    if data is None:
        return None
    if color_type == 3:
        index = data[0]
        return tuple(palette[3 * index:3 * index + 3]) if palette and 3 * index + 2 < len(palette) else None
    if color_type & 2:
        r, g, b = struct.unpack(">HHH", data[:6])
        return tuple(v >> 8 if depth == 16 else v for v in (r, g, b))
    (g,) = struct.unpack(">H", data[:2])
    g = g >> 8 if depth == 16 else g * 255 // ((1 << depth) - 1)
    return (g, g, g)


def png_expected(path):
    chunks = png_chunks(path)
    depth, color_type = chunks["IHDR"][8], chunks["IHDR"][9]
    image = Image.open(path)
    info = image.info
    gamma_on = "srgb" not in info and depth >= 4
    file_gamma = info.get("gamma", 0) or 0
    if file_gamma <= 0:
        file_gamma = 0.5
    significant = abs(2.0 * file_gamma - 1.0) > 0.05
    exponent = 1.0 / (2.0 * file_gamma)

    def correct(v):
        if not (gamma_on and significant):
            return v
        return int(255.0 * (v / 255.0) ** exponent + 0.5)

    table = [correct(v) for v in range(256)]
    if gamma_on and significant and depth == 4 and color_type == 0:
        # libpng corrects 4-bit grey in place: the sample widened to 8 bits,
        # corrected, and cut back to its top four bits.
        table = [(correct(v) >> 4) * 17 if v % 17 == 0 else correct(v) for v in range(256)]

    identity = list(range(256))
    if image.mode in ("I", "I;16", "I;16B"):
        # 16-bit grey: libpng corrects the 16-bit sample, then keeps its
        # high byte.
        def correct16(v):
            if not (gamma_on and significant):
                return v
            return int(65535.0 * (v / 65535.0) ** exponent + 0.5)
        alpha_key = info.get("transparency")
        values = list(image.getdata())
        grey = [(correct16(v) >> 8) & 0xFF for v in values]
        alpha = [0 if alpha_key is not None and v == alpha_key else 255 for v in values]
        rgba = Image.new("RGBA", image.size)
        rgba.putdata([(g, g, g, a) for g, a in zip(grey, alpha)])
        sample_table = identity
    elif image.mode == "L" and "transparency" in info:
        # Pillow keeps the key in file units; low bit depths show scaled.
        key = info["transparency"] * (255 // ((1 << depth) - 1) if depth < 8 else 1)
        rgba = Image.new("RGBA", image.size)
        rgba.putdata([(g, g, g, 0 if g == key else 255) for g in image.getdata()])
        sample_table = table
    else:
        rgba = image.convert("RGBA")
        sample_table = table

    has_alpha = (color_type & 4) or "transparency" in info
    palette = image.getpalette() if image.mode == "P" else None
    background = png_background(chunks, depth, color_type, palette) or (0, 0, 0)

    pixels = []
    partial = False
    for r, g, b, a in rgba.getdata():
        if not has_alpha or a == 255:
            pixels.append((sample_table[r], sample_table[g], sample_table[b]))
        elif a == 0:
            pixels.append(tuple(table[c] for c in background))
        else:
            partial = True
            mix = [(c * a + k * (255 - a) + 127) // 255 for c, k in zip((r, g, b), background)]
            pixels.append(tuple(table[c] for c in mix))
    out = Image.new("RGB", rgba.size)
    out.putdata(pixels)
    if partial and gamma_on and significant:
        return out, "blended"
    return out, None


# GIF ------------------------------------------------------------------------

def gif_expected(path):
    image = Image.open(path)
    box = image.tile[0][1] if image.tile else (0, 0) + image.size
    image.load()
    if box[2] > image.size[0] or box[3] > image.size[1]:
        return None, "first image reaches past the logical screen"
    frame = image.crop(box)
    rgb = frame.convert("RGB")
    key = image.info.get("transparency")
    if isinstance(key, int) and image.mode == "P":
        palette = image.getpalette() or []
        if 3 * key + 2 < len(palette):
            key_color = tuple(palette[3 * key:3 * key + 3])
            rgb.putdata([WHITE if p == key_color else p for p in rgb.getdata()])
    return rgb, None


# TIFF -----------------------------------------------------------------------

def tiff_expected(path):
    image = Image.open(path)
    image.load()
    if image.mode in ("I", "I;16", "I;16B", "I;16L", "I;16N"):
        return high_byte_grey(image), None
    if image.mode == "CMYK":
        return cmyk_to_rgb(image), None
    if image.mode in ("RGBA", "LA", "PA"):
        # libtiff's RGBA reader premultiplies unassociated alpha; the
        # decoder then drops the alpha.
        rgba = image.convert("RGBA")
        out = Image.new("RGB", image.size)
        out.putdata([tuple((c * a + 127) // 255 for c in (r, g, b)) for r, g, b, a in rgba.getdata()])
        return out, None
    return image, None


# ICO ------------------------------------------------------------------------

def ico_expected(path, size, reference):
    if reference:
        return over(WHITE, Image.open(reference).convert("RGBA")), None
    image = Image.open(path)
    if size not in image.ico.sizes():
        return None, "Pillow has no entry of that size"
    picture = image.ico.getimage(size).convert("RGBA")
    return over(WHITE, picture), None


# TGA ------------------------------------------------------------------------

def tga_expected(path, reference):
    with open(path, "rb") as f:
        head = f.read(18)
    image = Image.open(reference or path)
    image.load()
    out = image.convert("RGB")   # alpha is dropped, not composited
    if head[16] == 16:
        # 5-bit channels are shifted left by three bits, not widened.
        out = out.point(lambda v: v & 0xF8)
    if head[17] & 0x10:   # right-to-left: not honoured by our reader
        out = out.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    return out, None


# JPEG -----------------------------------------------------------------------

def jpeg_expected(path):
    image = Image.open(path)
    image.load()
    if image.mode == "CMYK":
        # Pillow already undoes Adobe's inverted storage.
        return cmyk_to_rgb(image), None
    return image, None


def expected(path, size, reference):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".tga":
        return tga_expected(path, reference)
    if ext == ".ico":
        return ico_expected(path, size, reference)
    if reference:
        image = Image.open(reference)
        if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
            return None, "the reference has transparency"
        return image, None
    if ext == ".png":
        return png_expected(path)
    if ext == ".gif":
        return gif_expected(path)
    if ext in (".tif", ".tiff"):
        return tiff_expected(path)
    if ext in (".jpg", ".jpeg"):
        return jpeg_expected(path)
    image = Image.open(path)
    image.load()
    return image, None


def main():
    out_dir = sys.argv[1]
    args = sys.argv[2:]
    for i, arg in enumerate(args):
        # An argument may name a reference picture (PATH=REFERENCE) or carry
        # the size our decoder chose (PATH@WxH, for icons).
        path, size, reference = arg, None, None
        if "=" in path:
            path, reference = path.split("=", 1)
        if "@" in path:
            path, dims = path.rsplit("@", 1)
            w, h = dims.split("x")
            size = (int(w), int(h))
        try:
            picture, note = expected(path, size, reference)
        except Exception as e:  # Pillow refuses the file
            picture, note = None, "Pillow: %s" % e
        if picture is None:
            with open(os.path.join(out_dir, "%d.skip" % i), "w") as f:
                f.write(note or "no picture")
            continue
        write_ppm(os.path.join(out_dir, "%d.ppm" % i), picture)
        if note:
            with open(os.path.join(out_dir, "%d.note" % i), "w") as f:
                f.write(note)


if __name__ == "__main__":
    main()
