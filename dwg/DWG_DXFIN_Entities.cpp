/*
** The DXF reader's blocks and entities (see DWG_DXFIN.h): block definitions with their entities, the
** ENTITIES section into the world view, and the nine entity kinds read - LINE, POINT, CIRCLE, ARC,
** ELLIPSE, LWPOLYLINE, POLYLINE with its VERTEX records, TEXT and INSERT.
**
** Surprising on purpose:
**   - An entity in the extrusion direction (0, 0, -1) is mirrored into plan (x and the height z of its
**     object points negated); any other direction than (0, 0, 1) drops it. A direction whose plan part is
**     within kPlanTolerance of its length counts as plan: a drawing turned half a turn about a plan axis
**     leaves sin(pi) = 1.2246e-16 there, and rounding leaves 1e-14.
**   - Invisible entities are not kept (the drawing model cannot hide one, and other programs show none
**     of them: the other visibility states of a block among them); the report counts them. Thickness,
**     which the drawing model cannot hold either, is reported for the entities kept.
**   - A mirrored TEXT keeps the world point it is anchored at: a left-aligned one becomes right-aligned
**     at its mirrored insertion point, and a right-aligned one left-aligned at its mirrored alignment
**     point.
**   - A plan polyline's height is its elevation (LWPOLYLINE 38, the z of a POLYLINE's header point),
**     kept as the z of every vertex; a 3D POLYLINE (flag 8) keeps each vertex's own z.
**   - An ELLIPSE keeps its centre and axis (they are world points); a mirrored elliptical arc runs over
**     the parameters (-end, -start). A mirrored TEXT swaps left and right alignment and, when aligned or
**     fitted, its two points, so that it still reads left to right.
**   - Polygon and polyface meshes are not kept (counted as lost, as "POLYLINE"); spline frame vertices
**     are read over.
*/
#include "dwg/DWG_DXFIN.h"
#include "dwg/DWG_DXFOUT.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_LINETYPE.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

enum class Fate { Keep, Mirror, Drop };

// The copies of array inserts one read makes in all.
constexpr int64_t kMostArrayCopies = 100000;

// The plan part of an extrusion direction, relative to its length, up to which the direction is plan:
// far above what turning and rounding leave (1e-16 to 1e-14), and a tilt that moves a point 1e6 units
// from the origin by 1e-6 at most.
constexpr double kPlanTolerance = 1e-12;

Fate FateOf(const sPoint &extrusion) {
  if (!std::isfinite(extrusion.z) || extrusion.z == 0.0) return Fate::Drop;
  // Most entities give no direction at all: (0, 0, 1) is plan without a square root.
  const bool plan = (extrusion.x == 0.0 && extrusion.y == 0.0) ||
                    std::hypot(extrusion.x, extrusion.y) <= kPlanTolerance * std::fabs(extrusion.z);
  if (!plan) return Fate::Drop;
  return extrusion.z > 0.0 ? Fate::Keep : Fate::Mirror;
}

// The layer of that name; one the LAYER table did not hold is made with the defaults of every CAD
// program (colour 7, line type CONTINUOUS), so that the entity keeps its layer. Null for no name.
DwgLayer *EntityLayer(DXFReadContext *c, const char16_t *name) {
  if (DwgLayer *layer = FindDXFLayer(c, name)) return layer;
  if (!name[0]) return nullptr;
  DwgLayer *layer = NewDwgLayer(c->Drawing);
  if (!layer) return nullptr;
  CopyTosChar(SCHAR_TAG, &layer->LayerName, name);
  layer->Flags = DWGLAYER_On | DWGLAYER_Plotted;
  layer->RGB = uint32_t(GetRGBFromVendrakPen(7));
  layer->LineType = FindDXFLineType(c, u"CONTINUOUS");
  if (!layer->LineType) {
    layer->LineType = GetStandardDwgLineType(c->Drawing, u"CONTINUOUS");
    if (layer->LineType) AddDXFLineTypeToIndex(c, layer->LineType);
  }
  AddDXFLayerToIndex(c, layer);
  return layer;
}

