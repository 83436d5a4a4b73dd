/*
** One walk of an engine entity's primitives, as the DXF writer will make it: every layer the primitives
** name is made in the drawing (the writer only finds layers), and the plan box of the swept envelopes among
** them is measured, so that the example programs can frame their pictures on the envelopes.
*/
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"

#include <algorithm>
#include <vector>

// What one walk gathers: the envelope attributes to measure and the plan box of their primitives.
struct LayerWalk {
  std::vector<const EntityAttribDetails *> envelopes;  // the envelope attributes of every direction
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  bool measured = false;
};

// The envelope attributes of the path's reports (both directions of every outline and chassis sub-report).
inline std::vector<const EntityAttribDetails *> EnvelopeAttributes(PathHeader *path) {
  std::vector<const EntityAttribDetails *> out;
  for (auto *report = static_cast<MainReport *>(path->MainReports.Head); report; report = NextRecord(report))
    for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s; s = NextRecord(s))
      if (const SubReportEnvelopes *e = SubReportEnvelopeDetails(s))
        for (const EntityAttribDetails &a : e->EnvelopeAttributes.Attribute) out.push_back(&a);
  return out;
}

inline int32_t MakeLayerAndMeasure(DoFuncData *context) {
  auto *walk = static_cast<LayerWalk *>(context->CallbackData);
  const bool envelope =
      std::find(walk->envelopes.begin(), walk->envelopes.end(), context->Attributes) != walk->envelopes.end();
  DwgEntity *made = ExplodeExternalPrimitive(context, 1, 0);
  if (!made) return 1;
  double x0, y0, x1, y1;
  if (envelope && CalcDwgEntityListExtents(made, 1, &x0, &y0, &x1, &y1) == 1) {
    if (!walk->measured) walk->minX = x0, walk->minY = y0, walk->maxX = x1, walk->maxY = y1;
    walk->minX = std::min(walk->minX, x0), walk->minY = std::min(walk->minY, y0);
    walk->maxX = std::max(walk->maxX, x1), walk->maxY = std::max(walk->maxY, y1);
    walk->measured = true;
  }
  DropDwgEntity(made);
  return 1;
}

// Walks an engine entity of any kind once; false when its kind cannot draw.
inline bool MakeLayersAndMeasure(DwgExternalEntity *entity, LayerWalk *walk) {
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(&entity->Entity);
  if (!kind || !kind->DrawWithCallback) return false;
  return kind->DrawWithCallback(walk, entity->Entity.Parent, entity, MakeLayerAndMeasure) == 1;
}

// The same for a path entity, whose swept envelopes are measured.
inline bool MakeLayersAndMeasureEnvelope(DwgExternalEntity *entity, LayerWalk *walk) {
  walk->envelopes = EnvelopeAttributes(static_cast<PathHeader *>(entity->MelbrinCadEntity));
  return MakeLayersAndMeasure(entity, walk);
}
