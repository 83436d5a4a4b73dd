/*
** Conversion of old-format units (see DB_OLDUNITS.h).
**
** The old format places axles by their longitudinal Position, larger further forward; the library model
** places every child from a datum with x growing rearwards. A tractor's axles are split into a front and
** a rear group at the largest gap between neighbouring axles; its datum is the front axle group. A
** trailer has no front group; its datum is the front coupling.
**
** What may be surprising and is kept as the old data expects it: object orders of the children of the
** unit and of its axle groups come from one running number; the front coupling of a tractor is entered
** as lifted (status 65534, ValidateDatums puts it back in use when it is the datum); linkage proportions
** are computed in floating point and then truncated (integer division would give 0 where 333 is meant).
*/
#include "db/DB_OLDUNITS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_ROWS.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_UNITS.h"
#include "db/DB_VERTICES.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t kBodyGroupName = 11529;  // "Body"
constexpr const char16_t *kConvertedTaxonomyText = u"Korvenet";
constexpr const char16_t *kMakerOwnerCode = u"KRVN";
constexpr double kOutlineTolerance = 0.0001;
constexpr int32_t kRectangleOutlineKind = 5;

// Uses of a new row: the unit and its axles are used once, every other kind twice.
constexpr int16_t kUnitUses = 1;
constexpr int16_t kAxleUses = 1;
constexpr int16_t kSharedUses = 2;

constexpr int32_t kFeature = -102;
constexpr int32_t kRectangleFeature = -61;
constexpr int32_t kLineFeature = -81;

struct WorkingAxle {
  int32_t Position;
  int32_t Track;
  int32_t TyreDiameter;
  int32_t TyreWidth;
};

// A text of the old record, which may fill its 250 units without a terminator.
void BoundedText(const char16_t (&source)[kOldOstraneTextUnits], char16_t (&text)[kOldOstraneTextUnits + 1]) {
  int32_t n = 0;
  while (n < kOldOstraneTextUnits && source[n]) {
    text[n] = source[n];
    ++n;
  }
  text[n] = 0;
}

// Narrows a sum of library values to the 32 bits of a row field.
int32_t Narrow(int64_t value) { return static_cast<int32_t>(value); }

bool Near(double a, double b) { return std::fabs(a - b) <= kOutlineTolerance; }

class OldUnitConverter {
 public:
  OldUnitConverter(LibraryFileDetails *library, const OldOstraneUnit *old) : lib_(library), old_(old) {}

  ObjectMapEntry *Convert();

 private:
  // P(i) of the sorted axles, i from 1; P(0) is 0.
  int64_t P(int32_t i) const { return i >= 1 && i <= count_ ? axles_[i - 1].Position : 0; }
  int32_t ShareRule() const { return old_->FrontSteeringShare; }
  bool Linked() const { return ShareRule() != 0 && ShareRule() != 1000 && ShareRule() >= 500; }
  int32_t OldMaxSteering() const { return makerOwned_ ? 0 : old_->MaxSteeringAngle; }

  template <typename Row>
  Row *NewRow(int16_t structID);
  // The equal row of the library (one use more; row freed), else row stamped as new and appended.
  void *Adopt(void *row, const LibraryRowKind &kind, int16_t uses, RecordDropFunction drop, bool match = true);
  ObjectMapEntry *NewEntry(int32_t id, int32_t parentID, int32_t order, void *row);
  ObjectMapEntry *AddAxle(const WorkingAxle &axle, int32_t parentID, int32_t direction, int64_t distanceX);
  ObjectMapEntry *AddLinkage(int32_t parentID, double proportion);
  bool ConvertOutline(int32_t groupEntryID);
  Vertex *AddPoint(Shape *shape, int16_t number, const OldOstraneVertex *v);
  int32_t TaxonomyIDs(int32_t *classification);

  LibraryFileDetails *lib_;
  const OldOstraneUnit *old_;
  WorkingAxle axles_[kOldOstraneAxles]{};
  int32_t count_ = 0;
  int32_t k_ = 0;   // axles in the front group
  int64_t g_ = 0;   // the split gap (tractor) or the coupling's distance to the first axle (trailer)
  bool tractor_ = false;
  bool makerOwned_ = false;
  int32_t order_ = 0;  // the running object order of the unit's and its axle groups' children
};

