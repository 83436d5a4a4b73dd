// The rules of older path data, one table per sub-record. Each case takes the tape a current writer
// records, turns it into the stored form of the older version (fields removed, legacy fields inserted,
// as that version stored them) and reads it back through the sub-record's reader.
#include "PathRecordFixture.h"

#include "clay/CLAY_LIST.h"

#include <functional>

namespace {

using Tape = FieldTape;
// The record key passed to the readers and writers. Legacy values without a name of their own are
// stored under the key itself, so the tapes below also use it as a field name, for example for the
// double that stands before "DriveModeUsed" in points older than 751.
constexpr const char16_t *kKey = u"Path";

// Gives the insertion index right behind the named field. The name must be on the tape: for one
// that is not, the result would lie beyond the end.
size_t After(const Tape &t, const std::u16string &name, int occurrence = 0) { return t.Find(name, occurrence) + 1; }

// ---- Models ---------------------------------------------------------------------------------------------------

// The model's stored form at version v; a "Dummy" of value dummy precedes both modes of 303 to 702.
void DowngradeModel(Tape &t, int64_t v, int32_t dummy) {
  // The conditions add up rather than exclude each other. Version 304 passes through every "older
  // than" branch and skips only the one for 305 to 392, so a condition must describe just what its
  // own version changed.
  if (v < 802)
    for (auto n : {u"OneOffOverrideFlags", u"NonDirectionalOverrideFlags", u"DirectionalOverrideFlags",
                   u"ForwardOverrideFlags", u"ReverseOverrideFlags"})
      t.EraseAll(n);
  // Versions are compared as plain numbers, so 80300 is newer than 802 and the cases from 304 to
  // 702 lose these fields too.
  if (v < 80300) {
    t.EraseAll(u"FirstParckedUnit");
    t.EraseAll(u"LastActiveSpineUnit");
  }
  if (v < 92200) t.EraseAll(u"LimitSteeringLockRatePercent");
  if (v < 410)
    for (auto n : {u"PathUnitOffsetLeft", u"PathUnitOffsetRight", u"PathUnitOffsetDirection", u"PathUnitOffsetTypePosition"})
      t.EraseAll(n);
  if (v < 392) {
    for (auto n : {u"LimitForDynamics", u"DynamicsReference", u"DynamicsContext", u"DynamicsFlags",
                   u"DynamicsSideFrictionFactor", u"DynamicsSuperElevation", u"DynamicsMinSpeed", u"DynamicsMinRadius",
                   u"DynamicsRadiusOffset", u"MaximumLockFactor", u"MinCenterLineRadius"})
      t.EraseAll(n);
    // The per-mode factors were erased above; a single one takes their place, one field ahead of
    // the field that directly precedes "MaxStepAngularRate". The index has to be taken after the
    // erasures, since they shift it.
    if (t.Has(u"MaxStepAngularRate")) t.Insert(t.Find(u"MaxStepAngularRate") - 1, {Tape::Double(u"MaximumLockFactor", 0.75)});
  }
  // Both ends count: 305 and 391 get this extra long, 304 and 410 do not. Its value stays 0
  // whatever the case's dummy is.
  if (v >= 305 && v <= 392) t.Insert(After(t, u"LimitSteeringRadiusBasis"), {Tape::Long(u"Dummy", 0)});
  if (v < 703) {
    t.EraseAll(u"MaxOverturnAngle");
    // Inserted ahead of the steering mode first; the articulation mode is then searched for anew,
    // because the first insertion has moved it up by one.
    t.Insert(t.Find(u"LimitSteeringMode"), {Tape::Long(u"Dummy", dummy)});
    t.Insert(t.Find(u"LimitArticMode"), {Tape::Long(u"Dummy", dummy)});
  }
  if (v < 305) {
    for (auto n : {u"PathUnitOffsetType", u"PathUnitNumber", u"PathUnitOffsetX", u"PathUnitOffsetY", u"PathUnitOffsetZ"})
      t.EraseAll(n);
    // Data before 305 ends where "Flag" would begin, so that field and everything behind it goes.
    // This is the form for which the reader has to report that a recalculation is needed.
    t.fields.erase(t.fields.begin() + std::ptrdiff_t(t.Find(u"Flag")), t.fields.end());
  }
  if (v < 150050) {
    // The legacy unit definition, of which only the old name text id counts (1246: metres per second).
    for (auto n : {u"SpeedUnits", u"LtoLUnits"}) {
      // One field becomes eight. Adding 7 puts i on the last of the eight, and the search resumes
      // at i + 1, behind the inserted definition.
      for (size_t i = t.Find(n); i < t.fields.size(); i = t.Find(n, 0, i + 1)) {
        t.fields.erase(t.fields.begin() + std::ptrdiff_t(i));
        t.Insert(i, {Tape::Long(u"TypeFlag", 0), Tape::Long(u"DefaultFlags", 0), Tape::Long(u"CoreResourceNameID", 1246),
                     Tape::Long(u"CoreResourceAbbreviationID", 0), Tape::Long(u"Dummy", 0), Tape::Text(u"Name", u"m/s"),
                     Tape::Text(u"Abbreviation", u"m/s"), Tape::Double(u"UnitToDatabaseUnitFactor", 1e6)});
        i += 7;
      }
    }
  }
}

// Records one model with a current writer, then lets each case age a copy of that tape and read it
// into an empty model. The values set first differ from what the older forms should yield, so a
// reader that ignores the version fails the check.
TEST_F(PathRecordTest, OlderModels) {
  TestVehicle t = MakeCar();
  PathHeader *source = MakePath(t, 0);
  auto *model = static_cast<PathModel *>(source->Models.Head);
  // 0xB is 0x3 plus the flag 0x8. Cases older than 92200 must return 0x3, which shows that just
  // the one flag was cleared.
  model->LimitSteeringMode = 0xB;
  model->LimitArticMode = 3;
  model->SteeringAndPathUnitOffset[0].SelectedMode = 1;
  model->SteeringAndPathUnitOffset[0].SpeedInUnits = 5.0;
  FindScalingUnitFromID(31, &model->SteeringAndPathUnitOffset[0].SpeedUnits);
  Tape recorded;
  WriteStreamDetails w;
  recorded.InstallWriter(&w);
  ASSERT_EQ(WriteModelDetailsToStream(&w, kKey, source, model), 1);

  struct Case {
    const char *what;
    int32_t version;
    // Value of the longs put before both modes. It has an effect only in cases older than 703,
    // since later forms have no such longs.
    int32_t dummy;
    // Receives the path as well as the model because the mark for old speed units is kept on the
    // path, and the recalculation request because the reader returns it through a separate
    // argument.
    std::function<void(PathHeader *, PathModel *, int32_t recalculate)> check;
  };
  const Case cases[] = {
      {"702, Dummy 0: both modes 0", 702, 0,
       [](PathHeader *, PathModel *m, int32_t) {
         // The tape still holds 0xB and 3 for the modes; the zero in front of them overrules both.
         EXPECT_EQ(m->LimitSteeringMode, 0u);
         EXPECT_EQ(m->LimitArticMode, 0u);
       }},
      {"702, Dummy 1: modes as stored (less the lock-rate flag of data before 92200)", 702, 1,
       [](PathHeader *, PathModel *m, int32_t) {
         // 0xB without 0x8 leaves 0x3. The articulation mode has no such flag and comes back
         // unchanged.
         EXPECT_EQ(m->LimitSteeringMode, 0x3u);
         EXPECT_EQ(m->LimitArticMode, 3u);
       }},
      {"92199: old speed units, default lock rate, flag 0x8 cleared", 92199, 1,
       [](PathHeader *p, PathModel *m, int32_t) {
         EXPECT_EQ(p->OldSpeedUnitsFlag, 1);
         // The rate field is not on a tape older than 92200, so this value can only be the
         // reader's default.
         EXPECT_EQ(m->LimitSteeringLockRatePercent, 8000);
         EXPECT_EQ(m->LimitSteeringMode, 0x3u);
       }},
      {"92200: speeds as stored", 92200, 1, [](PathHeader *p, PathModel *, int32_t) { EXPECT_EQ(p->OldSpeedUnitsFlag, 0); }},
      {"391: one lock factor for both modes", 391, 1,
       [](PathHeader *, PathModel *m, int32_t) {
         // The second mode has to exist before it is looked into. The tape holds a single factor
         // of 0.75, and the reader has to give it to both modes.
         ASSERT_NE(m->CalculatedSteering[1], nullptr);
         EXPECT_EQ(m->CalculatedSteering[0]->MaximumLockFactor, 0.75);
         EXPECT_EQ(m->CalculatedSteering[1]->MaximumLockFactor, 0.75);
       }},
      {"304: marked for recalculation", 304, 1, [](PathHeader *, PathModel *, int32_t r) { EXPECT_EQ(r, 1); }},
      {"305: used as stored", 305, 1, [](PathHeader *, PathModel *, int32_t r) { EXPECT_EQ(r, 0); }},
  };
  for (const Case &c : cases) {
    // DowngradeModel edits the tape in place, so each case starts from a fresh copy of the
    // recording.
    Tape tape = recorded;
    DowngradeModel(tape, c.version, c.dummy);
    PathHeader *target = MakePath(t, 0);
    // A local model, not linked into the target's list. Whatever the reader attaches to it
    // therefore has to be released by hand at the end of the case.
    PathModel read{};
    int32_t recalculate = 0;
    ReadStreamDetails r;
    tape.InstallReader(&r, c.version);
    EXPECT_EQ(ReadModelDetailsFromStream(&r, kKey, target, &read, &recalculate), 1) << c.what << ": " << tape.mismatch;
    // The status alone does not show that the reader took every legacy field. The tape must also
    // be used up exactly, or a field left at the end would go unnoticed.
    EXPECT_EQ(tape.next, tape.fields.size()) << c.what;
    c.check(target, &read, recalculate);
    // Releases the calculated modes the reader attached to the local model; dropping the target
    // path does not reach them.
    for (CalculatedModelMode *&mode : read.CalculatedSteering) RELEASE_RECORD(mode);
    // Takes the newest path off the fixture's list. This works as long as the target is the last
    // path made, which leaves the source path in place.
    DropPath(&paths_[--count_]);
  }
}

// ---- Sections, points and audit items ---------------------------------------------------------------------------

// The fields of the index-th item of type in a recorded path.
std::vector<TapeField> ItemFields(const Tape &t, int32_t type, int index) {
  // Walks the tape until the wanted "ObjectType" has gone by. The loop's increment then leaves at
  // on the field behind it, so the result starts with the item's own data and not with its type.
  // With too few items the result is empty.
  size_t at = 0;
  for (int seen = -1; seen < index; at++) {
    if (at >= t.fields.size()) return {};
    if (t.fields[at].Name == u"ObjectType" && t.fields[at].Integer == type) ++seen;
  }
  // The item ends at the next "ObjectType" of whatever type, which may also be the 0 that closes
  // the item list.
  const size_t end = t.Find(u"ObjectType", 0, at);
  return t.Slice(at, end);
}

// Takes two recorded sections, one without and one with overturn requests, ages them field by
// field and reads each as a single item. It checks the drive flags per version and how the reader
// moves the cursor on.
TEST_F(PathRecordTest, OlderSections) {
  TestVehicle t = MakeCar();
  PathHeader *source = Sample(t);
  const Tape recorded = Record(source);
  // The writer stores the overturn requests only with the flags 0x4 or 0x8.
  const auto plain = ItemFields(recorded, STRUCTID_PathSection, 0);
  // The sample path must have a second section with overturn requests; the checks below confirm it
  // before the cases rely on it.
  const auto overturn = ItemFields(recorded, STRUCTID_PathSection, 1);
  auto has = [](const std::vector<TapeField> &f, const char16_t *name) {
    return std::any_of(f.begin(), f.end(), [&](const TapeField &x) { return x.Name == name; });
  };
  EXPECT_FALSE(has(plain, u"RequestedSideOverturnInDU"));
  for (auto n : {u"RequestedSideOverturnInDU", u"RequestedSideOverturnGripLineAngle", u"RequestedSideOverturnGripPoint",
                 u"RequestedForwardOverturnInDU", u"RequestedForwardOverturnGripLineAngle", u"RequestedForwardOverturnGripPoint"})
    EXPECT_TRUE(has(overturn, n));

  struct Case {
    const char *what;
    int32_t version;
    bool withOverturn;
    int32_t storedFlags;
    uint32_t expected;
  };
  // The flags 0x6 are 0x4 and 0x2 together. Up to 750 the reader adds 0x20 to them, giving 0x26;
  // from 751 on they stay 0x6. In the 702 form a stored 2 stays 2, while a stored 3 becomes 0.
  const Case cases[] = {
      {"702, record-key long 2", 702, false, 2, 2},
      {"702, record-key long 3", 702, false, 3, 0},
      {"750, overturn 0x4 with 0x2", 750, true, 0x6, 0x26},
      {"751, overturn 0x4 with 0x2", 751, true, 0x6, 0x6},
  };
  for (const Case &c : cases) {
    Tape tape;
    tape.fields = c.withOverturn ? overturn : plain;
    // Before 703 the value had no name of its own, so a long under the record key replaces the
    // field at the same position. The position matters because the tape is read in order.
    if (c.version < 703) {
      const size_t at = tape.Find(u"RequestedDriveFlags");
      tape.fields[at] = Tape::Long(kKey, c.storedFlags);
    } else {
      tape.At(u"RequestedDriveFlags").Integer = c.storedFlags;
    }
    // All the cases are older than 80300, so this removal and the two below apply to each of them.
    if (c.version < 80300) tape.EraseAll(u"RequestedRearSteering");
    if (c.version < 89501) tape.EraseAll(u"ID");  // no controlling object data
    // Only the first "Dummy" goes; EraseAll would also take later fields of that name.
    if (c.version < 90001) tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(tape.Find(u"Dummy")));
    PathHeader *target = MakePath(t, 0);
    PathReadCursor cursor;
    cursor.Model = static_cast<PathModel *>(target->Models.Head);
    // The reader makes the cursor's point the start of the new section and then clears it, so that
    // the next point read can begin a new run. The checks on StartPoint and on cursor.Point below
    // cover both halves.
    cursor.Point = static_cast<PathPoint *>(target->Points.Head);
    ReadStreamDetails r;
    tape.InstallReader(&r, c.version);
    EXPECT_EQ(ReadPathItemFromStream(&r, kKey, target, STRUCTID_PathSection, &cursor), 1) << c.what << ": " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.what;
    ASSERT_NE(cursor.Section, nullptr);
    EXPECT_EQ(cursor.Section->RequestedDriveFlags, c.expected) << c.what;
    EXPECT_EQ(cursor.Section->StartPoint, target->Points.Head) << c.what;
    EXPECT_EQ(cursor.Point, nullptr);
    DropPath(&paths_[--count_]);
  }
}

