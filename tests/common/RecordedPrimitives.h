// The primitives a drawing walk hands to its context's callback, kept in order so that a test asserts
// on what was drawn: kind, the attributes' colour (-1 without attributes), closed and fill flags, the
// polyline's points, the text with its two alignment points, height and width, the grip flag, the unit
// number, the circle or arc (centre, radius; an arc's angles and its start, middle and end points) or
// the text's rotation; the element code, the attributes' type (0 without attributes), the construction
// flag and the layer name the context's layer-name callback gives (empty without one). A test can make the callback set the
// context's stop flag once a given number of primitives was recorded (StopRecordingAfter).
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"

#include <string>
#include <vector>

struct RecordedPrimitive {
  int32_t kind;
  int32_t colour;
  int32_t closed;
  int32_t filled;
  std::vector<sPoint> points;
  std::u16string text;
  sPoint position;
  sPoint corner;
  double height;
  double width;
  int32_t gripFlag;
  int32_t unitNumber = 0;
  sPoint centre{};
  double radius = 0.0;
  double rotation = 0.0;
  double startAngle = 0.0;
  double endAngle = 0.0;
  sPoint arcPoints[3]{};  // start, middle, end
  int32_t element = 0;
  int32_t attribType = 0;
  int32_t construction = 0;
  std::u16string layer{};
};

inline std::vector<RecordedPrimitive> &RecordedPrimitives() {
  static std::vector<RecordedPrimitive> primitives;
  return primitives;
}
// After this many primitives (in total, counted by RecordedPrimitives) the callback sets Aborted; a
// negative value never stops.
inline int32_t &StopRecordingAfter() {
  static int32_t count = -1;
  return count;
}

// The callback: records the primitive, marks it used and goes on; leaves the fill flag as it found it.
inline int32_t RecordPrimitive(DoFuncData *c) {
  RecordedPrimitive p{c->Kind, c->Attributes ? c->Attributes->Colour : -1, c->Closed, c->Filled, {}, {}, {}, {}, 0, 0,
                      c->DrawingGrips};
  if (c->Kind == DOFUNC_Polyline)
    for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->NextVertex()) p.points.push_back(v->Point);
  if (c->Kind == DOFUNC_Text) {
    p.text = c->Text;
    p.position = c->TextPosition;
    p.corner = c->TextCorner;
    p.height = c->TextHeight;
    p.width = c->TextWidth;
  }
  p.unitNumber = c->UnitNumber;
  if (c->Kind == DOFUNC_Circle) {
    p.centre = c->CircleCentre;
    p.radius = c->CircleRadius;
  }
  if (c->Kind == DOFUNC_Arc) {
    p.centre = c->ArcCentre;
    p.radius = c->ArcRadius;
    p.startAngle = c->ArcStartAngle;
    p.endAngle = c->ArcEndAngle;
    p.arcPoints[0] = c->ArcStartPoint;
    p.arcPoints[1] = c->ArcMidPoint;
    p.arcPoints[2] = c->ArcEndPoint;
  }
  if (c->Kind == DOFUNC_Text) p.rotation = c->TextRotation;
  p.element = c->ElementCode;
  p.attribType = c->Attributes ? c->Attributes->AttribTypeID : 0;
  p.construction = c->ConstructionGeometry;
  if (c->LayerName) {
    char16_t name[kDoFuncLayerNameChars] = {};
    c->LayerName(c, name, kDoFuncLayerNameChars);
    p.layer = name;
  }
  RecordedPrimitives().push_back(p);
  c->Kind = 0;
  if (StopRecordingAfter() >= 0 && int32_t(RecordedPrimitives().size()) >= StopRecordingAfter()) {
    c->Aborted = 1;
    return 0;
  }
  return 1;
}
