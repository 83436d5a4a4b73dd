/*
** Drawing-data extraction of the full host (see VRX_Extract.h).
*/
#include "HOST/VRX/VRX_Extract.h"

#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/ExtractedData.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The limit and the cut differ by one, so CutText is not a plain clamp: 250 characters come back
// whole, while 251 come back as 249. Changing one constant without the other moves that gap.
constexpr size_t kLongestWholeText = 250;  // a longer text keeps kCutTextLength characters
constexpr size_t kCutTextLength = 249;
// Taken from the contents before CutText runs. The line breaks go in only after both cuts, and
// each one puts two characters in place of one, so a stored multi-line text can end up longer than
// 250 characters.
constexpr size_t kMultiLineTextTaken = 500;
constexpr double kLineSpacing = 1.4;  // text heights from one line of a multi-line text to the next
// Serves a scale of 0 and also any scale whose product is negative, infinite or not a number.
constexpr double kDefaultCurveStep = 15.0;
// Bounds the sampling loop, so a long curve with a small step cannot fill memory. With its start
// and end points a sampled record holds at most 502 vertices.
constexpr int32_t kMostCurveSamples = 500;

std::u16string CutText(std::u16string text) {
  if (text.size() > kLongestWholeText) text.resize(kCutTextLength);
  return text;
}

// The display attributes of the entity records made here, which all carry them right after the head.
static_assert(offsetof(DwgEntityText, Attribs) == sizeof(DwgEntity) &&
              offsetof(DwgEntityPLine, Attribs) == sizeof(DwgEntity) &&
              offsetof(DwgEntityCircle, Attribs) == sizeof(DwgEntity) &&
              offsetof(DwgEntityArc, Attribs) == sizeof(DwgEntity));
// Takes an untyped record because _impReadDrawingFile sets the layer on entities without knowing
// their kind. It is right only for the record types named in the assertion above; a new kind of
// record has to be added there before it may pass through here.
DwgEntityAttribs *AttribsOf(void *record) {
  return reinterpret_cast<DwgEntityAttribs *>(static_cast<char *>(record) + sizeof(DwgEntity));
}

// A zeroed record of the drawing model, by layer in colour, line type and weight; null when the engine
// gives no memory.
template <typename T>
T *NewRecord(int16_t structID) {
  // The size comes from T and the ID from the caller, and nothing here checks that the two belong
  // together, so each call must name the ID of its own T.
  T *record = static_cast<T *>(AllocateMemory(structID, int32_t(sizeof(T)), __FILE__, __LINE__));
  if (!record) return nullptr;
  DwgEntityAttribs *attribs = AttribsOf(record);
  attribs->ColourMode = attribs->LineTypeMode = attribs->LineWeightMode = DWGMODE_ByLayer;
  // The record starts zeroed, so the scale needs an explicit 1 or it would stay 0.
  attribs->LineTypeScale = 1.0f;
  return record;
}

// Frees a layer record made here with its name.
void DropLayerRecord(DwgLayer *layer) {
  // The name is a block of its own, reachable only through the layer, so it has to go first.
  ReleaseMemory(layer->LayerName, __FILE__, __LINE__);
  ReleaseMemory(layer, __FILE__, __LINE__);
}

// A null record leaves the list as it is. Head and tail are passed on as addresses because adding
// the first record has to change both of the caller's fields.
void Append(void *record, void **head, void **tail) {
  if (record) AddToList(record, static_cast<void *>(head), static_cast<void *>(tail));
}

sPoint Point(const VdGePoint3d &p) { return sPoint{p.x, p.y, p.z}; }

