/*
** The junction's corridor kept in step (see CIVIL_Maintain.h): the plan of baselines for one alignment
** control, road baselines with their width and elevation targets, baselines with their regions and
** assembly-insertion settings, surface targets, the corridor itself, the finishing step (baselines that
** lost their alignment or assembly dropped, one rebuild) and the top surface.
**
** Surprising on purpose:
** - The corridor's automatic rebuild is switched off before the first change of a pass and the corridor
**   record remembers it; the finishing step rebuilds once and switches it back on.
** - The driving side is swapped for an outside baseline; target names are "display name:subassembly name"
**   in lower case, matched by containment.
** - The arm lookups (slip lanes, the preceding entry arm) read the arm records as the junction module's own
**   accessors do: the host module cannot call into the junction module except through its slots.
*/
#include "HOST/CIVIL/net/CIVIL_Maintain.h"

#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char16_t *kTopLinkCode = u"Top";
constexpr int32_t kAssemblyScratchCodes[] = {40, 50, 51, 60};
// The engine's construction-line codes lie below the sign objects' (4000 and above).
constexpr int32_t kFirstAlignmentCode = 1000;
constexpr int32_t kFirstSignCode = 4000;

class HourGlass {
 public:
  // The destructor puts the cursor back, so early returns and exceptions need no call of their
  // own.
  HourGlass() { HourGlassCursorOn(); }
  ~HourGlass() { HourGlassCursorOff(); }
};

// The corridor open for write; one that does not open is an error of the civil model.
class WritableCorridor : public CivilOpen<GdCorridor> {
 public:
  // Throwing here lets a caller chain a call directly onto the temporary, which closes the
  // corridor at the end of the statement. The exception has to reach a handler for GdException,
  // such as the one in InCivilTransaction or DropOwnedCorridorEmptyBaselines.
  explicit WritableCorridor(const VdDbObjectId &id) : CivilOpen<GdCorridor>(id, VdOpenMode::kForWrite) {
    if (!ok()) throw GdException(u"The corridor cannot be opened for write.", u"Host");
  }
};

std::u16string Lower(std::u16string text) {
  // Letters outside A to Z stay as they are. Both sides of a comparison have to pass through here,
  // as the target names and the link codes do.
  for (char16_t &c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

// *record is set even when the corridor it names is gone, and the id is then null. The baseline
// handler relies on this: it makes a new corridor and passes the same record on to be updated.
VdDbObjectId CorridorOf(Junction *junction, ControlEntity **record) {
  VdDbObjectId id;
  ControlEntity *found = FindCivilRecord(junction, 0, kCivilKeyCorridor, 0, &id);
  if (record) *record = found;
  if (!id.isNull()) {
    CivilOpen<GdCorridor> corridor(id);
    if (!corridor.ok() || corridor->isErased()) id.setNull();
  }
  return id;
}

// The arm of a control (UserData is ArmIndex + 1), skipping deleted arms; null for the junction level.
JunctionArm *ArmOfControl(Junction *junction, const CADAlignmentControl *control) {
  // UserData 3 finds the arm with ArmIndex 2. The null given for the junction level is accepted by
  // ArmHasSlipLanes and PrecedingEntryArm, so callers need no test.
  if (!junction || control->UserData <= 0) return nullptr;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm))
    if (!(arm->Flags & ARM_Deleted) && arm->ArmIndex == control->UserData - 1) return arm;
  return nullptr;
}

bool ArmHasSlipLanes(const JunctionArm *arm) { return arm && (arm->Flags & ARM_SlipLanes) != 0; }

// The preceding entry arm: walking the ordered arm table backwards from the arm, the first arm that has an
// entry, is not deleted and was calculated (the arm itself after a full turn).
JunctionArm *PrecedingEntryArm(const Junction *junction, const JunctionArm *arm) {
  if (!junction || !arm) return nullptr;
  int32_t n = 0;
  // The walk below covers slots 0 to n - 1, so the filled slots have to stand at the front of the
  // table without gaps.
  for (int32_t s = 0; s < kJunctionArmSlots; ++s)
    if (junction->ArmTable[s].Arm) ++n;
  if (n == 0) return nullptr;
  // For an arm that is not in the table p stays at n, and the walk starts at the last filled slot.
  int32_t p = n;
  for (int32_t s = 0; s < n; ++s)
    if (junction->ArmTable[s].Arm == arm) p = s;
  for (int32_t step = 0; step < n; ++step) {
    // Stepping down from slot 0 wraps to n - 1. With four arms and the start in slot 1, the slots
    // are visited in the order 0, 3, 2, 1.
    p = (p == 0 ? n : p) - 1;
    JunctionArm *candidate = junction->ArmTable[p].Arm;
    // The arm itself is accepted before the flag test, so after a full turn it is returned even
    // with flags that would rule out another arm.
    if (candidate == arm) return candidate;
    if (candidate && !(candidate->Flags & kArmEntryWalkMask)) return candidate;
  }
  return nullptr;
}

// The baseline of the corridor on the alignment whose single region applies the assembly, from the last;
// -1 when none.
int32_t MatchingBaseline(const GdCorridor *corridor, const VdDbObjectId &alignment, const VdDbObjectId &assembly) {
  // Baselines with no region or with several are passed over, because the callers read and write
  // region 0 alone. Where two baselines match, the one with the higher index is taken.
  const std::vector<GdBaseline> &baselines = corridor->baselines();
  for (size_t i = baselines.size(); i-- > 0;) {
    const GdBaseline &b = baselines[i];
    if (b.regions.size() == 1 && b.alignment == alignment && b.regions[0].assembly == assembly) return int32_t(i);
  }
  return -1;
}

// Confirms the record of a key with its object.
void Confirm(Junction *junction, int32_t userData, int32_t uniqueID, int32_t subPartID, const VdDbObjectId &id) {
  VdDbObjectId current;
  ControlEntity *record = FindCivilRecord(junction, userData, uniqueID, subPartID, &current);
  UpdateNamedControlEntity(junction, userData, uniqueID, subPartID, 0, &record, id, 0);
}

