/*
** The object enabler's audit-exception services: copying an entity's list of AuditException records
** (db/DB_HostInterface.h) and freeing its records, used when entities are cloned and dropped. The list
** services reach the record services through their slots, as every caller does.
**
** All three return 1; null arguments are accepted and do nothing.
*/
#pragma once
#include "clay/CLAY_LIST.h"

#include <cstdint>

struct AuditException;

// Slot CloneAuditExceptionList: the target is emptied first (its records freed), then gets a copy of
// every record of the source in order, each text its own copy (a null text stays null).
int32_t _impCloneAuditExceptionList(LinkedList *target, const LinkedList *source);
// Slot DropAuditException: frees the record's twelve texts and the record and clears *record. The
// record is not unlinked (the list's drop forgets the whole list).
int32_t _impDropAuditException(AuditException **record);
// Slot DropAuditExceptionList: drops every record in order and empties the list.
int32_t _impDropAuditExceptionList(LinkedList *list);
