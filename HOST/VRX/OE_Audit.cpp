/*
** The audit-exception services of the object enabler (see OE_Audit.h). Each list service asks the
** record services through their slots; a slot left empty (an engine run without this layer's services)
** falls back on the engine's own freeing, so that nothing is lost or leaked either way.
*/
#include "HOST/VRX/OE_Audit.h"

#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"

int32_t _impCloneAuditExceptionList(LinkedList *target, const LinkedList *source) {
  if (!target) return 1;
  if (DropAuditExceptionList(target) == kServiceAbsent) ReleaseAuditExceptionList(target);
  if (source) CopyAuditExceptionList(target, source);
  return 1;
}

int32_t _impDropAuditException(AuditException **record) {
  ReleaseAuditException(record);
  return 1;
}

int32_t _impDropAuditExceptionList(LinkedList *list) {
  if (!list) return 1;
  auto *item = static_cast<AuditException *>(list->Head);
  while (item) {
    AuditException *next = NextRecord(item);
    if (DropAuditException(&item) == kServiceAbsent) _impDropAuditException(&item);
    item = next;
  }
  list->Head = nullptr;
  list->Tail = nullptr;
  return 1;
}
