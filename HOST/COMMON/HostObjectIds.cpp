/*
** CAD object identifiers and host object ids (see HostObjectIds.h).
*/
#include "HOST/COMMON/HostObjectIds.h"

#include "platform/vendrak/VdDbDatabase.h"

#include <cstring>

namespace {
// Converts between stored identifiers and live object ids by copying the 16-byte transient name
// into and out of the payload. Setting clears the whole record first, and reading refuses one
// whose Valid is 0.
constexpr size_t kNameBytes = sizeof(VdsName);
static_assert(kNameBytes == 16);
}  // namespace

int32_t GetCADObjectId(const CADObjectIdentifier *identifier, VdDbObjectId *id) {
  if (id) id->setNull();
  if (!identifier || !identifier->Valid) return -1;
  VdsName name;
  std::memcpy(name, identifier->Payload, kNameBytes);
  VdDbObjectId resolved;
  if (vdbGetObjectId(resolved, name) != Vd_eOk || resolved.isNull()) return -1;
  if (id) *id = resolved;
  return 1;
}

int32_t SetCADObjectIdfromObjectId(CADObjectIdentifier *identifier, const VdDbObjectId &id) {
  if (!identifier) return -1;
  std::memset(identifier, 0, sizeof *identifier);
  if (id.isNull()) return 1;
  VdsName name;
  // Answers 1 although no name was obtained: Valid stays 0, so a caller must test that field, not
  // the result, to learn whether an id was stored.
  if (vdbGetVdsName(name, id) != Vd_eOk) return 1;
  identifier->Valid = 1;
  std::memcpy(identifier->Payload, name, kNameBytes);
  return 1;
}

int32_t SetCADObjectIdfromObject(CADObjectIdentifier *identifier, const VdDbObject *object) {
  if (!object) {
    if (!identifier) return -1;
    std::memset(identifier, 0, sizeof *identifier);
    return 1;
  }
  return SetCADObjectIdfromObjectId(identifier, object->objectId());
}