// The groups every entity shares; true when the current group was one of them.
bool CommonGroup(DXFReadContext *c, DwgEntityAttribs *a, sPoint *extrusion) {
  switch (c->Code) {
    case 8: {
      char16_t name[kDXFLineChars];
      a->Layer = EntityLayer(c, DecodeDXFText(c->Value, name));
      return true;
    }
    case 67: c->PaperSpace = DXFValueInt(c) != 0; return true;
    case 6:
      if (IsDXFValue(c, u"BYBLOCK")) {
        a->LineTypeMode = DWGMODE_ByBlock;
      } else if (IsDXFValue(c, u"BYLAYER")) {
        a->LineTypeMode = DWGMODE_ByLayer;
      } else {
        char16_t name[kDXFLineChars];
        a->LineTypeMode = DWGMODE_Explicit;
        a->LineType = FindDXFLineType(c, DecodeDXFText(c->Value, name));
      }
      return true;
    case 48: a->LineTypeScale = float(DXFValueReal(c)); return true;
    case 62: {
      const int64_t pen = std::llabs(int64_t(DXFValueInt(c)));
      if (pen == 256) {
        a->ColourMode = DWGMODE_ByLayer;
      } else if (pen == 0) {
        a->ColourMode = DWGMODE_ByBlock;
      } else {
        a->ColourMode = DWGMODE_Explicit;
        a->RGB = uint32_t(GetRGBFromVendrakPen(uint8_t(pen)));
      }
      return true;
    }
    case 370: SetDXFLineWeight(a, DXFValueInt(c)); return true;
    case 39: c->ThicknessSeen = DXFValueReal(c) != 0.0; return true;
    case 60: c->Invisible = (DXFValueInt(c) & 1) != 0; return true;
    case 420: c->TrueColour = int64_t(uint32_t(DXFValueInt(c)) & 0xFFFFFFu); return true;
    case 210: extrusion->x = DXFValueReal(c); return true;
    case 220: extrusion->y = DXFValueReal(c); return true;
    case 230: extrusion->z = DXFValueReal(c); return true;
    default: return false;
  }
}

// Sets x, y or z of point for the codes base, base + 10 and base + 20.
bool PointGroup(const DXFReadContext *c, int32_t base, sPoint *point) {
  if (c->Code == base) point->x = DXFValueReal(c);
  else if (c->Code == base + 10) point->y = DXFValueReal(c);
  else if (c->Code == base + 20) point->z = DXFValueReal(c);
  else return false;
  return true;
}

// What every reader does first: the attributes by layer and the counters.
DwgEntityAttribs *Started(DXFReadContext *c, DwgEntity *entity, int32_t *kindCounter) {
  DwgEntityAttribs *a = DwgEntityAttribsOf(entity);
  a->ColourMode = a->LineTypeMode = a->LineWeightMode = DWGMODE_ByLayer;
  ++*kindCounter;
  ++c->Entities;
  c->PaperSpace = false;
  c->WidthSeen = false;
  c->ThicknessSeen = false;
  c->Invisible = false;
  c->TrueColour = -1;
  return a;
}

// True while the entity read lies on the paper-space sheet of the ENTITIES section: the section takes it
// out again and counts it as paper space, nothing else.
bool OnPaperSheet(const DXFReadContext *c, const DwgEntity *container) {
  return c->PaperSpace && container && RecordHeader(container)->StructID == STRUCTID_DwgEntityView;
}

// The group loop of the plain readers: up to the next group 0, a group 1001 or an error; every group is
// offered to the common groups, then to kindGroup.
template <typename KindGroup>
void ReadGroups(DXFReadContext *c, DwgEntityAttribs *a, sPoint *extrusion, KindGroup kindGroup) {
  c->Code = -1;
  while (c->Code != 1001 && !c->Errors) {
    if (ReadDXFGroup(c) != 1 || c->Code == 0) break;
    if (!CommonGroup(c, a, extrusion)) kindGroup();
  }
}

