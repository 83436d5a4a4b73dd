/*
** The host-filer back-end of the stream layer (see OE_Filer.h): one adapter per field type, each
** serving whichever filer the stream's context holds.
*/
#include "HOST/VRX/OE_Filer.h"

#include "HOST/VRX/OE_ObjectIds.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/win/WinString.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int kDxfLong = 90;
constexpr int kDxfShort = 70;
constexpr int kDxfReal = 140;
constexpr int kDxfText = 300;
constexpr int kDxfByte = 280;

HostFilerContext *Context(const ReadStreamDetails *stream) {
  return static_cast<HostFilerContext *>(stream->HostFilerContext);
}
HostFilerContext *Context(const WriteStreamDetails *stream) {
  return static_cast<HostFilerContext *>(stream->HostFilerContext);
}

// The stream's new status after a filer operation that answered ok or not.
template <typename Stream>
int32_t Settle(Stream *stream, bool ok) {
  if (!ok) stream->Status = STREAM_Error;
  return stream->Status;
}

// Runs the DWG or the DXF form of an operation while the stream is good; a stream without a filer fails.
template <typename Stream, typename Dwg, typename Dxf>
int32_t Field(Stream *stream, Dwg dwg, Dxf dxf) {
  if (stream->Status != STREAM_OK) return stream->Status;
  HostFilerContext *context = Context(stream);
  if (context && context->Dwg) return Settle(stream, dwg(context->Dwg));
  if (context && context->Dxf) return Settle(stream, dxf(context->Dxf));
  return Settle(stream, false);
}

// Reads one value: dwg and dxf read into the value they are given and answer whether the filer read
// it; *target is set only then.
template <typename T, typename Dwg, typename Dxf>
int32_t ReadValue(ReadStreamDetails *stream, T *target, Dwg dwg, Dxf dxf) {
  T value{};
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return dwg(f, &value); }, [&](VdDxfFiler *f) { return dxf(f, &value); });
  if (status == STREAM_OK && target) *target = value;
  return status;
}

// A DXF group read as the kind its code carries (From) and narrowed to the field's type.
template <typename From, typename T>
bool ReadDxfNarrowed(VdDxfFiler *f, int code, T *value) {
  From read{};
  bool ok = false;
  if constexpr (std::is_same_v<From, double>) ok = f->readDouble(code, &read) == VdDxf_Ok;
  else ok = f->readInt16(code, &read) == VdDxf_Ok;
  *value = T(read);
  return ok;
}

// Writes one value; the DXF filer keeps whatever it is given.
template <typename Dwg, typename Dxf>
int32_t WriteValue(WriteStreamDetails *stream, Dwg dwg, Dxf dxf) {
  return Field(
      stream, [&](VdDwgFiler *f) { return dwg(f) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        dxf(f);
        return true;
      });
}

// ---- Reading --------------------------------------------------------------------------------------

int32_t ReadLong(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  return ReadValue(
      stream, target, [&](VdDwgFiler *f, int32_t *v) { return f->readInt32(name, v) == VdFiler_Ok; },
      [](VdDxfFiler *f, int32_t *v) { return f->readInt32(kDxfLong, v) == VdDxf_Ok; });
}

int32_t ReadShort(ReadStreamDetails *stream, const char16_t *name, uint16_t *target) {
  return ReadValue(
      stream, target, [&](VdDwgFiler *f, uint16_t *v) { return f->readInt16(name, v) == VdFiler_Ok; },
      [](VdDxfFiler *f, uint16_t *v) { return ReadDxfNarrowed<int16_t>(f, kDxfShort, v); });
}

int32_t ReadDouble(ReadStreamDetails *stream, const char16_t *name, double *target) {
  return ReadValue(
      stream, target, [&](VdDwgFiler *f, double *v) { return f->readDouble(name, v) == VdFiler_Ok; },
      [](VdDxfFiler *f, double *v) { return f->readDouble(kDxfReal, v) == VdDxf_Ok; });
}

int32_t ReadFloat(ReadStreamDetails *stream, const char16_t *name, float *target) {
  return ReadValue(
      stream, target,
      [&](VdDwgFiler *f, float *v) {
        // The float's own four bytes: no conversion may change its bits.
        std::vector<uint8_t> bytes;
        if (f->readBytes(name, &bytes) != VdFiler_Ok || bytes.size() != sizeof *v) return false;
        std::memcpy(v, bytes.data(), sizeof *v);
        return true;
      },
      [](VdDxfFiler *f, float *v) { return ReadDxfNarrowed<double>(f, kDxfReal, v); });
}

// A text into the caller's buffer of capacity units, cut at capacity - 1 units, never between the two
// halves of a surrogate pair.
void CopyCut(const std::u16string &text, char16_t *buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  const size_t length = WStrCutLength(text.data(), text.size(), size_t(capacity - 1));
  std::memcpy(buffer, text.data(), length * sizeof(char16_t));
  buffer[length] = 0;
}

