/*
** Unit-scaled and compound fields of the stream layer: angles, lengths, speeds, percentages and factors
** held as longs in internal units, colours, lists of longs ended by 0, and references to host drawing
** objects (CADObjectIdentifier) with the two legacy identifier forms of data version 92200.
**
** In the binary and host-filer back-ends the unit-scaled fields are plain longs. Their JSON forms
** (numbers in the document's display units) belong to the JSON back-end (DB_FileReadJson.cpp).
*/
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"

#include "clay/CLAY_LIST.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kIdentifierTypeStoredFrom = 100600;  // older identifiers carry no "ObjectType"
constexpr int64_t kLegacyIdentifierFrom = 92200;       // the legacy identifier form exists from here
constexpr int64_t kLegacyLinkedEntitiesVersion = 92200;

// Internal angle units per degree: the degree unit's factor, fixed by the internal unit itself.
constexpr double kDegreeFactor = 1000.0;
constexpr double kLegacyAngleLimit = 360000.0 / kDegreeFactor;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// A plain long reader that refuses a null target (speeds, percentages, factors); JSON has its own form.
int32_t ReadScaledLong(ReadStreamDetails *stream, const char16_t *name, int32_t *target, StreamQuantity quantity) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!target) return stream->Status = STREAM_Error;
  if (stream->IsJson) return ReadJsonQuantityFromStream(stream, name, target, quantity);
  return ReadLongFromStream(stream, name, target);
}

int32_t WriteScaledLong(WriteStreamDetails *stream, const char16_t *name, int32_t value, StreamQuantity quantity) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->IsJson) return WriteJsonQuantityToStream(stream, name, value, quantity);
  return WriteLongToStream(stream, name, value);
}

}  // namespace

// ---- Unit-scaled longs ----------------------------------------------------------------------------------

int32_t ReadAngleFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!target) return stream->Status = STREAM_Error;
  if (stream->IsJson) return ReadJsonQuantityFromStream(stream, name, target, QUANTITY_Angle);
  int32_t stored = *target;
  if (!Ok(ReadLongFromStream(stream, name, &stored))) return stream->Status;
  // Exact arithmetic: the legacy single-precision step would turn 1,000,000,999 into 1,000,001.
  const double degrees = double(stored) / kDegreeFactor;
  if (degrees > kLegacyAngleLimit || degrees < -kLegacyAngleLimit) {
    *target = int32_t(std::trunc(degrees));
  } else {
    *target = stored;
  }
  return stream->Status;
}

int32_t WriteAngleToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteScaledLong(stream, name, value, QUANTITY_Angle);
}

int32_t ReadLengthFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->IsJson) return ReadJsonQuantityFromStream(stream, name, target, QUANTITY_Length);
  return ReadLongFromStream(stream, name, target);
}

int32_t WriteLengthToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteScaledLong(stream, name, value, QUANTITY_Length);
}

int32_t ReadSpeedFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  return ReadScaledLong(stream, name, target, QUANTITY_Speed);
}

int32_t WriteSpeedToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteScaledLong(stream, name, value, QUANTITY_Speed);
}

int32_t ReadPercentFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  return ReadScaledLong(stream, name, target, QUANTITY_Percent);
}

int32_t WritePercentToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteScaledLong(stream, name, value, QUANTITY_Percent);
}

int32_t ReadFactorFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  return ReadScaledLong(stream, name, target, QUANTITY_Factor);
}

int32_t WriteFactorToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteScaledLong(stream, name, value, QUANTITY_Factor);
}

// ---- Colours ------------------------------------------------------------------------------------------

int32_t ReadColourFromStream(ReadStreamDetails *stream, const char16_t *name, uint32_t *rgb) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stream->IsJson) {
    int32_t value = rgb ? int32_t(*rgb) : 0;
    if (Ok(ReadLongFromStream(stream, name, &value)) && rgb) *rgb = uint32_t(value);
    return stream->Status;
  }
  int32_t parts[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    BeginReadStreamElement(stream, name, i);
    ReadLongFromStream(stream, name, &parts[i]);
    EndReadStreamElement(stream, name, i);
  }
  if (Ok(stream->Status) && rgb) {
    *rgb = uint32_t(parts[0] & 0xFF) | uint32_t(parts[1] & 0xFF) << 8 | uint32_t(parts[2] & 0xFF) << 16;
  }
  return stream->Status;
}

