/*
** The host-side primitive callbacks (see OE_Callbacks.h). Each consumes the primitive (Kind back to 0)
** and lets the walk go on; the host output itself is not made here yet.
*/
#include "HOST/VRX/OE_Callbacks.h"

namespace {

int32_t TakePrimitive(DoFuncData *context) {
  if (context) context->Kind = DOFUNC_None;
  return 1;
}

}  // namespace

int32_t HostDoWorldDraw(DoFuncData *context) { return TakePrimitive(context); }
int32_t HostDoViewportDraw(DoFuncData *context) { return TakePrimitive(context); }
int32_t HostDoExplode(DoFuncData *context) { return TakePrimitive(context); }
int32_t HostDoOsnap(DoFuncData *context) { return TakePrimitive(context); }
