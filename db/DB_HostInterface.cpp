/*
** Freeing what the head of a standard object owns: its audit exceptions, warning symbols and control
** entities with their texts, and its own texts.
**
** Audit exceptions are a host service: the host layer's DropAuditExceptionList is asked first, and
** only when no host layer serves it are they freed here, so that an engine without its host (a console
** run, a test) does not leak the exceptions its stream reader made. Visibility records and the object's
** own drawing have no record kinds yet; their release joins DropHostInterfaceData with them.
*/
#include "db/DB_HostInterface.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_gengrip.h"

namespace {

void EmptyList(LinkedList *list) {
  list->Head = nullptr;
  list->Tail = nullptr;
}

}  // namespace

int32_t ReleaseAuditExceptionList(LinkedList *list) {
  if (!list) return 1;
  auto *item = static_cast<AuditException *>(list->Head);
  while (item) {
    AuditException *next = NextRecord(item);
    sChar **texts[] = {&item->ResultValues2, &item->ResultValues3, &item->ResultValues3Sub1,
                       &item->ResultValues3Sub2, &item->ResultValues, &item->Justification,
                       &item->JustifiedBy, &item->JustifiedDate, &item->ApprovedBy,
                       &item->ApprovedDate, &item->Comments, &item->Computer};
    for (sChar **text : texts) DropsChar(text);
    RELEASE_RECORD(item);
    item = next;
  }
  EmptyList(list);
  return 1;
}

int32_t DropWarningSymbol(WarningSymbol **symbol) {
  if (!symbol || !*symbol) return -1;
  WarningSymbol *s = *symbol;
  sChar **texts[] = {&s->EntityName, &s->EntitySubName1, &s->EntitySubName2, &s->ShortText,
                     &s->Description, &s->DisplayText, &s->ActualValueText, &s->StandardValueText};
  for (sChar **text : texts) DropsChar(text);
  RELEASE_RECORD(s);
  *symbol = nullptr;
  return 1;
}

int32_t DropWarningSymbolList(LinkedList *list) {
  if (!list) return 1;
  auto *item = static_cast<WarningSymbol *>(list->Head);
  while (item) {
    WarningSymbol *next = NextRecord(item);
    DropWarningSymbol(&item);
    item = next;
  }
  EmptyList(list);
  return 1;
}

int32_t DropControlEntityList(LinkedList *list) {
  if (!list) return 1;
  auto *item = static_cast<ControlEntity *>(list->Head);
  while (item) {
    ControlEntity *next = NextRecord(item);
    DropsChar(&item->Options);
    DropsChar(&item->ObjectGUID);
    RELEASE_RECORD(item);
    item = next;
  }
  EmptyList(list);
  return 1;
}

int32_t DropHostInterfaceData(HostInterfaceData *host) {
  if (!host) return 1;
  if (DropAuditExceptionList(&host->AuditExceptions) == kServiceAbsent) ReleaseAuditExceptionList(&host->AuditExceptions);
  DropWarningSymbolList(&host->WarningSymbols);
  DropControlEntityList(&host->ControlEntities);
  ReleaseMelbrinCadEntityGripList(host);
  ReleaseListMemory(host->PlainRecords.Head, nullptr, __FILE__, __LINE__);
  EmptyList(&host->PlainRecords);
  sChar **texts[] = {&host->Title, &host->Comment, &host->Draftsman,
                     &host->Description, &host->ExtraText, &host->StatusText};
  for (sChar **text : texts) DropsChar(text);
  return 1;
}
