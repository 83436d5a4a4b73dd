/*
** Path model values and vehicle bearings: the values a model derives from its settings and the
** vehicle (step length, steps per section, parked units, and per direction the lock, its limiting
** factor, the lock rate per step and the path location point), the overrides the model dialog may
** offer, and the travel bearing of a driven vehicle at a point.
**
** Without the user-interface module the dynamics values are the model's own. A model with no usable
** rate (storage interval, speed or lock-to-lock distance not above 0) gets CalculationMode 0 and the
** unlimited rate 2 pi; nothing divides by zero.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

// Derives the model's values and its two CalculatedModelMode records (made when missing). Marks the
// path changed. Nothing for a null path or model.
void CalculateModelValues(PathHeader *path, PathModel *model);
// The calculated mode of direction 0 or 1 of the model with room for units + 1 cut-in offsets (a
// smaller one is replaced), owned by the path; null when memory runs out.
CalculatedModelMode *CalculatedModelModeRecord(PathHeader *path, PathModel *model, int32_t direction, int32_t units);
// Places the path location point of each direction on the vehicle. 1; -1 for null.
int32_t CalculatePathPointOffsets(PathHeader *path, PathModel *model);
// The override words the vehicle allows (each output optional): without a path everything. 1.
int32_t WhatModelOverridesAreAllowed(PathHeader *path, uint32_t *oneOff, uint32_t *nonDirectional,
                                     uint32_t *directional);
// The travel bearing of the vehicle at point in the section's direction.
double GetVehiclesBearing(PathHeader *path, PathSection *section, PathPoint *point, int32_t flag);
double GetSteeredUnitTravelBearing(PathHeader *path, PathSection *section, PathPoint *point);
// The point EFSteeredAxleOffset (of the first unit) along the first unit. 1; -1 for null.
int32_t GetSteeredAxlePoint(PathHeader *path, const void *unused, PathPoint *point, sPoint *out);
// Gives section the model settings: when they differ from its model (CompareModelSettings), the section
// first gets a model of its own (a new model after its present one, taking over the following sections
// of that model) unless it already is its model's first section; the settings are copied into that model
// and its values recalculated. 1; -1 for a null argument or when memory runs out.
int32_t SetSectionModelSettings(PathHeader *path, PathSection *section, const PathModel *settings);
