/*
** The host's DWG filer, as far as the modules use it: an object files itself as an ordered run of typed
** values and reads them back in the same order.
**
** The stand-in keeps the values in memory with the field name each was written under, and records
** every request (write or read, kind, name) so that tests can compare what a record wrote with what its
** reader asked for. A read of the wrong kind, or past the last value, fails and leaves the target alone;
** the filer's status keeps the first failure. Object references are the host's hard references to
** drawing objects, held here as 72 opaque bytes.
*/
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class VdFilerKind : uint8_t { Int32, Int16, UInt8, Double, String, Bool, ObjectRef };

enum VdFilerStatus : int32_t {
  VdFiler_Ok = 0,
  VdFiler_EndOfData = 1,  // read past the last value
  VdFiler_WrongKind = 2,  // the next value has another kind
};

constexpr size_t kVdObjectRefBytes = 72;
using VdObjectRef = std::array<uint8_t, kVdObjectRefBytes>;

struct VdFilerValue {
  VdFilerKind kind;
  std::u16string name;
  int64_t integer = 0;  // Int32, Int16, UInt8, Bool
  double real = 0.0;    // Double
  std::u16string text;  // String
  VdObjectRef ref{};    // ObjectRef
};

struct VdFilerRequest {
  bool write;
  VdFilerKind kind;
  std::u16string name;
};

class VdDwgFiler {
 public:
  VdFilerStatus writeInt32(const char16_t *name, int32_t value);
  VdFilerStatus writeInt16(const char16_t *name, uint16_t value);
  VdFilerStatus writeUInt8(const char16_t *name, uint8_t value);
  VdFilerStatus writeDouble(const char16_t *name, double value);
  // A null text is written as the empty text.
  VdFilerStatus writeString(const char16_t *name, const char16_t *text);
  VdFilerStatus writeBool(const char16_t *name, bool value);
  VdFilerStatus writeObjectRef(const char16_t *name, const VdObjectRef &ref);

  // Each reads the next value; on a failure the target is left alone and the status says why.
  VdFilerStatus readInt32(const char16_t *name, int32_t *value);
  VdFilerStatus readInt16(const char16_t *name, uint16_t *value);
  VdFilerStatus readUInt8(const char16_t *name, uint8_t *value);
  VdFilerStatus readDouble(const char16_t *name, double *value);
  VdFilerStatus readString(const char16_t *name, std::u16string *text);
  VdFilerStatus readBool(const char16_t *name, bool *value);
  VdFilerStatus readObjectRef(const char16_t *name, VdObjectRef *ref);

  // The first failure of any read or write (VdFiler_Ok while there was none).
  VdFilerStatus filerStatus() const { return status_; }
  // Back to the first value for reading; the status and the requests are cleared.
  void rewind();
  // Keeps only the first count values (for tests of data that end early).
  void truncate(size_t count);
  // Index of the next value to read.
  size_t position() const { return next_; }
  const std::vector<VdFilerValue> &values() const { return values_; }
  const std::vector<VdFilerRequest> &requests() const { return requests_; }

 private:
  VdFilerStatus append(VdFilerValue value);
  // The next value when it has the kind (and moves on), else null; *why tells which.
  const VdFilerValue *take(VdFilerKind kind, const char16_t *name, VdFilerStatus *why);
  VdFilerStatus fail(VdFilerStatus status);

  std::vector<VdFilerValue> values_;
  std::vector<VdFilerRequest> requests_;
  size_t next_ = 0;
  VdFilerStatus status_ = VdFiler_Ok;
};
