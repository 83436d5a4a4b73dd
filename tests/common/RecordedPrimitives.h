// The primitives a drawing walk hands to its context's callback, kept in order so that a test asserts
// on what was drawn: kind, the attributes' colour (-1 without attributes), closed and fill flags, the
// polyline's points, the text with its two alignment points, height and width, and the grip flag.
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
};

inline std::vector<RecordedPrimitive> &RecordedPrimitives() {
  static std::vector<RecordedPrimitive> primitives;
  return primitives;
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
  RecordedPrimitives().push_back(p);
  c->Kind = 0;
  return 1;
}
