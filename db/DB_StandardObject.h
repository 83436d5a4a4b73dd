/*
** Standard objects: the engine records that stand for objects of the host drawing (paths, parking rows,
** airport stands, roundabouts, intersections), all beginning with a MelbrinCadEntity head
** (DB_HostInterface.h). Recognising one by its struct id.
*/
#pragma once
#include "db/DB_HostInterface.h"

// The record as a standard object when its struct id is one of 203, 1100, 1420, 1500, 1506; else null
// (also for null).
MelbrinCadEntity *VoidIsValidMelbrinCadEntity(const void *record);
