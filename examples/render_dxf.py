#!/usr/bin/python3
"""Renders the model space of a DXF file to a PNG picture with ezdxf's drawing add-on (matplotlib).

Usage: render_dxf.py <DXF file> <PNG file>
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf import recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402


def main(source, target):
    doc, auditor = recover.readfile(source)
    if auditor.has_errors:
        print(f"{source}: {len(auditor.errors)} errors", file=sys.stderr)
        return 1
    figure = plt.figure(figsize=(8, 8))
    axes = figure.add_axes([0, 0, 1, 1])
    layout = doc.modelspace()
    properties = LayoutProperties.from_layout(layout)
    properties.set_colors("#ffffff")
    Frontend(RenderContext(doc), MatplotlibBackend(axes)).draw_layout(
        layout, finalize=True, layout_properties=properties)
    # A fixed file: no creation time or software version in the PNG's text chunks.
    figure.savefig(target, dpi=120, facecolor="white", metadata={"Software": None})
    plt.close(figure)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
