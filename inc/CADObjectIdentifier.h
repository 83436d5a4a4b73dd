/*
** CADObjectIdentifier: the persistent reference from an engine record to an object of the host drawing
** (a surface, a controlling entity, the host entity of a standard object).
**
** Only the host layer interprets the payload; the engine copies, compares (through the host's
** services) and stores it as 72 opaque bytes. The stored form is the stream layer's identifier field.
*/
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCADObjectIdentifierPayloadBytes = 72;

// Object types of a referenced host object.
enum CADObjectType : uint16_t {
  CADOBJECT_None = 0,
  CADOBJECT_HostSurface = 1000,   // a surface of the host drawing
  CADOBJECT_CivilSurface = 2000,  // a surface of the civil edition
};

struct CADObjectIdentifier {
  uint16_t Valid;       // non-zero: an object is referenced
  uint16_t ObjectType;  // CADObjectType
  uint8_t Payload[kCADObjectIdentifierPayloadBytes];
};
static_assert(sizeof(CADObjectIdentifier) == 76, "CADObjectIdentifier is 76 bytes");
static_assert(offsetof(CADObjectIdentifier, Payload) == 4);