// Builds the point's tape by hand, field by field, and reads it for a vehicle of two units. The
// versions lie on the steps at which the number of stored axle heights changes.
TEST_F(PathRecordTest, OlderPointsAndTheirAxleHeights) {
  TestVehicle t = MakeTractorSemitrailer();
  struct Case {
    const char *what;
    int32_t version;
    int32_t heights;  // stored per unit
  };
  // 92099 and 92100 are neighbours on either side of the change from three heights to five.
  const Case cases[] = {{"674: no axle heights", 674, 0}, {"92099: three", 92099, 3}, {"92100: five", 92100, 5}};
  for (const Case &c : cases) {
    PathHeader *target = MakePath(t, 0);
    // Vertical clearance is switched on for the path that is read into, as the cases with stored
    // heights expect them to arrive in the units.
    target->VerticalClearance = 1;
    const int32_t n = PathUnitCount(target);
    SpineUnit *units = SpineVehicleUnits(target->SpineVehicle);
    Tape tape;
    tape.fields = {Tape::Long(u"StatusFlags", 0), Tape::Double(u"StepLengthInDU", 2.5),
                   Tape::Double(u"PhysicalSteeringAngle", 0.1), Tape::Double(u"VirtualSteeringAngle", 0.1)};
    // A field of newer data in an otherwise old layout: 92099 and 92100 carry it, 674 does not.
    if (c.version >= 87500) tape.fields.push_back(Tape::Double(u"VirtualSecondarySteeringAngle", 0.0));
    tape.fields.push_back(Tape::Double(u"DistanceFromStartofPathInDU", 2.5));
    if (c.version < 751) tape.fields.push_back(Tape::Double(kKey, 0.0));
    tape.fields.push_back(Tape::Long(u"DriveModeUsed", 1));
    for (int32_t k = 0; k < n; ++k) {
      tape.fields.push_back(Tape::Double(u"Angle", GEN_PI + 0.1 * k));
      tape.fields.push_back(Tape::Double(u"EFCutInPtOffset", 0.0));
      // A bogie angle is present only for a unit whose axle classification is -1. The tape takes
      // this from the target's own vehicle, because the layout of a point depends on the vehicle
      // it belongs to.
      if (units[k].AxleClassificationFront == -1) tape.fields.push_back(Tape::Double(u"FrontBogieAngle", 0.0));
      if (units[k].AxleClassificationRear == -1) tape.fields.push_back(Tape::Double(u"RearBogieAngle", 0.0));
      // Heights run 0.5, 1.5, 2.5 and so on, so a height that lands in the wrong slot shows up.
      for (int32_t h = 0; h < c.heights; ++h) tape.fields.push_back(Tape::Double(u"AxleHeightAdjustment", 0.5 + h));
      // From 410 on only the first unit's position is stored; the reader works out the others from
      // the angles.
      if (k == 0)
        for (double v : {10.0, 20.0, 0.0}) tape.fields.push_back(Tape::Double(u"Point", v));
    }
    PathReadCursor cursor;
    cursor.Model = static_cast<PathModel *>(target->Models.Head);
    ReadStreamDetails r;
    tape.InstallReader(&r, c.version);
    EXPECT_EQ(ReadPathItemFromStream(&r, kKey, target, STRUCTID_PathPoint, &cursor), 1) << c.what << ": " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.what;
    ASSERT_NE(cursor.Point, nullptr);
    const UnitLocation *read = PathPointUnits(cursor.Point);
    // Slots beyond the stored number must be 0. Version 92099 gives 0.5, 1.5, 2.5, 0, 0 for each
    // unit, and 674 gives five zeros.
    for (int32_t k = 0; k < n; ++k)
      for (int32_t h = 0; h < 5; ++h) EXPECT_EQ(read[k].AxleHeightAdjustment[h], h < c.heights ? 0.5 + h : 0.0) << c.what;
    // The second unit is placed from the first and the angles.
    EXPECT_NE(read[1].Point.x, 0.0) << c.what;
    DropPath(&paths_[--count_]);
  }
}