template <typename Row>
Row *OldUnitConverter::NewRow(int16_t structID) {
  auto *row = static_cast<Row *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Row))));
  if (!row) return nullptr;
  row->Header.Owner = lib_;
  row->General.Library = lib_;
  row->General.ID = ++lib_->CurrentIDCounter;
  row->General.UserID = lib_->CurrentUserID;
  row->General.DateStamp = GetDateStamp();
  row->General.TimeStamp = GetTimeStamp();
  return row;
}

void *OldUnitConverter::Adopt(void *row, const LibraryRowKind &kind, int16_t uses, RecordDropFunction drop,
                              bool match) {
  if (!row) return nullptr;
  if (void *equal = match ? FindMatchingRow(lib_, kind, row) : nullptr) {
    ++RowHead(equal)->UseCounter;
    if (drop) drop(row);
    RELEASE_RECORD(row);
    return equal;
  }
  SetRowUpdateStamps(lib_, row, ROW_STAMP_NEW);
  AddToLList(row, &(lib_->*kind.List));
  RowHead(row)->UseCounter = uses;
  return row;
}

ObjectMapEntry *OldUnitConverter::NewEntry(int32_t id, int32_t parentID, int32_t order, void *row) {
  if (!row) return nullptr;
  auto *entry = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
  if (!entry) return nullptr;
  entry->Header.Owner = lib_;
  entry->General.Library = lib_;
  entry->General.ID = id ? id : ++lib_->CurrentIDCounter;
  entry->General.UseCounter = 1;
  entry->General.UserID = lib_->CurrentUserID;
  entry->General.DateStamp = GetDateStamp();
  entry->General.TimeStamp = GetTimeStamp();
  entry->ObjectStatus = kObjectStatusNormal;
  entry->ParentOMID = parentID;
  entry->ObjectID = RowHead(row)->ID;
  entry->ObjectStructID = RecordHeader(row)->StructID;
  entry->ObjectOrder = order;
  entry->Object = row;
  AddToLList(entry, &lib_->ObjectMap);
  return entry;
}

ObjectMapEntry *OldUnitConverter::AddAxle(const WorkingAxle &axle, int32_t parentID, int32_t direction,
                                          int64_t distanceX) {
  auto *row = NewRow<Axle>(STRUCTID_Axle);
  if (!row) return nullptr;
  row->Track = axle.Track;
  row->TyreDiameter = axle.TyreDiameter;
  row->TyreWidth = axle.TyreWidth;
  row->TotalWheels = 2;
  row->WheelPlacement = -41;
  row->General.Status = -1;
  ObjectMapEntry *entry = NewEntry(0, parentID, ++order_, Adopt(row, kAxleRowKind, kAxleUses, nullptr));
  if (!entry) return nullptr;
  entry->Direction = direction;
  entry->MyFeatureID = kFeature;
  entry->FromFeatureID = kFeature;
  entry->FromOMID = parentID;
  entry->DistanceX = Narrow(distanceX);
  return entry;
}

ObjectMapEntry *OldUnitConverter::AddLinkage(int32_t parentID, double proportion) {
  auto *row = NewRow<Linkage>(STRUCTID_Linkage);
  if (!row) return nullptr;
  row->General.Status = -1;
  row->Basis = -1;
  row->Scope = -11;
  row->Proportion = int32_t(proportion);
  row->ProportionBasis = -2;
  row->IncrementType = -2;
  return NewEntry(0, parentID, ++order_, Adopt(row, kLinkageRowKind, kSharedUses, nullptr));
}

Vertex *OldUnitConverter::AddPoint(Shape *shape, int16_t number, const OldOstraneVertex *v) {
  Vertex *block = CreateVertexBlock(lib_);
  if (!block) return nullptr;
  block->ShapeID = shape->General.ID;
  block->Number = number;
  block->LastIndex = 0;
  VertexPoint &p = VertexBlockPoints(block)[0];
  p.X = int32_t(v->X);
  p.Y = int32_t(v->Y);
  p.Z = int32_t(v->Z);
  HangVertexBlock(shape, block);
  return block;
}

