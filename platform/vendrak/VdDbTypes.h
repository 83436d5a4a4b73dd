/*
** The host's small shared types: its status numbers, the open modes, object ids and transient names.
**
** Surprising on purpose:
** - The status numbers are the host's own; the object enabler compares some of them as plain numbers
**   (52, 136, 301, and the busy statuses 82, 83, 84, 86), so they must not move. The others are the
**   stand-in's own and are only ever compared by name.
** - An object id is the pair (database serial, handle): the same two 64-bit values as the object's
**   transient name. A database takes a new serial whenever it is made or read, so names of an earlier
**   opening never resolve again.
*/
#pragma once
#include <cstdint>

enum VdStatus : int32_t {
  Vd_eOk = 0,
  Vd_eNotApplicable = 2,
  Vd_eInvalidInput = 3,
  Vd_eNullObjectId = 5,
  Vd_eKeyNotFound = 6,
  Vd_eDuplicateKey = 7,
  Vd_eInvalidName = 8,
  Vd_eNotOpenForWrite = 9,
  Vd_eFileAccess = 10,      // the file cannot be opened, written or renamed
  Vd_eBadDrawingFile = 11,  // the file is not a drawing of this kind, or its contents do not read
  Vd_eClassInUse = 12,      // a class with live instances cannot be deleted
  Vd_eNotInDatabase = 15,
  Vd_eNotOpen = 16,         // a close, upgrade or downgrade of an object that is not open that way
  Vd_eNothingToUndo = 17,
  Vd_eNotThatKindOfClass = 18,
  Vd_eNotInCommand = 19,
  Vd_eWrongSubclass = 52,
  Vd_eOnLockedLayer = 64,  // an entity on a locked layer is not opened for write   // a DXF filer that does not stand at the expected subclass marker
  Vd_eWasErased = 80,
  Vd_eAtMaxReaders = 82,
  Vd_eWasOpenForWrite = 83,
  Vd_eWasOpenForRead = 84,
  Vd_eWasOpenForNotify = 86,
  Vd_eCannotScaleNonUniformly = 136,
  Vd_eDwgFilerError = 301,  // the filer's data do not read as the object's record
};

enum class VdOpenMode : int32_t { kForRead = 0, kForWrite = 1, kForNotify = 2 };

constexpr int32_t kVdMaxReaders = 256;

// The host's reference to a drawing object: its database's serial and its handle (0: the null id).
struct VdDbObjectId {
  uint64_t serial = 0;
  uint64_t handle = 0;

  bool isNull() const { return handle == 0; }
  void setNull() { serial = handle = 0; }
  friend bool operator==(const VdDbObjectId &a, const VdDbObjectId &b) {
    return a.serial == b.serial && a.handle == b.handle;
  }
  friend bool operator!=(const VdDbObjectId &a, const VdDbObjectId &b) { return !(a == b); }
  friend bool operator<(const VdDbObjectId &a, const VdDbObjectId &b) {
    return a.serial != b.serial ? a.serial < b.serial : a.handle < b.handle;
  }
  static const VdDbObjectId kNull;
};
inline const VdDbObjectId VdDbObjectId::kNull{};

// A transient entity name: (database serial, handle).
using VdsName = uint64_t[2];

// Colour indices and line weights of entities and layers.
enum : int16_t { kVdColorByBlock = 0, kVdColorByLayer = 256 };
enum VdLineWeight : int16_t {
  kVdLnWtByLwDefault = -3,
  kVdLnWtByBlock = -2,
  kVdLnWtByLayer = -1,
  kVdLnWtMax = 211,
};
