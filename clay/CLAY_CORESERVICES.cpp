/*
** Small core services (see CLAY_CORESERVICES.h). The palette is generated from its rule once, on
** first use. The block's line-weight list is the one in CurrentSettings (block offset 52152).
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
#include "inc/GlobalVariables.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// Rows 10 to 249: hue h (steps of 15 degrees from red) and shade j. A fully saturated channel is a
// number of quarters (0 to 4) of full; odd shades are mixed halfway with white, which makes the
// channel (quarters + 4) eighths. Channels are rounded down, in integers so that no row depends on
// floating-point rounding.
uint32_t HueShade(int h, int j) {
  static const int kBrightness[5] = {255, 204, 153, 127, 76};
  const int sector = h / 4, f = h % 4;
  int q[3];  // red, green, blue in quarters
  switch (sector) {
    case 0: q[0] = 4, q[1] = f, q[2] = 0; break;
    case 1: q[0] = 4 - f, q[1] = 4, q[2] = 0; break;
    case 2: q[0] = 0, q[1] = 4, q[2] = f; break;
    case 3: q[0] = 0, q[1] = 4 - f, q[2] = 4; break;
    case 4: q[0] = f, q[1] = 0, q[2] = 4; break;
    default: q[0] = 4, q[1] = 0, q[2] = 4 - f; break;
  }
  const int v = kBrightness[j / 2];
  uint32_t c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = static_cast<uint32_t>((j % 2 == 0) ? v * q[i] / 4 : v * (q[i] + 4) / 8);
  // The six pure hues at full brightness store 254 for 255, so that they differ from indexes 1 to 6.
  if (j == 0 && f == 0)
    for (uint32_t &x : c)
      if (x == 255) x = 254;
  return Rgb(c[0], c[1], c[2]);
}

const std::array<uint32_t, 256> &HostColourTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    const uint32_t first[10] = {Rgb(0, 0, 0),       Rgb(255, 0, 0),     Rgb(255, 255, 0), Rgb(0, 255, 0),
                                Rgb(0, 255, 255),   Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(255, 255, 255),
                                Rgb(128, 128, 128), Rgb(192, 192, 192)};
    for (int i = 0; i < 10; ++i) t[i] = first[i];
    for (int h = 0; h < 24; ++h)
      for (int j = 0; j < 10; ++j) t[10 + 10 * h + j] = HueShade(h, j);
    const uint32_t greys[5] = {51, 91, 132, 173, 214};
    for (int i = 0; i < 5; ++i) t[250 + i] = Rgb(greys[i], greys[i], greys[i]);
    t[255] = 0;
    return t;
  }();
  return table;
}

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
  std::vector<Bytef> scratch(*destinationLength ? *destinationLength : 1);
  uLongf written = *destinationLength;
  if (uncompress(scratch.data(), &written, static_cast<const Bytef *>(source), lengthWord) != Z_OK) {
    debugPrintf(u"internal error - uncompression failed (ZLIB)");
    return -1;
  }
  std::memcpy(destination, scratch.data(), written);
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

int32_t NextID(int32_t structID) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) return 1;
  int32_t highest = 0;
  for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    // An erased object is passed over and the walk goes on, so that the numbers of the objects after it
    // are seen: stopping there would hand out a number that a later object already holds. An absent host
    // reports nothing erased.
    int32_t erased = IsMelbrinCadEntityErased(e, 0);
    if (erased != 0 && erased != kServiceAbsent) continue;
    auto *entity = static_cast<MelbrinCadEntity *>(e);
    if (entity->Header.StructID == structID && entity->HostData.ID > highest) highest = entity->HostData.ID;
    // The centre lines (1421) and stop points (1422) of airport stands are numbered inside the stands;
    // they join this walk with the airport-stand records.
  }
  return highest + 1;
}
