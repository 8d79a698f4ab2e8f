"""Page output against its peers, in one run.

Usage: page_output.py BUILD_DIR [ROUNDS]

Runs `pagehost run` on a page that makes one 4000 x 3000 picture and sends it
with SaveBmpToPage, or SaveJpgToPage(85), a number of times, clearing the
response in between. The page's time per call is the difference of the CPU
time (user + system) of two runs, one with few calls and one with more,
divided by the extra calls, so start-up and the drawing of the picture drop
out. The peers work on the same pixels (the page's BMP): Pillow saving BMP to
memory (CPU time of the save, warm), and cjpeg with the page's JPEG settings
(quality 85, progressive, floating-point DCT) as a whole process, reading a
PPM. Prints the medians of ROUNDS (default 5) and the ratios.
"""
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

from bench_runs import children_cpu, private_registry

WIDTH, HEIGHT = 4000, 3000
FEW, MANY = 1, 6

# The picture the page sends: drawn, or (in speed_table.py) loaded from a file.
DRAWN_PICTURE = f"""img.Width = {WIDTH};
img.Height = {HEIGHT};
img.SetGradientStyle(2, "BAC4E7", "5166BD");
img.SetDrawEllipse(100, 100, 3900, 2900, "94B7EB", 1, "000066");"""

PAGE = """<%@ LANGUAGE="JScript" %>
<%
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
{picture}
for (var i = 0; i < {calls}; ++i) {{
    Response.Clear();
    img.{call};
}}
img.Close();
%>
"""

CALLS = {"BMP": "SaveBmpToPage()", "JPEG": "SaveJpgToPage(85)"}


def page_cpu(pagehost, work, call, calls, env, keep=None, picture=DRAWN_PICTURE):
    page = os.path.join(work, "output.asp")
    with open(page, "w", encoding="utf-8") as f:
        f.write(PAGE.format(picture=picture, calls=calls, call=call))
    before = children_cpu()
    done = subprocess.run([pagehost, "run", page, "--timeout", "0"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0 or not done.stdout:
        sys.exit("page_output: the page failed: " + done.stderr.decode(errors="replace"))
    if keep:
        with open(keep, "wb") as f:
            f.write(done.stdout)
    return children_cpu() - before


def call_cpu(pagehost, work, call, env, picture=DRAWN_PICTURE, counts=(FEW, MANY), keep=None):
    """CPU seconds of one call sending the page's picture: the difference of a
    page making many calls and one making few, over the extra calls. keep
    names a file for the picture the call sends."""
    few, many = counts
    cpu_few = page_cpu(pagehost, work, call, few, env, keep=keep, picture=picture)
    cpu_many = page_cpu(pagehost, work, call, many, env, picture=picture)
    return (cpu_many - cpu_few) / (many - few)


def pillow_bmp_cpu(picture):
    times = []
    for _ in range(4):
        buffer = io.BytesIO()
        start = time.process_time()
        picture.save(buffer, format="BMP")
        times.append(time.process_time() - start)
    return statistics.median(times[1:])


def cjpeg_cpu(ppm):
    before = children_cpu()
    subprocess.run(["cjpeg", "-quality", "85", "-progressive", "-dct", "float", ppm],
                   stdout=subprocess.DEVNULL, check=True)
    return children_cpu() - before


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    pagehost = os.path.join(build, "bin", "pagehost")
    with tempfile.TemporaryDirectory() as work:
        env = private_registry(build, work)
        bmp = os.path.join(work, "picture.bmp")
        page_cpu(pagehost, work, CALLS["BMP"], 1, env, keep=bmp)
        picture = Image.open(bmp)
        picture.load()
        ppm = os.path.join(work, "picture.ppm")
        picture.save(ppm)
        peers = {"BMP": ("Pillow BMP to memory", lambda: pillow_bmp_cpu(picture)),
                 "JPEG": ("cjpeg, whole process", lambda: cjpeg_cpu(ppm))}
        for name, call in CALLS.items():
            ours, theirs = [], []
            for _ in range(rounds):
                ours.append(call_cpu(pagehost, work, call, env))
                theirs.append(peers[name][1]())
            ours_ms = statistics.median(ours) * 1000
            theirs_ms = statistics.median(theirs) * 1000
            print(f"{call:18} {ours_ms:7.1f} ms   {peers[name][0]:22} {theirs_ms:7.1f} ms   "
                  f"ratio {ours_ms / theirs_ms:5.2f}", flush=True)


if __name__ == "__main__":
    main()