// Runs body in a transaction of its own: an error of the civil model aborts it and is logged, and the
// records of the control (and the corridor's) are confirmed as they stand.
template <typename Body>
void InCivilTransaction(Junction *junction, const CADAlignmentControl *control, Body &&body) {
  // A plain return inside body still leads to the commit, which is how the handlers leave early
  // when there is nothing to do. Only GdException is caught here. Where control is null, as for
  // the scratch rebuild, no records are confirmed after an error.
  CivilTransaction transaction;
  try {
    body();
    transaction.Commit();
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    transaction.Abort();
    if (control) ConfirmCivilRecordsOfControl(junction, control, true);
  }
}

// The targeting shared by the width and elevation handlers: the target of type in the matching baseline
// chosen by name, made to hold object alone.
void RetargetBaseline(CADAlignmentControl *control, Junction *junction, int32_t baselineCode, bool ignoreBaselineArm,
                      int32_t assemblyCode, bool ignoreNamesIfSingle, const char16_t *primaryPart,
                      const char16_t *secondaryPart, const VdDbObjectId &object, int32_t type) {
  // The records supply the corridor and the baseline's alignment and assembly. If one of them or
  // the target object is missing, because its control has not been handled yet for instance,
  // nothing is changed and a later call can complete the targeting.
  const VdDbObjectId corridorId = CorridorOf(junction, nullptr);
  // With ignoreBaselineArm the baseline is looked up at the junction level, under UserData 0,
  // while the caller has found the target object under the control's own UserData.
  const int32_t userData = ignoreBaselineArm ? 0 : control->UserData;
  VdDbObjectId alignment, assembly;
  FindCivilRecord(junction, userData, baselineCode, kCivilKeyAlignment, &alignment);
  FindCivilRecord(junction, userData, baselineCode, assemblyCode, &assembly);
  if (corridorId.isNull() || alignment.isNull() || assembly.isNull() || object.isNull()) return;
  int32_t b = -1;
  std::vector<GdTarget> targets;
  {
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok()) return;
    b = MatchingBaseline(corridor.get(), alignment, assembly);
    if (b < 0) return;
    // The targets are copied so that the corridor is closed before it is opened for write below.
    // setTargets is given the whole list again, so the targets that do not change have to be in
    // it.
    targets = corridor->baselines()[size_t(b)].regions[0].targets;
  }
  std::vector<size_t> ofType;
  // The indices are gathered from last to first, so when several names match, the target with the
  // highest index is chosen.
  for (size_t i = targets.size(); i-- > 0;)
    if (targets[i].type == type) ofType.push_back(i);
  // A target displayed as "Offside Edge" in the subassembly "LaneA" reads "offside edge:lanea", so
  // the part "offside" matches it. The part may also match in the subassembly's name.
  auto nameOf = [&](size_t i) { return Lower(targets[i].displayName + u":" + targets[i].subassemblyName); };
  auto containing = [&](const char16_t *part) -> int64_t {
    const std::u16string wanted = Lower(part ? part : u"");
    for (size_t i : ofType)
      if (nameOf(i).find(wanted) != std::u16string::npos) return int64_t(i);
    return -1;
  };
  int64_t chosen = -1;
  const bool namesIgnored = ignoreNamesIfSingle && ofType.size() == 1;
  if (!namesIgnored) chosen = containing(primaryPart);
  // When the primary part has chosen nothing, a single target of the type is taken whatever its
  // name. Among several the secondary part decides, and if that fails too the corridor is left as
  // it is.
  if (chosen < 0 && !ofType.empty()) chosen = ofType.size() == 1 ? int64_t(ofType.front()) : containing(secondaryPart);
  if (chosen < 0) return;
  GdTarget &target = targets[size_t(chosen)];
  // A target that already holds just this object is left alone; otherwise each pass would switch
  // the automatic rebuild off and cause a needless rebuild.
  if (target.objects.size() == 1 && target.objects.front() == object) return;
  DisableOwnedCorridorAutoRebuildForUpdate(junction);
  // Objects the target held before are replaced, not added to.
  target.objects = {object};
  WritableCorridor(corridorId)->setTargets(size_t(b), 0, targets);
}

// The scratch rebuild: the corridor and every assembly record erased with its object. Sign plates share
// the sub-part 50 with the lane assemblies, so only records of an assembly (or, with their object gone,
// of an alignment code below the sign codes) are taken.
bool IsAssemblyRecord(const ControlEntity *record) {
  const int32_t sub = CivilRecordSubPartID(record);
  if (std::find(std::begin(kAssemblyScratchCodes), std::end(kAssemblyScratchCodes), sub) == std::end(kAssemblyScratchCodes))
    return false;
  const VdDbObjectId id = CivilIdOf(&record->CADObjectID);
  CivilOpen<GdAssembly> assembly(id);
  if (assembly.ok()) return true;
  VdDbObject *object = nullptr;
  if (!id.isNull() && vdbOpenObject(object, id, VdOpenMode::kForRead) == Vd_eOk) {
    object->close();
    return false;  // some other live object
  }
  // With no live object left the code has to decide: a record of code 2015 with sub-part 50 is
  // taken, one of code 4000 is not.
  const int32_t unique = CivilRecordUniqueID(record);
  return unique >= kFirstAlignmentCode && unique < kFirstSignCode;
}

void EraseCorridorForRebuild(Junction *junction) {
  // The flag is cleared first because HandleMaintainedCorridor reaches this point once per
  // control. Left set, it would make the next control erase the corridor that this one is about to
  // build.
  junction->SurfaceConstruction.Flags &= ~uint32_t(CIVIL_RebuildFromScratch);
  if (ControlEntity *corridor = FindCivilRecord(junction, 0, kCivilKeyCorridor, 0, nullptr))
    EraseCivilRecord(junction, corridor);
  for (auto *c = static_cast<ControlEntity *>(junction->HostData.ControlEntities.Head); c;) {
    // EraseCivilRecord releases the record, so its successor is read beforehand.
    ControlEntity *next = NextRecord(c);
    if (IsAssemblyRecord(c)) EraseCivilRecord(junction, c);
    c = next;
  }
}

}  // namespace

// ---- tables ----------------------------------------------------------------------------------------------------