bool OldUnitConverter::ConvertOutline(int32_t groupEntryID) {
  const int64_t front = P(k_ + 1) + g_;
  int32_t shapeOrder = 0;
  bool inside = false;
  Shape *current = nullptr;
  int16_t number = 0;
  for (const OldOstraneVertex *v = old_->Outline; v;) {
    if (inside && v->FigureFlag == 0) {
      AddPoint(current, ++number, v);
      v = static_cast<const OldOstraneVertex *>(v->Header.Next);
      continue;
    }
    const OldOstraneVertex *f[5] = {v, nullptr, nullptr, nullptr, nullptr};
    for (int i = 1; i < 5 && f[i - 1]; ++i) f[i] = static_cast<const OldOstraneVertex *>(f[i - 1]->Header.Next);
    bool rectangle = f[4] && (f[4]->FigureFlag != 0 || old_->OutlineKind == kRectangleOutlineKind) &&
                     Near(f[4]->X, f[0]->X) && Near(f[4]->Y, f[0]->Y) && Near(f[4]->Z, f[0]->Z) &&
                     ((Near(f[0]->X, f[1]->X) && Near(f[2]->X, f[3]->X) && Near(f[1]->Y, f[2]->Y) &&
                       Near(f[3]->Y, f[4]->Y)) ||
                      (Near(f[1]->X, f[2]->X) && Near(f[3]->X, f[4]->X) && Near(f[0]->Y, f[1]->Y) &&
                       Near(f[2]->Y, f[3]->Y)));
    auto *shape = NewRow<Shape>(STRUCTID_Shape);
    if (!shape) return false;
    shape->General.Status = -1;
    ObjectMapEntry *entry = nullptr;
    if (rectangle) {
      double minX = f[0]->X, maxX = f[0]->X, minY = f[0]->Y, maxY = f[0]->Y;
      for (int i = 1; i < 4; ++i) {
        minX = std::fmin(minX, f[i]->X), maxX = std::fmax(maxX, f[i]->X);
        minY = std::fmin(minY, f[i]->Y), maxY = std::fmax(maxY, f[i]->Y);
      }
      shape->General.TypeID = SHAPE_RECTANGLE;
      shape->Dim1 = int32_t(maxX - minX);
      shape->Dim2 = int32_t(maxY - minY);
      const int64_t dim1 = shape->Dim1;
      current = static_cast<Shape *>(Adopt(shape, kShapeRowKind, kSharedUses, DropShapeData));
      entry = NewEntry(0, groupEntryID, ++shapeOrder, current);
      if (!entry) return false;
      entry->MyFeatureID = kRectangleFeature;
      entry->DistanceX = Narrow(int64_t(int32_t(maxX)) - dim1 + front);
      v = static_cast<const OldOstraneVertex *>(f[4]->Header.Next);
    } else {
      // Line shapes are never shared: each has its own points.
      shape->General.TypeID = SHAPE_LINE;
      current = static_cast<Shape *>(Adopt(shape, kShapeRowKind, kSharedUses, DropShapeData, false));
      entry = NewEntry(0, groupEntryID, ++shapeOrder, current);
      if (!entry) return false;
      entry->MyFeatureID = kLineFeature;
      entry->DistanceX = Narrow(front);
      v = static_cast<const OldOstraneVertex *>(v->Header.Next);
    }
    entry->Direction = -2;
    entry->FromFeatureID = kFeature;
    entry->FromOMID = groupEntryID;
    inside = true;
    number = 0;
    if (!rectangle) AddPoint(current, ++number, f[0]);
  }
  return true;
}

int32_t OldUnitConverter::TaxonomyIDs(int32_t *classification) {
  // Searched rows: an id of 1 or more makes the lookup compare by struct id and text.
  ObjectCategory category{};
  category.General.ID = 1;
  category.RelatedStructID = STRUCTID_Unit;
  WStrCpy(category.Text, kTaxonomyTextUnits, kConvertedTaxonomyText);
  ObjectClassification cls{};
  cls.General.ID = 1;
  cls.RelatedStructID = STRUCTID_Unit;
  WStrCpy(cls.Text, kTaxonomyTextUnits, kConvertedTaxonomyText);
  int32_t categoryID = GetMatchingCategoryID(lib_, &category);
  *classification = GetMatchingClassificationID(lib_, &cls);
  return categoryID;
}

