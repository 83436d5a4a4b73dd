// A drawing context that records every primitive it is handed (kind, points, closed and fill flags,
// colour, the current style attribute's id, arc and circle geometry, texts), for the junction drawing and
// head-up display tests.
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_styles.h"

#include <memory>
#include <string>
#include <vector>

// One primitive as the context handed it on.
struct Prim {
  int32_t kind = 0;
  std::vector<sPoint> points;  // polyline vertices; arc start, mid, end; circle centre
  bool closed = false, filled = false;
  int32_t colour = 0;
  int32_t style = 0;  // the id of the current style attribute, 0 for none
  double radius = 0.0;  // arcs and circles; the height of a text
  sPoint centre{};
  std::u16string text;
  double rotation = 0.0;
};

struct Recorder {
  static std::vector<Prim> &Prims() {
    static std::vector<Prim> prims;
    return prims;
  }
  static int32_t Callback(DoFuncData *c) {
    Prim p;
    p.kind = c->Kind;
    p.filled = c->Filled != 0;
    p.colour = c->Attributes ? c->Attributes->Colour : -1;
    p.style = c->CurrentStyle ? static_cast<StyleAttrib *>(c->CurrentStyle)->ID : 0;
    if (c->Kind == DOFUNC_Polyline && c->Polyline) {
      for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->Next) p.points.push_back(v->Point);
      p.closed = c->Closed != 0;
    } else if (c->Kind == DOFUNC_Arc) {
      p.points = {c->ArcStartPoint, c->ArcMidPoint, c->ArcEndPoint};
      p.centre = c->ArcCentre;
      p.radius = c->ArcRadius;
    } else if (c->Kind == DOFUNC_Circle) {
      p.centre = c->CircleCentre;
      p.radius = c->CircleRadius;
    } else if (c->Kind == DOFUNC_Text) {
      p.points = {c->TextPosition, c->TextCorner};
      p.text = c->Text ? c->Text : u"";
      p.rotation = c->TextRotation;
      p.radius = c->TextHeight;
    }
    Prims().push_back(p);
    c->Kind = 0;
    return 1;
  }
};

inline DoFuncData *NewContext() {
  static DoFuncData *context = nullptr;
  delete context;
  context = new DoFuncData{};
  context->Callback = &Recorder::Callback;
  Recorder::Prims().clear();
  return context;
}

inline std::vector<Prim> OfKind(int32_t kind) {
  std::vector<Prim> out;
  for (const Prim &p : Recorder::Prims())
    if (p.kind == kind) out.push_back(p);
  return out;
}

