/*
** Engine stubs into host and user-interface services, generated from the table in CLAY_STUBS.h, and
** the stubs whose absent case does more than return a value.
*/
#include "clay/CLAY_STUBS.h"

// Expands to nothing because the S rows have hand-written bodies further down; generating a body
// here as well would define those functions twice.
#define CLAY_SPECIAL_STUB(slot, gone, R, Name, Params)
// A U row has no signature to build a function from, so it yields no code, though the count below
// still includes it.
#define CLAY_NO_STUB_YET(slot, gone, Name)
// Each T row becomes a complete function here. The row for slot 4560, for example, becomes
// CurrentDrawingUORPerMasterUnit, which calls the slot's function if LiveSlot finds one and
// otherwise returns 1.0.
CLAY_SERVICE_STUBS(CLAY_DEFINE_TYPED_STUB, CLAY_SPECIAL_STUB, CLAY_NO_STUB_YET)
CLAY_PARKING_SERVICE_STUBS(CLAY_DEFINE_TYPED_STUB)
#undef CLAY_SPECIAL_STUB
#undef CLAY_NO_STUB_YET

#define CLAY_COUNT_ROW(...) +1
static_assert(0 CLAY_SERVICE_STUBS(CLAY_COUNT_ROW, CLAY_COUNT_ROW, CLAY_COUNT_ROW) CLAY_PARKING_SERVICE_STUBS(CLAY_COUNT_ROW) == 155,
              "one row for every service stub");
#undef CLAY_COUNT_ROW

namespace {

// The object-enabler host layer's own text channel, as it stored it into slots 0 and 8.
void *gObjectEnablerDisplay = nullptr;
// Kept apart from the display pointer because each slot is judged on its own: a host module may
// replace one and leave the other.
void *gObjectEnablerFlush = nullptr;

// The text-channel slot at offset, live while the provider that filled it is present.
void *TextChannelSlot(uint32_t offset, const void *objectEnablerService) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return nullptr;
  void *service = GVSlot(gv, offset);
  // Ownership is decided by comparing addresses on every call, so a host module that overwrites
  // the slot is recognised at once. The null test keeps an empty slot from matching a forgotten
  // (null) record.
  const bool objectEnabler = service && service == objectEnablerService;
  // With the recorded function still in the slot, 3332 at 1 and 3328 at 0, the channel stays live;
  // any other function in that slot would count as gone.
  return LiveSlot(offset, objectEnabler ? GONE_HOST : GONE_HOSTVRX);
}

}  // namespace

// Records the addresses only and does not write the slots. They must equal what was stored in
// slots 0 and 8, or the comparison in TextChannelSlot fails and flag 3332 governs.
void SetObjectEnablerTextChannel(void *display, void *flush) {
  gObjectEnablerDisplay = display;
  gObjectEnablerFlush = flush;
}

int32_t DisplayCADText(const char16_t *text) {
  void *service = TextChannelSlot(SLOT_DisplayCADText, gObjectEnablerDisplay);
  if (!service) return kServiceAbsent;
  return reinterpret_cast<int32_t (*)(const char16_t *)>(service)(text);
}

int32_t FlushCADDisplayTextBuffer() {
  void *service = TextChannelSlot(SLOT_FlushCADDisplayTextBuffer, gObjectEnablerFlush);
  if (!service) return kServiceAbsent;
  return reinterpret_cast<int32_t (*)()>(service)();
}

// All arguments, including a null buffer or a size of 0, reach the provider unchecked. bufferBytes
// counts bytes, not characters, and each char16_t takes two on Windows.
int32_t GetString(int32_t textID, char16_t *buffer, int32_t bufferBytes, const char16_t *a1, const char16_t *a2,
                  const char16_t *a3, const char16_t *a4) {
  using Fn = int32_t (*)(int32_t, char16_t *, int32_t, const char16_t *, const char16_t *, const char16_t *,
                         const char16_t *);
  void *service = LiveSlot(SLOT_GetString, GONE_UI);
  if (!service) {
    // Leaves a valid empty string for callers that ignore the status. bufferBytes is not
    // consulted, so a non-null buffer must hold at least one character.
    if (buffer) buffer[0] = 0;
    return kServiceAbsent;
  }
  return reinterpret_cast<Fn>(service)(textID, buffer, bufferBytes, a1, a2, a3, a4);
}

// With no result to return, absence is silent and the four outputs keep their old values, so a
// caller has to set them beforehand if it reads them afterwards.
void CalcTextLocalExtents(void *font, const char16_t *text, double *minX, double *minY, double *maxX, double *maxY) {
  using Fn = void (*)(void *, const char16_t *, double *, double *, double *, double *);
  // Passing 0 skips the flag test in LiveSlot, leaving the block pointer and the slot to decide.
  void *service = LiveSlot(SLOT_CalcTextLocalExtents, 0);
  if (service) reinterpret_cast<Fn>(service)(font, text, minX, minY, maxX, maxY);
}

// When the service is absent, both ways of reading the answer agree: the returned pointer is null
// and the name buffer, if given, is empty.
char16_t *GetLayerName(DrawingSettings *settings, PathHeader *path, MainReport *mainReport, SubReport_Header *subReport,
                       EntityAttribDetails *attributes, char16_t *name) {
  using Fn = char16_t *(*)(DrawingSettings *, PathHeader *, MainReport *, SubReport_Header *, EntityAttribDetails *,
                         char16_t *);
  void *service = LiveSlot(SLOT_GetLayerName, GONE_HOST);
  if (!service) {
    if (name) name[0] = 0;
    return nullptr;
  }
  return reinterpret_cast<Fn>(service)(settings, path, mainReport, subReport, attributes, name);
}

// The user-interface services of inc/UserInterfaceServices.h.
CLAY_UI_HOST_SERVICE_STUBS(CLAY_DEFINE_TYPED_STUB)
CLAY_HOST_COMMAND_STUBS(CLAY_DEFINE_TYPED_STUB)