int32_t WriteColourToStream(WriteStreamDetails *stream, const char16_t *name, uint32_t rgb) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stream->IsJson) return WriteLongToStream(stream, name, int32_t(rgb));
  BeginWriteStreamArray(stream, name, false);
  WriteLongToStream(stream, name, int32_t(rgb & 0xFF));
  WriteLongToStream(stream, name, int32_t((rgb >> 8) & 0xFF));
  WriteLongToStream(stream, name, int32_t((rgb >> 16) & 0xFF));
  EndWriteStreamArray(stream, name, false);
  return stream->Status;
}

// ---- Lists of longs -----------------------------------------------------------------------------------

int32_t WriteLongListToStream(WriteStreamDetails *stream, const char16_t *name, const int32_t *list,
                              int32_t firstValue, int32_t maxCount) {
  if (!Ok(stream->Status)) return stream->Status;
  BeginWriteStreamArray(stream, name, false);
  int32_t written = 0;
  if (firstValue != 0 && maxCount != 0) {
    WriteLongToStream(stream, name, firstValue);
    written = 1;
  }
  for (const int32_t *p = list; p && *p != 0 && written < maxCount; ++p) {
    if (*p == firstValue) continue;
    WriteLongToStream(stream, name, *p);
    ++written;
  }
  WriteLongToStream(stream, name, 0);
  EndWriteStreamArray(stream, name, false);
  return stream->Status;
}

int32_t ReadLongListFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *list, int32_t capacity) {
  if (!Ok(stream->Status)) return stream->Status;
  if (capacity <= 0) list = nullptr;
  int32_t stored = 0;
  for (int32_t i = 0;; ++i) {
    // Every value takes its place in the data: a list longer than the data can hold (or than an index
    // can count) is damage.
    if (i == INT32_MAX || !StreamCountFits(stream, int64_t(i) + 1)) {
      stream->Status = STREAM_Error;
      break;
    }
    int32_t value = 0;
    BeginReadStreamElement(stream, name, i);
    ReadLongFromStream(stream, name, &value);
    EndReadStreamElement(stream, name, i);
    if (!Ok(stream->Status)) break;
    // Values beyond the room of the list are read to keep the stream in step, and dropped.
    if (list && value != 0 && stored < capacity - 1) list[stored++] = value;
    if (value == 0) break;
  }
  if (list) list[stored] = 0;
  return stream->Status;
}

// ---- CAD object identifiers -------------------------------------------------------------------------