const CivilAssemblyKind kCivilAssemblies[3] = {
    {kCivilAssemblyRoundel, u"Pelorin Roundel"},
    {kCivilAssemblyLane, u"Pelorin Lane"},
    {kCivilAssemblyCutFill, u"Pelorin Cut Fill"},
};

// An unknown code gives an empty name, which HandleMaintainedCorridorAlignmentBaseline rejects
// before it changes anything.
const char16_t *CivilAssemblyBlockBaseName(int32_t code) {
  for (const CivilAssemblyKind &k : kCivilAssemblies)
    if (k.code == code) return k.blockBaseName;
  return u"";
}

// Columns: metric 40 or 50, metric 60, imperial 40 or 50, imperial 60.
const CivilInsertionSettings kCivilInsertionSettings[4] = {
    {5, 2, 2, 20, 20, 0.2, 0.2, true, true, false, false, true, true, 1, 1},
    {6, 3, 3, 20, 20, 0.2, 0.2, false, false, false, false, true, false, 1, 1},
    {15, 6, 6, 60, 60, 0.6, 0.6, true, true, false, false, true, true, 1, 1},
    {18, 9, 9, 60, 60, 0.6, 0.6, false, false, false, false, true, false, 1, 1},
};

CivilInsertionSettings CivilInsertionSettingsFor(bool imperial, int32_t assemblyCode, bool roundel,
                                                 double alignmentLength) {
  // The row index is 2 for imperial plus 1 for cut and fill: a metric cut-and-fill assembly takes
  // row 1, an imperial lane row 2.
  CivilInsertionSettings s = kCivilInsertionSettings[(imperial ? 2 : 0) + (assemblyCode == kCivilAssemblyCutFill ? 1 : 0)];
  // The spacing round a roundel is held to a thirty-second of the alignment's length, so that a
  // small circle still gets enough sections. A length of 64 limits it to 2, and a smaller value
  // from the table stands.
  if (roundel) s.alongCurves = std::min(s.alongCurves, alignmentLength / 32.0);
  return s;
}

// Options 1 and 2 become 0 and 1; other values become 2.
int32_t CivilCurveOption(int32_t option) { return option == 1 ? 0 : option == 2 ? 1 : 2; }

// ---- civil-object operations -------------------------------------------------------------------------------

int32_t GeodrinCreateCorridor(const VdDbObjectId &documentId, const std::u16string &name, const VdDbObjectId &layer,
                              VdDbObjectId *corridorId) {
  // The result is cleared first, so a failed call does not leave an old id behind.
  if (corridorId) corridorId->setNull();
  CivilOpen<GdDocument> document(documentId);
  if (!document.ok() || name.empty()) return -1;
  const VdDbObjectId made = document->addCorridor(name);
  CivilOpen<GdCorridor> corridor(made, VdOpenMode::kForWrite);
  if (!corridor.ok()) return -1;
  if (!layer.isNull()) corridor->setLayer(layer);
  corridor->setRegionLockMode(2);
  // The corridor starts with its automatic rebuild off, so baselines can be added without a
  // rebuild after each. The caller must note this in the corridor's record, or the finishing step
  // will not know that it has to switch the rebuild on.
  corridor->setAutomaticRebuild(false);
  if (corridorId) *corridorId = made;
  return 1;
}

int32_t GeodrinAddCorridorBaseLine(const std::u16string &name, const VdDbObjectId &corridorId,
                                   const VdDbObjectId &alignment, const VdDbObjectId &profile,
                                   const VdDbObjectId &assembly, const CivilInsertionSettings &s) {
  // A missing part is refused before the corridor is opened, so no half-made baseline is left for
  // want of an assembly or a profile.
  if (name.empty() || corridorId.isNull() || alignment.isNull() || profile.isNull() || assembly.isNull()) return -1;
  CivilOpen<GdCorridor> corridor(corridorId, VdOpenMode::kForWrite);
  if (!corridor.ok() || corridor->isErased()) return -1;
  const size_t baseline = corridor->addBaseline(name, alignment, profile);
  // The baseline gets a single region that applies the assembly. MatchingBaseline recognises it in
  // later passes by this region and the alignment, not by its name.
  const size_t region = corridor->addRegion(baseline, name, assembly);
  GdAppliedSettings applied;
  applied.alongTangents = s.alongTangents;
  applied.alongTargetCurves = s.alongTargetCurves;
  applied.alongCurves = s.alongCurves;
  applied.alongSpirals = s.alongSpirals;
  applied.alongProfileCurves = s.alongProfileCurves;
  applied.midOrdinateCurves = s.midOrdinateCurves;
  applied.midOrdinateTargetCurves = s.midOrdinateTargetCurves;
  applied.adjacentToOffsetTargetStartEnd = s.adjacentToOffsetTargetStartEnd;
  applied.atHorizontalGeometryPoints = s.atHorizontalGeometryPoints;
  applied.atSuperelevationCriticalPoints = s.atSuperelevationCriticalPoints;
  applied.atProfileGeometryPoints = s.atProfileGeometryPoints;
  applied.atProfileHighLowPoints = s.atProfileHighLowPoints;
  applied.atOffsetTargetGeometryPoints = s.atOffsetTargetGeometryPoints;
  // The two curve options are translated by CivilCurveOption; the other settings are copied
  // unchanged.
  applied.alongCurvesOption = CivilCurveOption(s.alongCurvesOption);
  applied.targetCurveOption = CivilCurveOption(s.targetCurveOption);
  corridor->setAppliedSettings(baseline, region, applied);
  return 1;
}

int32_t SetGeodrinCorridorAutoRebuildMode(const VdDbObjectId &corridorId, bool on) {
  HourGlass wait;
  CivilOpen<GdCorridor> corridor(corridorId, VdOpenMode::kForWrite);
  // The result 0 means that the corridor did not open or was already in the wanted mode, and 1
  // means a real change. DisableOwnedCorridorAutoRebuildForUpdate marks the record on 1 alone, so
  // a corridor whose automatic rebuild the user had switched off is not marked for switching back
  // on.
  if (!corridor.ok() || corridor->isAutomaticRebuild() == on) return 0;
  corridor->setAutomaticRebuild(on);
  // Changes made while the automatic rebuild was off are caught up here, and a corridor that is up
  // to date is spared the rebuild.
  if (on && corridor->isOutOfDate()) corridor->rebuild();
  return 1;
}

