#!/usr/bin/python3
"""Renders the model space of a DXF file to a PNG picture with ezdxf's drawing add-on (matplotlib): white
background, the drawing's own colours and line types, 2400 pixels on the long side unless --pixels
gives another number (at least 500). Layer patterns (shell-style, any case) draw only the entities on
matching layers, e.g. "*Graph" for a steering graph. --window x0,y0,x1,y1 shows only that rectangle of the
drawing (its units), for a design whose long lead-in lines would leave it small in the picture.

Usage: render_dxf.py [--pixels N] [--window x0,y0,x1,y1] <DXF file> <PNG file> [layer pattern ...]
"""
import fnmatch
import logging
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# The drawing's text style names its font (Arial); where that font is not installed matplotlib draws the
# texts in its own default face and would say so once per text.
logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
import ezdxf  # noqa: E402
from ezdxf import recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402

LONG_SIDE_PIXELS = 2400
DPI = 150
MARGIN = 0.02  # of the drawn extent, on every side


def main(source, target, patterns, long_side_pixels=LONG_SIDE_PIXELS, window=None):
    try:
        doc, auditor = recover.readfile(source)
    except OSError:
        print(f"{source}: cannot be read", file=sys.stderr)
        return 1
    except ezdxf.DXFStructureError:
        print(f"{source}: not a DXF file", file=sys.stderr)
        return 1
    if auditor.has_errors:
        print(f"{source}: {len(auditor.errors)} errors", file=sys.stderr)
        return 1
    layout = doc.modelspace()
    wanted = [p.upper() for p in patterns]

    def shown(entity):
        return not wanted or any(fnmatch.fnmatchcase(entity.dxf.layer.upper(), p) for p in wanted)

    if not any(shown(e) for e in layout):
        print(f"{source}: no entity on a layer matching {' '.join(patterns)}" if patterns
              else f"{source}: nothing to draw in model space", file=sys.stderr)
        return 1
    figure = plt.figure()
    axes = figure.add_axes([0, 0, 1, 1])
    properties = LayoutProperties.from_layout(layout)
    properties.set_colors("#ffffff")
    # The figure is sized here from the drawing's extent, not by the back-end (whose figure is small).
    backend = MatplotlibBackend(axes, adjust_figure=False)
    Frontend(RenderContext(doc), backend).draw_layout(
        layout, finalize=True, filter_func=shown, layout_properties=properties)
    (x0, x1), (y0, y1) = axes.get_xlim(), axes.get_ylim()
    if window:
        x0, y0, x1, y1 = window
    width, height = x1 - x0, y1 - y0
    pad = MARGIN * max(width, height)
    axes.set_xlim(x0 - pad, x1 + pad)
    axes.set_ylim(y0 - pad, y1 + pad)
    width, height = width + 2 * pad, height + 2 * pad
    long_side = long_side_pixels / DPI
    if width >= height:
        figure.set_size_inches(long_side, max(long_side * height / width, 1.0))
    else:
        figure.set_size_inches(max(long_side * width / height, 1.0), long_side)
    axes.set_aspect("equal", adjustable="datalim")
    # A fixed file: no creation time or software version in the PNG's text chunks.
    figure.savefig(target, dpi=DPI, facecolor="white", metadata={"Software": None})
    plt.close(figure)
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    pixels = LONG_SIDE_PIXELS
    if arguments[:1] == ["--pixels"]:
        pixels = int(arguments[1]) if len(arguments) > 1 and arguments[1].isdigit() else 0
        arguments = arguments[2:]
    window = None
    if arguments[:1] == ["--window"]:
        try:
            window = [float(v) for v in arguments[1].split(",")] if len(arguments) > 1 else []
        except ValueError:
            window = []
        if len(window) != 4 or not (window[0] < window[2] and window[1] < window[3]):
            window = []
        arguments = arguments[2:]
    if len(arguments) < 2 or not 500 <= pixels <= 20000 or window == []:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(arguments[0], arguments[1], arguments[2:], pixels, window))