ObjectMapEntry *OldUnitConverter::Convert() {
  // 1. The axles, largest Position first (a selection sort: the first largest remaining is swapped in).
  count_ = old_->AxleCount;
  for (int32_t i = 0; i < count_; ++i) {
    const OldOstraneAxle &a = old_->Axles[i];
    axles_[i] = {a.Position, a.Track, a.TyreDiameter, a.TyreWidth};
  }
  for (int32_t i = 0; i < count_; ++i) {
    int32_t largest = i;
    for (int32_t j = i + 1; j < count_; ++j)
      if (axles_[j].Position > axles_[largest].Position) largest = j;
    std::swap(axles_[i], axles_[largest]);
  }
  char16_t owner[kOldOstraneTextUnits + 1];
  BoundedText(old_->OwnerCode, owner);
  makerOwned_ = WStrICmp(owner, kMakerOwnerCode) == 0;
  tractor_ = old_->IsTractor != 0;

  // 2. The ids of the front and rear axle groups' entries.
  const int32_t idA = ++lib_->CurrentIDCounter;
  const int32_t idB = ++lib_->CurrentIDCounter;

  // 3. The split.
  if (tractor_) {
    for (int32_t i = 1; i < count_; ++i)
      if (P(i) - P(i + 1) > g_) {
        g_ = P(i) - P(i + 1);
        k_ = i;
      }
  } else {
    g_ = int64_t(old_->FrontCouplingPosition) - P(1);
  }

  // 4. The unit.
  auto *unitRow = NewRow<Unit>(STRUCTID_Unit);
  if (!unitRow) return nullptr;
  char16_t name[kOldOstraneTextUnits + 1];
  BoundedText(old_->Name, name);
  CopyTosChar(SCHAR_TAG, &unitRow->General.Name, name);
  unitRow->General.CategoryID = TaxonomyIDs(&unitRow->General.ClassificationID);
  unitRow->General.Status = -1;
  unitRow->General.TypeID = tractor_ ? -1 : -2;
  unitRow->Direction = -1;
  unitRow->FromFeatureID = kFeature;
  unitRow->DatumID = tractor_ ? -1 : -2;
  unitRow->FrontAxle = tractor_ ? 1 : 0;
  unitRow->RearAxle = 1;
  unitRow->AutoCalcSteering = 1;
  unitRow->AutoCalcType = -1;
  unitRow->KerbTurnRadius = old_->TurnRadius;
  unitRow->KerbTurnBasis = -1;
  unitRow->WallTurnBasis = -5;
  unitRow->EFAOffset = Narrow(P(k_ + 1) - P(k_) + g_);
  unitRow->ERAOffset = Narrow(P(k_ + 1) + g_);
  unitRow->LockToLockTimeFwd = old_->LockToLockTime;
  unitRow->LockToLockTimeRev = old_->LockToLockTime;
  const int32_t eraOffset = unitRow->ERAOffset;
  void *unit = Adopt(unitRow, kUnitRowKind, kUnitUses, DropUnitData);

  // 5. Its entry: a datum of its own at the top level.
  ObjectMapEntry *unitEntry = NewEntry(0, 0, 1, unit);
  if (!unitEntry) return nullptr;
  unitEntry->Direction = -2;
  unitEntry->FromOMID = unitEntry->General.ID;
  unitEntry->AngleLimited = 1;
  const int32_t unitID = unitEntry->General.ID;

  // 6. The front coupling.
  auto *front = NewRow<Coupling>(STRUCTID_Coupling);
  if (!front) return nullptr;
  front->Position = -2;
  front->General.Status = -2;
  front->General.TypeID = -1;
  front->Capability = -11;
  front->CG.Direction = -1;
  ObjectMapEntry *frontEntry = NewEntry(0, unitID, ++order_, Adopt(front, kCouplingRowKind, kSharedUses, nullptr));
  if (!frontEntry) return nullptr;
  frontEntry->ObjectStatus = tractor_ ? 65534 : kObjectStatusNormal;
  frontEntry->Direction = -1;
  frontEntry->FromOMID = tractor_ ? idA : frontEntry->General.ID;
  const int32_t datumID = tractor_ ? idA : frontEntry->General.ID;

  // 7. The front axle group of a tractor, its linkage and its axles (axle k first).
  if (tractor_) {
    auto *group = NewRow<AxleGroup>(STRUCTID_AxleGroup);
    if (!group) return nullptr;
    group->General.CategoryID = -2;
    group->General.ClassificationID = -2;
    if (ShareRule() != 0) {
      group->General.TypeID = -21;
      group->MaxSteeringAngle = ShareRule() > 500 ? -1 : OldMaxSteering();
    } else {
      group->General.TypeID = -23;
      group->MaxSteeringAngle = 0;
    }
    group->TotalAxles = k_;
    group->Position = -1;
    group->MaxSteeringAxle = 1;
    group->CG.Direction = -1;
    ObjectMapEntry *entry = NewEntry(idA, unitID, ++order_, Adopt(group, kAxleGroupRowKind, kSharedUses, nullptr));
    if (!entry) return nullptr;
    entry->Direction = -2;
    entry->FromOMID = idA;
    entry->MyFeatureID = kFeature;
    entry->FromFeatureID = kFeature;
    if (Linked()) {
      entry->LinkedToOMID = idB;
      const double s = ShareRule();
      if (!AddLinkage(idA, s / (1000.0 - s) * 1000.0)) return nullptr;
    }
    for (int32_t i = k_; i >= 1; --i)
      if (!AddAxle(axles_[i - 1], idA, -1, i == k_ ? 0 : P(k_) - P(i))) return nullptr;
  }

  // 8. The body group and 9. its shapes from the outline.
  auto *body = NewRow<ShapeGroup>(STRUCTID_ShapeGroup);
  if (!body) return nullptr;
  CoreStringTosChar(SCHAR_TAG, &body->Name, kBodyGroupName, nullptr, nullptr, nullptr, nullptr);
  body->General.TypeID = -2;
  body->General.Status = -1;
  ObjectMapEntry *bodyEntry =
      NewEntry(0, unitID, ++order_, Adopt(body, kShapeGroupRowKind, kSharedUses, DropShapeGroupData));
  if (!bodyEntry) return nullptr;
  bodyEntry->Direction = -2;
  bodyEntry->MyFeatureID = kLineFeature;
  bodyEntry->FromFeatureID = kFeature;
  bodyEntry->FromOMID = datumID;
  if (!ConvertOutline(bodyEntry->General.ID)) return nullptr;

  // 10. The rear axle group, its linkage and its axles.
  auto *rear = NewRow<AxleGroup>(STRUCTID_AxleGroup);
  if (!rear) return nullptr;
  rear->General.CategoryID = -2;
  rear->General.ClassificationID = -2;
  if (tractor_ && ShareRule() >= 1000) {
    rear->General.TypeID = -23;
    rear->MaxSteeringAngle = -1;
  } else if (tractor_) {
    rear->General.TypeID = -21;
    rear->MaxSteeringAngle = OldMaxSteering();
  } else {
    rear->General.TypeID = -23;
    rear->MaxSteeringAngle = 0;
  }
  rear->TotalAxles = count_ - k_;
  rear->Position = -2;
  rear->MaxSteeringAxle = 1;
  rear->CG.Direction = -1;
  ObjectMapEntry *rearEntry = NewEntry(idB, unitID, ++order_, Adopt(rear, kAxleGroupRowKind, kSharedUses, nullptr));
  if (!rearEntry) return nullptr;
  rearEntry->Direction = -2;
  rearEntry->DistanceX = Narrow(g_);
  rearEntry->FromOMID = datumID;
  rearEntry->MyFeatureID = kFeature;
  rearEntry->FromFeatureID = kFeature;
  if (Linked()) {
    rearEntry->LinkedToOMID = idA;
    const double s = ShareRule();
    if (!AddLinkage(idB, (1000.0 - s) / s * 1000.0)) return nullptr;
  }
  for (int32_t i = k_ + 1; i <= count_; ++i)
    if (!AddAxle(axles_[i - 1], idB, -2, i == k_ + 1 ? 0 : P(k_ + 1) - P(i))) return nullptr;

  // 11. The rear coupling.
  auto *back = NewRow<Coupling>(STRUCTID_Coupling);
  if (!back) return nullptr;
  back->Position = -3;
  back->General.TypeID = -1;
  back->General.Status = -1;
  back->Capability = -11;
  back->CG.Direction = -1;
  ObjectMapEntry *backEntry = NewEntry(0, unitID, ++order_, Adopt(back, kCouplingRowKind, kSharedUses, nullptr));
  if (!backEntry) return nullptr;
  backEntry->Direction = -2;
  backEntry->DistanceX = Narrow(int64_t(eraOffset) - old_->RearCouplingOffset);
  backEntry->FromOMID = datumID;
  backEntry->MyFeatureID = kFeature;
  backEntry->FromFeatureID = kFeature;
  return unitEntry;
}

}  // namespace

ObjectMapEntry *GetUnitBasedOnOldOstraneUnit(LibraryFileDetails *library, const OldOstraneUnit *old) {
  // The axle table has 20 entries: a count outside 1..20 cannot be converted.
  if (!library || !old || old->AxleCount < 1 || old->AxleCount > kOldOstraneAxles) return nullptr;
  OldUnitConverter converter(library, old);
  return converter.Convert();
}
