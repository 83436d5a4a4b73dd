/*
** Object attributes (see DB_OBJATTRIB.h): the attribute-type tree, copy, release and comparison.
**
** The type table holds text ids, not texts, so the names follow the user-interface language.
*/
#include "db/DB_OBJATTRIB.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"

const ObjectAttribType kObjectAttribTypes[34] = {
    {122, 0, 1, 0, 10706, 1},            // "Aircraft"
    {122, 1, 100, 0, 10707, 0},          // "Custom"
    {122, 1, 101, 0, 10708, 1},          // "Doors"
    {122, 101, 10104, 0, 10876, 0},      // "Upper deck passenger doors"
    {122, 101, 10101, 0, 10710, 0},      // "Passenger doors"
    {122, 101, 10102, 0, 10709, 0},      // "Cargo doors"
    {122, 101, 10103, 0, 10872, 0},      // "Service doors"
    {122, 1, 102, 0, 10739, 1},          // "Servicing"
    {122, 102, 103, 0, 10711, 1},        // "Servicing points"
    {122, 103, 10301, 0, 10712, 0},      // "Air conditioning"
    {122, 103, 10302, 0, 10713, 0},      // "Fueling"
    {122, 103, 10303, 0, 10714, 0},      // "Hydraulics"
    {122, 103, 10304, 0, 10715, 0},      // "Oil"
    {122, 103, 10305, 0, 10716, 0},      // "Oxygen"
    {122, 103, 10306, 0, 10873, 0},      // "Potable water"
    {122, 103, 10307, 0, 10717, 0},      // "Power"
    {122, 103, 10308, 0, 10718, 0},      // "Lavatory"
    {122, 103, 10309, 0, 10843, 0},      // "Water"
    {122, 103, 10350, 0, 10719, 0},      // "Custom"
    {122, 102, 104, -104, 10720, 1},     // "Servicing vehicles"
    {122, 104, 10401, -104, 10721, 0},   // "Air conditioning"
    {122, 104, 10402, -104, 10722, 0},   // "Fueling"
    {122, 104, 10403, -104, 10723, 0},   // "Hydraulics"
    {122, 104, 10404, -104, 10724, 0},   // "Oil"
    {122, 104, 10405, -104, 10725, 0},   // "Oxygen"
    {122, 104, 10406, -104, 10874, 0},   // "Potable water"
    {122, 104, 10407, -104, 10726, 0},   // "Power"
    {122, 104, 10408, -104, 10727, 0},   // "Lavatory"
    {122, 104, 10409, -104, 10844, 0},   // "Water"
    {122, 104, 10450, -104, 10728, 0},   // "Custom"
    {122, 104, 10410, -101, 10729, 0},   // "Baggage & cargo"
    {122, 104, 10411, -104, 10730, 0},   // "Catering"
    {122, 104, 10412, -104, 10875, 0},   // "Passenger"
    {122, 0, 0, 0, 0, 0},                // end
};

int32_t UsedObjectAttribHeights(const ObjectAttribData *data) {
  int32_t n = data->NumHeights;
  if (n < 0) return 0;
  return n > kMaxObjectAttribHeights ? kMaxObjectAttribHeights : n;
}

int32_t CopyObjectAttribData(ObjectAttribData *destination, const ObjectAttribData *source) {
  if (!destination || !source) return -1;
  *destination = *source;
  CopyListStructsChars(SCHAR_TAG, &destination->Name, source->Name);
  CopyListStructsChars(SCHAR_TAG, &destination->SubName, source->SubName);
  CopyListStructsChars(SCHAR_TAG, &destination->Value, source->Value);
  CopyListStructsChars(SCHAR_TAG, &destination->Text, source->Text);
  int32_t used = UsedObjectAttribHeights(source);
  for (int32_t i = 0; i < used; ++i)
    CopyListStructsChars(SCHAR_TAG, &destination->Heights[i].Name, source->Heights[i].Name);
  // Sound behaviour: the names beyond NumHeights are not the copy's to free, so the copy does not keep
  // the source's records there (they would dangle once the source is dropped).
  for (int32_t i = used; i < kMaxObjectAttribHeights; ++i) destination->Heights[i].Name = nullptr;
  return 1;
}

ObjectAttrib *CopyObjectAttrib(const ObjectAttrib *attribute) {
  if (!attribute) return nullptr;
  auto *copy = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
  if (!copy) return nullptr;
  CopyObjectAttribData(&copy->Data, &attribute->Data);
  return copy;
}

int32_t DropObjectAttribData(ObjectAttribData *data) {
  if (!data) return 1;
  DropsChar(&data->Name);
  DropsChar(&data->SubName);
  DropsChar(&data->Value);
  DropsChar(&data->Text);
  for (int32_t i = 0, used = UsedObjectAttribHeights(data); i < used; ++i) DropsChar(&data->Heights[i].Name);
  return 1;
}

int32_t DropObjectAttrib(ObjectAttrib *attribute) {
  if (!attribute) return 1;
  RemoveFromList(attribute);
  DropObjectAttribData(&attribute->Data);
  RELEASE_RECORD(attribute);
  return 1;
}

bool ObjectAttribsMatch(const ObjectAttrib *a, const ObjectAttrib *b) {
  if (!a || !b) return a == b;
  const ObjectAttribData &x = a->Data;
  const ObjectAttribData &y = b->Data;
  if (x.ObjectAttribTypeID != y.ObjectAttribTypeID || x.ObjectAttribSymbolID != y.ObjectAttribSymbolID ||
      x.X != y.X || x.Y != y.Y || x.Z != y.Z || x.Angle != y.Angle || x.TextX != y.TextX || x.TextY != y.TextY ||
      x.TextZ != y.TextZ || x.TextAngle != y.TextAngle || x.TextHeight != y.TextHeight ||
      x.TextWidth != y.TextWidth || x.TextFlags != y.TextFlags || x.ExtraValue != y.ExtraValue)
    return false;
  if (CompairsChars(x.Name, y.Name) != 0 || CompairsChars(x.SubName, y.SubName) != 0 ||
      CompairsChars(x.Value, y.Value) != 0 || CompairsChars(x.Text, y.Text) != 0)
    return false;
  for (int32_t i = 0; i < kMaxObjectAttribHeights; ++i)
    if (x.Heights[i].Value != y.Heights[i].Value || CompairsChars(x.Heights[i].Name, y.Heights[i].Name) != 0)
      return false;
  return true;
}

bool ObjectAttribListsMatch(const ObjectAttrib *firstA, const ObjectAttrib *firstB) {
  if (!firstA) return !firstB;
  if (!firstB) return false;
  for (const ObjectAttrib *b = firstB; b; b = NextRecord(b)) {
    const ObjectAttrib *a = firstA;
    while (a && !ObjectAttribsMatch(a, b)) a = NextRecord(a);
    if (!a) return false;
  }
  return true;
}

const ObjectAttribType *FindObjectAttribType(int32_t id) {
  for (const ObjectAttribType *row = kObjectAttribTypes; row->ID != 0; ++row)
    if (row->ID == id) return row;
  return nullptr;
}