int32_t ReadString(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer, int32_t capacity) {
  std::u16string text;  // a missing text reads as empty
  const int32_t status = ReadValue(
      stream, &text, [&](VdDwgFiler *f, std::u16string *t) { return f->readString(name, t) == VdFiler_Ok; },
      [](VdDxfFiler *f, std::u16string *t) { return f->readString(kDxfText, t) == VdDxf_Ok; });
  if (status == STREAM_OK) CopyCut(text, buffer, capacity);
  return status;
}

int32_t ReadChar(ReadStreamDetails *stream, const char16_t *name, uint8_t *target) {
  return ReadValue(
      stream, target, [&](VdDwgFiler *f, uint8_t *v) { return f->readUInt8(name, v) == VdFiler_Ok; },
      [](VdDxfFiler *f, uint8_t *v) { return ReadDxfNarrowed<int16_t>(f, kDxfByte, v); });
}

int32_t ReadIdentifier(ReadStreamDetails *stream, CADObjectIdentifier *target) {
  if (stream->Status != STREAM_OK) return stream->Status;
  _impClearCADObjectId(target);
  return Field(
      stream,
      [&](VdDwgFiler *f) {
        uint8_t present = 0;
        if (f->readUInt8(u"Present", &present) != VdFiler_Ok) return false;
        if (present == 0) return true;
        VdDbObjectId id;
        if (f->readHardPointerId(u"Object", &id) != VdFiler_Ok) return false;
        if (target) SetCADObjectIdfromObjectId(target, id);
        return true;
      },
      [](VdDxfFiler *f) {
        int16_t present = 0;
        return f->readInt16(kDxfByte, &present) == VdDxf_Ok;
      });
}

// ---- Writing --------------------------------------------------------------------------------------

int32_t WriteLong(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeInt32(name, value); },
      [&](VdDxfFiler *f) { f->writeInt32(kDxfLong, value); });
}

int32_t WriteShort(WriteStreamDetails *stream, const char16_t *name, uint16_t value) {
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeInt16(name, value); },
      [&](VdDxfFiler *f) { f->writeInt16(kDxfShort, int16_t(value)); });
}

int32_t WriteDouble(WriteStreamDetails *stream, const char16_t *name, double value) {
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeDouble(name, value); },
      [&](VdDxfFiler *f) { f->writeDouble(kDxfReal, value); });
}

int32_t WriteFloat(WriteStreamDetails *stream, const char16_t *name, float value) {
  // DXF: widened exactly; the shortest round-trip text of the double narrows back to the same float.
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeBytes(name, &value, sizeof value); },
      [&](VdDxfFiler *f) { f->writeDouble(kDxfReal, double(value)); });
}

int32_t WriteString(WriteStreamDetails *stream, const char16_t *name, const char16_t *text) {
  const char16_t *value = text ? text : u"";
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeString(name, value); },
      [&](VdDxfFiler *f) { f->writeString(kDxfText, value); });
}

int32_t WriteChar(WriteStreamDetails *stream, const char16_t *name, uint8_t value) {
  return WriteValue(
      stream, [&](VdDwgFiler *f) { return f->writeUInt8(name, value); },
      [&](VdDxfFiler *f) { f->writeInt16(kDxfByte, int16_t(value)); });
}

int32_t WriteIdentifier(WriteStreamDetails *stream, const char16_t *, const CADObjectIdentifier *identifier) {
  VdDbObjectId id;
  const bool resolves = identifier && GetCADObjectId(identifier, &id) == 1;
  return WriteValue(
      stream,
      [&](VdDwgFiler *f) {
        const VdFilerStatus s = f->writeUInt8(u"Present", resolves ? 1 : 0);
        return s != VdFiler_Ok || !resolves ? s : f->writeHardPointerId(u"Object", id);
      },
      [&](VdDxfFiler *f) { f->writeInt16(kDxfByte, resolves ? 1 : 0); });
}

}  // namespace

void InitHostFilerReadStream(ReadStreamDetails *stream, HostFilerContext *context) {
  *stream = ReadStreamDetails{};
  stream->Status = STREAM_OK;
  stream->HostFilerContext = context;
  stream->ReadLong = ReadLong;
  stream->ReadShort = ReadShort;
  stream->ReadDouble = ReadDouble;
  stream->ReadFloat = ReadFloat;
  stream->ReadString = ReadString;
  stream->ReadChar = ReadChar;
  stream->ReadCADObjectIdentifier = ReadIdentifier;
}

void InitHostFilerWriteStream(WriteStreamDetails *stream, HostFilerContext *context) {
  *stream = WriteStreamDetails{};
  stream->Status = STREAM_OK;
  stream->HostFilerContext = context;
  stream->WriteLong = WriteLong;
  stream->WriteShort = WriteShort;
  stream->WriteDouble = WriteDouble;
  stream->WriteFloat = WriteFloat;
  stream->WriteString = WriteString;
  stream->WriteChar = WriteChar;
  stream->WriteCADObjectIdentifier = WriteIdentifier;
}