// When no record can be made the text is dropped without a sign to the caller, and the extraction
// goes on with the next entity.
void AppendText(const std::u16string &text, const VdGePoint3d &at, double height, double rotation, void **head,
                void **tail) {
  auto *record = NewRecord<DwgEntityText>(STRUCTID_DwgEntityText);
  if (!record) return;
  // Set ahead of the test for an empty text, so a record without text has its width factor too.
  record->WidthFactor = 1.0;
  // An empty text stays in the list as a record without text, point or sizes.
  if (!text.empty()) {
    CopyTosChar(__FILE__, __LINE__, &record->Text, text.c_str());
    record->InsertPoint = record->JustificationPoint = Point(at);
    record->Height = height;
    record->Angle = rotation;
  }
  Append(record, head, tail);
}

// A polyline record holding the points, each with its bulge; closed when asked and a vertex was taken.
DwgEntityPLine *AppendPolyline(const std::vector<std::pair<VdGePoint3d, double>> &points, bool closed, void **head,
                               void **tail) {
  // One path for several kinds: a line arrives here as two points, a drawing point as one, and the
  // polylines with as many as they have.
  auto *record = NewRecord<DwgEntityPLine>(STRUCTID_DwgEntityPLine);
  if (!record) return nullptr;
  for (const auto &[point, bulge] : points) {
    // A vertex that cannot be made ends the loop but not the record: the vertices taken so far are
    // still appended to the list as a shorter polyline.
    sPLineVertex *vertex = NewsPLineVertex(&record->PLine, __FILE__, __LINE__);
    if (!vertex) break;
    vertex->Point = Point(point);
    vertex->Bulge = bulge;
  }
  record->PLine.Closed = closed && record->PLine.Vertices.Head ? 1 : 0;
  Append(record, head, tail);
  return record;
}

// The handle given out for an opened file is the database pointer itself behind a void pointer. A
// null handle stays null, which the callers test; any other pointer must come from
// _impOpenDrawingFileForDataExtraction.
VdDbDatabase *DatabaseOfFile(void *file) { return static_cast<VdDbDatabase *>(file); }

}  // namespace

// ---- helpers of the entity kinds --------------------------------------------------------------------

std::u16string MultiLineTextForDrawingModel(const std::u16string &contents, double actualHeight, double textHeight) {
  // With text height 2.5 and actual height 10.5 this gives 10.5 / 2.5 / 1.4 = 3 lines; with actual
  // height 5 it gives about 1.43, which the floor below makes 1. A text height of zero or less
  // counts as one line, so nothing is divided by zero.
  double lines = textHeight > 0 ? actualHeight / textHeight / kLineSpacing : 1.0;
  // A text whose height is a whole number of lines counts them all, whatever the rounding of the
  // division: 4.2 text heights are 3 lines at every text height.
  constexpr double kWholeLineTolerance = 1e-9;
  // A quotient that is infinite or not a number becomes one line here. Without this a NaN would
  // pass the test below and reach the cast to size_t, which is undefined for it.
  lines = std::isfinite(lines) ? std::floor(lines + kWholeLineTolerance) : 1.0;
  if (lines <= 1) return CutText(contents);
  std::u16string text = CutText(contents.substr(0, kMultiLineTextTaken));
  // Measured before any break goes in, so all break positions refer to the unbroken text.
  const size_t length = text.size();
  // At most one break per character: a tiny text height cannot ask for more.
  const size_t n = size_t(std::min(lines, double(std::max<size_t>(length, 1))));
  // Runs from the last break to the first, because each replacement lengthens the text by one and
  // would shift the positions behind it. n is at least 1, so n - 1 cannot wrap; at n = 1, as for
  // empty contents, the loop does not run.
  for (size_t k = n - 1; k >= 1; --k) {
    // The division is a whole-number one and the last line takes the remainder: 32 characters in 3
    // lines give a step of 10, so breaks are sought near 20 and then near 10.
    const size_t position = k * (length / n);
    // The result points into the text, so it is turned into an index before the replacement can
    // move the buffer. When it does not point at a blank, this break is left out rather than
    // overwriting a letter.
    const char16_t *found = FindClosestSpace(text.c_str(), text.c_str() + std::min(position, length));
    if (*found == u' ') text.replace(size_t(found - text.c_str()), 1, u"\r\n");
  }
  return text;
}

