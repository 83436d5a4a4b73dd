/*
** CAD object identifiers in the host layer: clearing, copying and comparing CADObjectIdentifier values
** (host services), turning them into host object ids and back, the current drawing database, and an
** engine object watching a host object through a persistent reactor.
**
** An identifier set from a host object holds the object's transient name (two 64-bit values) in the
** first 16 payload bytes, the rest zero, type 0. Equality ignores the type.
*/
#pragma once
#include "HOST/COMMON/HostObjectIds.h"
#include "db/DB_HostInterface.h"
#include "inc/CADObjectIdentifier.h"
#include "platform/vendrak/VdDbObject.h"

#include <cstdint>

// Host services.
int32_t _impClearCADObjectId(CADObjectIdentifier *id);  // -1 for null, else 1 (all zero)
// Copies every byte; with a null side the target is cleared and the clear's result returned.
int32_t _impCopyCADObjectId(CADObjectIdentifier *target, const CADObjectIdentifier *source);
// 1 for the same pointer or equal identifiers (both empty, or both valid with equal payloads); 0 when
// either is null or they differ.
int32_t _impCompairCADObjectIds(const CADObjectIdentifier *a, const CADObjectIdentifier *b);
// The block's database override (52184) when set, else the host's working database.
void *_impGetCurrentCADDwgDatabasePtr();
// Records on the engine object a controlled-entity link to the watched host object (number one above
// the highest, Flags 14 OR flags, Data value, texts Options and ObjectGUID) and adds the object's host
// entity as a persistent reactor of the watched object unless it is one already. Nothing when either
// side does not resolve or the watched object does not open. Returns 1.
int32_t _impAddCadObjectChangeReactor(void *engineObject, const CADObjectIdentifier *watched, int32_t kind,
                                      int32_t flags, int32_t value, const char16_t *options, const char16_t *guid);

// Conversions (GetCADObjectId and the setters are HostObjectIds.h's). On failure: -1, the id null.
int32_t GetPathObjectId(const MelbrinCadEntity *object, VdDbObjectId *id);
int32_t GetMelbrinCadEntityObjectId(const void *record, VdDbObjectId *id);