int32_t RebuildGeodrinCorridorSurfaces(const VdDbObjectId &corridorId) {
  std::vector<VdDbObjectId> surfaces;
  {
    // The surface ids are gathered first, so the corridor is closed again before the surfaces are
    // opened for write.
    CivilOpen<GdCorridor> corridor(corridorId);
    if (!corridor.ok()) return -1;
    for (const GdCorridorSurface &s : corridor->corridorSurfaces()) surfaces.push_back(s.surface);
  }
  for (const VdDbObjectId &id : surfaces) {
    CivilOpen<GdSurface> surface(id, VdOpenMode::kForWrite);
    // A surface that does not open or is erased is passed over, and the result is still 1.
    if (surface.ok() && !surface->isErased()) surface->rebuild();
  }
  return 1;
}

int32_t RebuildGeodrinCorridor(Junction *, const VdDbObjectId &corridorId, bool forced, bool switchOn) {
  HourGlass wait;
  bool rebuilt = false;
  {
    CivilOpen<GdCorridor> corridor(corridorId, VdOpenMode::kForWrite);
    if (!corridor.ok()) return -1;
    // With switchOn the corridor is rebuilt when its automatic rebuild was off, and the mode
    // changes after that rebuild. Without switchOn the mode is left alone, and forced or an
    // out-of-date corridor leads to the rebuild.
    if (switchOn) {
      if (!corridor->isAutomaticRebuild()) {
        corridor->rebuild();
        corridor->setAutomaticRebuild(true);
        rebuilt = true;
      }
    } else if (forced || corridor->isOutOfDate()) {
      corridor->rebuild();
      rebuilt = true;
    }
  }
  // The surfaces follow once the block above has closed the corridor. With forced they are rebuilt
  // even if the corridor was not; the result speaks for the corridor alone.
  if (rebuilt || forced) RebuildGeodrinCorridorSurfaces(corridorId);
  return rebuilt ? 1 : 0;
}

int32_t GeodrinCorridorHasTopSurfaces(const VdDbObjectId &corridorId, VdDbObjectId *surface) {
  if (surface) surface->setNull();
  CivilOpen<GdCorridor> corridor(corridorId);
  if (!corridor.ok()) return 0;
  // The first surface that carries the code is taken, whatever the case of its letters.
  for (const GdCorridorSurface &s : corridor->corridorSurfaces())
    for (const std::u16string &code : s.linkCodes)
      if (Lower(code) == Lower(kTopLinkCode)) {
        if (surface) *surface = s.surface;
        return 1;
      }
  return 0;
}

int32_t CreateUpdateGeodrinCorridorTopSurfaces(Junction *junction, const VdDbObjectId &corridorId) {
  HourGlass wait;
  VdDbObjectId existing;
  ControlEntity *record = FindCivilRecord(junction, 0, kCivilKeyTopSurface, 0, &existing);
  // A recorded surface is preferred, then one in the corridor that already carries the link code,
  // and a new one is added last. This order keeps repeated calls from adding a second top surface.
  if (record && !existing.isNull()) {
    UpdateNamedControlEntity(junction, 0, kCivilKeyTopSurface, 0, 0, &record, existing, 1);
    return 1;
  }
  VdDbObjectId top;
  if (GeodrinCorridorHasTopSurfaces(corridorId, &top) == 1) {
    // The surface found in the corridor is adopted: the junction's record now names it, and the
    // next call ends at the test above.
    UpdateNamedControlEntity(junction, 0, kCivilKeyTopSurface, 0, 0, &record, top, 1);
    return 1;
  }
  {
    CivilOpen<GdCorridor> corridor(corridorId, VdOpenMode::kForWrite);
    if (!corridor.ok()) return -1;
    const std::u16string name = corridor->name();
    // A corridor named "J1" gets a surface "J1 Top" and the second name "J1 Edge". The returned
    // index is used at once to read the new surface's id.
    const size_t index = corridor->addCorridorSurface(name + u" Top", {kTopLinkCode}, name + u" Edge", true);
    top = corridor->corridorSurfaces()[index].surface;
  }
  UpdateNamedControlEntity(junction, 0, kCivilKeyTopSurface, 0, 0, &record, top, 1);
  // The junction takes the new surface as its own when it has none yet; one that is already set is
  // not replaced.
  if (CivilIdOf(&junction->HostData.SurfaceCADObjectID).isNull()) {
    SetCADObjectIdfromObjectId(&junction->HostData.SurfaceCADObjectID, top);
    junction->HostData.SurfaceFlags |= 1;
  }
  return 1;
}

// ---- rebuild services --------------------------------------------------------------------------------------

int32_t DisableOwnedCorridorAutoRebuildForUpdate(Junction *junction) {
  ControlEntity *record = nullptr;
  // Handlers may call this before each change. A second call finds the mode already off, gets 0
  // and leaves the mark as it is. While there is no corridor, nothing happens.
  const VdDbObjectId corridor = CorridorOf(junction, &record);
  if (record && !corridor.isNull() && SetGeodrinCorridorAutoRebuildMode(corridor, false) == 1)
    record->RebuildSwitchedOff = 1;
  return 1;
}