double SplineSamplingStep(double splineScale) {
  // A scale of 2 gives 30, a scale of 0 gives 15, and a scale of -1 gives -15, which the next line
  // turns back into 15. The result is therefore positive and finite, which AppendSampledCurve
  // needs to move forward along the curve.
  const double step = splineScale == 0 ? kDefaultCurveStep : kDefaultCurveStep * splineScale;
  return step > 0 && std::isfinite(step) ? step : kDefaultCurveStep;
}

// The points are gathered first and become vertices afterwards. From distance 0 to 40 with step 15
// the samples lie at 15 and 30, since 45 is past the end, so with both ends four vertices are
// appended.
int32_t AppendSampledCurve(sPLine *polyline, const VdGePoint3d &start, const VdGePoint3d &end, double startDistance,
                           double endDistance, double step,
                           const std::function<bool(double, VdGePoint3d *)> &pointAtDistance) {
  std::vector<VdGePoint3d> points{start};
  for (int32_t k = 1; k <= kMostCurveSamples; ++k) {
    // Worked out from k each time instead of adding the step up, so rounding errors do not pile up
    // over hundreds of samples.
    const double distance = startDistance + k * step;
    // A sample exactly at the end distance is refused, so the end point is not doubled. Written as
    // a negated comparison, the test also stops the loop when a distance is not a number.
    if (!(distance < endDistance)) break;
    VdGePoint3d point;
    if (!pointAtDistance(distance, &point)) break;
    points.push_back(point);
  }
  // The end point follows however the loop stopped. A curve 10000 long at step 15 uses up its 500
  // samples at 7500 and then runs straight to its end.
  points.push_back(end);
  int32_t added = 0;
  for (const VdGePoint3d &p : points) {
    sPLineVertex *vertex = NewsPLineVertex(polyline, __FILE__, __LINE__);
    // Vertices already appended stay in the polyline and are counted; -1 means that not even the
    // first could be made.
    if (!vertex) return added ? added : -1;
    vertex->Point = Point(p);
    vertex->Bulge = 0.0;
    ++added;
  }
  return added;
}

// ---- entities ----------------------------------------------------------------------------------------