// Data before 410 holds a position for every unit instead of the first alone. The reader must take
// these as they are and not replace them with positions worked out from the angles.
TEST_F(PathRecordTest, PointsOlderThan410KeepEveryStoredPosition) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *target = MakePath(t, 0);
  const int32_t n = PathUnitCount(target);
  Tape tape;
  tape.fields = {Tape::Long(u"StatusFlags", 0),          Tape::Double(u"StepLengthInDU", 2.5),
                 Tape::Double(u"PhysicalSteeringAngle", 0.0), Tape::Double(u"VirtualSteeringAngle", 0.0),
                 Tape::Double(u"DistanceFromStartofPathInDU", 2.5), Tape::Double(kKey, 0.0),
                 Tape::Long(u"DriveModeUsed", 1)};
  // Two points of three values each. The second, 3, 4, 0, is the one that must arrive as
  // RearPathLocationPoint.
  for (double v : {1.0, 2.0, 0.0, 3.0, 4.0, 0.0}) tape.fields.push_back(Tape::Double(u"Location", v));
  // The loop includes n: one set more than there are units. With two units that makes three sets,
  // whose positions are (100, 0), (101, -50) and (102, -100).
  for (int32_t k = 0; k <= n; ++k) {
    tape.fields.push_back(Tape::Double(u"Angle", GEN_PI));
    tape.fields.push_back(Tape::Double(u"EFCutInPtOffset", 0.0));
    // Positions that no placement from the angles would give.
    for (double v : {100.0 + k, -50.0 * k, 0.0}) tape.fields.push_back(Tape::Double(u"Point", v));
  }
  PathReadCursor cursor;
  ReadStreamDetails r;
  // 409 is the last version of this form.
  tape.InstallReader(&r, 409);
  ASSERT_EQ(ReadPathItemFromStream(&r, kKey, target, STRUCTID_PathPoint, &cursor), 1) << tape.mismatch;
  EXPECT_EQ(tape.next, tape.fields.size());
  // The unit array of a point has n + 1 entries, so index n below is a valid one.
  const UnitLocation *read = PathPointUnits(cursor.Point);
  for (int32_t k = 0; k <= n; ++k) {
    EXPECT_EQ(read[k].Point.x, 100.0 + k);
    EXPECT_EQ(read[k].Point.y, -50.0 * k);
  }
  EXPECT_EQ(cursor.Point->RearPathLocationPoint.x, 3.0);
}

