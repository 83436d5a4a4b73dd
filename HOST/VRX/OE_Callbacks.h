/*
** The host-side per-primitive callbacks of the engine walkers and the caller contexts they read: the
** world and viewport draws, explode into new host entities, and the object-snap search. The custom
** entity fills a DoFuncData with one of them and its context and hands it to its kind's draw walker.
**
** Owns DrawCallbackData, ExplodeCallbackData and OsnapSearchDetails (plain values, made on the caller's
** stack for one walk).
**
** Surprising on purpose: until the host output is built the four callbacks take every primitive without
** drawing, exploding or measuring it (answer 1, so the walk goes on); an explode then makes no entity
** and a snap search finds nothing.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <vector>

class VdDbEntity;
class VdGiWorldDraw;
class ostrMelbrinGeneralEntity;

// World and viewport draws: the host draw object (a VdGiViewportDraw for the viewport draw) and the
// entity being drawn.
struct DrawCallbackData {
  VdGiWorldDraw *Draw;
  const ostrMelbrinGeneralEntity *Entity;
};

// Explode: the host's array of new entities, the source entity, and the status the explode method
// returns (0 unless a callback leaves another).
struct ExplodeCallbackData {
  std::vector<VdDbEntity *> *Entities;
  const ostrMelbrinGeneralEntity *Entity;
  int32_t Status;
};

// What the snap search found nearest to the pick point.
enum OsnapFoundKind : int32_t {
  OSNAP_None = 0,
  OSNAP_Point = 1,   // Point1
  OSNAP_Line = 2,    // Point1 to Point3
  OSNAP_Arc = 3,     // Point1 through Point2 to Point3, Centre and Radius
  OSNAP_Circle = 4,  // Centre and Radius
};

struct OsnapSearchDetails {
  const ostrMelbrinGeneralEntity *Entity;
  sPoint Point1;
  sPoint Point2;
  sPoint Point3;
  sPoint Centre;
  double Radius;
  int32_t FoundKind;    // OsnapFoundKind
  sPoint PickPoint;
  double BestDistance;  // the smallest squared distance found so far
};

int32_t HostDoWorldDraw(DoFuncData *context);
int32_t HostDoViewportDraw(DoFuncData *context);
int32_t HostDoExplode(DoFuncData *context);
int32_t HostDoOsnap(DoFuncData *context);