int32_t ExtractDataFromEntity(const VdDbEntity *entity, int32_t *skipped, void **head, void **tail,
                              double splineScale) {
  if (!entity) return 1;
  // Returns before the chain of kinds, so a block reference is not counted as skipped.
  if (VdDbBlockReference::cast(entity)) return 1;
  const VdDbMText *multiLineText = VdDbMText::cast(entity);
  if (const VdDbText *text = VdDbText::cast(entity)) {
    // A single-line text is only cut to length; line breaks are worked out for multi-line texts
    // alone.
    AppendText(CutText(text->textString()), text->position(), text->height(), text->rotation(), head, tail);
  } else if (multiLineText && !multiLineText->contents().empty()) {
    AppendText(MultiLineTextForDrawingModel(multiLineText->contents(), multiLineText->actualHeight(),
                                            multiLineText->textHeight()),
               multiLineText->location(), multiLineText->textHeight(), multiLineText->rotation(), head, tail);
  } else if (const VdDbLine *line = VdDbLine::cast(entity)) {
    AppendPolyline({{line->startPoint(), 0.0}, {line->endPoint(), 0.0}}, false, head, tail);
  } else if (const VdDbSpline *spline = VdDbSpline::cast(entity)) {
    // Only a spline that is closed, periodic and out of plane all at once is left out.
    if (spline->isClosed() && spline->isPeriodic() && !spline->isPlanar()) return 1;
    // Parameters and distances are separate measures: the parameters find the two ends, and the
    // distances along the curve let the sampling work in drawing units.
    double startParam = 0.0, endParam = 0.0, startDistance = 0.0, endDistance = 0.0;
    VdGePoint3d start, end;
    // A spline without a shape (no parameters) gives nothing rather than a record without points.
    if (spline->getStartParam(startParam) != Vd_eOk || spline->getEndParam(endParam) != Vd_eOk ||
        spline->getDistAtParam(startParam, startDistance) != Vd_eOk ||
        spline->getDistAtParam(endParam, endDistance) != Vd_eOk ||
        spline->getPointAtParam(startParam, start) != Vd_eOk || spline->getPointAtParam(endParam, end) != Vd_eOk)
      return 1;
    if (auto *record = NewRecord<DwgEntityPLine>(STRUCTID_DwgEntityPLine)) {
      AppendSampledCurve(&record->PLine, start, end, startDistance, endDistance, SplineSamplingStep(splineScale),
                         [spline](double distance, VdGePoint3d *point) {
                           // Turns the host's status into the yes or no that the sampling expects;
                           // a distance the spline cannot answer ends the samples, and the end
                           // point still follows. The captured pointer is used only during the
                           // call, while the entity is still open.
                           return spline->getPointAtDist(distance, *point) == Vd_eOk;
                         });
      Append(record, head, tail);
    }
  } else if (const VdDb2dPolyline *polyline2d = VdDb2dPolyline::cast(entity)) {
    // The vertices carry only x and y, so the polyline's elevation supplies z for each of them.
    // The bulges are kept, so curved segments stay curved without sampling.
    std::vector<std::pair<VdGePoint3d, double>> points;
    for (const Vd2dPolylineVertex &v : ShapeVertices(*polyline2d))
      points.emplace_back(VdGePoint3d(v.x, v.y, polyline2d->elevation()), v.bulge);
    AppendPolyline(points, polyline2d->isClosed(), head, tail);
  } else if (const VdDbPolyline *polyline = VdDbPolyline::cast(entity)) {
    std::vector<std::pair<VdGePoint3d, double>> points;
    for (const VdPolylineVertex &v : polyline->vertices())
      points.emplace_back(VdGePoint3d(v.x, v.y, polyline->elevation()), v.bulge);
    AppendPolyline(points, polyline->isClosed(), head, tail);
  } else if (const VdDb3dPolyline *polyline3d = VdDb3dPolyline::cast(entity)) {
    // These vertices have their own z and no bulge, so each segment is straight.
    std::vector<std::pair<VdGePoint3d, double>> points;
    for (const VdGePoint3d &v : polyline3d->vertices()) points.emplace_back(v, 0.0);
    AppendPolyline(points, polyline3d->isClosed(), head, tail);
  } else if (const VdDbCircle *circle = VdDbCircle::cast(entity)) {
    if (auto *record = NewRecord<DwgEntityCircle>(STRUCTID_DwgEntityCircle)) {
      record->Center = Point(circle->center());
      record->Radius = circle->radius();
      Append(record, head, tail);
    }
  } else if (const VdDbPoint *point = VdDbPoint::cast(entity)) {
    // The records made here have no kind for a single point, so it is kept as an open polyline
    // with one vertex.
    AppendPolyline({{point->position(), 0.0}}, false, head, tail);
  } else if (const VdDbArc *arc = VdDbArc::cast(entity)) {
    if (auto *record = NewRecord<DwgEntityArc>(STRUCTID_DwgEntityArc)) {
      record->Center = Point(arc->center());
      record->Radius = arc->radius();
      // Both angles are copied as the host gives them, without conversion.
      record->StartAngle = arc->startAngle();
      record->EndAngle = arc->endAngle();
      Append(record, head, tail);
    }
  } else if (skipped) {
    // Reached only when no branch above took the entity. A caller that does not want the count
    // passes null.
    ++*skipped;
  }
  return 1;
}

