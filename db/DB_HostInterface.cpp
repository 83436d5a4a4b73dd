/*
** Freeing what the head of a standard object owns: its audit exceptions, warning symbols, visibility
** and plain records, grips and control entities with their texts, its own texts and drawing.
**
** Audit exceptions are a host service: the host layer's DropAuditExceptionList is asked first, and
** only when no host layer serves it are they freed here, so that an engine without its host (a console
** run, a test) does not leak the exceptions its stream reader made; copies fall back the same way.
** Visibility records are the visibility module's (viz/VIZ_Memory.h): it copies and frees them.
*/
#include "db/DB_HostInterface.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "viz/VIZ_Memory.h"

namespace {

void EmptyList(LinkedList *list) {
  list->Head = nullptr;
  list->Tail = nullptr;
}

}  // namespace

int32_t CopyAuditExceptionList(LinkedList *destination, const LinkedList *source) {
  return CopyRecordListWithTexts(destination, source, STRUCTID_AuditException, &AuditExceptionTexts);
}

void ReleaseAuditException(AuditException **record) {
  if (!record || !*record) return;
  for (sChar **text : AuditExceptionTexts(*record)) DropsChar(text);
  RELEASE_RECORD(*record);
  *record = nullptr;
}

int32_t ReleaseAuditExceptionList(LinkedList *list) {
  if (!list) return 1;
  auto *item = static_cast<AuditException *>(list->Head);
  while (item) {
    AuditException *next = NextRecord(item);
    ReleaseAuditException(&item);
    item = next;
  }
  EmptyList(list);
  return 1;
}

int32_t DropWarningSymbol(WarningSymbol **symbol) {
  if (!symbol || !*symbol) return -1;
  WarningSymbol *s = *symbol;
  for (sChar **text : WarningSymbolTexts(s)) DropsChar(text);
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
    for (sChar **text : ControlEntityTexts(item)) DropsChar(text);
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
  DropVisibilityList(&host->Visibility);
  ReleaseListMemory(host->VisibilityOptions.Head, nullptr, __FILE__, __LINE__);
  EmptyList(&host->VisibilityOptions);
  ReleaseListMemory(host->PlainRecords.Head, nullptr, __FILE__, __LINE__);
  EmptyList(&host->PlainRecords);
  ReleaseMelbrinCadEntityGripList(host);
  DropControlEntityList(&host->ControlEntities);
  sChar **texts[] = {&host->Title, &host->Comment, &host->Draftsman,
                     &host->Description, &host->ExtraText, &host->StatusText};
  for (sChar **text : texts) DropsChar(text);
  if (host->OwnDrawing) DropDwgDrawing(&host->OwnDrawing);
  return 1;
}
