/*
** Records of the engine's own drawing model: the common head of every drawing-model record, the
** display attributes of an entity, and the polyline entity DwgEntityPLine (834).
**
** Only what the polyline code needs is defined so far; the drawing, layer and line-type records are
** declared and completed by the drawing model itself. Every record starts with a StructHeader and is
** chained in LinkedLists through it. The polyline entity embeds its sPLine as a plain value: dropping
** the entity must release the vertices (DropsPLineVertexList).
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DwgEntityDrawing;
struct DwgLayer;
struct DwgLineType;

// The common head of every drawing-model record (struct id 802 names it; never allocated alone).
struct DwgEntity {
  StructHeader Header;
  uint16_t UndoTag;              // (undo command number << 2) | action on undo records; 0 on live ones
  uint16_t UsedFlag;             // the "used" mark; on undo records the id of the command that made them
  DwgEntity *UndoTarget;         // on undo records, the live record they stand for
  DwgEntityDrawing *Drawing;     // the drawing the record belongs to (a drawing points to itself)
  DwgEntity *Parent;             // the container whose entity list holds the record; null for tables
};
static_assert(sizeof(DwgEntity) == 96, "DwgEntity head is 96 bytes");

// Display attributes of an entity (struct id 803 names them; part of every entity).
struct DwgEntityAttribs {
  uint16_t ReactorID;       // the number by which the stream form refers to the entity
  uint16_t ImportedData;    // non-zero for an entity from an imported drawing
  uint16_t ColourMode;      // 0 explicit, 1 BYBLOCK, 2 BYLAYER
  uint16_t LineTypeMode;    // as ColourMode
  uint16_t LineWeightMode;  // as ColourMode
  DwgLayer *Layer;
  uint32_t RGB;             // explicit colour 0x00BBGGRR
  DwgLineType *LineType;
  uint16_t LineWeight;      // explicit host line weight
  float LineTypeScale;      // 1.0 normally
};
static_assert(sizeof(DwgEntityAttribs) == 48, "DwgEntityAttribs is 48 bytes");

// A polyline entity (struct id 834).
struct DwgEntityPLine {
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPLine PLine;
  double MinX;  // plan extents, filled by the drawing model's extents pass
  double MinY;
  double MaxX;
  double MaxY;
};
static_assert(offsetof(DwgEntityPLine, Attribs) == 96);
static_assert(offsetof(DwgEntityPLine, PLine) == 144);
static_assert(offsetof(DwgEntityPLine, MinX) == 192);
static_assert(sizeof(DwgEntityPLine) == 224, "DwgEntityPLine is 224 bytes");
