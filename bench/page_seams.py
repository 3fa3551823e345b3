#!/usr/bin/env python3
"""Renders an html5 page (tessarine-split --page html5) in headless Chromium
and Firefox ESR at several window widths and screen densities and counts the
background pixels inside the picture's box: any pixel there that is not the
picture's own colour shows a seam between tiles. Run by hand, not by the
test suite:

    python3 bench/page_seams.py [--split build/bin/tessarine-split]
                                [--widths 320,390,...] [--scales 1,1.25,...]
                                [--browsers chromium,firefox] [--keep DIR]

The picture is one flat colour (a seam is any other colour inside it) of
1003 x 1517 pixels cut into 9 rows x 7 columns of 143 x 168 pixels, so the
tracks divide every width unevenly and the last two rows load lazily. The
box is the picture's rectangle as the page lays it out: from the top left
corner, min(width, 1001) CSS pixels wide, at the picture's aspect ratio; its
last device-pixel row and column are left out (the picture's own edge may be
a partly covered pixel, which is no seam). A second picture of colour noise is
compared pixel for pixel with its source at the picture's own width and at
width 1200, at density 1 (the page must show it 1:1 there).

Chromium is driven by its --screenshot switch (--force-device-scale-factor
for the density); Firefox through Marionette (the density is the profile's
layout.css.devPixelsPerPx, and Marionette's screenshot is taken in device
pixels). Needs vips (libvips-tools) to read the screenshots.
"""

import argparse
import base64
import json
import math
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

COLOUR = (32, 40, 48)
ROWS, COLUMNS = 9, 7
SOURCE_SIZE = (1003, 1517)
TILE = (SOURCE_SIZE[0] // COLUMNS, SOURCE_SIZE[1] // ROWS)
WIDTH, HEIGHT = TILE[0] * COLUMNS, TILE[1] * ROWS
TOLERANCE = 2  # per channel, for colour conversion rounding

DEFAULT_WIDTHS = [320, 360, 375, 390, 412, 414, 430, 500, 601, 768, 800, 917,
                  999, 1000, 1001, 1200]
DEFAULT_SCALES = [1, 1.25, 1.5, 2, 3]


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kwargs)


def make_pages(split, folder):
    flat = os.path.join(folder, "flat.v")
    run(["vips", "black", flat, str(SOURCE_SIZE[0]), str(SOURCE_SIZE[1]),
         "--bands", "3"])
    run(["vips", "linear", flat, os.path.join(folder, "flat.png"), "1 1 1",
         " ".join(map(str, COLOUR)), "--uchar"])
    bands = []
    for seed in (1, 2, 3):  # colour noise: one band each
        band = os.path.join(folder, f"noise{seed}.v")
        run(["vips", "gaussnoise", band, str(SOURCE_SIZE[0]),
             str(SOURCE_SIZE[1]), "--sigma", "60", "--mean", "128",
             "--seed", str(seed)])
        bands.append(band)
    noise = os.path.join(folder, "noise.v")
    run(["vips", "bandjoin", " ".join(bands), noise])
    run(["vips", "cast", noise, os.path.join(folder, "noise.png"), "uchar"])
    run([split, "--page", "html5", "--relative", "--format", "png",
         "--rows", str(ROWS), "--cols", str(COLUMNS), "--out", folder,
         os.path.join(folder, "flat.png"), os.path.join(folder, "noise.png")])


def read_rgb(png):
    """(width, height, bytes of RGB rows) of a PNG, through vips."""
    ppm = png + ".ppm"
    run(["vips", "extract_band", png, ppm, "0", "--n", "3"])
    with open(ppm, "rb") as file:
        data = file.read()
    os.remove(ppm)
    fields, pos = [], 0
    while len(fields) < 4:  # P6 width height maxval, whitespace separated
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":  # a comment runs to the line's end
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def box_in_device_pixels(width, scale):
    shown = min(width, WIDTH)
    return shown * scale, shown * HEIGHT / WIDTH * scale


def count_seams(png, width, scale):
    """Background pixels inside the box, or None when the shot is too small."""
    shot_width, shot_height, rgb = read_rgb(png)
    box_width, box_height = box_in_device_pixels(width, scale)
    columns, rows = math.floor(box_width) - 1, math.floor(box_height) - 1
    if columns > shot_width or rows > shot_height:
        return None
    flat = bytes(COLOUR) * columns
    seams = 0
    for y in range(rows):
        line = rgb[y * shot_width * 3:y * shot_width * 3 + columns * 3]
        if line == flat:
            continue
        for x in range(columns):
            pixel = line[x * 3:x * 3 + 3]
            if any(abs(pixel[i] - COLOUR[i]) > TOLERANCE for i in range(3)):
                seams += 1
    return seams


def count_differences(png, source_png):
    """Pixels of the picture's box that differ from the source picture."""
    shot_width, _, rgb = read_rgb(png)
    source_width, _, source = read_rgb(source_png)
    differ = 0
    for y in range(HEIGHT):
        got = rgb[y * shot_width * 3:(y * shot_width + WIDTH) * 3]
        want = source[y * source_width * 3:(y * source_width + WIDTH) * 3]
        if got != want:
            differ += sum(1 for x in range(WIDTH)
                          if got[x * 3:x * 3 + 3] != want[x * 3:x * 3 + 3])
    return differ


def window_height(width):
    return math.ceil(min(width, WIDTH) * HEIGHT / WIDTH) + 16


