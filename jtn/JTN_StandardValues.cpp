/*
** Reading the ranged values of a junction standard (DesignStandardsValue, inc/LIB_JTN.h): one value of
** a given kind, the first present value, a table of values at once, and the default arm length.
**
** Surprising on purpose:
**   - The integer reader sets its output to 0 before anything else, the double reader leaves it alone
**     on failure; scaled integers are truncated toward zero.
*/
#include "inc/LIB_JTN.h"

#include "clay/CLAY_STUBS.h"

#include <cmath>

namespace {

constexpr double kDefaultArmLength = 60000000.0;  // 60 m

bool KnownWhich(uint32_t which) { return which == DSV_Default || which == DSV_Min || which == DSV_Max; }

int32_t RawValue(const DesignStandardsValue *value, uint32_t which) {
  return which == DSV_Default ? value->DefaultValue : which == DSV_Min ? value->MinValue : value->MaxValue;
}

// The first present of default, minimum and maximum; 0 when none.
uint32_t FirstPresent(const DesignStandardsValue *value) {
  for (uint32_t which : {uint32_t(DSV_Default), uint32_t(DSV_Min), uint32_t(DSV_Max)})
    if (value->ValueBits & which) return which;
  return 0;
}

}  // namespace

int32_t GetDesignStandardsValue(const void *context, const DesignStandardsValue *value, uint32_t which, double *out,
                                const double *scale) {
  if (!context || !value || !out || !KnownWhich(which) || !(value->ValueBits & which)) return -1;
  *out = double(RawValue(value, which)) * (scale ? *scale : 1.0);
  return 1;
}

int32_t GetDesignStandardsValueLong(const void *context, const DesignStandardsValue *value, uint32_t which,
                                    int32_t *out, const double *scale) {
  if (out) *out = 0;
  if (!context || !value || !out || !KnownWhich(which) || !(value->ValueBits & which)) return -1;
  const int32_t raw = RawValue(value, which);
  *out = scale ? int32_t(std::trunc(double(raw) * *scale)) : raw;
  return 1;
}

int32_t GetFirstDesignStandardsValue(const void *context, const DesignStandardsValue *value, double *out,
                                     const double *scale) {
  if (out) *out = 0.0;
  if (!value) return -1;
  const uint32_t which = FirstPresent(value);
  return which ? GetDesignStandardsValue(context, value, which, out, scale) : -1;
}

int32_t GetFirstDesignStandardsValueLong(const void *context, const DesignStandardsValue *value, int32_t *out) {
  if (out) *out = 0;
  if (!value) return -1;
  const uint32_t which = FirstPresent(value);
  return which ? GetDesignStandardsValueLong(context, value, which, out, nullptr) : -1;
}

int32_t GetDesignStandardsValues(const DesignStandardsValueRow *rows) {
  for (const DesignStandardsValueRow *row = rows; row && row->Value; ++row) {
    if (!row->Output || row->Skip) continue;
    if (row->Kind == 1) {
      auto *out = static_cast<int32_t *>(row->Output);
      *out = 0;
      if (KnownWhich(row->Which) && (row->Value->ValueBits & row->Which)) *out = RawValue(row->Value, row->Which);
    } else if (row->Kind == 2) {
      GetDesignStandardsValue(row, row->Value, row->Which, static_cast<double *>(row->Output), &row->Scale);
    }
  }
  return 1;
}

double GetDefaultArmLength(const Junction *junction, const JunctionArm *arm) {
  const double factor = junction && junction->HostData.DBUnitToDwgDistanceFactor != 0.0
                            ? junction->HostData.DBUnitToDwgDistanceFactor
                            : 1.0;
  const double length = kDefaultArmLength * factor;
  return arm && (arm->Flags & ARM_PedestrianCrossing) ? length * 11.0 / 10.0 : length;
}

