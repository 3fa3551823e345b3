#!/usr/bin/env python3
"""Peak memory of tessarine-split on tiny files that claim big pictures.

Writes each file into a scratch folder, splits it (one at a time, never in
parallel: some of them cost gigabytes on a build that does not stream them)
and prints the largest resident size /usr/bin/time reports, with the exit
status and the size of the tiles written.

    python3 bench/hostile_peaks.py build/bin/tessarine-split
    python3 bench/hostile_peaks.py --write-only DIR     # just the files
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, depth, colour, interlace, data):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", data)
            + png_chunk(b"IEND", b""))


def bmp(width, height, bits, compression, palette, pixels):
    header_size = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       2835, 2835, len(palette) // 4, 0)
    head = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    return head + info + palette + pixels


def gif(width, height, interlaced):
    screen = struct.pack("<6sHHBBB", b"GIF89a", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    frame = struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0x40 if interlaced else 0)
    # LZW codes of two bits, a clear code, then a few pixels; the file ends
    # inside the frame's data.
    data = bytes([2, 60]) + bytes(range(1, 61))
    return screen + frame + data


def rle8():
    palette = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(256))
    codes = bytes([10, 7, 0, 0, 4, 9]) + b"\x00\x01"  # a few pixels, then the picture's end
    return bmp(20000, 20000, 8, 1, palette, codes)


def rle4():
    palette = b"".join(struct.pack("<BBBB", 16 * i, 255 - 16 * i, 0, 0) for i in range(16))
    codes = bytes([127, 0x12, 0, 0]) * 380  # rows of runs; the codes break off
    return bmp(127, 2424896, 4, 2, palette, codes)


# name, bytes, split options
def files():
    partial = zlib.compress(bytes(5))  # a stream that ends long before the picture
    return [
        ("frame.gif", gif(18788, 16708, False), []),
        ("interlaced.gif", gif(18788, 16708, True), []),
        ("runs8.bmp", rle8(), []),
        ("runs4.bmp", rle4(), []),
        ("interlaced16.png", png(20000, 20000, 16, 6, 1, partial), []),
        ("wide.png", png(400_000_000, 1, 8, 2, 0, partial), ["--rows", "1", "--cols", "2"]),
        ("wide32.bmp", bmp(400_000_000, 1, 32, 0, b"", bytes(range(40))),
         ["--rows", "1", "--cols", "2"]),
    ]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--write-only":
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, data, _ in files():
            with open(os.path.join(sys.argv[2], name), "wb") as out:
                out.write(data)
        return
    split = os.path.abspath(sys.argv[1])
    fmt = os.environ.get("PEAK_FORMAT", "png")
    print(f"{'file':18} {'bytes':>6} {'peak MB':>9} {'exit':>4} {'tiles MB':>9}")
    for name, data, options in files():
        scratch = tempfile.mkdtemp(prefix="peaks-")
        try:
            path = os.path.join(scratch, name)
            with open(path, "wb") as out:
                out.write(data)
            tiles = os.path.join(scratch, "out")
            os.mkdir(tiles)
            run = subprocess.run(["/usr/bin/time", "-v", split, "--format", fmt, *options,
                                  "--out", tiles, path], capture_output=True, text=True)
            peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                                 run.stderr).group(1))
            status = re.search(r"Exit status: (\d+)", run.stderr).group(1)
            written = sum(os.path.getsize(os.path.join(tiles, f)) for f in os.listdir(tiles))
            print(f"{name:18} {len(data):6} {peak / 1024:9.1f} {status:>4} "
                  f"{written / 1e6:9.1f}", flush=True)
        finally:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
