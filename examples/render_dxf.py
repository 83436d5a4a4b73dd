#!/usr/bin/python3
"""Renders the model space of a DXF file to a PNG picture with ezdxf's drawing add-on (matplotlib): white
background, the drawing's own colours and line types. Layer patterns (shell-style, any case) draw only the
entities on matching layers, e.g. "*Graph" for a steering graph. --window x0,y0,x1,y1 shows only that
rectangle of the drawing (its units).

Texts are made readable: the picture's scale is chosen so that the smallest text in the window that a
picture of at most --max-pixels (6000) on its long side can show is at least --text-px pixels high (12
unless given; cap height), a text of width factor under 0.6 counting as that much lower, the long side at
least --pixels (1600 unless given). Each text is drawn as narrow as its width factor makes it in a CAD
program where it was drawn to fit a cell (a junction table's cells are sized for texts of factor 0.37: the
text clear of the lines, but widened crossing them even a little moved), with characters no narrower on
average than 4.5 pixels (0.6 of the 12 pixels times an ordinary text's 0.625); any other text whose
characters would come out narrower than an ordinary text's at 12 pixels (7.5) is widened to at least factor
0.6 (each widening counted; at most to its face's own width). Texts are drawn upright (one the drawing
turns upside down is turned half a turn about its middle). A text that would overlap one drawn before it
is moved clear along its own up-and-down direction; one that a line runs through (a lane, an outline, the
line of a small symbol) is moved to the nearest place clear of the texts and, by 3 pixels where it can, of
every line (one inside a small symbol and clear of its lines, such as a balloon's number, stays in it, and a
circle round it masks what lies under it); else clear of the texts and the lines of small symbols (a
circle, closed outline, fill or block reference at most 100 pixels or 8 times the text's height each way,
such as a post, a balloon or a door marker), counted as across lines; else clear of the texts alone, counted
as over a symbol. A line within a pixel of a text's box touches it. Texts too small to show are left out; each --close-up
FILE=x0,y0,x1,y1[:pattern,...] draws a further picture of that window of the drawing (on the layers
matching its patterns, every layer without), and a text left out of the main picture must be drawn on one
of them. A scale bar (drawing units, metres unless --units names them) is drawn below the drawing, on a
band of its own. The program prints one line per picture: its size and scale, the texts drawn, turned,
moved, widened, over a symbol, (where any) across lines and left out (and the close-ups that show those,
with their counts). It fails (exit code 1, saying which) when two texts still overlap or a text left out is
drawn on no close-up; a file that cannot be read or has nothing to draw is said in one line (exit code 1).
Every picture's name (the main one and each close-up's) is checked before anything is read or drawn: it
must end in ".png" (the pictures are PNG files) and be a file that can be written, else it is said in one
line (exit code 1) and nothing is written.

Usage: render_dxf.py [--pixels N] [--max-pixels N] [--text-px N] [--units NAME] [--window x0,y0,x1,y1]
                     [--close-up FILE=x0,y0,x1,y1[:pattern,...] ...] <DXF file> <PNG file> [layer pattern ...]
"""
import errno
import fnmatch
import logging
import os
import math
import sys
import tempfile

import matplotlib
import numpy

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# The drawing's text style names its font (Arial); where that font is not installed matplotlib draws the
# texts in its own default face and would say so once per text.
logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
import ezdxf  # noqa: E402
from ezdxf import bbox, recover  # noqa: E402
from ezdxf import path as dxfpath  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402
from matplotlib.font_manager import FontProperties  # noqa: E402
from matplotlib.patches import Circle, PathPatch, Rectangle  # noqa: E402
from matplotlib.textpath import TextPath  # noqa: E402
from matplotlib.transforms import Affine2D  # noqa: E402

DPI = 150
MARGIN = 0.02  # of the drawn extent, on every side
# The cap height of matplotlib's default face (DejaVu Sans) as a share of its font size.
CAP_HEIGHT = 0.73
SCALE_BAR_BAND_PX = 90  # the band below the drawing that holds the scale bar
# Above every entity the drawing add-on draws (each one a step higher, from 0): a balloon's mask, its circle,
# its number; the band of the scale bar.
MASK_Z = 1.0e9
# The drawings' texts are measured for a narrow face (Arial): the condensed face, where installed, keeps them
# inside the boxes drawn round them (the width factor narrows them further).
FONT_STRETCH = "condensed"
NUDGE_STEPS = 12  # half text heights a text may move each way to clear the texts before it
STEPS = [0] + [k * sign for k in range(1, NUDGE_STEPS + 1) for sign in (1, -1)]
# The places a text may take (half text heights up and along), nearest first, moves along costing more.
NUDGES = sorted(((up, along) for up in STEPS for along in range(-16, 17)),
                key=lambda n: (math.hypot(n[0], 1.5 * n[1]), abs(n[1]), -n[0], -n[1]))
