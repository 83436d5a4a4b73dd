/*
** The host-filer back-end of the stream layer (see OE_Filer.h): one adapter per field type, each
** serving whichever filer the stream's context holds.
*/
#include "HOST/VRX/OE_Filer.h"

#include "HOST/VRX/OE_ObjectIds.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <algorithm>
#include <cstring>
#include <string>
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

// ---- Reading --------------------------------------------------------------------------------------

int32_t ReadLong(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  int32_t value = 0;
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return f->readInt32(name, &value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) { return f->readInt32(kDxfLong, &value) == VdDxf_Ok; });
  if (status == STREAM_OK && target) *target = value;
  return status;
}

int32_t ReadShort(ReadStreamDetails *stream, const char16_t *name, uint16_t *target) {
  uint16_t value = 0;
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return f->readInt16(name, &value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        int16_t read = 0;
        const bool ok = f->readInt16(kDxfShort, &read) == VdDxf_Ok;
        value = uint16_t(read);
        return ok;
      });
  if (status == STREAM_OK && target) *target = value;
  return status;
}

int32_t ReadDouble(ReadStreamDetails *stream, const char16_t *name, double *target) {
  double value = 0.0;
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return f->readDouble(name, &value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) { return f->readDouble(kDxfReal, &value) == VdDxf_Ok; });
  if (status == STREAM_OK && target) *target = value;
  return status;
}

int32_t ReadFloat(ReadStreamDetails *stream, const char16_t *name, float *target) {
  float value = 0.0f;
  const int32_t status = Field(
      stream,
      [&](VdDwgFiler *f) {
        // The float's own four bytes: no conversion may change its bits.
        std::vector<uint8_t> bytes;
        if (f->readBytes(name, &bytes) != VdFiler_Ok || bytes.size() != sizeof value) return false;
        std::memcpy(&value, bytes.data(), sizeof value);
        return true;
      },
      [&](VdDxfFiler *f) {
        double read = 0.0;
        const bool ok = f->readDouble(kDxfReal, &read) == VdDxf_Ok;
        value = float(read);
        return ok;
      });
  if (status == STREAM_OK && target) *target = value;
  return status;
}

// A text into the caller's buffer of capacity units, cut at capacity - 1 units, never between the two
// halves of a surrogate pair.
void CopyCut(const std::u16string &text, char16_t *buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  size_t length = std::min(text.size(), size_t(capacity - 1));
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  std::memcpy(buffer, text.data(), length * sizeof(char16_t));
  buffer[length] = 0;
}

int32_t ReadString(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer, int32_t capacity) {
  std::u16string text;  // a missing text reads as empty
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return f->readString(name, &text) == VdFiler_Ok; },
      [&](VdDxfFiler *f) { return f->readString(kDxfText, &text) == VdDxf_Ok; });
  if (status == STREAM_OK) CopyCut(text, buffer, capacity);
  return status;
}

int32_t ReadChar(ReadStreamDetails *stream, const char16_t *name, uint8_t *target) {
  uint8_t value = 0;
  const int32_t status = Field(
      stream, [&](VdDwgFiler *f) { return f->readUInt8(name, &value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        int16_t read = 0;
        const bool ok = f->readInt16(kDxfByte, &read) == VdDxf_Ok;
        value = uint8_t(read);
        return ok;
      });
  if (status == STREAM_OK && target) *target = value;
  return status;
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
      [&](VdDxfFiler *f) {
        int16_t present = 0;
        return f->readInt16(kDxfByte, &present) == VdDxf_Ok;
      });
}

// ---- Writing --------------------------------------------------------------------------------------

int32_t WriteLong(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeInt32(name, value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        f->writeInt32(kDxfLong, value);
        return true;
      });
}

int32_t WriteShort(WriteStreamDetails *stream, const char16_t *name, uint16_t value) {
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeInt16(name, value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        f->writeInt16(kDxfShort, int16_t(value));
        return true;
      });
}

int32_t WriteDouble(WriteStreamDetails *stream, const char16_t *name, double value) {
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeDouble(name, value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        f->writeDouble(kDxfReal, value);
        return true;
      });
}

int32_t WriteFloat(WriteStreamDetails *stream, const char16_t *name, float value) {
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeBytes(name, &value, sizeof value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        // Widened exactly; the shortest round-trip text of the double narrows back to the same float.
        f->writeDouble(kDxfReal, double(value));
        return true;
      });
}

int32_t WriteString(WriteStreamDetails *stream, const char16_t *name, const char16_t *text) {
  const char16_t *value = text ? text : u"";
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeString(name, value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        f->writeString(kDxfText, value);
        return true;
      });
}

int32_t WriteChar(WriteStreamDetails *stream, const char16_t *name, uint8_t value) {
  return Field(
      stream, [&](VdDwgFiler *f) { return f->writeUInt8(name, value) == VdFiler_Ok; },
      [&](VdDxfFiler *f) {
        f->writeInt16(kDxfByte, int16_t(value));
        return true;
      });
}

int32_t WriteIdentifier(WriteStreamDetails *stream, const char16_t *, const CADObjectIdentifier *identifier) {
  VdDbObjectId id;
  const bool resolves = identifier && GetCADObjectId(identifier, &id) == 1;
  return Field(
      stream,
      [&](VdDwgFiler *f) {
        if (f->writeUInt8(u"Present", resolves ? 1 : 0) != VdFiler_Ok) return false;
        return !resolves || f->writeHardPointerId(u"Object", id) == VdFiler_Ok;
      },
      [&](VdDxfFiler *f) {
        f->writeInt16(kDxfByte, resolves ? 1 : 0);
        return true;
      });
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
