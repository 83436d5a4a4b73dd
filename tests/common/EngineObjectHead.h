// A standard object as bare as the drawing needs it: a zeroed record of its kind's full size (the kinds
// whose drop reads their whole record get room for it), of a struct id, numbered as given, owned by and
// bound to the settings and appended to their entity list. The caller frees it.
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "inc/AirportStand.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"

inline MelbrinCadEntity *NewEngineObjectHead(DrawingSettings *settings, int16_t structID, int32_t number) {
  int32_t size = int32_t(sizeof(MelbrinCadEntity));
  if (structID == STRUCTID_AirportStand) size = int32_t(sizeof(AirportStand));
  if (structID == STRUCTID_ParkingRowDetails) size = int32_t(sizeof(ParkingRowDetails));
  if (structID == STRUCTID_JunctionRoundabout) size = int32_t(sizeof(JunctionRoundabout));
  if (structID == STRUCTID_JunctionIntersection) size = int32_t(sizeof(JunctionIntersection));
  auto *head = static_cast<MelbrinCadEntity *>(ALLOCATE_RECORD(structID, size));
  if (IsJunctionObject(head))
    static_cast<Junction *>(head)->Type = structID == STRUCTID_JunctionRoundabout ? JUNCTION_Roundabout : JUNCTION_Intersection;
  head->Header.Owner = settings;
  head->HostData.Settings = settings;
  head->HostData.ID = number;
  AddToLList(head, &settings->EntityList);
  return head;
}