TEST_F(PathRecordTest, AuditItemsOfOlderData) {
  TestVehicle t = MakeCar();
  struct Case {
    int32_t version;
    const char16_t *justifiedBy;
    int32_t expectedFlags;
  };
  // Up to 89500 a justification counts through the name stored with it: flags 0x2 become 0x3 if
  // the name is filled in and stay 0x2 if it is empty. From 89501 on the stored flags stand,
  // whatever the name holds.
  const Case cases[] = {{89500, u"J. Smith", 0x3}, {89500, u"", 0x2}, {89501, u"J. Smith", 0x2}};
  for (const Case &c : cases) {
    PathHeader *target = MakePath(t, 0);
    Tape tape;
    // The reference comes twice, as 9 and then 12. The reader has to consume both and keep the
    // second.
    tape.fields = {Tape::Long(u"AuditRef", 9), Tape::Long(u"AuditRef", 12), Tape::Long(u"AuditTestNo", 4),
                   Tape::Long(u"Flags", 0x2), Tape::Long(u"ChangedDate", 20010101), Tape::Text(u"ResultValues", u"1.5"),
                   Tape::Text(u"Justification", u"Site constraint"), Tape::Text(u"JustifiedBy", c.justifiedBy),
                   Tape::Text(u"JustifiedDate", u"2001-01-01"), Tape::Text(u"ApprovedBy", u""),
                   Tape::Text(u"ApprovedDate", u""), Tape::Text(u"Comments", u""), Tape::Text(u"Computer", u"PC1")};
    PathReadCursor cursor;
    ReadStreamDetails r;
    tape.InstallReader(&r, c.version);
    ASSERT_EQ(ReadPathItemFromStream(&r, kKey, target, STRUCTID_AuditException, &cursor), 1) << tape.mismatch;
    auto *audit = static_cast<AuditException *>(target->HostData.AuditExceptions.Head);
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(audit->AuditRef, 12);
    // With an empty cursor the item goes to the path itself, so it is found in the list of the
    // path's host data and names the path header as its owner.
    EXPECT_EQ(audit->OwnerStructID, STRUCTID_PathHeader);
    EXPECT_EQ(audit->Flags, c.expectedFlags) << c.version;
    DropPath(&paths_[--count_]);
  }
}

// ---- Spine vehicle block ------------------------------------------------------------------------------------------

// Indices of the fields named name after the block head (from the first "UnitOMID" on).
void EraseInUnits(Tape &t, const std::u16string &name) { t.EraseAll(name, t.Find(u"UnitOMID")); }
// Inserts fields before (or after) every run of fields named name (a point is a run of three).
void InsertAround(Tape &t, const std::u16string &name, bool after, std::initializer_list<TapeField> fields) {
  // Positions are collected first and used from back to front, so that an insertion does not shift
  // the ones still to come.
  std::vector<size_t> at;
  for (size_t i = t.Find(name); i < t.fields.size(); i = t.Find(name, 0, i + 1)) {
    // Neighbouring fields of the same name count as one run. A point at indices 4, 5 and 6 gives a
    // single insertion, at 4 for before or at 7 for after.
    const bool runStart = i == 0 || t.fields[i - 1].Name != name;
    const bool runEnd = i + 1 == t.fields.size() || t.fields[i + 1].Name != name;
    if (after ? runEnd : runStart) at.push_back(i);
  }
  for (auto i = at.rbegin(); i != at.rend(); ++i) t.Insert(after ? *i + 1 : *i, fields);
}

// The spine block's stored form at version v (body heights before 103000 only with vertical clearance).
void DowngradeSpine(Tape &t, int64_t v, bool verticalClearance = false) {
  // Stand-alone longs and doubles of old data that had no name, stored under the record key.
  const TapeField key = Tape::Long(kKey, 0), keyDouble = Tape::Double(kKey, 0.0);
  // As with the models, the steps add up from new to old: version 409 goes through all of them,
  // 754 only through those above 754.
  if (v < 160029)
    for (auto n : {u"UnitNo", u"SteeringLimitedByOtherFactors", u"LinkedWheelAngleLimited", u"MaxLinkedWheelAngle",
                   u"MaxFrontTrack", u"MaxRearTrack", u"CalculatedWallToWallRadius", u"CalculatedKerbToKerbRadius",
                   u"SpeedDependentLinkage", u"NumberOfGuidedAxles", u"GuidedAxlePivotOffset", u"GuidedAxleGuidRange",
                   u"GuidedAxleUnitNumber", u"GuidedAxleRearFlag"})
      t.EraseAll(n);
  if (v < 160011)
    InsertAround(t, u"OffsetAdjustment", false,
                 {Tape::Double(u"DemoFactor", 1.0), Tape::Double(u"DemoFactor", 1.0), Tape::Double(u"DemoFactor", 1.0)});
  if (v < 103000 && !verticalClearance)
    for (auto n : {u"DefaultBodyAmountAboveCoupling", u"BodyAmountAboveCoupling", u"DefaultBodyAmountBelowCoupling",
                   u"BodyAmountBelowCoupling"})
      t.EraseAll(n);
  if (v < 87500) {
    t.EraseAll(u"MaxVirtualSecondarySteeringAngle");
    t.EraseAll(u"SecondarySteeringLtoLTime");
  }
  if (v < 80400)
    for (auto n : {u"TotalBogieAxles", u"BogieAxleSpacing", u"BogiePivotOffset"}) t.EraseAll(n);
  if (v < 80300)
    for (auto n : {u"ForwardsLinkageOverrideMaxSpeed", u"ReverseLinkageOverrideMaxSpeed", u"LinkageOverrideMinECO",
                   u"LinkageOverrideMaxECO"})
      t.EraseAll(n);
  if (v < 802) {
    t.EraseAll(u"StubAxleLength");
    // Names are compared in full, so "EFSteeredAxleOffsetReverse" does not get the two extra
    // doubles.
    InsertAround(t, u"EFSteeredAxleOffset", false, {keyDouble, keyDouble});
  }
  if (v < 755) {
    // The index is taken before the pilot offsets are erased, because afterwards there is nothing
    // left to find it by. The nine older values go in at that place, and their order of longs and
    // doubles must match what the reader asks for.
    const size_t pilot = t.Find(u"PilotOffsetX");
    for (auto n : {u"PilotOffsetX", u"PilotOffsetY", u"PilotOffsetZ"}) t.EraseAll(n);
    t.Insert(pilot, {key, key, keyDouble, keyDouble, keyDouble, key, keyDouble, keyDouble, keyDouble});
    for (auto n : {u"EFSteeredAxleOffsetReverse", u"EFAxleOffsetReverse", u"Category", u"FrictionFactor"}) t.EraseAll(n);
  }
  if (v < 751) {
    t.EraseAll(u"Animation3dBlockName");
    InsertAround(t, u"Flags", true, {key});
  }
  if (v < 703) InsertAround(t, u"MinFrontAxleOffset", false, {keyDouble, keyDouble, keyDouble, keyDouble});
  if (v < 601)
    for (auto n : {u"MaxVerticalArticulationAngle", u"RearAxlePivotHeight", u"FrontAxlePivotHeight"}) t.EraseAll(n);
  if (v < 503) t.EraseAll(u"RearCouplingLength");
  if (v < 501) {
    for (auto n : {u"FrontGuidRange", u"RearGuidRange", u"TotalSubaxles", u"SubaxleSpacing", u"OverallMaxX",
                   u"OverallMinX", u"OverallMaxY", u"OverallMinY"})
      t.EraseAll(n);
    // The same two names also occur in the block head, which keeps them down to 420. Hence the
    // search starts at the first "UnitOMID".
    EraseInUnits(t, u"OverallLength");
    EraseInUnits(t, u"OverallWidth");
  }
  if (v < 420) {
    t.EraseAll(u"SpineVehicleCapability");
    // The step for 501 has already removed the units' sizes, so this takes the ones in the block
    // head.
    t.EraseAll(u"OverallLength");
    t.EraseAll(u"OverallWidth");
    for (auto n : {u"AxleClassificationFront", u"AxleClassificationRear", u"AxleCategoryFront", u"AxleCategoryRear",
                   u"WheelSpacing"})
      t.EraseAll(n);
    InsertAround(t, u"TyreDiameter", false, {Tape::Long(u"ObsoleteCalcTyreDia", 0)});
    InsertAround(t, u"TyreWidth", false, {Tape::Long(u"ObsoleteCalcTyreWidth", 0)});
    InsertAround(t, u"RearOverhang", true, {key});  // an empty legacy outline
  }
  if (v < 410) {
    // Before 410 the value was a plain yes or no under another name: -1 becomes 1, anything else
    // 0. The finer distinction is lost, so the reader can only give back -1 or -4.
    for (size_t i = t.Find(u"PrimarySteering"); i < t.fields.size(); i = t.Find(u"PrimarySteering", 0, i + 1))
      t.fields[i] = Tape::Long(u"PrimaryAxleFront", t.fields[i].Integer == -1 ? 1 : 0);
    for (auto n : {u"SteerableFrontCoupling", u"SteerableRearCoupling", u"MaxVirtualSteeringAngle",
                   u"CalculatedMaxVirtualWheelAngle"})
      t.EraseAll(n);
  }
}