// The end of every entity read: an invisible one is dropped, then the extrusion test; a true colour is
// the entity's own colour, and a thickness is reported. False when the entity was dropped.
template <typename Mirror>
bool Settle(DXFReadContext *c, DwgEntity *entity, const sPoint &extrusion, Mirror mirror) {
  const bool sheet = OnPaperSheet(c, entity->Parent);
  const Fate fate = c->Invisible ? Fate::Drop : FateOf(extrusion);
  if (fate == Fate::Drop) {
    DropDwgEntity(entity);
    --c->Entities;
    if (!sheet) {
      if (c->Invisible) CountDXFLost(c, u"invisible");
      else ++c->Extruded;
    }
    return false;
  }
  if (fate == Fate::Mirror) mirror();
  if (c->TrueColour >= 0) {
    DwgEntityAttribs *a = DwgEntityAttribsOf(entity);
    a->ColourMode = DWGMODE_Explicit;
    a->RGB = DXFSwapRedAndBlue(uint32_t(c->TrueColour));
  }
  if (c->ThicknessSeen && !sheet) CountDXFLost(c, u"thickness", false);
  return true;
}

// Seen from below (extrusion 0, 0, -1) the object's x and z axes point the other way.
void MirrorPLine(sPLine *pline) {
  for (sPLineVertex *v = pline->GetFirstVertex(); v; v = v->NextVertex()) {
    v->Point.x = -v->Point.x;
    v->Point.z = -v->Point.z;
    v->Bulge = -v->Bulge;
  }
}

// A plan polyline lies at its elevation: every vertex takes it as its z.
void SetElevation(sPLine *pline, double elevation) {
  for (sPLineVertex *v = pline->GetFirstVertex(); v; v = v->NextVertex()) v->Point.z = elevation;
}

// A polyline kept with a width: the drawing model has no room for widths, so the report counts it;
// a paper-space one in the ENTITIES section is counted as paper space instead.
void CountWidth(DXFReadContext *c, DwgEntity *container) {
  if (c->WidthSeen && !OnPaperSheet(c, container)) CountDXFLost(c, u"polyline width", false);
}

// The kinds whose records belong to the record before them: never counted as entities of their own.
bool IsPartRecord(const DXFReadContext *c) { return IsDXFValue(c, u"SEQEND") || IsDXFValue(c, u"VERTEX"); }

// Counts a record of a kind that is not read as lost (parts of a polyline excepted) and reads on.
void SkipRecord(DXFReadContext *c) {
  if (!IsPartRecord(c)) CountDXFLost(c, c->Value);
  ReadDXFGroup(c);
}

// Runs the reader of the kind the current group 0 names: 1 read, 0 read over as unsupported (a
// mesh), -1 not a kind that is read.
int32_t ReadKind(DXFReadContext *c, DwgEntity *container) {
  if (IsDXFValue(c, u"LINE")) return ReadDXFLine(c, container);
  if (IsDXFValue(c, u"LWPOLYLINE")) return ReadDXFLwPolyline(c, container);
  if (IsDXFValue(c, u"ARC")) return ReadDXFArc(c, container);
  if (IsDXFValue(c, u"CIRCLE")) return ReadDXFCircle(c, container);
  if (IsDXFValue(c, u"TEXT")) return ReadDXFText(c, container);
  if (IsDXFValue(c, u"INSERT")) return ReadDXFInsert(c, container);
  if (IsDXFValue(c, u"POINT")) return ReadDXFPoint(c, container);
  if (IsDXFValue(c, u"POLYLINE")) return ReadDXFPolyline(c, container);
  if (IsDXFValue(c, u"ELLIPSE")) return ReadDXFEllipse(c, container);
  return -1;
}

}  // namespace

void SetDXFLineWeight(DwgEntityAttribs *a, int32_t value) {
  if (value == -1) {
    a->LineWeightMode = DWGMODE_ByLayer;
  } else if (value == -2) {
    a->LineWeightMode = DWGMODE_ByBlock;
  } else {
    a->LineWeightMode = DWGMODE_Explicit;
    a->LineWeight = value == -3 ? 0 : uint16_t(value);
  }
}

