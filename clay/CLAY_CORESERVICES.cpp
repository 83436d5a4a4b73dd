/*
** Small core services (see CLAY_CORESERVICES.h). The palette is the shared rule of inc/HostPalette.h.
** The block's line-weight list is the one in CurrentSettings (block offset 52152).
**
** Compression never leaves a half-written destination: zlib works into a scratch area when the
** destination might be too small, and the result is copied only once it is known to fit.
*/
#include "clay/CLAY_CORESERVICES.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_VERSION.h"
#include "inc/AirportStand.h"
#include "inc/GlobalVariables.h"
#include "inc/HostPalette.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The rows come from the palette rule shared with the host stand-in.
const std::array<uint32_t, 256> &HostColourTable() { return host_palette::kTable; }

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

}  // namespace

uint32_t HostColourTableEntry(uint8_t index) { return HostColourTable()[index]; }

int32_t GetVendrakPenFromRGB(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  int best = 1280;
  int32_t found = 1;
  for (int i = 1; i <= 254; ++i) {
    const uint32_t row = HostColourTable()[i];
    const int d = std::abs(Channel(c, 0) - Channel(row, 0)) + std::abs(Channel(c, 8) - Channel(row, 8)) +
                  std::abs(Channel(c, 16) - Channel(row, 16));
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

int32_t GetRGBFromVendrakPen(uint8_t index) {
  return static_cast<int32_t>(HostColourTable()[index == 0 ? 1 : index]);
}

LineWeightDetails *FindMatchingLineWeightInList(const LinkedList *list, uint32_t weight) {
  if (!list) return nullptr;
  LineWeightDetails *lastZero = nullptr;
  for (auto *e = static_cast<LineWeightDetails *>(list->Head); e; e = NextRecord(e)) {
    if (e->Weight == weight) return e;
    if (e->Weight == 0) lastZero = e;
  }
  return lastZero;
}

LineWeightDetails *FindMatchingLineWeight(DrawingSettings *settings, uint32_t weight) {
  if (settings) return FindMatchingLineWeightInList(&settings->LineWeights, weight);
  if (!gGlobals) return nullptr;
  return FindMatchingLineWeightInList(&gGlobals->CurrentSettings.LineWeights, weight);
}

int32_t ReleaseLineWeights(DrawingSettings *settings) {
  return settings ? ReleaseLineWeightList(&settings->LineWeights) : 1;
}

int32_t ReleaseLayers(DrawingSettings *settings) {
  return settings ? ReleaseLineWeightList(&settings->Layers) : 1;
}

int32_t ReleaseLineWeightList(LinkedList *list) {
  if (!list) return 1;
  while (void *e = list->Head) {
    RemoveFromList(e);
    RELEASE_RECORD(e);
  }
  list->Head = list->Tail = nullptr;
  return 1;
}

int32_t CompressMemory(int32_t method, const void *source, uint32_t sourceLength, void *destination,
                       uint32_t *destinationLength) {
  if (method == kCompressStored) {
    debugPrintf(u"internal error - compression failed unsupported format");
    return -1;
  }
  if (method != kCompressZlib) {
    debugPrintf(u"internal error - Unknown compression algorthium");
    return -1;
  }
  if (!destinationLength || !destination || (!source && sourceLength)) {
    debugPrintf(u"internal error - compression failed (ZLIB)");
    return -1;
  }
  const uLong bound = compressBound(sourceLength);
  const bool direct = *destinationLength >= bound;
  std::vector<Bytef> scratch(direct ? 0 : bound);
  Bytef *out = direct ? static_cast<Bytef *>(destination) : scratch.data();
  uLongf written = direct ? *destinationLength : bound;
  const Bytef empty = 0;
  if (compress(out, &written, source ? static_cast<const Bytef *>(source) : &empty, sourceLength) != Z_OK ||
      written > *destinationLength) {
    debugPrintf(u"internal error - compression failed (ZLIB)");
    return -1;
  }
  if (!direct) std::memcpy(destination, scratch.data(), written);
  *destinationLength = static_cast<uint32_t>(written);
  return 1;
}

int32_t DecompressMemory(int32_t method, const void *source, uint32_t lengthWord, void *destination,
                         uint32_t *destinationLength) {
  if (method == kCompressStored) {
    const uint32_t count = lengthWord & 0x7FFF;
    // The count is checked against the destination's capacity before anything is copied.
    if (!(lengthWord & kStoredBlockFlag) || !destinationLength || count > *destinationLength ||
        (count && (!source || !destination))) {
      debugPrintf(u"internal error - uncompression of unsupported format");
      return -1;
    }
    if (count) std::memcpy(destination, source, count);
    *destinationLength = count;
    return 1;
  }
  if (method != kCompressZlib) {
    debugPrintf(u"internal error - Unknown compression algorthium");
    return -1;
  }
  if (!destinationLength || !destination || !source) {
    debugPrintf(u"internal error - uncompression failed (ZLIB)");
    return -1;
  }
  // Restored into a scratch area of the destination's capacity: a block that does not fit fails
  // without leaving part of itself in the destination.
  // Not cleared: zlib writes every byte that is copied out.
  std::unique_ptr<Bytef[]> scratch = std::make_unique_for_overwrite<Bytef[]>(*destinationLength ? *destinationLength : 1);
  uLongf written = *destinationLength;
  if (uncompress(scratch.get(), &written, static_cast<const Bytef *>(source), lengthWord) != Z_OK) {
    debugPrintf(u"internal error - uncompression failed (ZLIB)");
    return -1;
  }
  std::memcpy(destination, scratch.get(), written);
  *destinationLength = static_cast<uint32_t>(written);
  return 1;
}

namespace {

enum class WaitProvider { Absent, Host, UI, None };

// Which please-wait dialog answers: the host module's while it is present and offers one, else the
// user-interface module's while it is present and offers one, else none.
WaitProvider PleaseWaitProvider() {
  GlobalVariables *gv = gGlobals;
  if (!gv || gv->CLAYGone) return WaitProvider::Absent;
  if (LiveSlot(SLOT_HostShowPleaseWaitDialog, GONE_HOSTVRX)) return WaitProvider::Host;
  if (LiveSlot(SLOT_UIKillPleaseWaitDialog, GONE_UI)) return WaitProvider::UI;
  return WaitProvider::None;
}

}  // namespace

int32_t ShowPleaseWaitDialog(HWND owner, const char16_t *title, const char16_t *text, int32_t range) {
  switch (PleaseWaitProvider()) {
    case WaitProvider::Absent: return kServiceAbsent;
    case WaitProvider::Host: return HostShowPleaseWaitDialog(owner, title, text, range);
    case WaitProvider::UI: return UIShowPleaseWaitDialog(owner, title, text, range);
    case WaitProvider::None: break;
  }
  return 1;
}

int32_t UpdatePleaseWaitDialog(int32_t position) {
  switch (PleaseWaitProvider()) {
    case WaitProvider::Absent: return kServiceAbsent;
    case WaitProvider::Host: return HostUpdatePleaseWaitDialog(position);
    case WaitProvider::UI: return UIUpdatePleaseWaitDialog(position);
    case WaitProvider::None: break;
  }
  return 1;
}

int32_t KillPleaseWaitDialog() {
  switch (PleaseWaitProvider()) {
    case WaitProvider::Absent: return kServiceAbsent;
    case WaitProvider::Host: return HostKillPleaseWaitDialog();
    case WaitProvider::UI: return UIKillPleaseWaitDialog();
    case WaitProvider::None: break;
  }
  return 1;
}

int32_t IsPleaseWaitDialogCancelling() {
  switch (PleaseWaitProvider()) {
    case WaitProvider::Absent: return kServiceAbsent;
    case WaitProvider::Host: return HostIsPleaseWaitDialogCancelling();
    case WaitProvider::UI: return UIIsPleaseWaitDialogCancelling();
    case WaitProvider::None: break;
  }
  return 0;
}

int32_t IsMelbrinCadEntityErasedInHost(void *object) { return IsMelbrinCadEntityErased(object, 0) == 1 ? 1 : 0; }

int32_t NextID(int32_t structID) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) return 1;
  int32_t highest = 0;
  for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    // An erased object is passed over and the walk goes on, so that the numbers of the objects after it
    // are seen: stopping there would hand out a number that a later object already holds.
    if (IsMelbrinCadEntityErasedInHost(e)) continue;
    auto *entity = static_cast<MelbrinCadEntity *>(e);
    if (entity->Header.StructID == structID && entity->HostData.ID > highest) highest = entity->HostData.ID;
    // The centre lines (1421) and stop points (1422) of airport stands are numbered inside the stands.
    if ((structID == STRUCTID_AirportStandCentreLine || structID == STRUCTID_AirportStandStopPoint) &&
        entity->Header.StructID == STRUCTID_AirportStand) {
      auto *stand = static_cast<AirportStand *>(e);
      for (auto *l = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); l; l = NextRecord(l)) {
        if (structID == STRUCTID_AirportStandCentreLine) {
          highest = std::max<int32_t>(highest, l->Head.UniqueID);
          continue;
        }
        for (auto *s = static_cast<AirportStandStopPoint *>(l->StopPoints.Head); s; s = NextRecord(s))
          highest = std::max<int32_t>(highest, s->Head.UniqueID);
      }
    }
  }
  return highest + 1;
}