int32_t ExtractDataFromBlockRecord(const VdDbBlockTableRecord *block, int32_t *skipped, void **head, void **tail,
                                   double splineScale) {
  if (!block) return 1;
  // The caller must keep the block record open during this loop. Each entity that opens is closed
  // again before the next one, so at most one is held at a time.
  for (const VdDbObjectId &id : block->entities()) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;  // skipped silently
    ExtractDataFromEntity(entity, skipped, head, tail, splineScale);
    entity->close();
  }
  return 1;
}

// ---- host services -------------------------------------------------------------------------------------

int32_t _impExtractDataFromBlock(DrawingSettings *settings, const char16_t *blockName, void **head, void **tail,
                                 double splineScale) {
  VdDbDatabase *database = SettingsCurrentDatabase(settings);
  // Everything is checked before the first record is made, so each -1 from this function leaves
  // the caller's lists as they were.
  if (!head || !tail || !blockName || !database) return -1;
  VdDbObjectId blockId;
  if (vdbFindRecord(database->blockTableId(), blockName, &blockId) != Vd_eOk) return -1;
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, blockId, VdOpenMode::kForRead) != Vd_eOk) return -1;
  // The count ends here: a caller of this service is not told how many entities were of a kind not
  // taken.
  int32_t skipped = 0;
  ExtractDataFromBlockRecord(block, &skipped, head, tail, splineScale);
  block->close();
  return 1;
}

// Model space is itself a block record under this name, so the rules and results of the named
// block hold here as well.
int32_t _impExtractDataFromDrawing(DrawingSettings *settings, void **head, void **tail, double splineScale) {
  return _impExtractDataFromBlock(settings, u"*Model_Space", head, tail, splineScale);
}

namespace {

// Runs for each record of a list being released and frees what the record owns, leaving the record
// itself to ReleaseListMemory. Together with _impReleaseExtractedData it forms a recursion that
// follows nested lists to any depth.
void DropExtractedDataParts(void *record) {
  auto *data = static_cast<ExtractedData *>(record);
  ReleaseMemory(data->Name, __FILE__, __LINE__);
  data->Name = nullptr;
  _impReleaseExtractedData(&data->Nested.Head, &data->Nested.Tail);
  ReleaseMemory(data->Further, __FILE__, __LINE__);
  data->Further = nullptr;
}

}  // namespace

int32_t _impReleaseExtractedData(void **head, void **tail) {
  if (!head || !tail) return 1;
  if (*head) ReleaseListMemory(*head, &DropExtractedDataParts, __FILE__, __LINE__);
  *head = *tail = nullptr;
  return 1;
}

int32_t _impExtractDataFromDrawingFile(void *file, const char16_t *layerName, int32_t *skipped, void **head,
                                       void **tail, double splineScale) {
  VdDbDatabase *database = DatabaseOfFile(file);
  if (!database || !head || !tail) return 1;
  VdDbObjectId layerId;
  // Without a layer name the lookup is skipped and layerId stays unset; the loop below then does
  // not compare it. An unknown layer ends the call with the lists unchanged.
  if (layerName && vdbFindRecord(database->layerTableId(), layerName, &layerId) != Vd_eOk) return 1;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, database->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  // A copy of the IDs, so that model space can be closed before the entities are opened one by
  // one.
  const std::vector<VdDbObjectId> ids = space->entities();
  space->close();
  for (const VdDbObjectId &id : ids) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // Layers are compared by ID, so the name is looked up once and not for each entity.
    if (!layerName || entity->layerId() == layerId) ExtractDataFromEntity(entity, skipped, head, tail, splineScale);
    entity->close();
  }
  return 1;
}