# The farthest of those places from where the text is, in half text heights.
NUDGE_REACH = max(math.hypot(up, along) for up, along in NUDGES)
# A text of a lower width factor counts as that much lower when the scale is chosen; with TYPICAL_ADVANCE
# the average width of its characters, as a share of the least pixel height, below which it is widened.
LEGIBLE_WIDTH = 0.6
# A text of ordinary letters and digits is on average about this share of its cap height wide a character
# (the face at factor 1; a junction table's texts 0.67).
TYPICAL_ADVANCE = 0.625
# An entity whose extent is at most this many pixels each way is a symbol that texts keep clear of.
SYMBOL_PX = 100
SYMBOL_HEIGHTS = 8  # or at most this many times the text's height
# The pixels a text keeps clear of the drawing's lines (a line is drawn a pixel or two wide).
LINE_CLEARANCE_PX = 3
# A line this near a text's box is drawn touching its ink (a line's ink spreads about a pixel from its middle):
# the text is on it and moves, even where the box's edge lies on the line to within rounding.
LINE_TOUCH_PX = 1.0
# The small moves (half text heights up and along) a widened text may take to stay clear of the lines; one
# that crosses them at all of these was drawn to fit a cell.
CELL_MOVES = [(up, along) for up in (0, 1, -1) for along in range(-3, 4)]


class TextCollector(Frontend):
    """The ezdxf front end with the texts kept aside (drawn later by this program), inserts expanded."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.texts = []

    def draw_text_entity_2d(self, entity, properties):
        self.texts.append((entity, properties.color))

    def draw_mtext_entity(self, entity, properties):
        self.texts.append((entity, properties.color))


# The distance between the baselines of an MTEXT's lines at line spacing factor 1, in its character heights.
MTEXT_LINE_PITCH = 5.0 / 3.0


def text_placements(entity):
    """The lines of a text, each (text, anchor x, y, cap height, rotation in degrees, horizontal and vertical
    alignment, width factor). An MTEXT's lines (its paragraph breaks) are drawn as lines of their own, one
    below the other, the block of lines placed by its attachment point."""
    if entity.dxftype() == "MTEXT":
        attach = entity.dxf.get("attachment_point", 1)
        ha = ("left", "center", "right")[(attach - 1) % 3]
        p, h, rotation = entity.dxf.insert, entity.dxf.char_height, entity.get_rotation()
        lines = entity.plain_text().split("\n")
        pitch = MTEXT_LINE_PITCH * h * (entity.dxf.get("line_spacing_factor", 1.0) or 1.0)
        block = h + (len(lines) - 1) * pitch  # from the first line's top to the last line's baseline
        # The first line's top below the attachment point (along the text's up direction).
        first = {0: 0.0, 1: block / 2.0, 2: block}[(attach - 1) // 3]
        a = math.radians(rotation)
        placed = []
        for k, line in enumerate(lines):
            down = k * pitch - first
            placed.append((line, p.x + down * math.sin(a), p.y - down * math.cos(a), h, rotation, ha, "top", 1.0))
        return placed
    halign, valign = entity.dxf.get("halign", 0), entity.dxf.get("valign", 0)
    p = entity.dxf.insert if (halign, valign) == (0, 0) or halign in (3, 5) else entity.dxf.get(
        "align_point", entity.dxf.insert)
    ha = {1: "center", 2: "right", 4: "center"}.get(halign, "left")
    va = {1: "bottom", 2: "center", 3: "top"}.get(valign, "baseline")
    if halign == 4:
        va = "center"
    return [(entity.plain_text(), p.x, p.y, entity.dxf.height, entity.dxf.get("rotation", 0.0), ha, va,
             entity.dxf.get("width", 1.0) or 1.0)]


def upright(rotation, ha, va):
    """The rotation within (-90, 90] and the alignment that keeps the text where it was when turned."""
    r = (rotation + 180.0) % 360.0 - 180.0
    if -90.0 < r <= 90.0:
        return r, ha, va
    flip_h = {"left": "right", "right": "left"}
    flip_v = {"top": "bottom", "bottom": "top", "baseline": "top"}
    return r - 180.0 if r > 0 else r + 180.0, flip_h.get(ha, ha), flip_v.get(va, va)


def corners(box):
    """The four corners of a rotated box (centre x, y, half width, half height, angle in radians)."""
    cx, cy, hw, hh, a = box
    c, s = math.cos(a), math.sin(a)
    return [(cx + dx * c - dy * s, cy + dx * s + dy * c) for dx, dy in ((-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh))]


def overlap(a, b):
    """Whether two rotated boxes overlap (separating axes); touching is no overlap."""
    pa, pb = corners(a), corners(b)
    for box in (a, b):
        for angle in (box[4], box[4] + math.pi / 2):
            ax, ay = math.cos(angle), math.sin(angle)
            da = [x * ax + y * ay for x, y in pa]
            db = [x * ax + y * ay for x, y in pb]
            if max(da) <= min(db) or max(db) <= min(da):
                return False
    return True


def paragraph_lines(a, b):
    """Whether two texts (anchor x, y, height, angle in radians) are lines of one paragraph: the same height
    and direction, their anchors at least 1.2 heights apart across it, as the drawings set such lines. Their
    capitals' boxes keep clear of each other though one line's descenders reach into the next one's box."""
    if b is None or abs(a[2] - b[2]) > 1e-9 * a[2] or abs(math.remainder(a[3] - b[3], 2.0 * math.pi)) > 1e-9:
        return False
    across = -(b[0] - a[0]) * math.sin(a[3]) + (b[1] - a[1]) * math.cos(a[3])
    return abs(across) >= 1.2 * a[2] * (1.0 - 1e-9)


