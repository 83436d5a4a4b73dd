/*
** Report drawing of paths (see RPT_DRAW.h).
*/
#include "rpt/RPT_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "drv/DRV_PATH.h"

double ReportDistanceFactor(const PathHeader *path) {
  const double factor = path ? path->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return factor != 0.0 ? factor : 1.0;
}

PathHeader *ReportContextPath(const DoFuncData *context) {
  if (!context || !context->CurrentObject) return nullptr;
  if (RecordHeader(context->CurrentObject)->StructID != STRUCTID_PathHeader) return nullptr;
  return static_cast<PathHeader *>(context->CurrentObject);
}

int32_t DrawReportLine(DoFuncData *context, const sPoint *a, const sPoint *b) {
  if (!context || context->Aborted) return 0;
  if (!a || !b) return -1;
  sPLine line;
  if (!line.Add(a, 0.0, 0, 0, nullptr) || !line.Add(b, 0.0, 0, 0, nullptr)) {
    DropsPLineVertexList(&line);
    return -1;
  }
  sPLine *current = context->Polyline;
  const int32_t offset = context->OffsetLines;
  context->Polyline = &line;
  context->Filled = 0;
  context->OffsetLines = 0;
  context->Closed = 0;
  context->Kind = DOFUNC_Polyline;
  ++context->LineCounter;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  context->Polyline = current;
  context->OffsetLines = offset;
  DropsPLineVertexList(&line);
  return status;
}
