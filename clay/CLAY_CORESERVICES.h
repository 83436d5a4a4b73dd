/*
** Small core services: the host's colour-index palette and the nearest index of a colour, line-weight
** entries (LineWeightDetails, struct 303) and layer entries of a drawing (LayerDetails, struct 304),
** both owned here, compressed blocks of library files, and the
** please-wait dialog of whichever provider is present (the host module first, then the
** user-interface module).
**
** Colours are 0x00BBGGRR (red in the low byte). Compression methods: 1 stored (announced by a length
** word with bit 0x8000 set and the byte count in the low 15 bits), 2 zlib.
*/
#pragma once
#include "inc/StructHeader.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;

// Characters of a line-weight name field (at most 20 characters and the terminator).
constexpr int32_t kLineWeightNameChars = 21;
// Characters of a layer name field (at most 259 characters and the terminator).
constexpr int32_t kLayerNameChars = 260;

// One line-weight entry of a line-weight list (the block's, or a DrawingSettings' own).
struct LineWeightDetails {
  StructHeader Header;
  uint32_t Weight;        // the line weight: the value of the list that attributes store
  int32_t LineWeightID;   // the entry's id, the value stored for an attribute that uses it
  char16_t Name[kLineWeightNameChars];  // as the user interface shows it
  int32_t HostLineWeight; // the host's line weight (-3 the host's default, -1 by layer)
};
static_assert(offsetof(LineWeightDetails, LineWeightID) == 68);

// One layer of a drawing, as its settings list them for the user interface.
struct LayerDetails {
  StructHeader Header;
  char16_t Name[kLayerNameChars];
};

constexpr int32_t kCompressStored = 1;
constexpr int32_t kCompressZlib = 2;
constexpr uint32_t kStoredBlockFlag = 0x8000;

// The palette row of index (0 to 255) as 0x00BBGGRR.
uint32_t HostColourTableEntry(uint8_t index);
// The index 1 to 254 whose colour is nearest to colour (|dR| + |dG| + |dB|); of equal distances the
// lower index wins. 0 and 255 are never chosen.
int32_t GetVendrakPenFromRGB(int32_t colour);
// The colour of index as 0x00BBGGRR; index 0 is read as 1.
int32_t GetRGBFromVendrakPen(uint8_t index);

// In the list: the first entry of that weight, else the last entry of weight 0, else null.
LineWeightDetails *FindMatchingLineWeightInList(const LinkedList *list, uint32_t weight);
// The same over the settings' line-weight list, or the block's list when settings is null.
LineWeightDetails *FindMatchingLineWeight(DrawingSettings *settings, uint32_t weight);
// Unlinks and frees every entry of the list and clears its head and tail. Returns 1.
int32_t ReleaseLineWeightList(LinkedList *list);
// The same for the settings' own line-weight list. Returns 1 (also for null settings).
int32_t ReleaseLineWeights(DrawingSettings *settings);
// The same for the settings' layer list. Returns 1 (also for null settings).
int32_t ReleaseLayers(DrawingSettings *settings);

// Compresses sourceLength bytes. *destinationLength: in, the destination's capacity; out, the bytes
// written. 1, or -1 for method 1 (never compressed), an unknown method, bad arguments, a zlib failure
// or a destination too small; on -1 neither the destination nor *destinationLength is changed.
int32_t CompressMemory(int32_t method, const void *source, uint32_t sourceLength, void *destination,
                       uint32_t *destinationLength);
// Restores a block. Method 1: lengthWord must carry 0x8000; its low 15 bits are the bytes copied.
// Method 2: lengthWord is the byte count of the zlib data. *destinationLength as for CompressMemory.
// 1, or -1 (destination and *destinationLength unchanged) when the block does not fit or is bad.
int32_t DecompressMemory(int32_t method, const void *source, uint32_t lengthWord, void *destination,
                         uint32_t *destinationLength);

// The please-wait dialog: the host module's when it is present and offers one (slot 4528), else the
// user-interface module's (slot 9496), else none: Show, Update and Kill then return 1 and
// IsCancelling 0. -11 without a block or after the core layer's shutdown.
int32_t ShowPleaseWaitDialog(HWND owner, const char16_t *title, const char16_t *text, int32_t range);
int32_t UpdatePleaseWaitDialog(int32_t position);
int32_t KillPleaseWaitDialog();
// Non-zero when the user asked to cancel.
int32_t IsPleaseWaitDialogCancelling();

// 1 when the host reports the object's host entity erased (IsMelbrinCadEntityErased with 0 answers 1),
// else 0. Without a host (-11: the engine alone, a console run) every object counts as present, so
// that numbering and lookups of a hostless engine see its objects.
int32_t IsMelbrinCadEntityErasedInHost(void *object);

// The next free object number of a kind (struct id) in the current drawing: one more than the highest
// number of that kind among the drawing's objects that are not erased; 1 without a current drawing.
int32_t NextID(int32_t structID);