def nice_length(longest):
    """The largest 1, 2 or 5 times a power of ten that is at most longest."""
    power = 10.0 ** math.floor(math.log10(longest))
    return max(step * power for step in (1.0, 2.0, 5.0) if step * power <= longest)


def number(value):
    return f"{value:g}"


def text_key(text, x, y, h):
    """A text's identity across the pictures of one drawing."""
    return (text, round(x, 9), round(y, 9), round(h, 12))


def legible_height(h, factor):
    """The height a text reads as: its own, or less where its width factor makes its characters narrower
    than LEGIBLE_WIDTH of it."""
    return h * min(1.0, factor / LEGIBLE_WIDTH)


def flat_segments(entity, tolerance):
    """The entity's lines as straight segments ((x, y), (x, y)) within tolerance; an insert's by its parts."""
    kind = entity.dxftype()
    if kind in ("TEXT", "MTEXT", "ATTRIB", "ATTDEF", "POINT"):
        return []
    if kind == "INSERT":
        try:
            return [s for part in entity.virtual_entities() for s in flat_segments(part, tolerance)]
        except Exception:  # a reference the reader cannot expand has no symbol lines
            return []
    try:
        shape = dxfpath.from_hatch(entity) if kind == "HATCH" else [dxfpath.make_path(entity)]
        segments = []
        for one in shape:
            points = [v.vec2 for v in one.flattening(tolerance)]
            segments += [((a.x, a.y), (b.x, b.y)) for a, b in zip(points, points[1:])]
        return segments
    except (TypeError, ValueError, AttributeError):
        return []


def closed_shape(entity):
    """Whether the entity is a shape of its own (a circle, a closed outline, a fill or a block reference),
    as symbols are drawn, unlike the open pieces that lines and envelopes are drawn in."""
    kind = entity.dxftype()
    if kind in ("LWPOLYLINE", "POLYLINE"):
        return entity.is_closed
    return kind in ("CIRCLE", "ELLIPSE", "HATCH", "SOLID", "TRACE", "INSERT")


def line_work(layout, shown, window, tolerance):
    """The straight segments (an array of rows x0, y0, x1, y1) of the drawing's shown entities that reach into
    the window (x0, y0, x1, y1), within tolerance."""
    entities = [e for e in layout if shown(e) and e.dxftype() not in ("TEXT", "MTEXT", "ATTRIB", "ATTDEF", "POINT")]
    segments = []
    for e, box in zip(entities, bbox.multi_flat(entities, fast=True)):
        if box.has_data and box.extmax.x >= window[0] and box.extmin.x <= window[2] and \
                box.extmax.y >= window[1] and box.extmin.y <= window[3]:
            segments += [(a[0], a[1], b[0], b[1]) for a, b in flat_segments(e, tolerance)]
    return numpy.array(segments, dtype=float).reshape(-1, 4)


