#!/usr/bin/env python3
"""The Pillow peer of the speed benchmark: cuts every picture into ROWS x COLS
cells (floor sizes, remainder left out, reading order) and saves each cell as
a BMP, JPEG or PNG file (Pillow's default compression), all in one process,
as a script writer would. With --turn each picture is first turned as its
EXIF orientation says (ImageOps.exif_transpose), as a phone photo must be.

    pillow_split.py ROWS COLS bmp|jpg|png QUALITY OUTDIR [--turn] PICTURE...
"""
import os
import sys

from PIL import Image, ImageOps


def main(argv):
    rows, cols, fmt, quality, out = int(argv[1]), int(argv[2]), argv[3], int(argv[4]), argv[5]
    turn = len(argv) > 6 and argv[6] == "--turn"
    for path in argv[7 if turn else 6:]:
        base = os.path.basename(path).split(".")[0]
        with Image.open(path) as opened:
            im = ImageOps.exif_transpose(opened) if turn else opened
            im.load()
            cw, ch = im.width // cols, im.height // rows
            for n in range(rows * cols):
                x, y = (n % cols) * cw, (n // cols) * ch
                cell = im.crop((x, y, x + cw, y + ch))
                name = os.path.join(out, "%s_%04d.%s" % (base, n + 1, fmt))
                if fmt == "jpg":
                    cell.save(name, "JPEG", quality=quality)
                elif fmt == "png":
                    cell.save(name, "PNG")
                else:
                    cell.save(name, "BMP")


if __name__ == "__main__":
    main(sys.argv)