int32_t _impExtractLayersFromDrawingFile(void *file, void **head, void **tail) {
  VdDbDatabase *database = DatabaseOfFile(file);
  if (!database || !head || !tail) return 1;
  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  const std::vector<VdDbObjectId> ids = table->records();
  table->close();
  for (const VdDbObjectId &id : ids) {
    const std::u16string name = vdbRecordName(id);
    auto *layer =
        static_cast<DwgLayer *>(AllocateMemory(STRUCTID_DwgLayer, int32_t(sizeof(DwgLayer)), __FILE__, __LINE__));
    // Layers already appended stay in the caller's list when memory runs out.
    if (!layer) break;
    CopyTosChar(__FILE__, __LINE__, &layer->LayerName, name.c_str());
    // Set the same for each layer: the on and plot state a layer has in the file is not read.
    layer->Flags = DWGLAYER_On | DWGLAYER_Plotted;
    Append(layer, head, tail);
  }
  return 1;
}

void *_impOpenDrawingFileForDataExtraction(const char16_t *path) {
  if (!path) return nullptr;
  // Held by a unique_ptr so that a failed read frees the database. After release the caller owns
  // it and has to hand it to _impCloseDrawingFileAfterDataExtraction.
  auto database = std::make_unique<VdDbDatabase>(false);
  if (vdbReadDrawingFile(database.get(), path) != Vd_eOk) return nullptr;
  return database.release();
}

int32_t _impCloseDrawingFileAfterDataExtraction(void *file) {
  // Deleting a null handle does nothing. The records extracted earlier stay usable, as they hold
  // copies of texts and points.
  delete DatabaseOfFile(file);
  return 1;
}

// Works layer by layer: all layers are read first, then model space is gone through once for each
// of them, and the entities found move into the world view with their layer set.
DwgEntityDrawing *_impReadDrawingFile(const char16_t *path, double splineScale) {
  void *file = _impOpenDrawingFileForDataExtraction(path);
  if (!file) return nullptr;
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  DwgEntityView *world = drawing ? WorldViewPtr(drawing) : nullptr;
  // Covers two cases: no drawing, where the result is null, and a drawing without a world view,
  // which is returned without layers or entities from the file. The file is closed in both.
  if (!world) {
    _impCloseDrawingFileAfterDataExtraction(file);
    return drawing;
  }
  LinkedList fileLayers{};
  _impExtractLayersFromDrawingFile(file, &fileLayers.Head, &fileLayers.Tail);
  // Each pass takes the first layer off the list, so the loop ends when the list is empty and each
  // record has one owner at a time.
  while (auto *taken = static_cast<DwgLayer *>(fileLayers.Head)) {
    RemoveFromList(taken);
    // A layer the new drawing has already (its layer "0") is used as it is, never doubled.
    DwgLayer *layer = static_cast<DwgLayer *>(drawing->Layers.Head);
    // The comparison ignores case, so names that differ only in case share one layer.
    while (layer && WStrICmp(HostsCharText(layer->LayerName), HostsCharText(taken->LayerName)) != 0)
      layer = NextRecord(layer);
    if (layer) {
      // The record is on no list any more, so it has to be freed here. The extraction below goes
      // on with the drawing's own layer.
      DropLayerRecord(taken);
    } else {
      layer = taken;
      layer->Entity.Drawing = drawing;
      AddToLList(layer, &drawing->Layers);
    }
    LinkedList entities{};
    // The entities go into a temporary list first, because drawing, parent and layer must be set
    // on each before it joins the world view. The null means that kinds not taken are not counted.
    _impExtractDataFromDrawingFile(file, HostsCharText(layer->LayerName), nullptr, &entities.Head, &entities.Tail,
                                   splineScale);
    while (auto *entity = static_cast<DwgEntity *>(entities.Head)) {
      // Taken off the temporary list before it is added to the other, since one record cannot
      // stand in two lists through the same links.
      RemoveFromList(entity);
      entity->Drawing = drawing;
      entity->Parent = &world->Entity;
      AttribsOf(entity)->Layer = layer;
      AddToLList(entity, &world->Entities);
    }
  }
  // Runs once, after all layers and entities are in their final lists.
  ResetDWGAttribPointers(drawing);
  _impCloseDrawingFileAfterDataExtraction(file);
  return drawing;
}
