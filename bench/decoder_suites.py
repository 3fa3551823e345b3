#!/usr/bin/env python3
"""Splits every file of the given folders 2 x 3 into BMP tiles with
tessarine-split and compares each tile with a reference decoding of the file
(the suite's own rendering where a `bmpsuite-html/<name>.png` exists, else
ImageMagick's for BMP and Pillow's for the rest; transparency laid over
white). Not part of the test suite.

    python3 bench/decoder_suites.py [--build build] [--valgrind] FOLDER...

Prints one line per file that is not exact, then a table per folder: files,
exact, refused ("Invalid picture"), reported ("Damaged picture"), differing,
crashed (exit status other than 0 and 1, or a Valgrind error). 16-bit PNGs
may differ by 1 per sample (rounding). --valgrind runs the splitter under
memcheck with --track-origins=yes; any error it finds counts as a crash.
"""
import argparse
import io
import os
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:  # a Python of its own (pyenv, venv) without Pillow: Debian's has it
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS, COLS = 2, 3


def over_white(image):
    """The picture as RGB, what is see-through laid over white."""
    if image.mode.startswith("I"):  # 16-bit grey: Pillow clips it when converting
        key = image.info.get("transparency")
        values = [255 if v == key else (v + 128) // 257 for v in image.getdata()]
        grey = Image.new("L", image.size)
        grey.putdata(values)
        return grey.convert("RGB")
    if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        return Image.alpha_composite(white, rgba).convert("RGB")
    return image.convert("RGB")


def magick(path):
    """ImageMagick's decoding of the file's first frame, laid over white."""
    res = subprocess.run(["convert", path + "[0]", "-background", "white", "-flatten",
                          "-depth", "8", "ppm:-"], capture_output=True)
    if res.returncode != 0 or not res.stdout:
        return None
    return Image.open(io.BytesIO(res.stdout)).convert("RGB")


def reference(path):
    """The correct decoding of the file, or None when none can be had: the
    suite's own rendering, else ImageMagick's, else Pillow's."""
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    html = os.path.join(os.path.dirname(folder), "bmpsuite-html", stem + ".png")
    if os.path.basename(folder).startswith("bmpsuite") and os.path.exists(html):
        return over_white(Image.open(html))
    # ImageMagick applies a PNG's gamma, which Tessarine (like Qt and
    # Pillow) leaves alone: PNG and GIF files are compared with Pillow.
    if not path.lower().endswith((".png", ".gif")):
        image = magick(path)
        if image is not None:
            return image
    try:
        image = Image.open(path)
        image.seek(0)
        return over_white(image)
    except Exception:
        return None


def split(exe, path, out, valgrind):
    cmd = [exe, "--rows", str(ROWS), "--cols", str(COLS), "--out", out, path]
    if valgrind:
        cmd = ["valgrind", "--tool=memcheck", "--track-origins=yes", "--error-exitcode=99",
               "--quiet"] + cmd
    res = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    return res.returncode, res.stderr


def compare(path, out, tolerance):
    """None when every tile equals its cell of the reference, else why not."""
    ref = reference(path)
    if ref is None:
        return "no reference decoding"
    width, height = ref.size
    cw, ch = width // COLS, height // ROWS
    base = os.path.basename(path).split(".")[0]
    worst = 0
    for n in range(ROWS * COLS):
        tile_path = os.path.join(out, "%s_%04d.bmp" % (base, n + 1))
        if not os.path.exists(tile_path):
            return "tile %d missing" % (n + 1)
        tile = Image.open(tile_path).convert("RGB")
        x, y = (n % COLS) * cw, (n // COLS) * ch
        cell = ref.crop((x, y, x + cw, y + ch))
        if tile.size != cell.size:
            return "tile %d is %s, cell %s" % (n + 1, tile.size, cell.size)
        a, b = tile.tobytes(), cell.tobytes()
        if a != b:
            worst = max(worst, max(abs(p - q) for p, q in zip(a, b)))
    if worst > tolerance:
        return "pixels differ by up to %d" % worst
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--valgrind", action="store_true")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    exe = os.path.join(os.path.abspath(args.build), "bin", "tessarine-split")
    table = []
    for folder in args.folders:
        counts = dict(files=0, exact=0, refused=0, reported=0, differ=0, crashed=0)
        for name in sorted(os.listdir(folder)):
            path = os.path.abspath(os.path.join(folder, name))
            if not os.path.isfile(path):
                continue
            counts["files"] += 1
            with tempfile.TemporaryDirectory() as out:
                status, errors = split(exe, path, out, args.valgrind)
                if status not in (0, 1):
                    counts["crashed"] += 1
                    print("%s: CRASHED (%d) %s" % (name, status, errors.strip()[-300:]))
                    continue
                said = [l for l in errors.splitlines() if path in l]
                said = said[0].replace(path, "").strip()[:160] if said else errors.strip()[:160]
                if "Invalid picture" in errors or "too small" in errors:
                    counts["refused"] += 1
                    print("%s: refused: %s" % (name, said))
                    continue
                if "Damaged picture" in errors:
                    counts["reported"] += 1
                    print("%s: reported: %s" % (name, said))
                    continue
                tolerance = 1 if "16" in name and name.endswith(".png") else 0
                problem = compare(path, out, tolerance)
                if problem:
                    counts["differ"] += 1
                    print("%s: DIFFERS: %s" % (name, problem))
                else:
                    counts["exact"] += 1
        table.append((folder, counts))
    print()
    print("| folder | files | exact | refused | reported | differ | crashed |")
    print("|---|---|---|---|---|---|---|")
    for folder, c in table:
        print("| %s | %d | %d | %d | %d | %d | %d |" % (os.path.basename(folder.rstrip("/")),
              c["files"], c["exact"], c["refused"], c["reported"], c["differ"], c["crashed"]))


if __name__ == "__main__":
    sys.exit(main())
