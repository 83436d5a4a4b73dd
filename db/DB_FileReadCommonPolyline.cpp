/*
** The polyline form of the stream layer and the Lines form (a count and that many polylines).
**
** "Details" carries what the vertices hold: 0x1 closed, 0x100 bulges, 0x200 a z per vertex, 0x400 one
** z shared by all ("CommonZ"), 0x800 and 0x1000 the vertices' two tags. Data older than 90001 stored
** bulges and z always and "Details" only as a closed flag; data older than 92500 had no tags.
*/
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DWGENTS.h"

namespace {

constexpr int64_t kPolylineDetailsFrom = 90001;
constexpr int64_t kPolylineUserDataFrom = 92500;

enum PolylineDetails : int32_t {
  PLINE_Closed = 0x1,
  PLINE_Bulges = 0x100,
  PLINE_VertexZ = 0x200,
  PLINE_CommonZ = 0x400,
  PLINE_UserData1 = 0x800,
  PLINE_UserData2 = 0x1000,
};

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// Reads one polyline into a new record of the struct id and appends it to list when the read succeeded.
void ReadLineRecord(ReadStreamDetails *stream, const char16_t *name, LinkedList *list, int32_t structId) {
  const bool plain = structId == STRUCTID_sPLine;
  const int32_t size = plain ? int32_t(sizeof(sPLineRecord)) : int32_t(sizeof(DwgEntityPLine));
  void *record = ALLOCATE_RECORD(plain ? STRUCTID_sPLine : STRUCTID_DwgEntityPLine, size);
  if (!record) {
    stream->Status = STREAM_Error;
    return;
  }
  sPLine *polyline = plain ? &static_cast<sPLineRecord *>(record)->PLine : &static_cast<DwgEntityPLine *>(record)->PLine;
  if (Ok(ReadsPLineFromStream(stream, name, polyline))) {
    AddToLList(record, list);
  } else {
    DropsPLineVertexList(polyline);
    RELEASE_RECORD(record);
  }
}

}  // namespace

int32_t WritesPLineToStream(WriteStreamDetails *stream, const char16_t *, const sPLine *polyline, bool userData) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!polyline) return stream->Status = STREAM_Error;
  const sPLineVertex *first = polyline->GetFirstVertex();
  const double commonZ = first ? first->Point.z : 0.0;
  bool allZEqual = true, allBulgesZero = true, user1 = false, user2 = false;
  for (const sPLineVertex *v = first; v; v = v->NextVertex()) {
    if (!(v->Point.z == commonZ)) allZEqual = false;  // a NaN counts as different
    if (v->Bulge != 0.0) allBulgesZero = false;
    if (userData && v->Tag1 != 0) user1 = true;
    if (userData && v->Tag2 != 0) user2 = true;
  }
  int32_t details = polyline->Closed ? PLINE_Closed : 0;
  if (user1) details |= PLINE_UserData1;
  if (user2) details |= PLINE_UserData2;
  if (!allBulgesZero) details |= PLINE_Bulges;
  if (!allZEqual) {
    details |= PLINE_VertexZ;
  } else if (commonZ != 0.0) {
    details |= PLINE_CommonZ;
  }
  WriteLongToStream(stream, u"Details", details);
  if (details & PLINE_CommonZ) WriteDistanceToStream(stream, u"CommonZ", commonZ);
  WriteLongToStream(stream, u"Vertexes", polyline->Vertexes());
  for (const sPLineVertex *v = first; v && Ok(stream->Status); v = v->NextVertex()) {
    WriteDistanceToStream(stream, u"x", v->Point.x);
    WriteDistanceToStream(stream, u"y", v->Point.y);
    if (details & PLINE_VertexZ) WriteDistanceToStream(stream, u"z", v->Point.z);
    if (details & PLINE_Bulges) WriteDoubleToStream(stream, u"Bulge", v->Bulge);
    if (details & PLINE_UserData1) WriteShortToStream(stream, u"UserData1", uint16_t(v->Tag1));
    if (details & PLINE_UserData2) WriteShortToStream(stream, u"UserData2", uint16_t(v->Tag2));
  }
  return stream->Status;
}