int32_t WriteCADObjectIdentifierToStream(WriteStreamDetails *stream, const char16_t *name,
                                         const CADObjectIdentifier *identifier) {
  if (!Ok(stream->Status)) return stream->Status;
  BeginWriteStreamGroup(stream, name);
  // JSON has no form for the payload: an identifier there is always {"ID": 0}, whatever the flag.
  if (identifier && identifier->Valid != 0 && stream->SuppressIdentifiers == 0 && !stream->IsJson) {
    WriteShortToStream(stream, u"ID", uint16_t(kCADObjectIdentifierPayloadBytes));
    WriteShortToStream(stream, u"ObjectType", identifier->ObjectType);
    if (Ok(stream->Status)) {
      if (stream->WriteCADObjectIdentifier) {
        stream->Status = stream->WriteCADObjectIdentifier(stream, name, identifier);
      } else if (stream->BufferSize != 0) {
        WriteBytesToStreamBuffer(stream, identifier->Payload, uint32_t(kCADObjectIdentifierPayloadBytes));
      }
    }
  } else {
    WriteShortToStream(stream, u"ID", 0);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadCADObjectIdentifierFromStream(ReadStreamDetails *stream, const char16_t *name,
                                          CADObjectIdentifier *identifier) {
  if (!Ok(stream->Status)) return stream->Status;
  CADObjectIdentifier scratch;
  CADObjectIdentifier *id = identifier ? identifier : &scratch;
  std::memset(id, 0, sizeof *id);
  BeginReadStreamGroup(stream, name);
  uint16_t bytes = 0;
  ReadShortFromStream(stream, u"ID", &bytes);
  // A JSON document carries no payload: whatever "ID" it holds, the identifier reads back invalid.
  if (stream->IsJson) bytes = 0;
  if (Ok(stream->Status) && bytes != 0) {
    if (bytes > kCADObjectIdentifierPayloadBytes) {
      // The payload holds 72 bytes: a longer one is damaged data, never read past the payload.
      stream->Status = STREAM_Error;
    } else {
      uint16_t objectType = 0;
      if (StreamDataVersion(stream) >= kIdentifierTypeStoredFrom && !stream->IsJson) {
        ReadShortFromStream(stream, u"ObjectType", &objectType);
      }
      if (Ok(stream->Status)) {
        if (stream->ReadCADObjectIdentifier) {
          // The host filer resolves the object itself: an identifier it leaves cleared (an object the
          // drawing form cannot refer to, as in DXF) stays cleared rather than valid and empty.
          stream->Status = stream->ReadCADObjectIdentifier(stream, id);
          if (id->Valid) id->ObjectType = objectType;
        } else {
          if (stream->Refill) {
            ReadBytesFromStreamBuffer(stream, id->Payload, bytes);
          } else {
            stream->Status = STREAM_Error;
          }
          id->Valid = 1;
          id->ObjectType = objectType;
        }
      }
    }
  }
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadCADObjectIdentifierWithDefaultTypeFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                         CADObjectIdentifier *identifier) {
  if (!Ok(ReadCADObjectIdentifierFromStream(stream, name, identifier))) return stream->Status;
  if (identifier && StreamDataVersion(stream) < kIdentifierTypeStoredFrom && identifier->Valid != 0 &&
      identifier->ObjectType == CADOBJECT_None) {
    identifier->ObjectType = CADOBJECT_CivilSurface;
  }
  return stream->Status;
}

int32_t ReadMicroStationCADObjectIDFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              CADObjectIdentifier *identifier) {
  if (!Ok(stream->Status)) return stream->Status;
  if (StreamDataVersion(stream) < kLegacyIdentifierFrom) return stream->Status;
  CADObjectIdentifier scratch{};
  CADObjectIdentifier *id = identifier ? identifier : &scratch;
  std::memset(id->Payload, 0, sizeof id->Payload);
  uint16_t bytes = 0;
  if (!Ok(ReadShortFromStream(stream, u"Bytes", &bytes))) return stream->Status;
  if (bytes > kCADObjectIdentifierPayloadBytes) return stream->Status = STREAM_Error;
  id->Valid = bytes;
  for (uint16_t i = 0; i < bytes && Ok(stream->Status); ++i) ReadCharFromStream(stream, name, &id->Payload[i]);
  return stream->Status;
}

int32_t ReadMicroStationLinkedEntitiesFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 MelbrinCadEntity *entity) {
  if (!Ok(stream->Status)) return stream->Status;
  if (StreamDataVersion(stream) != kLegacyLinkedEntitiesVersion) return stream->Status;
  CADObjectIdentifier scratch{};
  ReadMicroStationCADObjectIDFromStream(stream, u"SurfaceCADObjectID",
                                        entity ? &entity->HostData.SurfaceCADObjectID : &scratch);
  int32_t position = 0;
  ReadLongFromStream(stream, u"loop", &position);
  while (position != 0 && Ok(stream->Status)) {
    ControlEntity *link = nullptr;
    if (entity && position > 0) {
      link = static_cast<ControlEntity *>(entity->HostData.ControlEntities.Head);
      for (int32_t i = 1; link && i < position; ++i) link = NextRecord(link);
    }
    if (link) {
      ReadMicroStationCADObjectIDFromStream(stream, u"CADObjectID", &link->CADObjectID);
    } else {
      ReadMicroStationCADObjectIDFromStream(stream, name, &scratch);
    }
    ReadLongFromStream(stream, u"loop", &position);
  }
  return stream->Status;
}
