#!/usr/bin/env bash
# Builds the release deliverables and runs the main job: the stand-in console host loads the modules,
# the engine starts (INI settings, folders, defaults, reports), writes a small vehicle library "Demo" and
# opens it again ("Library Demo opened"), writes a small engine drawing as DXF (format 2) through the
# drawing-model slots and reads it back (printing its entity count), runs a command script (a new
# drawing with a line and two circles, saved in both forms and drawn as SVG, opened again and listed),
# closes the drawing and shuts down as it is unloaded. The stand-in full host then loads the engine and
# the full-host module (which binds to the engine, starts the user-interface module, registers its
# command group and prints its banner), lists the modules with their command groups, runs the module's
# program command (its central handler sets a host variable the program's entities need and says so)
# and its zoom-in command (the host's view size, shown after it, is halved) and its ribbon command (the
# host's MENUS then names the menu group loaded from the file written into the user's menu folder and
# the active ribbon tab), and unloads both. Then the example program drives a tractor with
# semitrailer along the sample polyline (examples/sample_path.txt), drives a second path of it beside
# the first by a drive-only path script (examples/drive_script.txt; the run prints each line's
# description), runs a factory tram along a sample track with its bogies on it (GuidedPointList) and a
# bus along the sample polyline moved aside by merged drive-to-point targets (FollowPointList, editable
# path), printing each one's section count, checks the first path in 3D over a sample hump (the engine
# prints its message; the clearance report goes into the DXF and two close-up pictures), lays out a parking row of the built-in parking standard
# beside them as an entity of the parking-row kind (printing its bays), writes the drawing as DXF and prints its summary, and the DXF is drawn as PNG pictures (ezdxf's drawing add-on with matplotlib):
# the whole drawing and close-ups of its parking row, its steering graph alone, its clearance check (the
# hump and the cross section) and its paths' ends, which show the texts too small to read on the whole drawing. Last a default roundabout standard of a standards file
# is copied into the junction standards pool of a drawing that is not saved (the engine prints the copy
# line; asked again, it finds the copy already in the pool), a roundabout is made from the pool's copy, two
# lines crossing at its centre are cut into four arm alignments, and the roundabout's name and each arm's
# name, number and blend point are printed, then its surface levels at the centre and 20 m east for a 2 %
# fall to the east; the roundabout is turned a quarter about its centre, each arm's
# intersect angle printed before and after (the junction module's details, read through its slot, come
# first); the roundabout's record is written in binary and in JSON, each read back and written again
# ("junction round trip: identical"); a roundabout of the same design and arms goes into a drawing of the
# host stand-in as a junction entity, the drawing is saved as Junction.vdwg and Junction.dxf, and each is
# opened again (its junction's name and arm count printed). Then two parking rows of the built-in
# parking standard (a straight kerb and a curved one) are drawn into a DXF file, which is drawn as a PNG
# picture and read back by python3-ezdxf (its entities per layer counted). Last an airport stand with a
# two-leg boarding bridge docked to the left front door "L1" of a parked aircraft is written as DXF, each
# part on its own layer (the distance from the docked cab to the door printed, and again for a copy of
# the stand turned a quarter about its origin) and drawn as a PNG picture. Then a four-arm roundabout (one arm with two entry lanes and rumble
# strips, road markings and sign posts from its standard) is recalculated and written as a junction entity of an engine
# drawing, which draws its road markings, into a DXF file (its arm count, inscribed radius and marking lengths printed), which is drawn as a PNG picture and read back by python3-ezdxf (its entities
# per kind counted; its layers, kerb arcs, repeats and pieces of no length checked). Then a tractor with
# semitrailer is driven through a four-arm roundabout along the vehicle path the junction geometry builds from
# arm 1 lane 0 to arm 3 lane 0 (the path's length, the largest steering angle and the places where its body
# crosses the kerbs printed), written with its swept envelope as DXF, drawn as a PNG picture and checked as
# the first roundabout's.
# Then a vehicle library with a tractor and semitrailer is written
# (examples/drive_library.cpp), and the stand-in full host runs examples/drive.scr: the drive command
# chooses the vehicle, places it and drives it by cursor samples and picks along a bend, the drawing is
# saved, drawn as SVG and written as DXF (audited by python3-ezdxf) and the path
# listed; then the path selected, the animation command played in twelve frames through the
# user-interface stand-in's player and kept at the path's end (a 3D body block per unit, a wheel block per
# axle), a parking row laid beside the path by the parking-row command (its kerb picked point by point),
# the drawing drawn as SVG and written as DXF, whose blocks python3-ezdxf counts, and the path trimmed
# by the path edit tool to a position picked before its end, saved again and listed. Last the default
# turning template of the tractor with semitrailer is drawn into a block with its title block, written as
# DXF, drawn as a PNG picture and read back by python3-ezdxf. The build says nothing unless it fails (then its
# whole log is shown; OSTR_BUILD_JOBS sets its job count, every core by default). docs/demo.md tells each
# step and shows the output. Every folder the engine uses (program data, user data, documents, temp) lies in
# a scratch folder of the build tree, made afresh for each run, so the run writes nothing outside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/release
mkdir -p "$build"
log="$build/demo-build.log"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTR_TESTS=OFF &&
       cmake --build "$build" --parallel "${OSTR_BUILD_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed (log above, also in $log)" >&2
  exit 1
