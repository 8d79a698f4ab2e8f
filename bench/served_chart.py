"""The chart page served and in a loop, in one run.

Usage: served_chart.py BUILD_DIR [DURATION_SECONDS] [CONNECTIONS]

1. Serves examples/ with `pagehost serve` and runs
   `wrk -t2 -cCONNECTIONS -dDURATION` on chart.asp (defaults 10 s, 16
   connections); prints requests per second and the server's CPU time (user +
   system, from /proc/PID/stat) over the run divided by the requests served.
2. Runs the calls of chart.asp in a loop inside one page with `pagehost run`,
   twice with different counts; the difference of the two processes' CPU times
   divided by the extra charts is the time of one chart's calls.
3. The same for a page that draws the chart once and repeats only its
   SaveJpgToPage(85): the part of the chart's time that is libjpeg writing
   the progressive file.
Prints all three, the ratio of 1 to 2 and the share of 3 in 2.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from bench_runs import children_cpu, private_registry

FEW, MANY = 20, 220
JPEG_CALL = "img.SaveJpgToPage(85);"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def process_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_server(build, env, log):
    server = subprocess.Popen([os.path.join(build, "bin", "pagehost"), "serve", os.path.join(ROOT, "examples"),
                               "--port", "0"], env=env, stdout=subprocess.PIPE, stderr=log, text=True)
    line = server.stdout.readline()
    found = re.search(r":(\d+)/$", line.strip())
    if not found:
        server.kill()
        sys.exit("served_chart: pagehost did not start: " + line)
    return server, int(found.group(1))


def served(build, env, work, duration, connections):
    with open(os.path.join(work, "serve.log"), "w", encoding="utf-8") as log:
        server, port = start_server(build, env, log)
        try:
            url = f"http://127.0.0.1:{port}/chart.asp"
            subprocess.run(["wrk", "-t1", "-c2", "-d2s", url], check=True, stdout=subprocess.DEVNULL)
            cpu_before = process_cpu_seconds(server.pid)
            out = subprocess.run(["wrk", "-t2", f"-c{connections}", f"-d{duration}s", "--timeout", "10s", url],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
            cpu = process_cpu_seconds(server.pid) - cpu_before
        finally:
            server.terminate()
            server.wait()
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    rate = float(re.search(r"Requests/sec:\s*([\d.]+)", out).group(1))
    failed = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: .*", out)
    if failed or errors:
        print("served_chart: wrk reported", failed.group(0) if failed else "", errors.group(0) if errors else "")
    return rate, cpu / requests


def chart_script():
    with open(os.path.join(ROOT, "examples", "chart.asp"), encoding="utf-8") as f:
        text = f.read()
    return text.split("%>", 1)[1].rsplit("%>", 1)[0].split("<%", 1)[1]


def loop_page(count):
    return ('<%@ LANGUAGE="JScript" %>\n<%\n'
            f"for (var repetition = 0; repetition < {count}; ++repetition) {{\n"
            "Response.Clear();\n" + chart_script() + "}\n%>\n")


def jpeg_page(count):
    """The chart drawn once, its JPEG output repeated."""
    drawing, rest = chart_script().rsplit(JPEG_CALL, 1)
    return ('<%@ LANGUAGE="JScript" %>\n<%\n' + drawing + "\n"
            f"for (var repetition = 0; repetition < {count}; ++repetition) {{\n"
            f"Response.Clear();\n{JPEG_CALL}\n}}\n" + rest + "\n%>\n")


def in_page(build, env, work, make_page=loop_page):
    def run(count):
        page = os.path.join(work, f"chart_page_{count}.asp")
        with open(page, "w", encoding="utf-8") as f:
            f.write(make_page(count))
        before = children_cpu()
        done = subprocess.run([os.path.join(build, "bin", "pagehost"), "run", page, "--timeout", "0"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if done.returncode != 0 or not done.stdout.startswith(b"\xff\xd8"):
            sys.exit("served_chart: a chart page failed: " + done.stderr.decode(errors="replace"))
        return children_cpu() - before
    return (run(MANY) - run(FEW)) / (MANY - FEW)


def main():
    build = os.path.abspath(sys.argv[1])
    duration = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    connections = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    with tempfile.TemporaryDirectory() as work:
        env = private_registry(build, work)
        rate, served_cpu = served(build, env, work, duration, connections)
        loop_cpu = in_page(build, env, work)
        jpeg_cpu = in_page(build, env, work, jpeg_page)
    print(f"served:  {rate:8.1f} requests/s   {served_cpu * 1000:6.2f} ms server CPU per request")
    print(f"in page: {loop_cpu * 1000:6.2f} ms CPU per chart")
    print(f"its SaveJpgToPage(85) alone: {jpeg_cpu * 1000:6.2f} ms ({jpeg_cpu / loop_cpu:.0%} of the chart)")
    print(f"served / in page: {served_cpu / loop_cpu:5.2f}")
    print("load:", os.getloadavg())


if __name__ == "__main__":
    main()