class Chromium:
    def __init__(self, scale, folder):
        self.scale, self.folder = scale, folder

    def shoot(self, page, width, png):
        run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-background-networking", "--hide-scrollbars",
             f"--force-device-scale-factor={self.scale}",
             f"--window-size={width},{window_height(width)}",
             "--virtual-time-budget=5000",
             f"--screenshot={png}", "file://" + page])

    def close(self):
        pass


class Firefox:
    """One headless Firefox per density, driven through Marionette."""

    def __init__(self, scale, folder):
        self.profile = tempfile.mkdtemp(prefix="ffprofile-", dir=folder)
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            prefs.write(f'user_pref("layout.css.devPixelsPerPx", "{scale}");\n'
                        'user_pref("marionette.port", 0);\n'
                        'user_pref("browser.shell.checkDefaultBrowser", false);\n')
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--marionette", "--no-remote",
             "--profile", self.profile],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.connect()
        except BaseException:
            self.process.kill()
            raise

    def connect(self):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        for _ in range(6000):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        port = int(open(port_file).read().strip())
        # A busy machine may take minutes to open the session.
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=600)
        self.buffer = b""
        self.id = 0
        self.receive()  # the server's greeting
        self.command("WebDriver:NewSession", {})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self.sock.recv(1 << 20)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def command(self, name, parameters):
        self.id += 1
        message = json.dumps([0, self.id, name, parameters]).encode()
        self.sock.sendall(str(len(message)).encode() + b":" + message)
        while True:
            reply = self.receive()
            if reply[0] == 1 and reply[1] == self.id:
                if reply[2]:
                    raise RuntimeError(f"{name}: {reply[2]}")
                return reply[3]

    def script(self, text):
        return self.command("WebDriver:ExecuteScript",
                            {"script": text, "args": []})["value"]

    def shoot(self, page, width, png):
        # Firefox's window has a minimum width (about 450 pixels), so the page
        # is shown in a frame of the width asked for, at the window's corner:
        # its viewport is the frame.
        height = window_height(width)
        self.command("WebDriver:SetWindowRect", {"width": 1400, "height": 1800})
        frame = os.path.join(os.path.dirname(page), f"frame-{width}.htm")
        with open(frame, "w") as file:
            file.write(f'<!DOCTYPE html><body style="margin:0"><iframe '
                       f'src="{os.path.basename(page)}" width="{width}" '
                       f'height="{height}" style="border:0;display:block">'
                       f'</iframe>')
        self.command("WebDriver:Navigate", {"url": "file://" + frame})
        self.command("WebDriver:SwitchToFrame", {"id": 0})
        self.script("return Promise.all([...document.images].map("
                    "i => i.decode().catch(() => null)));")
        self.command("WebDriver:SwitchToParentFrame", {})
        self.script("return new Promise(r => requestAnimationFrame("
                    "() => requestAnimationFrame(r)));")
        shot = self.command("WebDriver:TakeScreenshot", {"full": False})
        with open(png, "wb") as file:
            file.write(base64.b64decode(shot["value"]))

    def close(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (OSError, RuntimeError):
            pass
        self.sock.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


BROWSERS = {"chromium": Chromium, "firefox": Firefox}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--split", default=os.path.join(
        here, "..", "build", "bin", "tessarine-split"))
    parser.add_argument("--widths", default=",".join(map(str, DEFAULT_WIDTHS)))
    parser.add_argument("--scales", default=",".join(map(str, DEFAULT_SCALES)))
    parser.add_argument("--browsers", default="chromium,firefox")
    parser.add_argument("--keep", help="keep the pages and screenshots here")
    arguments = parser.parse_args()
    widths = [int(w) for w in arguments.widths.split(",")]
    scales = [float(s) for s in arguments.scales.split(",")]
    browsers = arguments.browsers.split(",")

    folder = arguments.keep or tempfile.mkdtemp(prefix="page-seams-")
    os.makedirs(folder, exist_ok=True)
    make_pages(os.path.abspath(arguments.split), folder)
    flat_page = os.path.join(folder, "flat.htm")
    noise_page = os.path.join(folder, "noise.htm")
    print(f"picture {WIDTH}x{HEIGHT}, {ROWS}x{COLUMNS} tiles of "
          f"{TILE[0]}x{TILE[1]}; background pixels inside the picture's box")
    worst = 0
    for name in browsers:
        print(f"\n{name}")
        print("width " + "".join(f"{s:>8g}" for s in scales))
        counts = {}
        for scale in scales:
            browser = BROWSERS[name](scale, folder)
            try:
                for width in widths:
                    png = os.path.join(folder, f"{name}-{scale:g}-{width}.png")
                    browser.shoot(flat_page, width, png)
                    counts[width, scale] = count_seams(png, width, scale)
                if scale == 1:
                    for width in (WIDTH, 1200):
                        png = os.path.join(folder, f"{name}-noise-{width}.png")
                        browser.shoot(noise_page, width, png)
                        counts["noise", width] = count_differences(
                            png, os.path.join(folder, "noise.png"))
            finally:
                browser.close()
            print(f"  ({name} at {scale:g} done: " + " ".join(
                f"{w}:{counts[w, scale]}" for w in widths) + ")",
                file=sys.stderr, flush=True)
        for width in widths:
            cells = [counts[width, scale] for scale in scales]
            worst = max([worst] + [c if c is not None else 1 for c in cells])
            print(f"{width:>5} " + "".join(
                f"{'short' if c is None else c:>8}" for c in cells))
        if 1 in scales:
            for width in (WIDTH, 1200):
                differ = counts["noise", width]
                worst = max(worst, differ)
                print(f"noise picture at width {width}, density 1: "
                      f"{differ} pixels differ from the source")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if worst else 0


if __name__ == "__main__":
    sys.exit(main())
