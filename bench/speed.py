#!/usr/bin/env python3
"""Speed and memory benchmark of tessarine-split beside the tools a user
would pick instead (libvips `vips dzsave`, a Pillow script, GraphicsMagick).

Makes its own seeded test pictures (bench/makepicture.c, compiled here), runs
every job with every tool that is installed, alternating the tools run by
run, and prints the median wall time, CPU time (user + system) and peak
resident memory of the whole process (from /usr/bin/time), with the ratios
tessarine / peer and whether each goal is met.

    python3 bench/speed.py [--build build] [--runs 5] [--jobs a,b,c,d,e,...]
                           [--peers vips,pillow,gm] [--work DIR]

Jobs:
  a  one 6000 x 4000 JPEG -> 6 x 4 JPEG tiles at quality 80
  b  the same picture -> 6 x 4 BMP tiles
  c  one 10000 x 10000 JPEG -> 10 x 10 JPEG tiles
  d  50 JPEGs of 1600 x 1200 -> 3 x 3 JPEG tiles each, one process
  e  one 10000 x 40000 JPEG -> 40 rows x 10 columns of JPEG tiles (memory)
  png  the picture of job c as a PNG (Pillow, level 6) -> 10 x 10 JPEG tiles
  pngv the picture of job c as a PNG written by vips without filters (level
       6, as `vips copy` writes it) -> 10 x 10 JPEG tiles
  pngp the picture of job a as a PNG written by Pillow (adaptive filters,
       level 6) -> 4 x 6 JPEG tiles
  apng the picture of job a -> 6 x 4 PNG tiles (lossless tiles for the web;
       vips dzsave --suffix .png and Pillow at their default compression)
  turned the picture of job a stored turned, as a phone stores it (EXIF
       orientation 6), -> 6 x 4 JPEG tiles of the picture as shown; the peers
       turn it too (Pillow's ImageOps.exif_transpose, vips's autorotate)
  heic a 4000 x 3000 HEIC (libheif's heif-enc at quality 60, made once) ->
       3 x 4 JPEG tiles

Set TESSARINE_THREADS=1 in the environment to time the engine on one core.
A figure is only as good as the machine is quiet: the load average is printed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (pictures as (width, height, seed) and count, rows, cols, format)
JOBS = {
    "a": ((6000, 4000, 1), 1, 4, 6, "jpg"),
    "b": ((6000, 4000, 1), 1, 4, 6, "bmp"),
    "c": ((10000, 10000, 2), 1, 10, 10, "jpg"),
    "d": ((1600, 1200, 3), 50, 3, 3, "jpg"),
    "e": ((10000, 40000, 4), 1, 40, 10, "jpg"),
    "png": ((10000, 10000, 2), 1, 10, 10, "jpg"),
    "pngv": ((10000, 10000, 2), 1, 10, 10, "jpg"),
    "pngp": ((6000, 4000, 1), 1, 4, 6, "jpg"),
    "apng": ((6000, 4000, 1), 1, 4, 6, "png"),
    "turned": ((6000, 4000, 1), 1, 6, 4, "jpg"),
    "heic": ((4000, 3000, 5), 1, 3, 4, "jpg"),
}
# Jobs whose pictures are PNG files (made from the JPEG of the same shape) and
# who writes them.
PNG_JOBS = {"png": "pillow", "pngv": "vips", "pngp": "pillow"}
# Jobs whose pictures are stored turned (EXIF orientation 6): width and height
# in JOBS are those stored; the grid is counted on the picture as shown.
TURNED_JOBS = {"turned"}
# Jobs whose pictures are HEIC files (made from the JPEG of the same shape).
HEIC_JOBS = {"heic"}
# Goals as (peer, limit of tessarine's wall time / peer's, limit of the memory ratio).
GOALS = {
    "a": ("vips", 0.5, None),
    "b": ("pillow", 0.5, None),
    "c": ("vips", 0.6, 0.5),
    "d": ("pillow", 0.45, None),
    "png": ("vips", 0.8, 0.5),
    "turned": ("pillow", 0.5, None),
    "heic": ("vips", 0.6, None),
    "pngv": ("vips", 0.45, None),
    "pngp": ("vips", 0.4, None),
    "apng": ("vips", 0.25, None),
}
# Goals against another job of tessarine's: (job, limit of the wall-time ratio).
JOB_GOALS = {"turned": ("a", 1.25)}
MEMORY_CAP_MB = {"e": 100, "turned": 100}
QUALITY = 80


def find_pillow_python():
    for exe in ("python3", "/usr/bin/python3"):
        path = shutil.which(exe)
        if path and subprocess.run([path, "-c", "import PIL"], capture_output=True).returncode == 0:
            return path
    return None


def as_png(jpeg, writer, pillow_python):
    """The PNG made from a JPEG picture by `writer` (made once and kept)."""
    path = jpeg[:-4] + (".png" if writer == "pillow" else "-" + writer + ".png")
    if not os.path.exists(path):
        if writer == "vips":
            cmd = ["vips", "copy", jpeg, path + ".part.png[compression=6,filter=none]"]
        elif pillow_python:  # Pillow's default filters for RGB: adaptive, row by row
            cmd = [pillow_python, "-c", "import sys; from PIL import Image; "
                   "Image.MAX_IMAGE_PIXELS = None; Image.open(sys.argv[1]).save(sys.argv[2], "
                   "'PNG', compress_level=6)", jpeg, path + ".part.png"]
        else:
            cmd = ["convert", jpeg, "PNG:" + path + ".part.png"]
        subprocess.run(cmd, check=True)
        os.replace(path + ".part.png", path)
    return path


def as_heic(jpeg):
    """The HEIC made from a JPEG picture with libheif's heif-enc (made once and
    kept: x265 takes a while)."""
    path = jpeg[:-4] + ".heic"
    if not os.path.exists(path):
        subprocess.run(["heif-enc", "-q", "60", jpeg, "-o", path + ".part.heic"], check=True,
                       stdout=subprocess.DEVNULL)
        os.replace(path + ".part.heic", path)
    return path


def make_pictures(work, shape, count, orientation=1):
    """Returns the paths of `count` pictures of that kind, made once and kept."""
    gen = os.path.join(work, "makepicture")
    if not os.path.exists(gen):
        subprocess.run(["cc", "-O2", "-o", gen, os.path.join(ROOT, "bench", "makepicture.c"),
                        "-ljpeg"], check=True)
    width, height, seed = shape
    paths = []
    for i in range(count):
        turn = "" if orientation == 1 else "_o%d" % orientation
        path = os.path.join(work, "in", "p%dx%d_%d_%d%s.jpg" % (width, height, seed, i, turn))
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            subprocess.run([gen, str(width), str(height), str(seed * 1000 + i), path + ".part",
                            "90", str(orientation)], check=True)
            os.replace(path + ".part", path)
        paths.append(path)
    return paths


def commands(tool, job, pictures, out, build, pillow_python):
    """The command lines that make one tool do one job, or None when it cannot."""
    (width, height, _), _, rows, cols, fmt = JOBS[job]
    turned = job in TURNED_JOBS
    if turned:
        width, height = height, width  # as shown
    if tool == "tessarine":
        exe = os.path.join(build, "bin", "tessarine-split")
        return [[exe, "--rows", str(rows), "--cols", str(cols), "--out", out, "--format", fmt,
                 "--quality", str(QUALITY)] + pictures]
    if tool == "pillow":
        if not pillow_python:
            return None
        if job in HEIC_JOBS:
            return None  # Pillow reads no HEIC without a plugin
        return [[pillow_python, os.path.join(ROOT, "bench", "pillow_split.py"), str(rows),
                 str(cols), fmt, str(QUALITY), out] + (["--turn"] if turned else []) + pictures]
    if tool == "vips":
        # dzsave cuts square tiles only: it joins the jobs whose cells are square.
        if not shutil.which("vips") or fmt not in ("jpg", "png") or width // cols != height // rows:
            return None
        size = width // cols
        suffix = ".jpg[Q=%d]" % QUALITY if fmt == "jpg" else ".png"
        load = "[autorotate]" if turned else ""
        return [["vips", "dzsave", p + load, os.path.join(out, "p%d" % i), "--depth", "one",
                 "--tile-size", str(size), "--overlap", "0", "--suffix", suffix]
                for i, p in enumerate(pictures)]
    if tool == "gm":
        if not shutil.which("gm") or job in ("e", "turned") or job in HEIC_JOBS:
            return None
        cw, ch = width // cols, height // rows
        return [["gm", "convert", p, "-crop", "%dx%d" % (cw, ch), "-quality", str(QUALITY),
                 "+adjoin", os.path.join(out, "p%d_%%04d.%s" % (i, fmt))]
                for i, p in enumerate(pictures)]
    raise ValueError(tool)


def timed(cmds, out):
    """Runs the command lines one after the other; wall and CPU seconds add up,
    the peak memory is the largest of them."""
    wall = cpu = 0.0
    peak = 0
    for cmd in cmds:
        with tempfile.NamedTemporaryFile("r", suffix=".time") as tf:
            res = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", tf.name] + cmd,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if res.returncode != 0:
                raise RuntimeError("%s failed (%d): %s" % (cmd[0], res.returncode,
                                                          res.stderr.strip()[-400:]))
            e, u, s, m = tf.read().split()[-4:]
        wall += float(e)
        cpu += float(u) + float(s)
        peak = max(peak, int(m))
    return wall, cpu, peak / 1024.0


def clean(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--jobs", default="a,b,c,d,e,png,pngv,pngp,apng")
    ap.add_argument("--peers", default="vips,pillow", help="comma list of vips, pillow, gm")
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "tessarine-bench"))
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "bin", "tessarine-split")):
        sys.exit("speed: no %s/bin/tessarine-split; build first" % build)
    os.makedirs(args.work, exist_ok=True)
    pillow_python = find_pillow_python()
    tools = ["tessarine"] + [p for p in args.peers.split(",") if p]
    print("load average before: %.2f %.2f %.2f; %d cores; runs %d; TESSARINE_THREADS=%s"
          % (os.getloadavg() + (os.cpu_count(), args.runs, os.environ.get("TESSARINE_THREADS", "-"))))

    results = {}
    for job in args.jobs.split(","):
        shape, count, rows, cols, fmt = JOBS[job]
        if job in HEIC_JOBS and not shutil.which("heif-enc"):
            print("job %s: skipped, no heif-enc (libheif-examples)" % job)
            continue
        pictures = make_pictures(args.work, shape, count, 6 if job in TURNED_JOBS else 1)
        if job in PNG_JOBS:
            pictures = [as_png(p, PNG_JOBS[job], pillow_python) for p in pictures]
        if job in HEIC_JOBS:
            pictures = [as_heic(p) for p in pictures]
        todo = {}
        for tool in tools:
            out = os.path.join(args.work, "out-" + tool)
            cmds = commands(tool, job, pictures, out, build, pillow_python)
            if cmds and (tool == "tessarine" or job != "e"):
                todo[tool] = (cmds, out)
        samples = {tool: [] for tool in todo}
        for run in range(args.runs):
            order = list(todo) if run % 2 == 0 else list(reversed(todo))
            for tool in order:
                cmds, out = todo[tool]
                clean(out)
                samples[tool].append(timed(cmds, out))
        for tool, rows_ in samples.items():
            results[(job, tool)] = tuple(statistics.median(v[i] for v in rows_) for i in range(3))
        for tool in todo:
            shutil.rmtree(todo[tool][1], ignore_errors=True)

    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    print()
    print("| job | tool | wall s | CPU s | peak MB | wall ratio | memory ratio | goal |")
    print("|---|---|---|---|---|---|---|---|")
    for job in args.jobs.split(","):
        mine = results.get((job, "tessarine"))
        for tool in tools:
            r = results.get((job, tool))
            if not r:
                continue
            wall_ratio = mem_ratio = goal = ""
            if tool != "tessarine" and mine:
                wall_ratio = "%.2f" % (mine[0] / r[0])
                mem_ratio = "%.2f" % (mine[2] / r[2])
                g = GOALS.get(job)
                if g and g[0] == tool:
                    met = mine[0] / r[0] <= g[1] and (g[2] is None or mine[2] / r[2] <= g[2])
                    goal = "wall <= %.2g x%s: %s" % (
                        g[1], "" if g[2] is None else ", memory <= %.2g x" % g[2],
                        "met" if met else "NOT met")
            if tool == "tessarine" and job in MEMORY_CAP_MB:
                goal = "peak < %d MB: %s" % (MEMORY_CAP_MB[job],
                                             "met" if r[2] < MEMORY_CAP_MB[job] else "NOT met")
            other = JOB_GOALS.get(job)
            if tool == "tessarine" and other and (other[0], tool) in results:
                ratio = r[0] / results[(other[0], tool)][0]
                goal += "%swall <= %.3g x job %s (%.2f): %s" % (
                    "; " if goal else "", other[1], other[0], ratio,
                    "met" if ratio <= other[1] else "NOT met")
            print("| %s | %s | %.3f | %.3f | %.0f | %s | %s | %s |"
                  % (job, tool, r[0], r[1], r[2], wall_ratio, mem_ratio, goal))


if __name__ == "__main__":
    main()
