/*
** The drawing model's walks of an engine kind (see DWG_KindWalk.h).
*/
#include "dwg/DWG_KindWalk.h"

#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"

#include <memory>

namespace {

// Owns the context for one walk. make_unique value-initialises it, so a field that a walk does not
// set reads as zero or null in the draw function. The context is freed when the walk returns, so a
// draw function must not keep its address.
std::unique_ptr<DoFuncData> NewWalk(DoFuncCallback callback, void *callerContext) {
  auto context = std::make_unique<DoFuncData>();
  context->Callback = callback;
  context->CallbackData = callerContext;
  return context;
}

}  // namespace

int32_t RunDwgKindDxfWalk(DwgKindDraw draw, void *record, void *writer, void *container, DoFuncCallback callback) {
  auto context = NewWalk(callback, writer);
  context->SecondCallbackData = container;
  return draw(context.get(), record);
}

int32_t RunDwgKindExtentsWalk(DwgKindDraw draw, void *record, DwgEntityDrawing *drawing, double *minX, double *minY,
                              double *maxX, double *maxY, DoFuncCallback callback) {
  // The box carries the caller's four pointers, not copies of the numbers, and lives in this stack
  // frame, so it is valid just while draw runs.
  DwgExtentsContext box{drawing, minX, minY, maxX, maxY};
  return draw(NewWalk(callback, &box).get(), record);
}

int32_t RunDwgKindPointWalk(DwgKindDraw draw, void *record, sPoint *point, double value1, double value2, void *value3,
                            void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                            void *value8, void *value9, void *value10, void *callerContext) {
  auto context = NewWalk(nullptr, callerContext);
  // A null point is allowed: QueryPoint then keeps its zeros.
  SetDwgKindPointQuery(context.get(), point, value1, value2, value3, value4, value5, mode1, mode2, value6, value7,
                       value8, value9, value10);
  return draw(context.get(), record);
}

int32_t RunDwgKindViewWalk(DwgKindDraw draw, void *record, DwgEntityView *view, sPoint *point, double scale,
                           uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2,
                           void *callerContext) {
  auto context = NewWalk(nullptr, callerContext);
  // The view must not be null when the scale is 0 or the point is null, because its height or
  // centre is read instead.
  SetDwgKindViewWalk(context.get(), view, point, scale, mode1, mode2, mode3, value1, value2);
  return draw(context.get(), record);
}

int32_t RunDwgKindOutlineWalk(DwgKindDraw draw, void *record, void *callerContext, DoFuncCallback callback) {
  auto context = NewWalk(callback, callerContext);
  // This flag is what tells an outline from the used walk, whose context is otherwise filled the
  // same way.
  context->PlainDraw = 1;
  return draw(context.get(), record);
}

int32_t RunDwgKindUsedWalk(DwgKindDraw draw, void *record, DwgEntity *parent, DoFuncCallback callback) {
  return draw(NewWalk(callback, parent).get(), record);
}

int32_t RunDwgKindExplodeWalk(DwgKindDraw draw, void *record, uint32_t value, DwgEntity *parent,
                              DoFuncCallback callback) {
  auto context = NewWalk(callback, nullptr);
  // The parent travels as the second caller context here and the first stays null, unlike the used
  // walk, which passes its parent as the first.
  context->SecondCallbackData = parent;
  context->ExplodeMode = 1;
  context->Mode = value;
  return draw(context.get(), record);
}
