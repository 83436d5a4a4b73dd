"""The roundabout examples' DXF read back by ezdxf: every entity on a layer of its own (none on "0"), the
kerb radii readable from true arcs, no entity twice and none of no length.

Usage: check_roundabout_dxf.py <DXF file> <kerb radius (m)>...
Prints one line; exits non-zero when a check fails."""
import collections
import math
import sys

import ezdxf


def key(e):
    """The entity's kind and geometry, rounded to a micrometre: equal keys are the same entity twice, on one
    layer or on two."""
    r = lambda v: round(v, 6)
    kind = e.dxftype()
    if kind == "CIRCLE":
        c = e.dxf.center
        return kind, r(c.x), r(c.y), r(e.dxf.radius)
    if kind == "ARC":
        c = e.dxf.center
        return kind, r(c.x), r(c.y), r(e.dxf.radius), r(e.dxf.start_angle), r(e.dxf.end_angle)
    if kind == "LWPOLYLINE":
        return (kind, e.closed) + tuple((r(x), r(y), r(b)) for x, y, b in e.get_points("xyb"))
    if kind == "LINE":
        return kind, tuple(map(r, e.dxf.start)), tuple(map(r, e.dxf.end))
    return None


def length(e):
    """The plan length of a line-like entity, None for other kinds."""
    kind = e.dxftype()
    if kind == "LWPOLYLINE":
        p = list(e.get_points("xy"))
        return sum(math.dist(p[i], p[i + 1]) for i in range(len(p) - 1))
    if kind == "ARC":
        sweep = (e.dxf.end_angle - e.dxf.start_angle) % 360.0
        return math.radians(sweep) * e.dxf.radius
    if kind == "LINE":
        return math.dist(e.dxf.start[:2], e.dxf.end[:2])
    return None


def main():
    msp = ezdxf.readfile(sys.argv[1]).modelspace()
    radii = [float(a) for a in sys.argv[2:]]
    entities = list(msp)
    on0 = [e for e in entities if e.dxf.layer == "0"]
    keys = collections.Counter(k for k in (key(e) for e in entities) if k)
    twice = sum(n - 1 for n in keys.values() if n > 1)
    empty = sum(1 for e in entities if (length(e) is not None and length(e) < 1e-6))
    arcs = [e.dxf.radius for e in msp.query("ARC")]
    found = {r: sum(1 for a in arcs if abs(a - r) < 1e-3) for r in radii}
    pieces = max((len(e) for e in msp.query("LWPOLYLINE") if "KERB" in e.dxf.layer.upper()), default=0)
    print(f"read back by ezdxf: {len(entities)} entities on {len({e.dxf.layer for e in entities})} layers, "
          f"{len(on0)} on layer 0; kerb arcs " + ", ".join(f"{r:g} m x{n}" for r, n in found.items()) +
          f"; at most {pieces} vertices in a kerb polyline; {twice} entities twice, {empty} of no length")
    if on0 or twice or empty or not all(found.values()):
        sys.exit("the roundabout's DXF is not as drawn")


main()