def crosses_any(box, segments):
    """Whether any of the segments (rows x0, y0, x1, y1) runs through the rotated box (as crosses)."""
    if not len(segments):
        return False
    cx, cy, hw, hh, a = box
    c, s = math.cos(a), math.sin(a)
    ax, ay, bx, by = (segments[:, k] for k in range(4))
    px, py = (ax - cx) * c + (ay - cy) * s, -(ax - cx) * s + (ay - cy) * c
    qx, qy = (bx - cx) * c + (by - cy) * s, -(bx - cx) * s + (by - cy) * c
    t0, t1 = numpy.zeros(len(segments)), numpy.ones(len(segments))
    inside = numpy.ones(len(segments), dtype=bool)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        for p, q in ((-(qx - px), px + hw), (qx - px, hw - px), (-(qy - py), py + hh), (qy - py, hh - py)):
            parallel = p == 0.0
            inside &= ~(parallel & (q < 0.0))
            t = numpy.where(parallel, 0.0, q / numpy.where(parallel, 1.0, p))
            t0 = numpy.where(~parallel & (p < 0.0), numpy.maximum(t0, t), t0)
            t1 = numpy.where(~parallel & (p > 0.0), numpy.minimum(t1, t), t1)
    return bool(numpy.any(inside & (t0 <= t1)))


def symbols_of(layout, shown):
    """The drawing's shapes (closed_shape), each its extent (x0, y0, x1, y1) and the entity."""
    entities = [e for e in layout if shown(e) and closed_shape(e)]
    found = []
    for e, box in zip(entities, bbox.multi_flat(entities, fast=True)):
        if box.has_data:
            found.append(((box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y), e))
    return found


def crosses(box, segment):
    """Whether a segment runs through the rotated box (centre x, y, half width, half height, angle)."""
    cx, cy, hw, hh, a = box
    c, s = math.cos(a), math.sin(a)
    (px, py), (qx, qy) = [((x - cx) * c + (y - cy) * s, -(x - cx) * s + (y - cy) * c) for x, y in segment]
    # Liang-Barsky: the part of the segment inside the box's rectangle.
    t0, t1 = 0.0, 1.0
    for p, q in ((-(qx - px), px + hw), (qx - px, hw - px), (-(qy - py), py + hh), (qy - py, hh - py)):
        if p == 0.0:
            if q < 0.0:
                return False
            continue
        t = q / p
        if p < 0.0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
        if t0 > t1:
            return False
    return True