// Records a block whose units hold values unlike the older defaults, ages a copy for each case and
// reads it into a new path. Each check covers what the reader must supply for fields its version
// lacks.
TEST_F(PathRecordTest, OlderSpineBlocks) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *source = MakePath(t, 0);
  SpineUnit *su = SpineVehicleUnits(source->SpineVehicle);
  // Two different categories, both of which must come back as -9 from data of version 180147.
  su[0].UnitCategoryID = -17;
  su[1].UnitCategoryID = -8;
  // 0 here, so that the 1 expected from version 409 can only come from the reader.
  su[0].AutoCalcSteering = 0;
  su[0].FrontAxles[1].Flags = 0x1;
  su[0].FrontAxles[1].FrictionFactor = 0.4;
  su[1].RearAxles[1].FrictionFactor = 0.4;
  // Set 1.0 away from the forward offset. Version 180147 must keep the difference, while 754 has
  // no reverse offset and must return the forward one.
  su[0].EFSteeredAxleOffsetReverse = su[0].EFSteeredAxleOffset + 1.0;
  // A body height set by hand, with its default switched off. At 102999 neither is on the tape, so
  // the default must be on again and the amount 0.0.
  su[0].DefaultBodyAmountAboveCoupling = 0;
  su[0].BodyAmountAboveCoupling = 0.5;
  Tape recorded;
  WriteStreamDetails w;
  recorded.InstallWriter(&w);
  ASSERT_EQ(WriteSpineVehicleToStream(&w, kKey, source), 1);
  // The checks look at front axle 1 of the first unit and rear axle 1 of the second, so both must
  // exist.
  ASSERT_GE(su[0].TotalAxlesFront, 1);
  ASSERT_GE(su[1].TotalAxlesRear, 1);

  struct Case {
    int32_t version;
    std::function<void(SpineVehicle *, SpineUnit *)> check;
  };
  const Case cases[] = {
      {180147,
       [&](SpineVehicle *, SpineUnit *u) {
         EXPECT_EQ(u[0].UnitCategoryID, -9);
         EXPECT_EQ(u[1].UnitCategoryID, -9);
         EXPECT_EQ(u[0].EFSteeredAxleOffsetReverse, su[0].EFSteeredAxleOffset + 1.0);
         EXPECT_EQ(u[0].DefaultBodyAmountAboveCoupling, 0);
       }},
      {754,
       [&](SpineVehicle *, SpineUnit *u) {
         EXPECT_EQ(u[0].EFSteeredAxleOffsetReverse, u[0].EFSteeredAxleOffset);
         EXPECT_EQ(u[0].EFAxleOffsetReverse, u[0].EFAxleOffset);
         EXPECT_EQ(u[0].FrontAxles[1].FrictionFactor, 0.0);
         // The default friction depends on the axle: 1.0 here, but 0.0 for the front axle of the
         // first unit. Neither equals the 0.4 that was recorded.
         EXPECT_EQ(u[1].RearAxles[1].FrictionFactor, 1.0);
         // The stored 0x1 is kept and 0x18 added, which gives 0x19.
         EXPECT_EQ(u[0].FrontAxles[1].Flags, 0x1u | 0x18u);
         EXPECT_EQ(u[0].FrontAxles[1].Category, u[0].AxleCategoryFront);
       }},
      {500,
       [&](SpineVehicle *, SpineUnit *u) {
         EXPECT_EQ(u[1].RearAxles[1].TotalSubaxles, 2);
         EXPECT_EQ(u[1].RearAxles[1].SubaxleSpacing[1], 0.0);
         // Without stored overall sizes the unit takes those of its body.
         EXPECT_EQ(u[1].OverallMaxX, u[1].BodyMaxX);
         EXPECT_EQ(u[1].OverallWidth, u[1].BodyWidth);
       }},
      {419,
       [&](SpineVehicle *v, SpineUnit *u) {
         EXPECT_EQ(v->SpineVehicleCapability, 1);
         // The block reader on its own leaves the overall length at 0.0. It is worked out only
         // when a whole record is read, which OlderWholeRecords checks.
         EXPECT_EQ(v->OverallLength, 0.0);
         EXPECT_EQ(u[0].AxleClassificationFront, -2);
         EXPECT_EQ(u[1].AxleCategoryRear, -2);
       }},
      {409,
       [&](SpineVehicle *, SpineUnit *u) {
         // Follows from the yes or no of the old form: a recorded -1 returns as -1, every other
         // value as -4.
         EXPECT_EQ(u[0].PrimarySteering, su[0].PrimarySteering == -1 ? -1 : -4);
         EXPECT_EQ(u[0].AutoCalcSteering, 1);
         EXPECT_EQ(u[0].AutoCalcType, -3);
       }},
      {102999,
       [&](SpineVehicle *, SpineUnit *u) {
         EXPECT_EQ(u[0].DefaultBodyAmountAboveCoupling, 1);
         EXPECT_EQ(u[0].DefaultBodyAmountBelowCoupling, 1);
         EXPECT_EQ(u[0].BodyAmountAboveCoupling, 0.0);
       }},
  };
  for (const Case &c : cases) {
    Tape tape = recorded;
    DowngradeSpine(tape, c.version);
    PathHeader *target = MakePath(t, 0);
    ReadStreamDetails r;
    tape.InstallReader(&r, c.version);
    EXPECT_EQ(ReadSpineVehicleFromStream(&r, kKey, target), 1) << c.version << ": " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.version;
    c.check(target->SpineVehicle, SpineVehicleUnits(target->SpineVehicle));
    DropPath(&paths_[--count_]);
  }
}