// ---- Sections ----------------------------------------------------------------------------------------

int32_t ReadDXFEntitiesSection(DXFReadContext *c, DwgEntityView *world) {
  ReadDXFGroup(c);
  while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"ENDSEC")) {
    if (c->Code == 1001) {
      SkipDXFExtendedData(c);
      continue;
    }
    if (c->Code != 0) {
      ReadDXFGroup(c);
      continue;
    }
    // The last entity made in model space: a paper-space one read next is taken out again.
    DwgEntity *before = static_cast<DwgEntity *>(world->Entities.Tail);
    const int32_t read = ReadKind(c, &world->Entity);
    if (read < 0) {
      if (IsDXFValue(c, u"OSTRANEPATHDATA") || IsDXFValue(c, u"PELORINPATHDATA")) {
        ++c->OwnPaths;
        ReadDXFGroup(c);
      } else {
        SkipRecord(c);
      }
      continue;
    }
    if (read == 0 && !c->PaperSpace) continue;  // a polyline not kept, counted by its reader
    if (c->PaperSpace) {
      // Paper space holds the sheet (title block, view ports), not the design: not read into the model.
      // What the entity made (nothing when its reader dropped it) is taken out again.
      while (auto *made = static_cast<DwgEntity *>(world->Entities.Tail)) {
        if (made == before) break;
        // An insert waits for its block by name: it must not wait after it is gone.
        if (!c->InsertsRead.empty() && static_cast<void *>(c->InsertsRead.back()) == static_cast<void *>(made))
          c->InsertsRead.pop_back();
        DropDwgEntity(made);
        --c->Entities;
      }
      CountDXFLost(c, u"paper space");
      continue;
    }
    ++c->Supported;
  }
  return 1;
}

int32_t ReadDXFBlock(DXFReadContext *c) {
  DwgEntityBlock *block = NewDwgBlock(c->Drawing);
  if (!block) return ++c->Errors, 1;
  ++c->Blocks;
  // A block ends at its ENDBLK; a missing one ends with the section rather than taking what follows.
  auto ended = [c] { return IsDXFMarker(c, u"ENDBLK") || IsDXFMarker(c, u"ENDSEC"); };
  while (!c->Errors && !c->Cancelled) {
    if (ReadDXFGroup(c) != 1 || ended()) break;
    switch (c->Code) {
      case 1: CopyTosChar(SCHAR_TAG, &block->XrefPath, c->Value); break;
      case 2: {
        char16_t name[kDXFLineChars];
        CopyTosChar(SCHAR_TAG, &block->BlockName, DecodeDXFText(c->Value, name));
        break;
      }
      case 4: {
        char16_t text[kDXFLineChars];
        CopyTosChar(SCHAR_TAG, &block->Description, DecodeDXFText(c->Value, text));
        break;
      }
      case 10: block->OriginPoint.x = DXFValueReal(c); break;
      case 20: block->OriginPoint.y = DXFValueReal(c); break;
      case 30: block->OriginPoint.z = DXFValueReal(c); break;
      default: break;
    }
    if (c->Code != 0) continue;
    // The block's entities; a kind that is not read is counted as lost as in the ENTITIES section.
    while (!c->Errors && !c->Cancelled && !ended()) {
      if (c->Code == 1001) {
        SkipDXFExtendedData(c);
      } else if (c->Code != 0) {
        ReadDXFGroup(c);
      } else {
        if (ReadKind(c, &block->Entity) < 0) SkipRecord(c);
      }
    }
    break;
  }
  return 1;
}

// ---- Entity readers ----------------------------------------------------------------------------------

