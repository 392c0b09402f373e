#!/usr/bin/python3
"""Hangul in a Linux reader: the file's text style names the Windows font (Malgun Gothic), which
Linux has not; a copy of the style naming NanumGothic (Debian fonts-nanum) must lead ezdxf's
drawing add-on to a font that holds every Hangul character of the texts, and draw.

usage: check_dxf_font.py FILE.dxf [--utf8]   (--utf8: read with ezdxf's plain reader)
"""
import logging
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import font_manager  # noqa: E402
from matplotlib.ft2font import FT2Font  # noqa: E402

import ezdxf  # noqa: E402
from ezdxf import recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.tools import fonts  # noqa: E402

LINUX_FONT = "NanumGothic.ttf"


def font_file(ttf):
    """The file the drawing add-on draws a style's font with (its matplotlib back end)."""
    face = fonts.get_font_face(ttf)
    properties = font_manager.FontProperties(family=face.family, style=face.style, stretch=face.stretch,
                                             weight=face.weight)
    return font_manager.findfont(properties, fallback_to_default=True)


def missing_hangul(path, texts):
    font = FT2Font(path)
    return sorted({c for text in texts for c in text if 0xAC00 <= ord(c) <= 0xD7A3 and font.get_char_index(ord(c)) == 0})


def main():
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    path, utf8 = sys.argv[1], "--utf8" in sys.argv[2:]
    doc = ezdxf.readfile(path) if utf8 else recover.readfile(path)[0]
    texts = [t.dxf.text for t in doc.modelspace().query("TEXT")]
    if not any(0xAC00 <= ord(c) <= 0xD7A3 for text in texts for c in text):
        print(f"{path}: no Hangul text to check")
        return 1
    problems = []
    style = doc.styles.get("Standard")
    if style.dxf.font != "malgun.ttf":
        problems.append(f"the style names {style.dxf.font!r}, not the Windows font malgun.ttf")
    style.dxf.font = LINUX_FONT
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "copy.dxf")
        doc.saveas(copy)
        copy_doc = ezdxf.readfile(copy) if utf8 else recover.readfile(copy)[0]
        chosen = font_file(copy_doc.styles.get("Standard").dxf.font)
        missing = missing_hangul(chosen, texts)
        if missing:
            problems.append(f"the copy naming {LINUX_FONT} is drawn with {chosen}, which lacks {''.join(missing)}")
        figure = plt.figure()
        axes = figure.add_axes([0, 0, 1, 1])
        Frontend(RenderContext(copy_doc), MatplotlibBackend(axes)).draw_layout(copy_doc.modelspace())
        figure.savefig(os.path.join(scratch, "copy.png"))
    for problem in problems:
        print(f"{path}: {problem}")
    if not problems:
        print(f"{path}: ok (Hangul drawn with {chosen})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
