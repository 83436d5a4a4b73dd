// A standard object as bare as the drawing needs it: only its head, of a struct id, numbered as given,
// owned by and bound to the settings and appended to their entity list. The caller frees it.
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"

inline MelbrinCadEntity *NewEngineObjectHead(DrawingSettings *settings, int16_t structID, int32_t number) {
  auto *head = static_cast<MelbrinCadEntity *>(ALLOCATE_RECORD(structID, int32_t(sizeof(MelbrinCadEntity))));
  head->Header.Owner = settings;
  head->HostData.Settings = settings;
  head->HostData.ID = number;
  AddToLList(head, &settings->EntityList);
  return head;
}