int32_t DropOwnedCorridorEmptyBaselines(Junction *junction) {
  if (!junction || !IsCivilHost()) return -1;
  ControlEntity *corridorRecord = nullptr;
  const VdDbObjectId corridorId = CorridorOf(junction, &corridorRecord);
  if (!corridorRecord || corridorId.isNull()) return -1;
  CivilTransaction transaction;
  try {
    std::vector<GdBaseline> baselines;
    {
      CivilOpen<GdCorridor> corridor(corridorId);
      baselines = corridor->baselines();
    }
    // A null id, an object that does not open and an erased object all count as not live.
    auto live = [](const VdDbObjectId &id) {
      VdDbObject *object = nullptr;
      if (id.isNull() || vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return false;
      const bool erased = object->isErased();
      object->close();
      return !erased;
    };
    // The stale mark of the assembly's record; a baseline whose assembly has no record is left alone.
    auto staleAssembly = [&](const VdDbObjectId &assembly) {
      // The first record that names the assembly decides.
      for (auto *c = static_cast<ControlEntity *>(junction->HostData.ControlEntities.Head); c; c = NextRecord(c))
        if (CivilIdOf(&c->CADObjectID) == assembly) return c->Stale != 0;
      return false;
    };
    bool switchedOff = false;
    // The indices come from a copy of the list, so the walk goes from the last baseline down:
    // removing number 3 does not move number 1, whereas going upwards each removal would shift the
    // ones still to come.
    for (size_t i = baselines.size(); i-- > 0;) {
      const GdBaseline &b = baselines[i];
      // A baseline goes when it has no region or its alignment is gone. The assembly is looked at
      // where there is exactly one region; a baseline with several regions is judged by its
      // alignment alone.
      bool drop = b.regions.empty() || !live(b.alignment);
      if (!drop && b.regions.size() == 1)
        drop = !live(b.regions[0].assembly) || staleAssembly(b.regions[0].assembly);
      if (!drop) continue;
      // The automatic rebuild is switched off at the first baseline to be dropped, so a pass that
      // drops nothing does not cause a rebuild.
      if (!switchedOff) {
        DisableOwnedCorridorAutoRebuildForUpdate(junction);
        switchedOff = true;
      }
      WritableCorridor(corridorId)->removeBaseline(i);
    }
    transaction.Commit();
    return 1;
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    transaction.Abort();
    return -1;
  }
}

int32_t RebuildOwnedCorridorIfUpdateDisabledAutoRebuild(Junction *junction) {
  if (!junction || !IsCivilHost()) return 1;
  CivilTransaction transaction;
  try {
    ControlEntity *record = nullptr;
    const VdDbObjectId corridor = CorridorOf(junction, &record);
    if (record && !corridor.isNull()) {
      // Either mark leads to the rebuild. A corridor with neither was not changed by the upkeep
      // and is left alone.
      if (record->RebuildSwitchedOff || record->RebuildForced) {
        RebuildGeodrinCorridor(junction, corridor, record->RebuildForced != 0, true);
        // The marks are cleared after the rebuild has returned. If it throws a GdException they
        // stay set, and the next call tries again.
        record->RebuildSwitchedOff = record->RebuildForced = 0;
      }
      // This stands outside the test of the marks, so a top surface asked for later is made even
      // when the corridor needs no rebuild. It follows the rebuild, so the surface is added to a
      // corridor that is up to date.
      if (IsCivilRoundabout(junction) && (CivilSurfaceFlags(junction) & CIVIL_TopSurface))
        CreateUpdateGeodrinCorridorTopSurfaces(junction, corridor);
    }
    transaction.Commit();
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    transaction.Abort();
  }
  return 1;
}

// ---- baselines and targets ------------------------------------------------------------------------------------

int32_t HandleMaintainedCorridorAlignmentBaselineWidthTargeting(
    CADAlignmentControl *control, VendrakMaintainedEntityData *, Junction *junction, bool, VdDbObject *,
    int32_t baselineCode, bool ignoreBaselineArm, int32_t assemblyCode, bool ignoreNamesIfSingle,
    const char16_t *primaryPart, const char16_t *secondaryPart, int32_t targetCode) {
  if (!control || !junction) return 1;
  InCivilTransaction(junction, control, [&] {
    VdDbObjectId target;
    // The target is looked up under the control's UserData, so it belongs to the same arm, or to
    // the junction level, as the control in hand. If its alignment is not recorded yet the id is
    // null and RetargetBaseline does nothing.
    FindCivilRecord(junction, control->UserData, targetCode, kCivilKeyAlignment, &target);
    RetargetBaseline(control, junction, baselineCode, ignoreBaselineArm, assemblyCode, ignoreNamesIfSingle,
                     primaryPart, secondaryPart, target, kGdTargetOffset);
  });
  return 1;
}

// Works like the width targeting, but the object put into the target is the profile recorded under
// targetProfileCode on the target alignment instead of the alignment itself.
int32_t HandleMaintainedCorridorAlignmentBaselineElevationTargeting(
    CADAlignmentControl *control, VendrakMaintainedEntityData *, Junction *junction, bool, VdDbObject *,
    int32_t baselineCode, bool ignoreBaselineArm, int32_t assemblyCode, bool ignoreNamesIfSingle,
    const char16_t *primaryPart, const char16_t *secondaryPart, int32_t targetCode, int32_t targetProfileCode) {
  if (!control || !junction) return 1;
  InCivilTransaction(junction, control, [&] {
    VdDbObjectId target;
    FindCivilRecord(junction, control->UserData, targetCode, targetProfileCode, &target);
    RetargetBaseline(control, junction, baselineCode, ignoreBaselineArm, assemblyCode, ignoreNamesIfSingle,
                     primaryPart, secondaryPart, target, kGdTargetElevation);
  });
  return 1;
}

int32_t HandleMaintainedCorridorAlignmentBaselineSurfaceTargeting(CADAlignmentControl *control,
                                                                  VendrakMaintainedEntityData *, Junction *junction,
                                                                  bool, VdDbObject *, int32_t baselineCode,
                                                                  int32_t assemblyCode) {
  if (!control || !junction) return 1;
  InCivilTransaction(junction, control, [&] {
    // Without a live existing-ground surface there is nothing to aim at, and the handler ends
    // before it looks up the corridor.
    const VdDbObjectId surface = CivilIdOf(&junction->HostData.EGSurfaceCADObjectID);
    {
      CivilOpen<GdSurface> ground(surface);
      if (!ground.ok() || ground->isErased()) return;
    }
    const VdDbObjectId corridorId = CorridorOf(junction, nullptr);
    VdDbObjectId alignment, assembly;
    FindCivilRecord(junction, control->UserData, baselineCode, kCivilKeyAlignment, &alignment);
    FindCivilRecord(junction, control->UserData, baselineCode, assemblyCode, &assembly);
    if (corridorId.isNull() || alignment.isNull() || assembly.isNull()) return;
    int32_t b = -1;
    std::vector<GdTarget> targets;
    {
      CivilOpen<GdCorridor> corridor(corridorId);
      b = MatchingBaseline(corridor.get(), alignment, assembly);
      if (b < 0) return;
      targets = corridor->baselines()[size_t(b)].regions[0].targets;
    }
    // Surface targets that already hold the ground alone are skipped, so repeated calls work
    // through the list: with two to change, the first call sets the one with the higher index and
    // the next call the other.
    for (size_t i = targets.size(); i-- > 0;) {
      GdTarget &t = targets[i];
      if (t.type != kGdTargetSurface || (t.objects.size() == 1 && t.objects.front() == surface)) continue;
      DisableOwnedCorridorAutoRebuildForUpdate(junction);
      t.objects = {surface};
      WritableCorridor(corridorId)->setTargets(size_t(b), 0, targets);
      return;  // the others are left for later passes
    }
  });
  return 1;
}

int32_t HandleMaintainedCorridorAlignmentBaseline(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                                  double allowableErrorDistance, Junction *junction, bool locked,
                                                  VdDbDatabase *database, VdDbObject *owner, bool roundel,
                                                  int32_t baselineCode, int32_t assemblyCode, int32_t profileCode,
                                                  const char16_t *assemblyBlockName, bool outside) {
  if (!control || !junction) return 1;
  const std::u16string junctionName = CivilJunctionName(junction);
  InCivilTransaction(junction, control, [&] {
    VdDbObjectId alignmentId, profileId, assemblyId;
    // The alignment and profile records must exist before a baseline can be made, so their
    // handlers have to run first. Until then the body ends here without an error and a later pass
    // tries again.
    FindCivilRecord(junction, control->UserData, baselineCode, kCivilKeyAlignment, &alignmentId);
    FindCivilRecord(junction, control->UserData, baselineCode, profileCode, &profileId);
    if (!assemblyBlockName || !*assemblyBlockName || junctionName.empty() || alignmentId.isNull() ||
        profileId.isNull())
      return;
    FindCivilRecord(junction, control->UserData, baselineCode, assemblyCode, &assemblyId);
    std::u16string alignmentName;
    double start = 0.0, end = 0.0, length = 0.0;
    VdDbDatabase *civilDatabase = nullptr;
    {
      CivilOpen<GdAlignment> alignment(alignmentId);
      alignmentName = alignment->name();
      start = alignment->startStation();
      end = alignment->endStation();
      length = alignment->length();
      civilDatabase = alignment->database();
    }
    ControlEntity *corridorRecord = nullptr;
    VdDbObjectId corridorId = CorridorOf(junction, &corridorRecord);
    // A baseline that already exists is only kept in step with its alignment. Creation follows
    // further down, when the corridor or the assembly is missing or no baseline matches them.
    if (!corridorId.isNull() && !assemblyId.isNull()) {
      int32_t b = -1;
      double regionStart = 0.0, regionEnd = 0.0;
      {
        CivilOpen<GdCorridor> corridor(corridorId);
        b = MatchingBaseline(corridor.get(), alignmentId, assemblyId);
        if (b >= 0) {
          regionStart = corridor->baselines()[size_t(b)].regions[0].startStation;
          regionEnd = corridor->baselines()[size_t(b)].regions[0].endStation;
        }
      }
      if (b >= 0) {
        // A region may fall short of the alignment by up to the tolerance but may not run past it.
        // With an alignment from 0 to 100 and a tolerance of 0.1, a region ending at 99.95 is left
        // alone, while one ending at 100.02 is set back to 100.
        if (!locked && (std::fabs(regionStart - start) > allowableErrorDistance ||
                        std::fabs(regionEnd - end) > allowableErrorDistance || regionEnd > end || regionStart < start)) {
          DisableOwnedCorridorAutoRebuildForUpdate(junction);
          WritableCorridor(corridorId)->setRegionStations(size_t(b), 0, start, end);
        }
        // Both records are confirmed for a locked corridor too, so that its assembly does not
        // become stale and cost it the baseline.
        Confirm(junction, 0, kCivilKeyCorridor, 0, corridorId);
        Confirm(junction, control->UserData, baselineCode, assemblyCode, assemblyId);
        return;
      }
    }
    // The junction's name is cut from the front of the baseline's name and the blanks are trimmed:
    // in junction "J1" the alignment "J1 Edge 2" gives the baseline "Edge 2". If nothing is left,
    // the full alignment name is used.
    std::u16string baselineName = alignmentName;
    if (baselineName.compare(0, junctionName.size(), junctionName) == 0) {
      baselineName = baselineName.substr(junctionName.size());
      const size_t first = baselineName.find_first_not_of(u' ');
      baselineName = first == std::u16string::npos ? u"" : baselineName.substr(first, baselineName.find_last_not_of(u' ') - first + 1);
      if (baselineName.empty()) baselineName = alignmentName;
    }
    std::u16string assemblyName = alignmentName;
    // An alignment may carry a lane and a verge. The suffix keeps their assemblies apart, since
    // ValidateAssemblyIsInDrawing looks for an existing one by name and would otherwise return the
    // lane's.
    if (assemblyCode == kCivilAssemblyCutFill) {
      baselineName += u" Verge";
      assemblyName += u" Verge";
    }
    const VdDbObjectId documentId = CivilDocumentOf(civilDatabase);
    bool imperial = false;
    {
      CivilOpen<GdDocument> document(documentId);
      if (!document.ok()) return;
      imperial = document->drawingUnits() == kCivilDrawingUnitsFeet;
    }
    int32_t convention = junction->HostData.DrivingConvention;
    // The swap makes CivilAssemblyBlockName pick the opposite block: under kDriveLeftHand an
    // ordinary baseline loads "-RHD" and an outside one "-LHD".
    if (outside) convention = convention == kDriveLeftHand ? 1 : kDriveLeftHand;
    VdDbObjectId assembly;
    // The assembly is fetched before the corridor is touched, so a block that cannot be loaded
    // leaves the corridor as it was.
    if (ValidateAssemblyIsInDrawing(junction, civilDatabase, documentId, assemblyName, assemblyBlockName, convention,
                                    imperial, owner, control, &assembly) != 1)
      return;
    DisableOwnedCorridorAutoRebuildForUpdate(junction);
    if (corridorId.isNull()) {
      VdDbObjectId layer;
      const VdDbEntity *ownerEntity = owner ? VdDbEntity::cast(owner) : nullptr;
      GetNewControlledEntityLayer(control, database, junction, ownerEntity ? ownerEntity->layerId() : VdDbObjectId::kNull,
                                  kLayerRuleCorridors, &layer, nullptr);
      if (GeodrinCreateCorridor(documentId, junctionName, layer, &corridorId) != 1) return;
      UpdateNamedControlEntity(junction, 0, kCivilKeyCorridor, 0, 0, &corridorRecord, corridorId, 0);
      // The call that switches the rebuild off found no live corridor to mark, and the new one is
      // created with it off. The mark is therefore set here; without it the finishing step would
      // neither rebuild the corridor nor switch its automatic rebuild on.
      corridorRecord->RebuildSwitchedOff = 1;
    }
    if (GeodrinAddCorridorBaseLine(baselineName, corridorId, alignmentId, profileId, assembly,
                                   CivilInsertionSettingsFor(imperial, assemblyCode, roundel, length)) != 1)
      return;
    // The records are written once the baseline is in. The next pass finds the corridor and
    // assembly through them and takes the short branch above.
    Confirm(junction, 0, kCivilKeyCorridor, 0, corridorId);
    Confirm(junction, control->UserData, baselineCode, assemblyCode, assembly);
  });
  // Reached after an early return or an error in the body as well, so the progress advances by one
  // either way.
  AddProgressSteps(pass, 1);
  return 1;
}

int32_t BuildRoadBaseline(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                          double allowableErrorDistance, Junction *junction, bool corridorLocked,
                          VdDbDatabase *database, VdDbObject *owner, int32_t baselineCode, int32_t profileCode,
                          int32_t targetCode, bool outside) {
  // The caller offers pairs of baseline and target codes for whatever control is in hand, and a
  // pair that does not contain the control's code does nothing. The control and the junction must
  // not be null.
  const int32_t code = control->UniqueID;
  if (code == baselineCode)
    HandleMaintainedCorridorAlignmentBaseline(control, pass, allowableErrorDistance, junction, corridorLocked, database,
                                              owner, false, baselineCode, kCivilAssemblyLane, profileCode,
                                              CivilAssemblyBlockBaseName(kCivilAssemblyLane), outside);
  // Targeting is tried for both codes because either alignment may be handled last. The first call
  // may find the other's record missing and do nothing; the second then finds both.
  if (!corridorLocked && (code == baselineCode || code == targetCode)) {
    const bool left = junction->HostData.DrivingConvention == kDriveLeftHand;
    // The part names are tried in this order. For left-hand driving an inside baseline looks for
    // "offside" and then "right", an outside one for "nearside" and then "left".
    const char16_t *primary = outside ? u"nearside" : u"offside";
    const char16_t *secondary = outside ? (left ? u"left" : u"right") : (left ? u"right" : u"left");
    HandleMaintainedCorridorAlignmentBaselineWidthTargeting(control, pass, junction, corridorLocked, owner, baselineCode,
                                                            false, kCivilAssemblyLane, true, primary, secondary,
                                                            targetCode);
    HandleMaintainedCorridorAlignmentBaselineElevationTargeting(control, pass, junction, corridorLocked, owner,
                                                                baselineCode, false, kCivilAssemblyLane, true, primary,
                                                                secondary, targetCode, profileCode);
  }
  return 1;
}

// ---- the plan of one alignment control --------------------------------------------------------------------------

int32_t HandleMaintainedCorridor(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                 double allowableErrorDistance, Junction *junction, VdDbDatabase *database,
                                 VdDbObject *owner) {
  if (!control || !IsCivilHost() || !IsCivilJunction(junction)) return 1;
  const uint32_t flags = CivilSurfaceFlags(junction);
  // Both flags have to be set, or neither profiles nor corridor are touched.
  if (!(flags & CIVIL_ObjectsMade) || !(flags & CIVIL_ProfilesAndCorridor)) return 1;
  const int32_t code = control->UniqueID;
  const int32_t locked = (flags & CIVIL_ProfilesLocked) ? 1 : 0;
  const bool corridorLocked = (flags & CIVIL_CorridorLocked) != 0;
  const JunctionArm *arm = ArmOfControl(junction, control);

  // 1: the profiles of the codes that have them.
  if (CivilProfileSourceOf(code) != CIVIL_NoProfiles) {
    // The profiles come before the corridor because the baseline handler looks up their records
    // and makes no baseline without one.
    HandleMaintainedSurfaceProfileOnAlignment(control, pass, junction, locked, owner);
    if (flags & CIVIL_DesignProfiles)
      HandleMaintainedProfileOnAlignment(control, pass, allowableErrorDistance, junction, locked, owner);
  }
  // 2: the corridor, when built (and, when asked, only over an existing-ground surface).
  const bool ground = !CivilIdOf(&junction->HostData.EGSurfaceCADObjectID).isNull();
  if ((flags & CIVIL_CorridorBuilt) && (!(flags & CIVIL_CorridorNeedsGround) || ground)) {
    // 3: rebuild from scratch.
    if (!corridorLocked && (flags & CIVIL_RebuildFromScratch))
      InCivilTransaction(junction, nullptr, [&] { EraseCorridorForRebuild(junction); });
    const uint32_t now = CivilSurfaceFlags(junction);
    const uint32_t lines = junction->CrownLines.Flags;
    const bool enabled = SurfaceLinesIsEnabled(lines);
    const bool secondary = enabled && SurfaceLinesSecondaryEnabled(lines);
    const bool left = junction->HostData.DrivingConvention == kDriveLeftHand;
    // 4 and 5: the baselines' profile and the island target.
    const int32_t p = ((now & CIVIL_DesignProfiles) && !(now & CIVIL_BaselinesUseGround)) ? kCivilKeyDesignProfile
                                                                                          : kCivilKeyGroundProfile;
    const auto *roundabout = IsCivilRoundabout(junction) ? static_cast<const JunctionRoundabout *>(junction) : nullptr;
    const double apron = roundabout ? roundabout->ApronWidth : 0.0;
    const double island = roundabout ? roundabout->CentreIslandDiameter / 2.0 : 0.0;
    // An apron of 1 mm or less, or an island radius of 1 cm or less, counts as absent. A junction
    // that is not a roundabout has zero for both and so gets neither.
    const bool hasApron = apron > MelbrinCadEntity::_1mm(junction);
    const bool hasIsland = island > MelbrinCadEntity::_1cm(junction);
    // This is the inner line that the neighbouring strip reaches to. With an apron it is 2007,
    // whose own baseline reaches on to 2008 or 2009; without an apron the strip goes straight to
    // 2008, or to 2009 when there is no island.
    const int32_t t = hasApron ? 2007 : hasIsland ? 2008 : 2009;
    // The same profile kind p serves the baseline and its elevation target, so a ground profile is
    // not paired with a design profile.
    auto road = [&](int32_t b, int32_t a, bool outside) {
      BuildRoadBaseline(control, pass, allowableErrorDistance, junction, corridorLocked, database, owner, b, p, a,
                        outside);
    };
    // 6 and 7: the apron and secondary crown baselines.
    if (hasApron) road(2007, hasIsland ? 2008 : 2009, false);
    // The secondary crown lies between the roundel and the inner line. With an apron and an island
    // the chain of targets runs from 2006 to 2007 and from there to 2008.
    if (secondary) road(2006, t, false);
    // 8: the roundel baseline.
    if (code == 2004 || code == 2005)
      HandleMaintainedCorridorAlignmentBaseline(control, pass, allowableErrorDistance, junction, corridorLocked,
                                                database, owner, true, code, kCivilAssemblyRoundel, p,
                                                CivilAssemblyBlockBaseName(kCivilAssemblyRoundel), false);
    // 9: the roundel's targets.
    if (!corridorLocked) {
      // r is the roundel baseline that gets the targets and o the line on its offside. With the
      // primary crown enabled, an apron and no secondary crown, r is 2005 and o is 2007; with the
      // secondary crown o becomes 2006.
      const int32_t r = (enabled && SurfaceLinesPrimaryEnabled(lines)) ? 2005 : 2004;
      const int32_t o = secondary ? 2006 : t;
      // As in BuildRoadBaseline, the control of either line starts the targeting, so it does not
      // matter which of the two is handled first.
      if (code == r || code == o) {
        HandleMaintainedCorridorAlignmentBaselineWidthTargeting(control, pass, junction, corridorLocked, owner, r, false,
                                                                kCivilAssemblyRoundel, false, u"offside",
                                                                left ? u"right" : u"left", o);
        HandleMaintainedCorridorAlignmentBaselineElevationTargeting(control, pass, junction, corridorLocked, owner, r,
                                                                    false, kCivilAssemblyRoundel, false, u"offside",
                                                                    left ? u"right" : u"left", o, p);
      }
      if (code == r || code == 2002) {
        HandleMaintainedCorridorAlignmentBaselineWidthTargeting(control, pass, junction, corridorLocked, owner, r, false,
                                                                kCivilAssemblyRoundel, false, u"nearside",
                                                                left ? u"left" : u"right", 2002);
        HandleMaintainedCorridorAlignmentBaselineElevationTargeting(control, pass, junction, corridorLocked, owner, r,
                                                                    false, kCivilAssemblyRoundel, false, u"nearside",
                                                                    left ? u"left" : u"right", 2002, p);
      }
    }
    // 10: the arm's edges.
    const bool slip = ArmHasSlipLanes(arm);
    // The third edge depends on the slip lanes of the preceding entry arm, not on those of the arm
    // itself.
    const bool priorSlip = ArmHasSlipLanes(PrecedingEntryArm(junction, arm));
    // For an arm without slip lanes that follows an arm with them, the edges are 2015, 2016 and
    // 2014.
    const int32_t e = slip ? 2012 : 2015, m = slip ? 2013 : 2016, x = priorSlip ? 2014 : 2017;
    // 11: the lane baselines.
    if (enabled && SurfaceLinesStockdaleEnabled(lines)) {
      // The Stockdale lines split the lanes in two: 2051, 2052 and 2053 reach to 2001, 2002 and
      // 2001, and the edges then reach to these lines and no longer to 2001 and 2002 themselves.
      // The lines that start from 2053 and x are built as outside baselines.
      road(2051, 2001, false);
      road(2052, 2002, false);
      road(2053, 2001, true);
      road(e, 2051, false);
      road(m, 2052, false);
      road(x, 2053, true);
    } else {
      // Without the Stockdale lines one lane spans the whole width, from each edge straight to
      // 2001 or 2002.
      road(e, 2001, false);
      road(m, 2002, false);
      road(x, 2001, true);
    }
    // 12 and 13: slip lanes and the cut-and-fill verges.
    const bool cutFill = (now & CIVIL_CutAndFill) != 0;
    // The baseline comes first because the surface targeting finds the assembly through the record
    // that the baseline handler writes.
    auto verge = [&](int32_t b, bool outside) {
      HandleMaintainedCorridorAlignmentBaseline(control, pass, allowableErrorDistance, junction, corridorLocked,
                                                database, owner, false, b, kCivilAssemblyCutFill, p,
                                                CivilAssemblyBlockBaseName(kCivilAssemblyCutFill), outside);
      HandleMaintainedCorridorAlignmentBaselineSurfaceTargeting(control, pass, junction, corridorLocked, owner, b,
                                                                kCivilAssemblyCutFill);
    };
    if (slip) {
      // With slip lanes the extra lane runs from 2030 to 2020, and the verge then starts at 2020
      // instead of at 2015 and 2016.
      road(2030, 2020, true);
      if (cutFill && code == 2020) verge(2020, false);
    } else if (cutFill && (code == 2015 || code == 2016)) {
      verge(code, false);
    }
    // The verge on 2017 is an outside one and depends on the preceding entry arm: if that arm has
    // slip lanes, the edge is 2014 and no verge is made here.
    if (!priorSlip && cutFill && code == 2017) verge(2017, true);
  }
  // 14.
  AddProgressSteps(pass, 1);
  return 1;
}