int32_t ReadDXFLine(DXFReadContext *c, DwgEntity *container) {
  DwgEntityLine *e = NewDwgLine(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Lines);
  sPoint extrusion{0.0, 0.0, 1.0};
  ReadGroups(c, a, &extrusion, [&] {
    const int32_t code = c->Code;
    if (PointGroup(c, 10, &e->StartPt)) return;
    if (code >= 11 && code <= 19) e->EndPt.x = DXFValueReal(c);
    else if (code >= 21 && code <= 29) e->EndPt.y = DXFValueReal(c);
    else if (code >= 31 && code <= 38) e->EndPt.z = DXFValueReal(c);  // 39 is the thickness
  });
  Settle(c, &e->Entity, extrusion, [] {});
  return 1;
}

int32_t ReadDXFPoint(DXFReadContext *c, DwgEntity *container) {
  DwgEntityPoint *e = NewDwgPoint(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Points);
  sPoint extrusion{0.0, 0.0, 1.0};
  ReadGroups(c, a, &extrusion, [&] { PointGroup(c, 10, &e->Center); });
  Settle(c, &e->Entity, extrusion, [] {});
  return 1;
}

int32_t ReadDXFCircle(DXFReadContext *c, DwgEntity *container) {
  DwgEntityCircle *e = NewDwgCircle(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Circles);
  sPoint extrusion{0.0, 0.0, 1.0};
  ReadGroups(c, a, &extrusion, [&] {
    if (!PointGroup(c, 10, &e->Center) && c->Code == 40) e->Radius = DXFValueReal(c);
  });
  Settle(c, &e->Entity, extrusion, [e] {
    e->Center.x = -e->Center.x;
    e->Center.z = -e->Center.z;
  });
  return 1;
}

int32_t ReadDXFArc(DXFReadContext *c, DwgEntity *container) {
  DwgEntityArc *e = NewDwgArc(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Arcs);
  sPoint extrusion{0.0, 0.0, 1.0};
  ReadGroups(c, a, &extrusion, [&] {
    if (PointGroup(c, 10, &e->Center)) return;
    if (c->Code == 40) e->Radius = DXFValueReal(c);
    else if (c->Code == 50) e->StartAngle = DXFRadians(DXFValueReal(c));
    else if (c->Code == 51) e->EndAngle = DXFRadians(DXFValueReal(c));
  });
  Settle(c, &e->Entity, extrusion, [e] {
    // The mirrored end points swap roles, so that the arc still runs anticlockwise.
    sPoint start, end;
    VectorEnd(&e->Center, e->Radius, e->StartAngle, &start);
    VectorEnd(&e->Center, e->Radius, e->EndAngle, &end);
    e->Center.x = -e->Center.x;
    e->Center.z = -e->Center.z;
    start.x = -start.x;
    end.x = -end.x;
    e->EndAngle = std::atan2(start.y - e->Center.y, start.x - e->Center.x);
    e->StartAngle = std::atan2(end.y - e->Center.y, end.x - e->Center.x);
  });
  return 1;
}

int32_t ReadDXFEllipse(DXFReadContext *c, DwgEntity *container) {
  DwgEntityEllipse *e = NewDwgEllipse(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Ellipses);
  sPoint extrusion{0.0, 0.0, 1.0};
  sPoint major{};
  ReadGroups(c, a, &extrusion, [&] {
    if (PointGroup(c, 10, &e->Center) || PointGroup(c, 11, &major)) return;
    if (c->Code == 40) e->MinorToMajorAxisRatio = DXFValueReal(c);
    else if (c->Code == 41) e->StartAngle = DXFValueReal(c);
    else if (c->Code == 42) e->EndAngle = DXFValueReal(c);
  });
  e->MajorAxisEndPt = sPoint{e->Center.x + major.x, e->Center.y + major.y, e->Center.z + major.z};
  Settle(c, &e->Entity, extrusion, [e] {
    // Seen from below the parameters run the other way; a whole ellipse is the same from both sides.
    const double sweep = std::fabs(e->EndAngle - e->StartAngle);
    const bool whole = sweep == 0.0 || std::fabs(sweep - GEN_TWO_PI) <= 1e-9 * GEN_TWO_PI;
    if (!whole) {
      const double start = e->StartAngle;
      e->StartAngle = -e->EndAngle;
      e->EndAngle = -start;
    }
  });
  return 1;
}

