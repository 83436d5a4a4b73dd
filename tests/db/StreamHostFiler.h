// The object-enabler host layer's filer callbacks over the host stand-in's DWG filer, as the tests
// install them on a stream: each field goes to the filer under its name; a failed filer call sets the
// stream's status to -1. A float goes as a double (the DWG filer has no float); an identifier as a
// presence flag and, when present, the host's 72-byte object reference.
#pragma once
#include "db/DB_FileReadCommon.h"
#include "platform/vendrak/VdDwgFiler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hostfiler {

// Adapts the stream's field callbacks to a filer object. An Install function puts the filer
// pointer in HostFilerContext and these functions in the callback slots; a later field call
// through the stream then lands here, and Filer casts the context back. The filer's answers pass
// through Result, which turns them into 1 or -1 and marks the stream. The callbacks do not look at
// Status before calling the filer and never set it back to 1, so a failure stays visible while
// later calls still reach the filer.
inline VdDwgFiler *Filer(ReadStreamDetails *s) { return static_cast<VdDwgFiler *>(s->HostFilerContext); }
inline VdDwgFiler *Filer(WriteStreamDetails *s) { return static_cast<VdDwgFiler *>(s->HostFilerContext); }

template <typename Stream>
int32_t Result(Stream *s, VdFilerStatus status) {
  // A success leaves Status alone: after an earlier failure this call returns 1 while the stream
  // still says -1.
  if (status == VdFiler_Ok) return 1;
  s->Status = -1;
  return -1;
}

inline int32_t ReadLong(ReadStreamDetails *s, const char16_t *n, int32_t *t) { return Result(s, Filer(s)->readInt32(n, t)); }
inline int32_t ReadShort(ReadStreamDetails *s, const char16_t *n, uint16_t *t) { return Result(s, Filer(s)->readInt16(n, t)); }
inline int32_t ReadDouble(ReadStreamDetails *s, const char16_t *n, double *t) { return Result(s, Filer(s)->readDouble(n, t)); }
inline int32_t ReadFloat(ReadStreamDetails *s, const char16_t *n, float *t) {
  double d = 0.0;
  // The value goes through a local double, so a failed read leaves the caller's float untouched.
  if (Result(s, Filer(s)->readDouble(n, &d)) != 1) return -1;
  *t = float(d);
  return 1;
}
inline int32_t ReadString(ReadStreamDetails *s, const char16_t *n, char16_t *buffer, int32_t capacity) {
  std::u16string text;
  if (Result(s, Filer(s)->readString(n, &text)) != 1) return -1;
  // The capacity counts UTF-16 units with the terminator and must be at least 1.
  size_t keep = std::min(text.size(), size_t(capacity - 1));
  // A cut must not split a surrogate pair. With capacity 5 and a high surrogate at index 3 of a
  // longer text, keep drops from 4 to 3 and the terminator goes to index 3.
  if (keep < text.size() && keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  std::memcpy(buffer, text.data(), keep * sizeof(char16_t));
  buffer[keep] = 0;
  return 1;
}
inline int32_t ReadChar(ReadStreamDetails *s, const char16_t *n, uint8_t *t) { return Result(s, Filer(s)->readUInt8(n, t)); }
inline int32_t ReadIdentifier(ReadStreamDetails *s, CADObjectIdentifier *id) {
  // Clearing first makes an absent or failed identifier read as all zero; Valid is set only once
  // the reference has arrived.
  std::memset(id, 0, sizeof *id);
  bool present = false;
  if (Result(s, Filer(s)->readBool(u"Present", &present)) != 1) return -1;
  if (!present) return 1;
  VdObjectRef ref{};
  if (Result(s, Filer(s)->readObjectRef(u"Reference", &ref)) != 1) return -1;
  id->Valid = 1;
  std::memcpy(id->Payload, ref.data(), ref.size());
  return 1;
}

inline int32_t WriteLong(WriteStreamDetails *s, const char16_t *n, int32_t v) { return Result(s, Filer(s)->writeInt32(n, v)); }
inline int32_t WriteShort(WriteStreamDetails *s, const char16_t *n, uint16_t v) { return Result(s, Filer(s)->writeInt16(n, v)); }
inline int32_t WriteDouble(WriteStreamDetails *s, const char16_t *n, double v) { return Result(s, Filer(s)->writeDouble(n, v)); }
inline int32_t WriteFloat(WriteStreamDetails *s, const char16_t *n, float v) { return Result(s, Filer(s)->writeDouble(n, v)); }
inline int32_t WriteString(WriteStreamDetails *s, const char16_t *n, const char16_t *v) { return Result(s, Filer(s)->writeString(n, v)); }
inline int32_t WriteChar(WriteStreamDetails *s, const char16_t *n, uint8_t v) { return Result(s, Filer(s)->writeUInt8(n, v)); }
inline int32_t WriteIdentifier(WriteStreamDetails *s, const char16_t *, const CADObjectIdentifier *id) {
  const bool present = id && id->Valid != 0;
  // An absent identifier ends after the flag. Returning Status gives -1 if the flag failed, but
  // also if an earlier field did.
  if (Result(s, Filer(s)->writeBool(u"Present", present)) != 1 || !present) return s->Status;
  VdObjectRef ref{};
  std::memcpy(ref.data(), id->Payload, ref.size());
  return Result(s, Filer(s)->writeObjectRef(u"Reference", ref));
}

}  // namespace hostfiler

// A read stream of data version `version` over the filer.
inline void InstallHostFilerCallbacks(ReadStreamDetails *s, VdDwgFiler *filer, int32_t version) {
  *s = ReadStreamDetails{};
  s->Status = 1;
  s->DataVersion = version;
  s->HostFilerContext = filer;
  s->ReadLong = hostfiler::ReadLong;
  s->ReadShort = hostfiler::ReadShort;
  s->ReadDouble = hostfiler::ReadDouble;
  s->ReadFloat = hostfiler::ReadFloat;
  s->ReadString = hostfiler::ReadString;
  s->ReadChar = hostfiler::ReadChar;
  s->ReadCADObjectIdentifier = hostfiler::ReadIdentifier;
}

inline void InstallHostFilerCallbacks(WriteStreamDetails *s, VdDwgFiler *filer) {
  *s = WriteStreamDetails{};
  // The reset above wipes the whole stream, so settings such as a distance factor must be made
  // after this call.
  s->Status = 1;
  s->HostFilerContext = filer;
  s->WriteLong = hostfiler::WriteLong;
  s->WriteShort = hostfiler::WriteShort;
  s->WriteDouble = hostfiler::WriteDouble;
  s->WriteFloat = hostfiler::WriteFloat;
  s->WriteString = hostfiler::WriteString;
  s->WriteChar = hostfiler::WriteChar;
  s->WriteCADObjectIdentifier = hostfiler::WriteIdentifier;
}