fi
scratch="$PWD/$build/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cat >"$scratch/demo.scr" <<EOF
; a new drawing with a line and two circles, saved in both forms and drawn, then opened again and listed
NEW
LINE
0,0
40,10
CIRCLE
0,0
5
CIRCLE
40,10
2.5
SAVEAS
$scratch/Demo.vdwg
DXFOUT
$scratch/Demo.dxf
SVGOUT
$scratch/Demo.svg
OPEN
$scratch/Demo.vdwg
LIST
QUIT
EOF
OSTR_FOLDER_ROOT="$scratch" "$build/bin/vdcoreconsole" --library "$scratch/Demo.osl" --dxf "$scratch/Engine.dxf" --script "$scratch/demo.scr" "$@"
cat >"$scratch/full.scr" <<EOF
; the full host: the loaded modules with their command groups, then commands of the full-host module:
; the program command and a zoom, whose halved view size the host then shows, then the ribbon command
; and the menu group it loaded
MODULES
quroPelorin
quroViewZoomIn
GETVAR
VIEWSIZE
quroShowPelorinRibbon
MENUS
QUIT
EOF
OSTR_FOLDER_ROOT="$scratch" "$build/bin/vendrak" --script "$scratch/full.scr"
OSTR_FOLDER_ROOT="$scratch" "$build/bin/swept_path" examples/sample_path.txt examples/drive_script.txt examples/corridor.txt "$scratch/SweptPath.dxf"
missing=()
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || missing+=(python3-ezdxf)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || missing+=(python3-matplotlib)
if [ ${#missing[@]} -eq 0 ]; then
  # Each picture says its size and scale and how many texts it drew (each at least 12 pixels high, a
  # narrow one widened to read, one on a small symbol moved off it); it fails the demo when two texts
  # overlap or a text is too small for every picture. The whole drawing leaves out the texts too small to
  # read at its scale,
  # and its close-ups show them: the parking row, the steering graph by itself (the window of the graph,
  # without the leader up to the path), the clearance check over the hump and its cross section (drawn to
  # the right of the drawing, far from the hump: a picture of each), and the ends of the paths west and
  # east with their grade labels.
  /usr/bin/python3 examples/render_dxf.py \
    --close-up "$scratch/SweptPathParking.png=-72.5,-6,-23.5,6" \
    --close-up "$scratch/SteeringGraph.png=0,-35,53.5,-12.4:*Graph" \
    --close-up "$scratch/Clearance.png=14,-10.5,24,6.5:OST01" \
    --close-up "$scratch/ClearanceSection.png=57.3,-35.6,66.5,-28.8:OST01" \
    --close-up "$scratch/SweptPathWest.png=-6,-12,100,60" \
    --close-up "$scratch/SweptPathEast.png=194,-6,262,60" \
    "$scratch/SweptPath.dxf" "$scratch/SweptPath.png"
else
  echo "no picture: ${missing[*]} missing (scripts/setup.sh installs them)"
fi
OSTR_FOLDER_ROOT="$scratch" "$build/bin/junction_pool" "$scratch"
# The parking rows: the DXF, its picture, and its layers counted by the independent reader.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/parking_layout" "$scratch/Parking.dxf"
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 examples/render_dxf.py "$scratch/Parking.dxf" "$scratch/Parking.png"
  /usr/bin/python3 - "$scratch/Parking.dxf" <<'PY'
import collections, sys
import ezdxf
counts = collections.Counter(e.dxf.layer for e in ezdxf.readfile(sys.argv[1]).modelspace())
print("read back by ezdxf: " + ", ".join(f"{layer} {n}" for layer, n in sorted(counts.items())))
PY
fi
# The airport stand: a bridge docked to an aircraft's left front door, written as DXF and drawn as a picture.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/airport_stand" "$scratch/AirportStand.dxf"
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 examples/render_dxf.py "$scratch/AirportStand.dxf" "$scratch/AirportStand.png"
fi
# The roundabout: recalculated, its quantities listed, its standard saved as a junction standards file (container
# and JSON, both read back; the JSON's sections counted by Python's json) and the drawing settings with their junction
# pool written and read back, drawn as a junction entity into a DXF file, its grips listed, its picture, its entities
# counted and its crossfall arrow, 3D crown lines and warning labels found by the independent reader.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/roundabout" "$scratch/Roundabout.dxf"
/usr/bin/python3 - "$scratch/RoundaboutStandards-json.osj" <<'PY'
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8-sig"))["RoundaboutStandards"]["StandardDetails"]
s = d["Standards"][0]["JunctionStandard"]
print(f"standards file read back by Python's json: '{d['RoundaboutStandardFile']['Name']}', "
      f"standard '{s['Name']}' with {len(s['RoundaboutStandard'])} design sections")
PY
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 examples/render_dxf.py --window -120,-120,120,120 "$scratch/Roundabout.dxf" "$scratch/Roundabout.png"
  /usr/bin/python3 - "$scratch/Roundabout.dxf" <<'PY'
import collections, sys
import ezdxf
counts = collections.Counter(e.dxftype() for e in ezdxf.readfile(sys.argv[1]).modelspace())
print("read back by ezdxf: " + ", ".join(f"{kind} {n}" for kind, n in sorted(counts.items())))
PY
  /usr/bin/python3 - "$scratch/Roundabout.dxf" <<'PY'
import sys
import ezdxf
msp = ezdxf.readfile(sys.argv[1]).modelspace()
arrows = [e for e in msp.query("LWPOLYLINE") if e.closed and len(e) == 7]
labels = [e.dxf.text for e in msp.query("TEXT") if e.dxf.text.endswith("%")]
print(f"crossfall arrow read back: {len(arrows)} closed outline of 7 vertices, label {', '.join(labels)}")
if not arrows or labels != ["2.0%"]:
    sys.exit("the crossfall arrow is missing from the DXF")
crowns = [e for e in msp.query("POLYLINE") if e.is_3d_polyline]
levels = [v.dxf.location.z for e in crowns for v in e.vertices]
print(f"crown lines read back: {len(crowns)} 3D polylines, levels {min(levels):.3f} m to {max(levels):.3f} m"
      if levels else "crown lines read back: none")
if len(crowns) != 4 or max(levels) <= min(levels):
    sys.exit("the crown lines are not 3D polylines in the DXF")
PY
  # Its layers, kerb arcs (the kerb radii of 20 and 30 m), nothing twice and nothing of no length.
  /usr/bin/python3 examples/check_roundabout_dxf.py "$scratch/Roundabout.dxf" 20 30
  # The warning symbols the roundabout's validation left on it: their labels read back.
  /usr/bin/python3 - "$scratch/Roundabout.dxf" <<'PY'
import collections, sys
import ezdxf
texts = [e.dxf.text for e in ezdxf.readfile(sys.argv[1]).modelspace().query("TEXT")]
labels = collections.Counter(t for t in texts if t.endswith((" too small", " too large")))
print("warning labels read back: " + ", ".join(f"{text} {n}" for text, n in sorted(labels.items())))
if not labels:
    sys.exit("the warning symbols are missing from the DXF")
PY
fi
# A lorry through the roundabout: the junction geometry's vehicle path from arm 1 to arm 3, followed by the
# tractor with semitrailer, written with the roundabout and the swept envelope as DXF and drawn as a picture.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/roundabout_drive" "$scratch/RoundaboutDrive.dxf"
if [ ${#missing[@]} -eq 0 ]; then
  # The crossfall labels at the path's two ends are read on close-ups of the west and east arms.
  /usr/bin/python3 examples/render_dxf.py --window -125,-110,150,110 \
    --close-up "$scratch/RoundaboutDriveWest.png=-128,-10,-98,10" \
    --close-up "$scratch/RoundaboutDriveEast.png=98,-10,128,10" \
    "$scratch/RoundaboutDrive.dxf" "$scratch/RoundaboutDrive.png"
  /usr/bin/python3 examples/check_roundabout_dxf.py "$scratch/RoundaboutDrive.dxf" 20 30
fi
# The 3D animation: a driven path saved in a drawing of the host stand-in, selected and played by the
# full host's animation command in twelve frames (examples/drive.scr), the vehicle kept at the path's end;
# the drawing's picture and its DXF, whose references, faces and meshes the independent reader counts.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/drive_library" "$scratch/DriveLibrary.osl"
cp examples/drive.scr "$scratch/drive.scr"
bin="$PWD/$build/bin"
(cd "$scratch" && OSTR_FOLDER_ROOT="$scratch" "$bin/vendrak" --script drive.scr)
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 - "$scratch/DrivePath.dxf" <<'PY'
import collections, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
kinds = collections.Counter(e.dxftype() for e in doc.modelspace())
print("read back by ezdxf: " + ", ".join(f"{k} {n}" for k, n in sorted(kinds.items())) +
      f"; audit errors {len(doc.audit().errors)}")
PY
fi
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 - "$scratch/Drive.dxf" <<'PY'
import collections, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
kinds = collections.Counter()
for block in doc.blocks:
    for e in block:
        kinds[e.get_mode() if e.dxftype() == "POLYLINE" else e.dxftype()] += 1
inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
print(f"read back by ezdxf: {len(inserts)} references on layer {inserts[0].dxf.layer if inserts else '-'}, "
      f"in their blocks {kinds['3DFACE']} 3D faces, {kinds['AcDbPolygonMesh']} polygon meshes, "
      f"{kinds['CIRCLE']} circles, {kinds['AcDb3dPolyline']} 3D polylines; "
      f"parking rows {sum(1 for e in doc.modelspace() if e.dxftype() == 'PelorinParkingRow')}; "
      f"audit errors {len(doc.audit().errors)}")
PY
fi
# The swept path's own drive played in 3D: drive_drawing saves the tractor with semitrailer along the sample
# polyline as a path entity in a drawing of the host stand-in (its own folder), and the full host runs
# examples/animate.scr on it (the path selected, played in twelve frames and kept at its end, the drawing
# drawn as SVG and written as DXF), whose references the independent reader counts.
animate="$scratch/Animate"
mkdir -p "$animate"
cp examples/animate.scr "$animate/animate.scr"
sample="$PWD/examples/sample_path.txt"
(cd "$animate" && OSTR_FOLDER_ROOT="$animate" "$bin/drive_drawing" "$sample" Drive.vdwg) |
  grep -E '^(Tractor|Path saved)'
(cd "$animate" && OSTR_FOLDER_ROOT="$animate" "$bin/vendrak" --script animate.scr) | grep -E '^(Opened|Wrote)'
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 - "$animate/Drive.dxf" <<'PY'
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
print(f"played path read back by ezdxf: {len(inserts)} references; audit errors {len(doc.audit().errors)}")
if not inserts:
    sys.exit("the played path's bodies are missing from the DXF")
PY
fi
# The turning template: the default template of the tractor with semitrailer in a block of its own, with
# its title block, written as DXF, drawn as a picture and read back by the independent reader.
OSTR_FOLDER_ROOT="$scratch" "$build/bin/swept_path" --template "$scratch/TurningTemplate.dxf"
if [ ${#missing[@]} -eq 0 ]; then
  /usr/bin/python3 examples/render_dxf.py "$scratch/TurningTemplate.dxf" "$scratch/TurningTemplate.png"
  /usr/bin/python3 - "$scratch/TurningTemplate.dxf" <<'PY'
import collections, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
inserts = [e.dxf.name for e in doc.modelspace() if e.dxftype() == "INSERT"]
block = doc.blocks.get("TEMPLATE") or doc.blocks.get("Template")
counts = collections.Counter(e.dxftype() for e in block) if block is not None else {}
angles = sorted(int(t.dxf.text[:-1]) for t in (block or []) if t.dxftype() == "TEXT" and t.dxf.text.endswith("\u00b0"))
print("template read back by ezdxf: inserts " + ", ".join(inserts) + "; block " + ", ".join(f"{k} {n}" for k, n in sorted(counts.items())))
print("angle labels: " + " ".join(str(a) for a in angles))
PY
fi
# The model-exchange import: the console core playing the civil edition opens the example civil drawing
# (four road alignments and a ground surface), a junction standard is opened under the design program's
# standard identity, and KMXIMPORT hands the example roundabout to the console module's two exports as the
# design program would; both results are printed, the drawing is drawn as a picture (SVG), saved, and written
# as DXF, which the independent reader audits and counts.
cat >"$scratch/kmx.scr" <<EOF
NEW
CIVILLOAD
$PWD/examples/kmx/crossroads.civil
JUNCTIONSTANDARD
{5C0F1E2A-7B3D-4E8F-9A61-2D4C8B7E0F13}
KMXIMPORT
$PWD/examples/kmx/roundabout.kmx
SVGOUT
$scratch/Kmx.svg
SAVEAS
$scratch/Kmx.dwg
DXFOUT
$scratch/Kmx.dxf
EOF
(cd "$scratch" && OSTR_FOLDER_ROOT="$scratch" "$bin/vdcoreconsole" --civil --script kmx.scr) |
  grep -E '^(kpnInterOp_|Wrote (SVG|DXF|drawing))'
/usr/bin/python3 - "$scratch/Kmx.dxf" <<'PY'
import collections, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
errors = len(doc.audit().errors)
counts = collections.Counter(e.dxftype() for e in doc.modelspace())
print(f"imported drawing read back by ezdxf: {errors} audit errors; " + ", ".join(f"{k} {n}" for k, n in sorted(counts.items())))
if errors or counts.get("PelorinJunction") != 1:
    sys.exit("the imported roundabout is missing from the DXF")
PY
# The controlled entities: the example roundabout imported again, in a drawing of its own folder root whose
# autoloaded library folder holds the roundabout example's standards file (sign posts from its standard);
# the junction saved by the import runs the maintaining pass, so its controlled entities are made in the
# drawing, which is drawn as SVG and written as DXF, and the independent reader counts them by kind.
controlled="$scratch/Controlled"
mkdir -p "$controlled/AppData/Roaming/Korvenet/Pelorin/Settings" "$controlled/Public/Documents/Pelorin/Library"
printf '[Autoload]\nEnableAutoloadLibraries=1\nAutoLoadDataTypeFlags4=255\n' \
  >"$controlled/AppData/Roaming/Korvenet/Pelorin/Settings/KPN.INI"
cp "$scratch/RoundaboutStandards.osj" "$controlled/Public/Documents/Pelorin/Library/"
guid=$(/usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8-sig"))["RoundaboutStandards"]["StandardDetails"]
print(d["Standards"][0]["JunctionStandard"]["GUID"])' "$scratch/RoundaboutStandards-json.osj")
sed "s/^StandardIdentity=.*/StandardIdentity=$guid/" examples/kmx/roundabout.kmx >"$controlled/roundabout.kmx"
cat >"$controlled/controlled.scr" <<EOF
NEW
CIVILLOAD
$PWD/examples/kmx/crossroads.civil
KMXIMPORT
$controlled/roundabout.kmx
SVGOUT
$controlled/Controlled.svg
DXFOUT
$controlled/Controlled.dxf
EOF
(cd "$controlled" && OSTR_FOLDER_ROOT="$controlled" "$bin/vdcoreconsole" --civil --script controlled.scr) |
  grep -E '^(kpnInterOp_handleRoundabout|Wrote (SVG|DXF))'
/usr/bin/python3 - "$controlled/Controlled.dxf" <<'PY'
import collections, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
own = {"PelorinJunction", "QURO_ALIGNMENT", "QURO_PROFILE", "QURO_Surface"}
kinds = collections.Counter(f"{e.dxftype()} on {e.dxf.layer}" for e in doc.modelspace() if e.dxftype() not in own)
parts = collections.Counter(x.dxftype() for e in doc.modelspace() if e.dxftype() == "INSERT" for x in doc.blocks[e.dxf.name])
print("controlled entities read back by ezdxf: " + ", ".join(f"{k} {n}" for k, n in sorted(kinds.items())) +
      "; in their blocks " + ", ".join(f"{k} {n}" for k, n in sorted(parts.items())) +
      f"; audit errors {len(doc.audit().errors)}")
if not kinds:
    sys.exit("the roundabout's controlled entities are missing from the DXF")
PY
# The civil model: the same roundabout imported once more in that folder root, into the civil drawing (which
# has the label sets of the civil edition's template), with the assembly block files an installation ships in
# the product library (examples/civil_assemblies.cpp) and the temporary folder every machine has (stored-form
# block files are read through it). The new roundabout takes the drawing's road-surface options, whose defaults have its civil model on (civil objects, profiles and corridor,
# the corridor built, a top surface), so the import's maintaining pass makes its alignments, profiles, corridor
# and top surface; the drawing is drawn as SVG and written as DXF, where the independent reader counts them.
"$build/bin/civil_assemblies" "$controlled/ProgramData/Korvenet/Pelorin 2018/Library"
mkdir -p "$controlled/Temp"
cat >"$controlled/civil.scr" <<EOF
NEW
CIVILLOAD
$PWD/examples/kmx/crossroads.civil
KMXIMPORT
$controlled/roundabout.kmx
SVGOUT
$controlled/Civil.svg
DXFOUT
$controlled/Civil.dxf
EOF
(cd "$controlled" && OSTR_FOLDER_ROOT="$controlled" "$bin/vdcoreconsole" --civil --script civil.scr) |
  grep -E '^(kpnInterOp_handleRoundabout|Wrote (SVG|DXF))'
/usr/bin/python3 - "$controlled/Civil.dxf" <<'PY'
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
def fields(e, subclass):
    return next((list(s)[1:] for s in e.xtags.subclasses if s[0] == (100, subclass)), [])
corridors = [fields(e, "GdCorridor") for e in msp if e.dxftype() == "QURO_CORRIDOR"]
if len(corridors) != 1 or corridors[0][6].code != 90:
    sys.exit("the roundabout's corridor is missing from the DXF")
corridor = corridors[0]
name, baselines = corridor[0].value, corridor[6].value
surfaces = {e.dxf.handle: fields(e, "GdSurface")[0].value for e in msp if e.dxftype() == "QURO_Surface"}
top = surfaces.get(corridor[-1].value, "-") if corridor[-1].code == 340 else "-"
ours = lambda kind, subclass: sum(fields(e, subclass)[0].value.startswith(name + " ") for e in msp if e.dxftype() == kind)
print(f"civil model read back by ezdxf: {ours('QURO_ALIGNMENT', 'GdAlignment')} alignments and "
      f"{ours('QURO_PROFILE', 'GdProfile')} profiles of the roundabout, corridor \"{name}\" with {baselines} baselines, "
      f"top surface \"{top}\"; audit errors {len(doc.audit().errors)}")
if not baselines or top != name + " Top":
    sys.exit("the roundabout's civil model is incomplete in the DXF")
PY
