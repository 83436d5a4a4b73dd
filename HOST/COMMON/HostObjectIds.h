/*
** CADObjectIdentifier values turned into host object ids and back, shared by the object enabler and the
** host modules (each carries its own copy of this code, as of HostModuleVersion).
**
** An identifier set from a host object holds the object's transient name (two 64-bit values) in the
** first 16 payload bytes, the rest zero, type 0.
*/
#pragma once
#include "inc/CADObjectIdentifier.h"
#include "platform/vendrak/VdDbObject.h"

#include <cstdint>

// The host object id of the identifier: 1, or -1 with the null id (absent, not set, or not resolving).
int32_t GetCADObjectId(const CADObjectIdentifier *identifier, VdDbObjectId *id);
// Clears the identifier, then sets it from the object's transient name. 1; -1 for a null identifier.
int32_t SetCADObjectIdfromObject(CADObjectIdentifier *identifier, const VdDbObject *object);
int32_t SetCADObjectIdfromObjectId(CADObjectIdentifier *identifier, const VdDbObjectId &id);
