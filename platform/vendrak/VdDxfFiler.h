/*
** The host's DXF filer: an object files itself as a run of (group code, value) pairs. The filer keeps
** the groups in memory; VdDrawingFile turns whole runs into DXF text and back.
**
** Surprising on purpose:
** - The value kind of a group follows from its code, as the public DXF reference assigns them (0-9 text,
**   10-59 real, 60-79 16-bit, 90-99 32-bit, 100 text, 160-169 64-bit, 290-299 bool, 320-369 and 390-399
**   handles, ...); a code outside the known ranges carries text.
** - Reads are strict: each read takes the next group and fails, without moving on, when its code is not
**   the expected one. The first failure stays as the filer's status; the target gets zero.
** - Handles are written as hexadecimal text; reading one resolves it against the filer's database and
**   fails for a handle the database does not hold (0 is the null id).
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"
#include "platform/vendrak/VdGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

class VdDbDatabase;

enum class VdDxfKind : uint8_t { Text, Real, Int16, Int32, Int64, Bool, Handle };

struct VdDxfGroup {
  int16_t code = 0;
  std::u16string text;  // Text
  double real = 0.0;    // Real
  int64_t integer = 0;  // Int16, Int32, Int64, Bool; the handle of a Handle
  VdDxfKind kind() const;
  friend bool operator==(const VdDxfGroup &a, const VdDxfGroup &b);
};

// The kind of value a group code carries.
VdDxfKind VdDxfKindOfCode(int code);

enum VdDxfStatus : int32_t {
  VdDxf_Ok = 0,
  VdDxf_EndOfData = 1,     // no group left
  VdDxf_WrongCode = 2,     // the next group has another code
  VdDxf_UnknownHandle = 3, // a handle that the filer's database does not hold
};

class VdDxfFiler {
 public:
  VdDxfFiler() = default;
  explicit VdDxfFiler(VdDbDatabase *database) : database_(database) {}

  void writeString(int code, const char16_t *text);
  void writeString(int code, const std::u16string &text) { writeString(code, text.c_str()); }
  void writeInt16(int code, int16_t value);
  void writeInt32(int code, int32_t value);
  void writeInt64(int code, int64_t value);
  void writeBool(int code, bool value);
  // Doubles are written in their shortest round-trip form (the default precision).
  void writeDouble(int code, double value);
  // Three groups: code, code + 10, code + 20.
  void writePoint3d(int code, const VdGePoint3d &point);
  void writeObjectId(int code, const VdDbObjectId &id);
  // A handle as it stands (the object's own handle, markers).
  void writeHandle(int code, uint64_t handle);
  void writeGroup(const VdDxfGroup &group);
  // The head of an entity-like marker that is not an object of its own (BLOCK, ENDBLK, VERTEX,
  // SEQEND): 0 type, 5 handle, 330 owner, 100 "AcDbEntity", 8 layer.
  void writeMarkerHead(const char16_t *type, uint64_t handle, const VdDbObjectId &owner, const std::u16string &layer);

  // The next group, whatever its code; VdDxf_EndOfData at the end.
  VdDxfStatus readGroup(VdDxfGroup *group);
  // The next group when it has the expected code (and moves on); else VdDxf_WrongCode.
  VdDxfStatus readString(int code, std::u16string *text);
  VdDxfStatus readInt16(int code, int16_t *value);
  VdDxfStatus readInt32(int code, int32_t *value);
  VdDxfStatus readInt64(int code, int64_t *value);
  VdDxfStatus readBool(int code, bool *value);
  VdDxfStatus readDouble(int code, double *value);
  VdDxfStatus readPoint3d(int code, VdGePoint3d *point);
  VdDxfStatus readObjectId(int code, VdDbObjectId *id);
  // Every group not read yet (read past them).
  std::vector<VdDxfGroup> readRemaining();
  // Goes back one group (after a readGroup that met something for another reader).
  void pushBackItem();
  // True, moving past it, when the next group is the subclass marker (100) of that name.
  bool atSubclassData(const char16_t *subclassName);
  // True when the next group has the code (nothing is read).
  bool nextCodeIs(int code) const;
  bool atEnd() const { return next_ >= groups_.size(); }

  VdDxfStatus filerStatus() const { return status_; }
  void setError(VdDxfStatus status);
  VdDbDatabase *database() const { return database_; }
  void setDatabase(VdDbDatabase *database) { database_ = database; }
  void rewind();
  size_t position() const { return next_; }
  const std::vector<VdDxfGroup> &groups() const { return groups_; }
  void setGroups(std::vector<VdDxfGroup> groups);

 private:
  const VdDxfGroup *take(int code, VdDxfStatus *why);
  // The next group of code converted by from (zero of T on a failure).
  template <typename T, typename From>
  VdDxfStatus readValue(int code, T *value, From from) {
    VdDxfStatus why;
    const VdDxfGroup *g = take(code, &why);
    if (value) *value = g ? from(*g) : T();
    return why;
  }
  VdDxfStatus fail(VdDxfStatus status);

  VdDbDatabase *database_ = nullptr;
  std::vector<VdDxfGroup> groups_;
  size_t next_ = 0;
  VdDxfStatus status_ = VdDxf_Ok;
};

// DXF text: one group is a code line and a value line, each ended by CR LF. Texts are UTF-8 with
// control characters in caret form ("^J"; a caret itself is "^ "); doubles in shortest round-trip form.
std::string VdDxfGroupsToText(const std::vector<VdDxfGroup> &groups);
// The groups of a DXF text; false (and *groups partial) when a line does not read as its kind.
bool VdDxfTextToGroups(const std::string &text, std::vector<VdDxfGroup> *groups);