// ---- Sub-reports ------------------------------------------------------------------------------------------------

TEST_F(PathRecordTest, DiscreteOffsetsAndOutlineLists) {
  MainReport report{};
  InitialiseEmbeddedMainReport(&report);
  SubReport_Header *body = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithLoci, -2);
  int32_t *ids = SubReportOutlines(body)->OutlineOMID;
  // Fills the array to its last entry, leaving no 0 to end the list. The writer must then stop at
  // the size of the array, after 501 values.
  for (int32_t i = 0; i <= kMaxOutlineIDs; ++i) ids[i] = 1000 + i;  // a list without its 0
  Tape recorded;
  WriteStreamDetails w;
  recorded.InstallWriter(&w);
  ASSERT_EQ(WriteSubReportDetailsToStream(&w, kKey, body), 1);
  int32_t outlineValues = 0;
  for (const TapeField &f : recorded.fields) outlineValues += f.Name == u"OutlineOMID";
  EXPECT_EQ(outlineValues, 501) << "501 values written, no 0";
  // The reader is given a sub-report that already exists, so it starts behind these two fields.
  recorded.fields.erase(recorded.fields.begin(), recorded.fields.begin() + 2);  // the kind and shape-group type

  // Stored offsets 5000, 2000, 5000 (micrometres).
  Tape tape = recorded;
  // The recorded list is empty, so the first "DiscreteOffset" is the 0 that ends it. The new
  // values go in front of it.
  const size_t end = tape.Find(u"DiscreteOffset");
  tape.Insert(end, {Tape::Long(u"DiscreteOffset", 5000), Tape::Long(u"DiscreteOffset", 2000), Tape::Long(u"DiscreteOffset", 5000)});
  MainReport back{};
  InitialiseEmbeddedMainReport(&back);
  SubReport_Header *read = CreateSubReport(&back, STRUCTID_SubReport_OutlineWithLoci, -2);
  ReadStreamDetails r;
  tape.InstallReader(&r, kCurrentDataVersion);
  ASSERT_EQ(ReadSubReportDetailsFromStream(&r, kKey, read, nullptr, nullptr), 1) << tape.mismatch;
  EXPECT_EQ(tape.next, tape.fields.size());
  std::vector<int32_t> offsets;
  for (auto *o = static_cast<SubReportDiscreteOffset *>(read->DiscreteOffsets.Head); o; o = NextRecord(o))
    offsets.push_back(o->DiscreteOffset);
  // The reader sorts the offsets and drops the repeated 5000.
  EXPECT_EQ(offsets, (std::vector<int32_t>{2000, 5000}));
  // The count stops at 500 although 501 values were stored; the last entry, 1500, is still read
  // into its place, as the next check shows.
  EXPECT_EQ(OutlineIDCount(SubReportOutlines(read)->OutlineOMID), kMaxOutlineIDs);
  EXPECT_EQ(SubReportOutlines(read)->OutlineOMID[kMaxOutlineIDs], 1000 + kMaxOutlineIDs);
  EmptyMainReport(&report);
  EmptyMainReport(&back);
}


// The attributes of a sub-report tape at version v: data older than 150050 carry a long under the
// attribute's name after its line type number; older than 88001 no "AttribFlags" and three legacy flag
// longs. Attributes of report-flag sets are named "Attribute"; the others take graphNames in order.
void DowngradeAttribs(Tape &t, int64_t v, std::vector<std::u16string> graphNames) {
  // The result is built in a new list, as fields are both left out and added along the way.
  std::vector<TapeField> out;
  int pending = 0;
  size_t graph = 0;
  std::u16string name;
  for (const TapeField &f : t.fields) {
    // Each report-flag set is followed by two attributes; while pending is above 0 an attribute
    // belongs to such a set and not to the graph.
    if (f.Name == u"ReportFlags") pending = 2;
    if (f.Name == u"AttribFlags") {
      // The name is settled here even if "AttribFlags" itself is then left out, because the legacy
      // longs that follow carry it. A tape with more graph attributes than names makes at() throw.
      name = pending > 0 ? (--pending, std::u16string(u"Attribute")) : graphNames.at(graph++);
      if (v < 88001) continue;
    }
    out.push_back(f);
    if (f.Name == u"LineTypeStdId" && v < 150050) out.push_back(Tape::Long(name, 0));
    if (v < 88001 && (f.Name == u"LineTypeName" || f.Name == u"LineTypeScale" || f.Name == u"LineWeightID"))
      out.push_back(Tape::Long(name, 0));
  }
  t.fields = out;
}

// The order is that in which the graph's attributes are recorded, since DowngradeAttribs hands the
// names out by position.
const std::vector<std::u16string> kGraphAttribs = {
    u"GridAttribs", u"AxisAttribs", u"OuterBoxAttribs", u"BalloonLineAttribs", u"SteeringAttribs",
    u"SecondarySteeringAttribs", u"LinkedSteeringAttribs", u"SectionLineAttribs", u"ArticulationAttribs",
    u"SpeedAttribs", u"TitleAttribs", u"BodyLocationAttribs"};

// The recorded fields of a sub-report after its kind (and shape-group type).
Tape RecordSubReport(SubReport_Header *s) {
  Tape t;
  WriteStreamDetails w;
  t.InstallWriter(&w);
  EXPECT_EQ(WriteSubReportDetailsToStream(&w, kKey, s), 1);
  // Kinds up to 507 have a shape-group type behind the kind, so two leading fields go; the others
  // have the kind alone.
  t.fields.erase(t.fields.begin(), t.fields.begin() + (SubReportKind(s) <= 507 ? 2 : 1));
  return t;
}

// Reads the whole tape into an existing sub-report and checks that it was used up; judging the
// status is left to the caller. path may be null, which changes the display flags a steering graph
// gets from old data.
int32_t ReadSubReportTape(Tape &t, int32_t version, SubReport_Header *s, PathHeader *path) {
  ReadStreamDetails r;
  t.InstallReader(&r, version);
  const int32_t status = ReadSubReportDetailsFromStream(&r, kKey, s, nullptr, path);
  EXPECT_EQ(t.next, t.fields.size()) << t.mismatch;
  return status;
}