int32_t ReadsPLineFromStream(ReadStreamDetails *stream, const char16_t *, sPLine *polyline) {
  if (!Ok(stream->Status)) return stream->Status;
  sPLine scratch;
  sPLine *target = polyline ? polyline : &scratch;
  const int64_t version = StreamDataVersion(stream);
  int32_t details = 0;
  if (!Ok(ReadLongFromStream(stream, u"Details", &details))) return stream->Status;
  uint8_t closed = 0;
  bool bulges = true, vertexZ = true, user1 = false, user2 = false;
  double commonZ = 0.0;
  if (version >= kPolylineDetailsFrom) {
    closed = (details & PLINE_Closed) ? 1 : 0;
    bulges = (details & PLINE_Bulges) != 0;
    vertexZ = (details & PLINE_VertexZ) != 0;
    if (!vertexZ && (details & PLINE_CommonZ)) ReadDistanceFromStream(stream, u"CommonZ", &commonZ);
    if (version >= kPolylineUserDataFrom) {
      user1 = (details & PLINE_UserData1) != 0;
      user2 = (details & PLINE_UserData2) != 0;
    }
  } else {
    closed = details != 0 ? 1 : 0;
  }
  int32_t count = 0;
  ReadLongFromStream(stream, u"Vertexes", &count);
  // A negative count, or one beyond what the data can hold, is damaged data; otherwise the vertices
  // end with the data, one per stored vertex.
  if (Ok(stream->Status) && !StreamCountFits(stream, count)) stream->Status = STREAM_Error;
  // A drawing of many short polylines then takes a few slots for each, not a block of 180.
  if (Ok(stream->Status)) ReservesPLineVertices(target, count, __FILE__, __LINE__);
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    double x = 0.0, y = 0.0, z = commonZ, bulge = 0.0;
    uint16_t tag1 = 0, tag2 = 0;
    ReadDistanceFromStream(stream, u"x", &x);
    ReadDistanceFromStream(stream, u"y", &y);
    if (vertexZ) ReadDistanceFromStream(stream, u"z", &z);
    if (bulges) ReadDoubleFromStream(stream, u"Bulge", &bulge);
    if (user1) ReadShortFromStream(stream, u"UserData1", &tag1);
    if (user2) ReadShortFromStream(stream, u"UserData2", &tag2);
    if (!Ok(stream->Status)) break;
    if (!target->Add(x, y, z, bulge, int16_t(tag1), int16_t(tag2), nullptr)) stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) target->Closed = closed;
  if (target == &scratch) DropsPLineVertexList(&scratch);
  return stream->Status;
}

int32_t WriteLinesToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list) {
  if (!Ok(stream->Status) || !list) return stream->Status;
  WriteLongToStream(stream, u"Lines", CountLListElements(list));
  for (auto *record = static_cast<const DwgEntityPLine *>(list->Head); record && Ok(stream->Status);
       record = NextRecord(record)) {
    // Only polyline entities have the form; anything else would leave the count wrong.
    if (record->Entity.Header.StructID != STRUCTID_DwgEntityPLine) return stream->Status = STREAM_Error;
    WritesPLineToStream(stream, name, &record->PLine, false);
  }
  return stream->Status;
}

int32_t ReadLinesFromStream(ReadStreamDetails *stream, const char16_t *name, LinkedList *list, int32_t structId) {
  if (!Ok(stream->Status) || !list) return stream->Status;
  if (structId != STRUCTID_sPLine && structId != 0 && structId != STRUCTID_DwgEntityPLine) return stream->Status;
  int32_t count = 0;
  if (!Ok(ReadLongFromStream(stream, u"Lines", &count))) return stream->Status;
  if (!StreamCountFits(stream, count)) return stream->Status = STREAM_Error;
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) ReadLineRecord(stream, name, list, structId);
  return stream->Status;
}
