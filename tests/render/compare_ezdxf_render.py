#!/usr/bin/python3
"""Renders a DXF with ezdxf's drawing add-on (matplotlib) and compares it with our PNG of the same
drawing: the drawn content covers the same extent, and every dashed line that is long enough to
show its pattern is dashed in both pictures.

usage: compare_ezdxf_render.py FILE.dxf OURS.png [--keep EZDXF.png]
OURS.png must be framed on the drawing's extent (qevhost --png without --view).
"""
import argparse
import logging
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from ezdxf import recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.config import Configuration, LinePolicy  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402

LONG_SIDE, MARGIN = 1200, 0.05     # the pictures' framing: pixels on the longer side, margin share
EXTENT_TOLERANCE = 0.02            # share of the picture's size the content boxes may differ by


def frame(lo, hi):
    """The window and pixel size our pictures use for an extent (see FramePicture)."""
    w, h = hi[0] - lo[0], hi[1] - lo[1]
    margin = MARGIN * max(w, h)
    x0, y0, x1, y1 = lo[0] - margin, lo[1] - margin, hi[0] + margin, hi[1] + margin
    w, h = x1 - x0, y1 - y0
    width, height = (LONG_SIDE, max(1, round(LONG_SIDE * h / w))) if w >= h else \
        (max(1, round(LONG_SIDE * w / h)), LONG_SIDE)
    scale = min(width / w, height / h)
    ex, ey = (width / scale - w) / 2, (height / scale - h) / 2
    return (x0 - ex, y0 - ey, x1 + ex, y1 + ey), width, height, scale


def render_ezdxf(doc, window, width, height, path):
    fig = plt.figure(figsize=(width / 100, height / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    config = Configuration.defaults().with_changes(line_policy=LinePolicy.ACCURATE)
    Frontend(RenderContext(doc), MatplotlibBackend(ax), config=config).draw_layout(doc.modelspace(), finalize=False)
    ax.set_xlim(window[0], window[2])
    ax.set_ylim(window[1], window[3])
    ax.set_axis_off()
    fig.savefig(path, dpi=100, facecolor=ax.get_facecolor())
    plt.close(fig)
    return mpimg.imread(path)[:, :, :3]


def lit_mask(image):
    """Pixels that differ clearly from the picture's background (its corner pixel)."""
    background = image[0, 0]
    return np.abs(image - background).sum(axis=2) > 0.25


def content_box(mask):
    ys, xs = np.nonzero(mask)
    return xs.min(), ys.min(), xs.max(), ys.max()


def lit_share(mask, start, end, window, scale):
    """The share of samples along the middle 80% of a line that fall on lit pixels (a pixel either
    side across the line counts: the two renderers round a thin line to different pixels)."""
    length = math.dist(start, end) * scale
    samples = max(2, int(length))
    across = (-(end[1] - start[1]) / math.dist(start, end), (end[0] - start[0]) / math.dist(start, end))
    lit = 0
    for k in range(samples):
        t = 0.1 + 0.8 * k / (samples - 1)
        x = start[0] + t * (end[0] - start[0])
        y = start[1] + t * (end[1] - start[1])
        for offset in (-1, 0, 1):
            px = int((x - window[0]) * scale + offset * across[0])
            py = int((window[3] - y) * scale - offset * across[1])
            if 0 <= py < mask.shape[0] and 0 <= px < mask.shape[1] and mask[py, px]:
                lit += 1
                break
    return lit / samples


def overlapped(line, lines):
    """Whether another line runs along this one (two patterns over each other show no gaps)."""
    a, b = line.dxf.start, line.dxf.end
    length = math.dist(a, b)
    ux, uy = (b[0] - a[0]) / length, (b[1] - a[1]) / length
    for other in lines:
        if other is line:
            continue
        c, d = other.dxf.start, other.dxf.end
        off = [abs((p[0] - a[0]) * uy - (p[1] - a[1]) * ux) for p in (c, d)]
        if max(off) > 0.5:
            continue
        along = sorted((p[0] - a[0]) * ux + (p[1] - a[1]) * uy for p in (c, d))
        if along[1] > 0 and along[0] < length:
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dxf")
    parser.add_argument("ours")
    parser.add_argument("--keep", default=None)
    args = parser.parse_args()
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)

    doc, _ = recover.readfile(args.dxf)
    lo, hi = doc.header.get("$EXTMIN"), doc.header.get("$EXTMAX")
    window, width, height, scale = frame(lo, hi)
    ours = mpimg.imread(args.ours)[:, :, :3]
    problems = []
    if ours.shape[:2] != (height, width):
        problems.append(f"our picture is {ours.shape[1]} x {ours.shape[0]}, the DXF's extents frame {width} x {height}")
        print("\n".join(problems))
        return 1
    keep = args.keep or args.dxf[:-4] + ".ezdxf.png"
    theirs = render_ezdxf(doc, window, width, height, keep)

    ours_lit, theirs_lit = lit_mask(ours), lit_mask(theirs)
    box_ours, box_theirs = content_box(ours_lit), content_box(theirs_lit)
    for a, b, size, side in zip(box_ours, box_theirs, (width, height, width, height), ("left", "top", "right", "bottom")):
        if abs(int(a) - int(b)) > EXTENT_TOLERANCE * size:
            problems.append(f"content {side} edge at pixel {a} in ours, {b} in ezdxf's")

    dashed = 0
    lines = list(doc.modelspace().query("LINE"))
    for line in lines:
        name = line.dxf.get("linetype", "BYLAYER").upper()
        if name in ("BYLAYER", "BYBLOCK", "CONTINUOUS"):
            continue
        period = sum(abs(d) for d in doc.linetypes.get(name).simplified_line_pattern())
        start, end = line.dxf.start, line.dxf.end
        if math.dist(start, end) < 3 * period or overlapped(line, lines):
            continue
        dashed += 1
        for label, mask in (("ours", ours_lit), ("ezdxf's", theirs_lit)):
            share = lit_share(mask, start, end, window, scale)
            if not 0.2 < share < 0.95:
                problems.append(f"{name} line {line.dxf.handle} ({start[0]:.2f}, {start[1]:.2f})-"
                                f"({end[0]:.2f}, {end[1]:.2f}) is {share:.0%} drawn in {label} picture: not dashed")
    if dashed == 0:
        problems.append("no dashed line long enough to compare")
    for problem in problems:
        print(f"{args.dxf}: {problem}")
    if not problems:
        print(f"{args.dxf}: ok (content boxes {box_ours} and {box_theirs}; {dashed} dashed lines dashed in both)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