TEST_F(PathRecordTest, OlderSubReports) {
  MainReport report{};
  InitialiseEmbeddedMainReport(&report);
  SubReport_Header *body = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithLoci, -2);
  // Neither value equals the defaults of data before 420, so 45000 and 500 below cannot be left
  // over from the recording.
  SubReportEnvelopeDetails(body)->EnvelopeHatchAngle = 30000;
  SubReportEnvelopeDetails(body)->EnvelopeHatchColourFactor = 250;

  // Data older than 420: 45 degrees and 500 for the envelope and both offset lines.
  {
    Tape t = RecordSubReport(body);
    for (auto n : {u"LociFlags", u"EnvelopeHatchAngle", u"EnvelopeHatchColourFactor", u"EnvelopeHatchSpacing",
                   u"EnvelopeOffset1HatchAngle", u"EnvelopeOffset1HatchColourFactor", u"EnvelopeOffset1HatchSpacing",
                   u"EnvelopeOffset2HatchAngle", u"EnvelopeOffset2HatchColourFactor", u"EnvelopeOffset2HatchSpacing",
                   u"ZOrder", u"DetailedOutlineOMID"})
      t.EraseAll(n);
    t.Insert(t.Find(u"ReportFlags"), {Tape::Text(u"Dummy", u"")});
    // No graph names: this sub-report has only the attributes of report-flag sets.
    DowngradeAttribs(t, 419, {});
    SubReport_Header *read = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithLoci, -2);
    ASSERT_EQ(ReadSubReportTape(t, 419, read, nullptr), 1);
    const SubReportEnvelopes *e = SubReportEnvelopeDetails(read);
    // The angle is held in thousandths of a degree, so 45 degrees is 45000.
    EXPECT_EQ(e->EnvelopeHatchAngle, 45000);
    EXPECT_EQ(e->EnvelopeOffset1HatchAngle, 45000);
    EXPECT_EQ(e->EnvelopeOffset2HatchColourFactor, 500);
    EXPECT_EQ(e->EnvelopeHatchColourFactor, 500);
  }
  // Data older than 88000: at most 100 offsets; the value after the hundredth is read and dropped.
  {
    Tape t = RecordSubReport(body);
    const size_t end = t.Find(u"DiscreteOffset");
    t.fields[end].Integer = 777;  // not the 0 that ends the list
    // Inserting from 100 down to 1 at the same place puts the values in rising order, 1000 to
    // 100000, with 777 behind them as the 101st.
    for (int32_t i = 100; i >= 1; --i) t.Insert(end, {Tape::Long(u"DiscreteOffset", 1000 * i)});
    DowngradeAttribs(t, 87999, {});
    SubReport_Header *read = CreateSubReport(&report, STRUCTID_SubReport_OutlineWithLoci, -2);
    ASSERT_EQ(ReadSubReportTape(t, 87999, read, nullptr), 1);
    EXPECT_EQ(CountLListElements(&read->DiscreteOffsets), 100);
    EXPECT_EQ(static_cast<SubReportDiscreteOffset *>(read->DiscreteOffsets.Tail)->DiscreteOffset, 100000);
  }
  // A steering graph of 87499: the secondary and linked attributes are the grid's and the axis's; read
  // without a path its display flags gain 0x40000, 0x80000 and 0x100000.
  auto *graph = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(&report, STRUCTID_SubReport_SteeringGraph, 0));
  // Three different colours show where each attribute came from. The secondary attribute's own
  // colour is cut from the tape and must not turn up again.
  graph->GridAttribs.Colour = 0x123456;
  graph->AxisAttribs.Colour = 0x654321;
  graph->SecondarySteeringAttribs.Colour = 0x0000FF;
  graph->DisplayFlags = 0x8;
  TestVehicle t = MakeCar();
  PathHeader *path = MakePath(t, 0);
  for (PathHeader *with : {static_cast<PathHeader *>(nullptr), path}) {
    Tape tape = RecordSubReport(&graph->Head);
    tape.Insert(tape.Find(u"ReportFlags"), {Tape::Text(u"Dummy", u"")});
    // The fields of the sixth and seventh graph attributes go.
    const size_t from = tape.Find(u"AttribFlags", 4 + 5), to = tape.Find(u"AttribFlags", 4 + 7);
    // The first four attributes belong to the report-flag sets, so the sixth and seventh of the
    // graph are occurrences 9 and 10, counted from 0. This has to come before DowngradeAttribs,
    // which removes the "AttribFlags" used to find them.
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(from), tape.fields.begin() + std::ptrdiff_t(to));
    std::vector<std::u16string> names = kGraphAttribs;
    // The names must lose the same two entries, or the later attributes would be given the wrong
    // names.
    names.erase(names.begin() + 5, names.begin() + 7);
    DowngradeAttribs(tape, 87499, names);
    auto *read = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(&report, STRUCTID_SubReport_SteeringGraph, 0));
    ASSERT_EQ(ReadSubReportTape(tape, 87499, &read->Head, with), 1);
    EXPECT_EQ(read->SecondarySteeringAttribs.Colour, 0x123456);
    EXPECT_EQ(read->LinkedSteeringAttribs.Colour, 0x654321);
    // Only the appearance is taken over; the attribute keeps its own type.
    EXPECT_EQ(read->SecondarySteeringAttribs.AttribTypeID, graph->SecondarySteeringAttribs.AttribTypeID);
    // 0x40000, 0x80000 and 0x100000 add up to 0x1C0000. With a path the stored 0x8 stays as it is.
    EXPECT_EQ(read->DisplayFlags, with ? 0x8u : 0x8u | 0x1C0000u);
  }
  EmptyMainReport(&report);
}

// ---- The legacy header --------------------------------------------------------------------------------------------