int32_t ReadDXFInsert(DXFReadContext *c, DwgEntity *container) {
  DwgEntityBlockInsert *e = NewDwgBlockInsert(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Inserts);
  sPoint extrusion{0.0, 0.0, 1.0};
  // An array insert (MINSERT): columns and rows, with their spacing in the insert's turned plane.
  int32_t columns = 1, rows = 1;
  double columnSpacing = 0.0, rowSpacing = 0.0;
  c->Code = -1;
  while (c->Code != 1001 && !c->Errors) {
    if (ReadDXFGroup(c) != 1 || c->Code == 0) break;
    if (!CommonGroup(c, a, &extrusion) && !PointGroup(c, 10, &e->InsertPoint)) {
      switch (c->Code) {
        case 2: {
          char16_t name[kDXFLineChars];
          CopyTosChar(SCHAR_TAG, &e->BlockName, DecodeDXFText(c->Value, name));
          break;
        }
        case 41: e->ScaleX = DXFValueReal(c); break;
        case 42: e->ScaleY = DXFValueReal(c); break;
        case 43: e->ScaleZ = DXFValueReal(c); break;
        case 50: e->RotationAngleXY = DXFRadians(DXFValueReal(c)); break;
        case 70: columns = DXFValueInt(c); break;
        case 71: rows = DXFValueInt(c); break;
        case 44: columnSpacing = DXFValueReal(c); break;
        case 45: rowSpacing = DXFValueReal(c); break;
        default: break;
      }
    }
    for (double *scale : {&e->ScaleX, &e->ScaleY, &e->ScaleZ})
      if (*scale == 0.0) *scale = 1.0;
  }
  for (double *scale : {&e->ScaleX, &e->ScaleY, &e->ScaleZ})
    if (*scale == 0.0) *scale = 1.0;
  // Seen from below, the block's x and z axes point the other way: the insert is the plan one mirrored
  // in x, its height and its depth (z scale) negated.
  const auto mirror = [](DwgEntityBlockInsert *in) {
    in->InsertPoint.x = -in->InsertPoint.x;
    in->InsertPoint.z = -in->InsertPoint.z;
    in->ScaleX = -in->ScaleX;
    in->ScaleZ = -in->ScaleZ;
    in->RotationAngleXY = -in->RotationAngleXY;
  };
  // The array's copies, as the insert was read (before the mirror); a spacing of 0 stacks its copies on
  // one another, so that direction holds one.
  if (columnSpacing == 0.0 || columns < 1) columns = 1;
  if (rowSpacing == 0.0 || rows < 1) rows = 1;
  const sPoint base = e->InsertPoint;
  const double rotation = e->RotationAngleXY;
  const bool sheet = OnPaperSheet(c, container);
  if (!Settle(c, &e->Entity, extrusion, [e, &mirror] { mirror(e); })) return 1;
  c->InsertsRead.push_back(e);
  if (sheet || (columns == 1 && rows == 1)) return 1;
  const bool mirrored = FateOf(extrusion) == Fate::Mirror;
  const double cs = std::cos(rotation), sn = std::sin(rotation);
  const int64_t copies = int64_t(columns) * rows - 1;
  if (copies > kMostArrayCopies - c->ArrayCopies) {
    // A made-up file must not fill the memory: the copies beyond the budget are reported.
    CountDXFLost(c, u"array insert copies", false);
  }
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = row == 0 ? 1 : 0; column < columns; ++column) {
      if (c->ArrayCopies >= kMostArrayCopies) return 1;
      DwgEntityBlockInsert *copy = NewDwgBlockInsert(container);
      if (!copy) return ++c->Errors, 1;
      ++c->ArrayCopies;
      ++c->Inserts;
      ++c->Entities;
      copy->Attribs = e->Attribs;
      if (e->BlockName) CopyTosChar(SCHAR_TAG, &copy->BlockName, sCharPtr(e->BlockName));
      const double x = column * columnSpacing, y = row * rowSpacing;
      copy->InsertPoint = sPoint{base.x + x * cs - y * sn, base.y + x * sn + y * cs, base.z};
      copy->ScaleX = e->ScaleX;
      copy->ScaleY = e->ScaleY;
      copy->ScaleZ = e->ScaleZ;
      copy->RotationAngleXY = e->RotationAngleXY;
      if (mirrored) {
        copy->InsertPoint.x = -copy->InsertPoint.x;
        copy->InsertPoint.z = -copy->InsertPoint.z;
      }
      c->InsertsRead.push_back(copy);
    }
  }
  return 1;
}