def draw(doc, layout, shown, target, window, pixels, max_pixels, text_px, units, symbols):
    """Draws one picture. Returns its summary (size, scale, counts, the keys of the texts drawn and left out)
    and the failures, or None when the picture cannot be written (said)."""
    figure = plt.figure()
    axes = figure.add_axes([0, 0, 1, 1])
    axes.set_axis_off()
    properties = LayoutProperties.from_layout(layout)
    properties.set_colors("#ffffff")
    # The figure is sized here from the drawing's extent, not by the back-end (whose figure is small).
    backend = MatplotlibBackend(axes, adjust_figure=False)
    frontend = TextCollector(RenderContext(doc), backend)
    frontend.draw_layout(layout, finalize=True, filter_func=shown, layout_properties=properties)
    if window:
        x0, y0, x1, y1 = window
    else:
        extents = bbox.extents(e for e in layout if shown(e))
        (x0, y0), (x1, y1) = extents.extmin.vec2, extents.extmax.vec2
    width, height = max(x1 - x0, 1e-9), max(y1 - y0, 1e-9)
    pad = MARGIN * max(width, height)
    x0, y0, x1, y1 = x0 - pad, y0 - pad, x1 + pad, y1 + pad
    width, height = x1 - x0, y1 - y0

    texts = []
    for entity, colour in frontend.texts:
        for text, x, y, h, rotation, ha, va, factor in text_placements(entity):
            if text.strip() and h > 0 and x0 <= x <= x1 and y0 <= y <= y1:
                texts.append((text, x, y, h, rotation, ha, va, factor, colour))
    # The scale: the smallest text in the window (by the height it reads as) that a picture within the limits
    # can show at text_px pixels decides it; the long side is at least the pixels asked for.
    fit, largest = pixels / max(width, height), max_pixels / max(width, height)
    showable = [text_px / legible_height(t[3], t[7]) for t in texts if text_px / legible_height(t[3], t[7]) <= largest]
    scale = max([fit] + showable)
    face = FontProperties(stretch=FONT_STRETCH)
    # The shapes that may be symbols the texts keep clear of, their lines (to a quarter pixel) made when asked.
    small = [(b, e, max(b[2] - b[0], b[3] - b[1])) for b, e in symbols
             if b[2] >= x0 and b[0] <= x1 and b[3] >= y0 and b[1] <= y1]
    lines_of = {}
    # Every line of the drawing in the picture, which free-standing texts keep clear of where they can.
    work = line_work(layout, shown, (x0, y0, x1, y1), 0.25 / scale)

    def symbol_lines(b, e):
        if id(e) not in lines_of:
            lines_of[id(e)] = flat_segments(e, 0.25 / scale)
        return lines_of[id(e)]

    drawn, boxes, lines, moved, turned, widened, over_symbol, across, failures = 0, [], [], 0, 0, 0, 0, 0, []
    masked = set()  # the balloons masked so far
    drawn_keys, left_keys = set(), []
    for text, x, y, h, rotation, ha, va, factor, colour in sorted(texts, key=lambda t: -t[3]):
        h_px = h * scale
        if h_px < text_px - 1e-9:
            left_keys.append((text_key(text, x, y, h), text, x, y))
            continue
        angle, ha, va = upright(rotation, ha, va)
        turned += abs(((rotation + 180.0) % 360.0 - 180.0) - angle) > 1e-9
        # The text as outlines in drawing units, narrowed by its width factor as a CAD program draws it,
        # placed by its alignment about the anchor, then turned about the anchor.
        outline = TextPath((0.0, 0.0), text, size=h / CAP_HEIGHT, prop=face)
        ink = outline.get_extents()
        left, right = min(ink.x0, 0.0), max(ink.x1, 0.0)
        # Widened (no wider than the face itself) where its characters would come out narrower on average
        # than a typical text's at LEGIBLE_WIDTH: a string of narrow letters such as "III" needs more.
        advance_px = (right - left) * scale / max(1, len(text))
        legible = min(1.0, LEGIBLE_WIDTH * TYPICAL_ADVANCE * text_px / advance_px)
        bottom, top = min(ink.y0, 0.0), max(ink.y1, h)
        dx = -(left + (right - left) * {"left": 0.0, "center": 0.5, "right": 1.0}[ha])
        dy = {"baseline": 0.0, "bottom": -bottom, "center": -h / 2.0, "top": -h}[va]
        a = math.radians(angle)
        line = (x, y, h, a)

        def box_at(f):
            """The text's box (centre, half width, half height, angle) in drawing units at width factor f."""
            local_cx, local_cy = f * ((left + right) / 2.0 + dx), (bottom + top) / 2.0 + dy
            return [x + local_cx * math.cos(a) - local_cy * math.sin(a),
                    y + local_cx * math.sin(a) + local_cy * math.cos(a), f * (right - left) / 2.0,
                    (top - bottom) / 2.0, a]

        def moved_by(b, up, along):
            u, v = up * b[3], along * b[3]
            return [b[0] - u * math.sin(a) + v * math.cos(a), b[1] + u * math.cos(a) + v * math.sin(a), b[2], b[3], a]

        def on_lines(b, margin_px=0.0):
            """Whether the box, with a margin of margin_px round it, touches a line of the drawing."""
            m = margin_px / scale
            return crosses_any([b[0], b[1], b[2] + m, b[3] + m, b[4]], near_work)

        # A text whose characters come out narrower than an ordinary text's at the least height is widened to
        # at least LEGIBLE_WIDTH, unless it fits a cell: clear of the lines at its own width, and at the
        # wider one crossing them even a little moved. There it is widened only as far as LEGIBLE_WIDTH of
        # an ordinary text's width (and no wider than the face).
        readable = min(1.0, max(LEGIBLE_WIDTH, TYPICAL_ADVANCE * text_px / advance_px))
        wide = box_at(max(factor, readable))
        # The lines that any place it may take can touch, measured from its anchor: the farthest corner of its
        # widest box (a text aligned by its start reaches its whole length one way) and the farthest move.
        reach = max(math.hypot(cx - x, cy - y) for cx, cy in corners(wide)) + NUDGE_REACH * wide[3]
        reach += LINE_CLEARANCE_PX / scale
        near_work = work[(numpy.maximum(work[:, 0], work[:, 2]) >= x - reach) &
                         (numpy.minimum(work[:, 0], work[:, 2]) <= x + reach) &
                         (numpy.maximum(work[:, 1], work[:, 3]) >= y - reach) &
                         (numpy.minimum(work[:, 1], work[:, 3]) <= y + reach)]
        if factor * advance_px < TYPICAL_ADVANCE * text_px - 1e-9 and factor < readable - 1e-9 and (
                on_lines(box_at(factor)) or any(not on_lines(moved_by(wide, up, along)) for up, along in CELL_MOVES)):
            factor = readable
            widened += 1
        elif factor < legible - 1e-9:
            factor = legible
            widened += 1
        box = box_at(factor)
        # The symbols' lines that any place it may take can touch.
        reach = math.hypot(box[2], box[3]) + NUDGE_REACH * box[3]
        limit = max(SYMBOL_PX / scale, SYMBOL_HEIGHTS * h)
        near = [seg for b, e, size in small if size <= limit and b[0] - reach <= box[0] <= b[2] + reach and
                b[1] - reach <= box[1] <= b[3] + reach for seg in symbol_lines(b, e)]
        # A text inside a small symbol, clear of its lines (a balloon's number), belongs to it: the lines
        # running through the symbol do not move it out.
        xs, ys = [cx for cx, _ in corners(box)], [cy for _, cy in corners(box)]
        holder = next((e for b, e, size in small if size <= limit and b[0] <= min(xs) and max(xs) <= b[2] and
                       b[1] <= min(ys) and max(ys) <= b[3] and
                       not any(crosses(box, seg) for seg in symbol_lines(b, e))), None)
        if holder is not None:
            near_work = work[:0]
        def free(candidate, at_place):
            return not any(overlap(candidate, other) and not (at_place and paragraph_lines(line, other_line))
                           for other, other_line in zip(boxes, lines))

        def shifted(up, along):
            return moved_by(box, up, along)

        # Where it is, if clear of the texts and lines; else clear of the texts and of every line (by
        # LINE_CLEARANCE_PX, else at all): the nearest place (steps up and down cost less than along); else
        # clear of the texts and the symbols' lines; else clear of the texts alone, up or down, and counted as
        # over a symbol.
        places = NUDGES if near or on_lines(box, LINE_TOUCH_PX) else [(up, 0) for up in STEPS]
        clear = box if free(box, True) and not any(crosses(box, seg) for seg in near) and \
            not on_lines(box, LINE_TOUCH_PX) else None
        for margin_px in (LINE_CLEARANCE_PX, 0.0):
            clear = clear or next((c for up, along in places for c in [shifted(up, along)]
                                   if free(c, (up, along) == (0, 0)) and not any(crosses(c, seg) for seg in near)
                                   and not on_lines(c, margin_px)), None)
        if clear is None:
            clear = next((c for up, along in places for c in [shifted(up, along)]
                          if free(c, (up, along) == (0, 0)) and not any(crosses(c, seg) for seg in near)), None)
            # No place within reach is clear of the drawing's lines: it is drawn across them, and said so.
            across += clear is not None
        if clear is None:
            clear = next((c for up in STEPS for c in [shifted(up, 0)] if free(c, up == 0)), None)
            if clear is None:
                clear = box
                failures.append(f"the text \"{text}\" at ({x:.3f}, {y:.3f}) overlaps another one")
            else:
                over_symbol += 1
        mx, my = clear[0] - box[0], clear[1] - box[1]
        if mx or my:
            moved += 1
        place = Affine2D().translate(dx, dy).scale(factor, 1.0).rotate(a).translate(x + mx, y + my)
        if holder is not None and holder.dxftype() == "CIRCLE" and (mx, my) == (0.0, 0.0) and \
                id(holder) not in masked:
            # A balloon masks what lies under it, as a CAD text mask does: filled with the background, its
            # circle drawn again over the fill, its number over both.
            masked.add(id(holder))
            centre, radius = holder.dxf.center, holder.dxf.radius
            axes.add_patch(Circle((centre.x, centre.y), radius, facecolor="white", edgecolor="none",
                                  linewidth=0.0, zorder=MASK_Z))
            axes.add_patch(Circle((centre.x, centre.y), radius, facecolor="none", linewidth=1.0,
                                  edgecolor=frontend.ctx.resolve_all(holder).color[:7], zorder=MASK_Z + 1))
        axes.add_patch(PathPatch(place.transform_path(outline), facecolor=colour, edgecolor="none", linewidth=0.0,
                                 zorder=MASK_Z + 2 if holder is not None else 1))
        boxes.append(clear)
        lines.append(line if (mx, my) == (0.0, 0.0) else None)
        drawn += 1
        drawn_keys.add(text_key(text, x, y, h))
        # A text moved clear may leave the drawing's extent: the picture grows to show it with the margin (a
        # window asked for stays as asked).
        if (mx or my) and not window:
            for cx, cy in corners(clear):
                x0, x1, y0, y1 = min(x0, cx - pad), max(x1, cx + pad), min(y0, cy - pad), max(y1, cy + pad)
    width, height = x1 - x0, y1 - y0
    band = SCALE_BAR_BAND_PX / scale
    # Whole pixels, a quarter pixel over: the figure's size in pixels is cut, not rounded, when it is written,
    # and a size such as 1001 / 150 inches comes back as 1000.9999 pixels.
    figure.set_size_inches((round(width * scale) + 0.25) / DPI,
                           (round(height * scale) + SCALE_BAR_BAND_PX + 0.25) / DPI)
    axes.set_xlim(x0, x1)
    axes.set_ylim(y0 - band, y1)
    axes.set_aspect("equal", adjustable="box")

    # The scale bar: a round length of about a fifth of the picture, below the drawing, on a band of its own
    # (a window's band would otherwise show what the drawing has below the window).
    axes.add_patch(Rectangle((x0, y0 - band), width, band, facecolor="white", edgecolor="none", linewidth=0.0,
                             zorder=MASK_Z + 3))
    length = nice_length(width / 5.0)
    bx, by = x0 + 0.5 * pad, y0 - 0.55 * band
    tick = 0.12 * band
    on_band = MASK_Z + 4
    axes.plot([bx, bx + length], [by, by], color="black", linewidth=3, solid_capstyle="butt", clip_on=False,
              zorder=on_band)
    for tx in (bx, bx + length / 2, bx + length):
        axes.plot([tx, tx], [by - tick, by + tick], color="black", linewidth=1.5, clip_on=False, zorder=on_band)
    label_pt = 16.0 / CAP_HEIGHT * 72.0 / DPI
    axes.text(bx + length + 0.4 * tick, by, f"{number(length)} {units}", fontsize=label_pt, color="black",
              ha="left", va="center", zorder=on_band)
    axes.text(bx, by - 1.6 * tick, "0", fontsize=label_pt, color="black", ha="center", va="top", zorder=on_band)

    # A fixed file: no creation time or software version in the PNG's text chunks.
    try:
        figure.savefig(target, dpi=DPI, facecolor="white", metadata={"Software": None})
    except OSError:
        print(f"{target}: cannot be written", file=sys.stderr)
        return None
    finally:
        plt.close(figure)
    # The size said is the file's own.
    size = png_size(target)
    if size is None:
        print(f"{target}: cannot be read back as a PNG picture", file=sys.stderr)
        return None
    summary = {"target": target, "size": size,
               "scale": scale, "drawn": drawn, "turned": turned, "moved": moved, "widened": widened,
               "over_symbol": over_symbol, "across": across,
               "drawn_keys": drawn_keys, "left": left_keys}
    return summary, failures