// A whole record of version v (older than 88001) without items: the legacy header in place of the
// record header, the graphics and spine block in their forms of v, the legacy texts, the end marker
// and, from 420 on (or when asked), the check words.
Tape LegacyRecord(const Tape &current, int32_t id, int32_t v = 87999, bool verticalClearance = false,
                  bool trailer = true) {
  Tape t;
  const size_t vertical = current.Find(u"VerticalClearance"), spine = current.Find(u"NumberOfSpines");
  // The data version stands inside the record, so the callers install the reader with version 0
  // and leave it to the reader to pick up v from here.
  t.fields = {Tape::Long(u"DataVersion", v), Tape::Long(u"ID", id), Tape::Long(u"OriginalFileVersion", v),
              Tape::Text(u"SourceVersion", u""), Tape::Text(u"OSVersion", u""), Tape::Text(u"HostDetails", u"Host")};
  if (v >= 80300)
    t.Insert(t.fields.size(), {Tape::Long(u"SavedVersions", 1802), Tape::Long(u"SavedVersions", 0),
                               Tape::Long(u"SavedSerialNumbers", 0)});
  t.Insert(t.fields.size(),
           {Tape::Long(u"TypeFlag", 0), Tape::Long(u"DefaultFlags", 0), Tape::Long(u"CoreResourceNameID", 0),
            Tape::Long(u"CoreResourceAbbreviationID", 0), Tape::Long(u"Dummy", 0), Tape::Text(u"Name", u"m"),
            Tape::Text(u"Abbreviation", u"m"), Tape::Double(u"UnitToDatabaseUnitFactor", 1e6),
            Tape::Double(u"DBUnitToDwgDistanceFactor", 1e-6), Tape::Double(u"UnitToDUFactor", 1.0),
            Tape::Long(u"LayeringConvention", 2)});
  if (v >= 420) t.fields.push_back(Tape::Long(u"LevelNumber", 0));
  // A record of 600 has no such field, which is why the reader must then keep the value the path
  // already has.
  if (v >= 601) t.fields.push_back(Tape::Long(u"VerticalClearance", verticalClearance));
  Tape graphics;
  graphics.fields = current.Slice(vertical + 1, spine - 1);  // the path's controlling object ("ID" 0) is newer
  if (v < 80300) {
    // No warning-symbol and path-maximum sets (the third and fourth attribute sets) and no sizes of them.
    graphics.fields.erase(graphics.fields.begin() + std::ptrdiff_t(graphics.Find(u"ReportFlags", 2)),
                          graphics.fields.begin() + std::ptrdiff_t(graphics.Find(u"ReportFlags", 4)));
    for (auto n : {u"ZOrder", u"WarningSymbolHeight", u"PathMaximumTextHeight", u"PathMaximumArrowHeight",
                   u"PathMaximumMaxRadiusLineLength"})
      graphics.EraseAll(n);
  }
  DowngradeAttribs(graphics, v, {});
  t.fields.insert(t.fields.end(), graphics.fields.begin(), graphics.fields.end());
  t.fields.push_back(Tape::Text(u"Title", u"Old path"));
  // The three spaces in the text stand for a line break, which the reader restores as a carriage
  // return and line feed.
  t.fields.push_back(Tape::Text(u"Comment", u"Line one   line two"));
  Tape block;
  // The block ends at the first "ObjectType", so the recorded items stay out and the 0 added below
  // closes an empty item list.
  block.fields = current.Slice(spine, current.Find(u"ObjectType", 0, spine));
  DowngradeSpine(block, v, verticalClearance);
  t.fields.insert(t.fields.end(), block.fields.begin(), block.fields.end());
  t.fields.push_back(Tape::Long(u"ObjectType", 0));
  if (trailer)
    for (int32_t i = 0; i < 4; ++i)
      t.fields.push_back(Tape::Long(u"CheckLong" + std::u16string(1, char16_t(u'1' + i)), kPathCheckLongs[i]));
  return t;
}

TEST_F(PathRecordTest, LegacyHeaderOfDataBefore88001) {
  TestVehicle t = MakeTractorSemitrailer();
  const Tape current = Record(MakePath(t, 0));
  // LegacyRecord leaves out the one field before "NumberOfSpines" on the assumption that it is
  // this "ID". If the layout changes, the test stops here instead of failing somewhere in the
  // reader.
  ASSERT_EQ(current.fields[current.Find(u"NumberOfSpines") - 1].Name, u"ID");
  struct Case {
    int32_t storedID;
    int32_t releaseLevel;  // 0 a release build, else a pre-release one
    bool message;
  };
  // A negative stored ID is always read as its positive value, 7. A message is expected only if
  // the ID was negative and the build is a release one.
  const Case cases[] = {{-7, 0, true}, {-7, 1, false}, {7, 0, false}};
  for (const Case &c : cases) {
    block_->ReleaseLevel = c.releaseLevel;
    Tape tape = LegacyRecord(current, c.storedID);
    PathHeader *target = Blank();
    // Clears the messages of the previous case, so that the check below sees only those of this
    // read.
    RecordedHostText::Lines().clear();
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    ASSERT_EQ(ReadPathDetailsFromStream(&r, kKey, target), 1) << c.storedID << ": " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size());
    EXPECT_EQ(target->HostData.ID, 7);
    EXPECT_EQ(target->HostData.LayeringConvention, 2);
    EXPECT_EQ(std::u16string(sCharPtr(target->HostData.Title)), u"Old path");
    EXPECT_EQ(std::u16string(sCharPtr(target->HostData.Comment)), u"Line one\r\nline two");
    EXPECT_EQ(!RecordedHostText::Lines().empty(), c.message) << c.storedID << " release level " << c.releaseLevel;
    EXPECT_EQ(PathUnitCount(target), 2);
    DropPath(&paths_[--count_]);
  }
  block_->ReleaseLevel = 0;
}

TEST_F(PathRecordTest, OlderWholeRecords) {
  TestVehicle t = MakeTractorSemitrailer();
  const Tape current = Record(MakePath(t, 0));
  struct Case {
    const char *what;
    int32_t version;
    bool trailer;
    int32_t verticalClearanceBefore;
    int32_t expected;
  };
  // 419 and 420 lie on either side of the step from which the check words are required: without
  // them 419 still reads, 420 fails with -1.
  const Case cases[] = {
      {"419 without check words", 419, false, 0, 1},
      {"420 without check words", 420, false, 0, -1},
      {"600 keeps the path's vertical clearance", 600, true, 1, 1},
  };
  for (const Case &c : cases) {
    // The clearance is also passed on to the spine block, because the body heights were stored at
    // this age only with vertical clearance. Tape and target must agree on it, or the reader would
    // ask for fields that are not there.
    Tape tape = LegacyRecord(current, 7, c.version, c.verticalClearanceBefore != 0, c.trailer);
    PathHeader *target = Blank();
    target->VerticalClearance = c.verticalClearanceBefore;
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    EXPECT_EQ(ReadPathDetailsFromStream(&r, kKey, target), c.expected) << c.what << ": " << tape.mismatch;
    // After a failed read neither the tape position nor the path's contents are checked.
    if (c.expected == 1) {
      EXPECT_EQ(tape.next, tape.fields.size()) << c.what;
      EXPECT_EQ(target->VerticalClearance, c.verticalClearanceBefore) << c.what;
    }
    if (c.version == 419) {
      // The overall size of data before 420 comes from the units placed one behind the other.
      SpineVehicle *v = target->SpineVehicle;
      SpineUnit *u = SpineVehicleUnits(v);
      // The second unit is shifted by the first one's rear coupling offset; the 0.0 brings the
      // first unit's origin into the range. The width needs no shift, as the units stand in line.
      const double length = std::max({0.0, u[0].OverallMaxX, u[0].RearCouplingOffset + u[1].OverallMaxX}) -
                            std::min({0.0, u[0].OverallMinX, u[0].RearCouplingOffset + u[1].OverallMinX});
      const double width = std::max({0.0, u[0].OverallMaxY, u[1].OverallMaxY}) - std::min({0.0, u[0].OverallMinY, u[1].OverallMinY});
      // Makes sure that the comparison below is not passed by two lengths of zero.
      EXPECT_GT(v->OverallLength, 10.0);
      EXPECT_DOUBLE_EQ(v->OverallLength, length);
      EXPECT_DOUBLE_EQ(v->OverallWidth, width);
    }
    DropPath(&paths_[--count_]);
  }
}
}  // namespace