int32_t ReadDXFText(DXFReadContext *c, DwgEntity *container) {
  DwgEntityText *e = NewDwgText(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Texts);
  sPoint extrusion{0.0, 0.0, 1.0};
  e->WidthFactor = 1.0;
  ReadGroups(c, a, &extrusion, [&] {
    if (PointGroup(c, 10, &e->InsertPoint) || PointGroup(c, 11, &e->JustificationPoint)) return;
    switch (c->Code) {
      case 1: {
        char16_t text[kDXFLineChars];
        CopyTosChar(SCHAR_TAG, &e->Text, DecodeDXFText(c->Value, text));
        break;
      }
      case 7: {
        char16_t name[kDXFLineChars];
        e->Font = FindDXFFont(c, DecodeDXFText(c->Value, name));
        break;
      }
      case 40: e->Height = DXFValueReal(c); break;
      case 41: e->WidthFactor = DXFValueReal(c); break;
      case 50: e->Angle = DXFRadians(DXFValueReal(c)); break;
      case 51: e->ObliqueAngle = DXFRadians(DXFValueReal(c)); break;
      case 70: e->StandardFlags = uint32_t(DXFValueInt(c)); break;
      case 71: {
        const int32_t flags = DXFValueInt(c);
        e->Backwards = uint32_t(flags & 2);
        e->UpsideDown = uint32_t(flags & 4);
        break;
      }
      case 72: e->HorizontalAlignment = uint32_t(DXFValueInt(c)); break;
      case 73: e->VerticalAlignment = uint32_t(DXFValueInt(c)); break;
      default: break;
    }
  });
  Settle(c, &e->Entity, extrusion, [e] {
    e->InsertPoint.x = -e->InsertPoint.x;
    e->InsertPoint.z = -e->InsertPoint.z;
    e->JustificationPoint.x = -e->JustificationPoint.x;
    e->JustificationPoint.z = -e->JustificationPoint.z;
    e->Angle = -e->Angle;
    // Left and right change places about the world point the text is anchored at: a text on its baseline
    // anchored by its insertion point left (0) is anchored right by its alignment point now, and the other
    // way round; an aligned or fitted text (3, 5) runs from its other point now.
    const bool baseline = e->VerticalAlignment == 0;
    if (e->HorizontalAlignment == 0) {
      e->HorizontalAlignment = 2;
      if (baseline) e->JustificationPoint = e->InsertPoint;
    } else if (e->HorizontalAlignment == 2) {
      e->HorizontalAlignment = 0;
      if (baseline) e->InsertPoint = e->JustificationPoint;
    } else if (e->HorizontalAlignment == 3 || e->HorizontalAlignment == 5) {
      std::swap(e->InsertPoint, e->JustificationPoint);
    }
  });
  return 1;
}