def png_size(path):
    """(width, height) in pixels from a PNG file's header chunk; None when the file holds none."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def summary_line(summary, text_px, units, shown_in):
    w_px, h_px = summary["size"]
    unit = units[:-1] if units.endswith("s") else units
    line = (f"picture {summary['target']}: {w_px} x {h_px} pixels, {summary['scale']:.1f} pixels per {unit}; "
            f"{summary['drawn']} texts drawn (at least {text_px} pixels high), {summary['turned']} turned upright, "
            f"{summary['moved']} moved clear of others, {summary['widened']} widened to read, "
            f"{summary['over_symbol']} over a symbol, "
            + (f"{summary['across']} across lines, " if summary["across"] else "") +
            f"{len(summary['left'])} too small left out")
    if shown_in:
        line += " (shown in " + ", ".join(f"{os.path.basename(target)} {n}" for target, n in shown_in) + ")"
    return line


def picture_problem(target):
    """Why a picture cannot be written at target (None when it can): said before any work, as the example
    programs say it. The picture is a PNG file: another name would have the plotting library write another
    format, or add ".png" to it; a folder named as the picture would have it written beside it."""
    if os.path.isdir(target):
        return "it is a folder"
    if not target.lower().endswith(".png"):
        return "a picture is written as a PNG file, its name must end in .png"
    folder = os.path.dirname(target) or "."
    if not os.path.exists(folder):
        part = folder
        while part and not os.path.exists(part) and os.path.dirname(part) != part:
            part = os.path.dirname(part)
        if part and os.path.exists(part) and not os.path.isdir(part):
            return f"{part} is a file, not a folder"
        return f"the folder {folder} does not exist"
    if not os.path.isdir(folder):
        return f"{folder} is a file, not a folder"
    if os.path.exists(target) and not os.path.isfile(target):
        return "it is not a plain file"
    exists = os.path.exists(target)
    if not os.access(target if exists else folder, os.W_OK):
        return os.strerror(errno.EACCES)
    # Tried, not read off permissions: root passes every permission check, yet a pseudo or read-only file
    # system's folder takes no file, and a name may be too long though the folder takes others. A probe
    # file is made in the folder, and one under the name itself when no file has it yet, each removed again
    # (a file that is there is never opened, so never truncated).
    try:
        handle, probe = tempfile.mkstemp(prefix=".ostr-write-probe-", dir=folder)
        os.close(handle)
        os.unlink(probe)
        if not exists:
            handle = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
            os.close(handle)
            os.unlink(target)
    except FileExistsError:
        pass
    except OSError as error:
        return os.strerror(error.errno) if error.errno else str(error)
    return None


def main(source, target, patterns, pixels, max_pixels, text_px, units, window, close_ups):
    for picture in [target] + [close_up[0] for close_up in close_ups]:
        problem = picture_problem(picture)
        if problem:
            print(f"{picture}: cannot be written: {problem}", file=sys.stderr)
            return 1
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

    def on_layers(patterns):
        wanted = [p.upper() for p in patterns]
        return lambda entity: not wanted or any(fnmatch.fnmatchcase(entity.dxf.layer.upper(), p) for p in wanted)

    pictures = []
    for picture_target, picture_window, picture_patterns in [(target, window, patterns)] + close_ups:
        shown = on_layers(picture_patterns)
        if not any(shown(e) for e in layout):
            print(f"{source}: no entity on a layer matching {' '.join(picture_patterns)}" if picture_patterns
                  else f"{source}: nothing to draw in model space", file=sys.stderr)
            return 1
        result = draw(doc, layout, shown, picture_target, picture_window, pixels, max_pixels, text_px, units,
                      symbols_of(layout, shown))
        if result is None:
            return 1
        pictures.append(result)
    (main_summary, failures), details = pictures[0], pictures[1:]
    # Each text left out of the main picture is drawn on a close-up, which is named with their count.
    shown_in = []
    for summary, _ in details:
        n = sum(key in summary["drawn_keys"] for key, _, _, _ in main_summary["left"])
        if n:
            shown_in.append((summary["target"], n))
    failures = list(failures)
    for key, text, x, y in main_summary["left"]:
        if not any(key in summary["drawn_keys"] for summary, _ in details):
            failures.append(f"the text \"{text}\" at ({x:.3f}, {y:.3f}) is too small to read and on no close-up")
    print(summary_line(main_summary, text_px, units, shown_in))
    for summary, detail_failures in details:
        print(summary_line(summary, text_px, units, []))
        failures += [f"{summary['target']}: {f}" for f in detail_failures]
    for failure in failures:
        print(f"{source}: {failure}", file=sys.stderr)
    return 1 if failures else 0


def parse_window(value):
    window = [float(v) for v in value.split(",")]
    if len(window) != 4 or not (window[0] < window[2] and window[1] < window[3]):
        raise ValueError(value)
    return window


def parse(arguments):
    options = {"pixels": 1600, "max_pixels": 6000, "text_px": 12, "units": "m", "window": None, "close_ups": []}
    names = {"--pixels": "pixels", "--max-pixels": "max_pixels", "--text-px": "text_px", "--units": "units",
             "--window": "window", "--close-up": "close_ups"}
    while arguments[:1] and arguments[0] in names:
        if len(arguments) < 2:
            return None
        name, value = names[arguments[0]], arguments[1]
        arguments = arguments[2:]
        try:
            if name == "units":
                options[name] = value
            elif name == "window":
                options[name] = parse_window(value)
            elif name == "close_ups":
                file, _, window = value.rpartition("=")
                window, _, layers = window.partition(":")
                if not file:
                    return None
                options[name].append((file, parse_window(window), [p for p in layers.split(",") if p]))
            else:
                options[name] = int(value)
        except ValueError:
            return None
    if len(arguments) < 2 or not 500 <= options["pixels"] <= options["max_pixels"] <= 20000 or \
            not 4 <= options["text_px"] <= 100:
        return None
    return arguments, options


if __name__ == "__main__":
    parsed = parse(sys.argv[1:])
    if parsed is None:
        print("\n".join(line for line in __doc__.strip().splitlines() if line.startswith(("Usage:", "      "))),
              file=sys.stderr)
        sys.exit(2)
    arguments, options = parsed
    sys.exit(main(arguments[0], arguments[1], arguments[2:], options["pixels"], options["max_pixels"],
                  options["text_px"], options["units"], options["window"], options["close_ups"]))
