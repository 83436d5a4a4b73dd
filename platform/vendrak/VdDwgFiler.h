/*
** The host's DWG filer: an object files itself as an ordered run of typed values and reads them back in
** the same order. The same filer serves the drawing file, copies (clone), undo images and the stream
** layer of the object enabler.
**
** The filer keeps the values in memory with the field name each was written under, and records every
** request (write or read, kind, name) so that tests can compare what a record wrote with what its reader
** asked for. bytes() lays the values out as the drawing file stores them: each value is one type byte
** (its VdFilerKind) and its payload, little-endian; names are not stored. setBytes() reads such a run
** back, bounding every length by what is left.
**
** A read of the wrong kind, past the last value, or of a pointer whose handle the filer's database does
** not hold fails: the target gets zero (empty, null id), the filer does not move on, and the filer's
** status keeps the first failure. Object references of the stream layer (VdObjectRef) are 72 opaque
** bytes; drawing objects are referred to by hard and soft pointers, stored as their handles.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"
#include "platform/vendrak/VdGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VdDbDatabase;

// The type byte of each value; the numbers are stored in drawing files.
enum class VdFilerKind : uint8_t {
  Int32 = 1,
  Int16 = 2,
  UInt8 = 3,
  Double = 4,
  String = 5,
  Bool = 6,
  ObjectRef = 7,
  Int64 = 8,
  Bytes = 9,
  Point3d = 10,
  HardPointer = 11,
  SoftPointer = 12,
};

enum VdFilerStatus : int32_t {
  VdFiler_Ok = 0,
  VdFiler_EndOfData = 1,     // read past the last value
  VdFiler_WrongKind = 2,     // the next value has another kind
  VdFiler_UnknownHandle = 3, // a pointer to a handle that the filer's database does not hold
  VdFiler_BadData = 4,       // setBytes met a run that is not a run of values
};

constexpr size_t kVdObjectRefBytes = 72;
using VdObjectRef = std::array<uint8_t, kVdObjectRefBytes>;

struct VdFilerValue {
  VdFilerKind kind;
  std::u16string name;
  int64_t integer = 0;          // Int32, Int16, UInt8, Bool, Int64; the handle of a pointer
  double real = 0.0;            // Double
  std::u16string text;          // String
  bool nullText = false;        // String: written from a null text
  VdObjectRef ref{};            // ObjectRef
  std::vector<uint8_t> bytes;   // Bytes
  VdGePoint3d point;            // Point3d
};

struct VdFilerRequest {
  bool write;
  VdFilerKind kind;
  std::u16string name;
};

class VdDwgFiler {
 public:
  VdDwgFiler() = default;
  // A filer whose pointers resolve against database (reads check that the handle exists there).
  explicit VdDwgFiler(VdDbDatabase *database) : database_(database) {}

  VdFilerStatus writeInt32(const char16_t *name, int32_t value);
  VdFilerStatus writeInt16(const char16_t *name, uint16_t value);
  VdFilerStatus writeInt64(const char16_t *name, int64_t value);
  VdFilerStatus writeUInt8(const char16_t *name, uint8_t value);
  VdFilerStatus writeDouble(const char16_t *name, double value);
  // A null text is kept apart from the empty text (readString reports which).
  VdFilerStatus writeString(const char16_t *name, const char16_t *text);
  VdFilerStatus writeString(const char16_t *name, const std::u16string &text) { return writeString(name, text.c_str()); }
  VdFilerStatus writeBool(const char16_t *name, bool value);
  VdFilerStatus writeBytes(const char16_t *name, const void *data, size_t length);
  VdFilerStatus writePoint3d(const char16_t *name, const VdGePoint3d &point);
  VdFilerStatus writeHardPointerId(const char16_t *name, const VdDbObjectId &id);
  VdFilerStatus writeSoftPointerId(const char16_t *name, const VdDbObjectId &id);
  VdFilerStatus writeObjectRef(const char16_t *name, const VdObjectRef &ref);

  // Each reads the next value; on a failure the target gets zero and the status says why.
  VdFilerStatus readInt32(const char16_t *name, int32_t *value);
  VdFilerStatus readInt16(const char16_t *name, uint16_t *value);
  VdFilerStatus readInt64(const char16_t *name, int64_t *value);
  VdFilerStatus readUInt8(const char16_t *name, uint8_t *value);
  VdFilerStatus readDouble(const char16_t *name, double *value);
  // A null text reads as empty; *wasNull (optional) tells which.
  VdFilerStatus readString(const char16_t *name, std::u16string *text, bool *wasNull = nullptr);
  VdFilerStatus readBool(const char16_t *name, bool *value);
  VdFilerStatus readBytes(const char16_t *name, std::vector<uint8_t> *data);
  VdFilerStatus readPoint3d(const char16_t *name, VdGePoint3d *point);
  VdFilerStatus readHardPointerId(const char16_t *name, VdDbObjectId *id);
  VdFilerStatus readSoftPointerId(const char16_t *name, VdDbObjectId *id);
  VdFilerStatus readObjectRef(const char16_t *name, VdObjectRef *ref);

  // Every value not read yet (read past them), and the same values written back as they are: how a
  // proxy keeps the data of a class it does not know.
  std::vector<VdFilerValue> readRemaining();
  void writeValues(const std::vector<VdFilerValue> &values);

  // The first failure of any read or write (VdFiler_Ok while there was none).
  VdFilerStatus filerStatus() const { return status_; }
  VdDbDatabase *database() const { return database_; }
  void setDatabase(VdDbDatabase *database) { database_ = database; }
  // Back to the first value for reading; the status and the requests are cleared.
  void rewind();
  // Keeps only the first count values (for tests of data that end early).
  void truncate(size_t count);
  // Index of the next value to read; true when every value was read.
  size_t position() const { return next_; }
  bool atEnd() const { return next_ == values_.size(); }
  const std::vector<VdFilerValue> &values() const { return values_; }
  const std::vector<VdFilerRequest> &requests() const { return requests_; }

  // The values as the drawing file stores them (see above).
  std::vector<uint8_t> bytes() const;
  // Replaces the values by the run in data and rewinds. VdFiler_BadData (no values kept) when the run
  // does not read whole.
  VdFilerStatus setBytes(const uint8_t *data, size_t length);

 private:
  VdFilerStatus append(VdFilerValue value);
  // The next value when it has the kind (and moves on), else null; *why tells which.
  const VdFilerValue *take(VdFilerKind kind, const char16_t *name, VdFilerStatus *why);
  VdFilerStatus fail(VdFilerStatus status);
  VdFilerStatus writePointer(VdFilerKind kind, const char16_t *name, const VdDbObjectId &id);
  VdFilerStatus readPointer(VdFilerKind kind, const char16_t *name, VdDbObjectId *id);

  VdDbDatabase *database_ = nullptr;
  std::vector<VdFilerValue> values_;
  std::vector<VdFilerRequest> requests_;
  size_t next_ = 0;
  VdFilerStatus status_ = VdFiler_Ok;
};