int32_t ReadDXFLwPolyline(DXFReadContext *c, DwgEntity *container) {
  DwgEntityPLine *e = NewDwgPLine(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Polylines);
  sPoint extrusion{0.0, 0.0, 1.0};
  sPLineVertex *last = nullptr;
  bool elevated = false;
  double elevation = 0.0;
  // Extended data does not end this record: its groups are read over here.
  c->Code = -1;
  while (!c->Errors) {
    if (ReadDXFGroup(c) != 1 || c->Code == 0) break;
    if (CommonGroup(c, a, &extrusion)) continue;
    switch (c->Code) {
      case 10:
        last = e->PLine.Add(DXFValueReal(c), 0.0, 0.0, 0.0, 0, nullptr);
        if (!last) ++c->Errors;
        break;
      case 20: if (last) last->Point.y = DXFValueReal(c); break;
      case 30: if (last) last->Point.z = DXFValueReal(c); break;
      case 42: if (last) last->Bulge = DXFValueReal(c); break;
      case 70: e->PLine.Closed = (DXFValueInt(c) & 1) ? 1 : 0; break;
      case 38:
        elevated = true;
        elevation = DXFValueReal(c);
        break;
      case 40: case 41: case 43: if (DXFValueReal(c) != 0.0) c->WidthSeen = true; break;
      // The vertex count sizes the polyline's first pool block (bounded there), so that a short
      // polyline takes its own few slots rather than a block of 180.
      case 90: ReservesPLineVertices(&e->PLine, DXFValueInt(c), __FILE__, __LINE__); break;
      default: break;
    }
  }
  if (elevated) SetElevation(&e->PLine, elevation);
  if (Settle(c, &e->Entity, extrusion, [e] { MirrorPLine(&e->PLine); })) CountWidth(c, container);
  return 1;
}

int32_t ReadDXFPolyline(DXFReadContext *c, DwgEntity *container) {
  DwgEntityPLine *e = NewDwgPLine(container);
  if (!e) return ++c->Errors, 1;
  DwgEntityAttribs *a = Started(c, &e->Entity, &c->Polylines);
  sPoint extrusion{0.0, 0.0, 1.0};
  int32_t flags = 0;
  sPoint elevation{};  // its z is the height of a plan polyline
  // The header, up to its first VERTEX (or its SEQEND, or whatever record follows a broken one).
  c->Code = -1;
  while (!c->Errors) {
    if (ReadDXFGroup(c) != 1 || c->Code == 0) break;
    if (CommonGroup(c, a, &extrusion) || PointGroup(c, 10, &elevation)) continue;
    if (c->Code == 70) flags = DXFValueInt(c);
    else if ((c->Code == 40 || c->Code == 41) && DXFValueReal(c) != 0.0) c->WidthSeen = true;
  }
  e->PLine.Closed = (flags & 1) ? 1 : 0;
  const bool mesh = (flags & (16 | 64)) != 0;
  while (!c->Errors && IsDXFMarker(c, u"VERTEX")) {
    sPoint point{};
    double bulge = 0.0;
    int32_t vertexFlags = 0;
    c->Code = -1;
    while (ReadDXFGroup(c) == 1 && c->Code != 0) {
      if (PointGroup(c, 10, &point)) continue;
      if (c->Code == 42) bulge = DXFValueReal(c);
      else if (c->Code == 70) vertexFlags = DXFValueInt(c);
      else if ((c->Code == 40 || c->Code == 41) && DXFValueReal(c) != 0.0) c->WidthSeen = true;
    }
    if (c->Errors || mesh || (vertexFlags & 16)) continue;  // spline frame points are no vertices
    if (!e->PLine.Add(&point, bulge, 0, 0, nullptr)) ++c->Errors;
  }
  // A mesh is not kept, nor a polyline left without a vertex: a spline-fit one whose file holds only its
  // frame (the curve's points were not written) draws nothing here.
  if (mesh || !e->PLine.GetFirstVertex()) {
    if (!OnPaperSheet(c, container))
      CountDXFLost(c, mesh ? u"POLYLINE" : (flags & 4) ? u"POLYLINE spline frame" : u"POLYLINE without vertices");
    DropDwgEntity(&e->Entity);
    --c->Polylines;
    --c->Entities;
    return 0;
  }
  // A plan polyline (not flagged 3D) lies at the elevation of its header point.
  if (!(flags & 8)) SetElevation(&e->PLine, elevation.z);
  if (Settle(c, &e->Entity, extrusion, [e] { MirrorPLine(&e->PLine); })) CountWidth(c, container);
  return 1;
}
