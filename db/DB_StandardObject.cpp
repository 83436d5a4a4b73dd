/*
** Recognising standard objects by their struct id (see DB_StandardObject.h).
*/
#include "db/DB_StandardObject.h"

#include "inc/StructIDs.h"

MelbrinCadEntity *VoidIsValidMelbrinCadEntity(const void *record) {
  if (!record) return nullptr;
  auto *entity = static_cast<MelbrinCadEntity *>(const_cast<void *>(record));
  switch (entity->Header.StructID) {
    case STRUCTID_PathHeader:
    case STRUCTID_ParkingRowDetails:
    case STRUCTID_AirportStand:
    case STRUCTID_JunctionRoundabout:
    case STRUCTID_JunctionIntersection: return entity;
    default: return nullptr;
  }
}
