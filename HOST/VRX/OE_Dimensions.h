/*
** The object enabler's dimension services: set, clear, copy and draw MelbrinDimension records
** (inc/MelbrinDimension.h), one at a time or over an array. Drawing hands the dimension to the
** context's callback as primitives: lines and arrowheads as open polylines in the context's first
** scratch polyline, arcs as kind 1, the text as kind 5.
**
** Surprising on purpose:
**   - The array services go through the single-record slots, so that whoever fills those slots serves
**     the arrays too.
**   - SetDimension zeroes the record without freeing its Path: callers clear a used entry first.
**   - A clone shares nothing with its source: the target's Path is a deep copy of the source's vertices,
**     whatever the target held (a used target is cleared first by its owner).
**   - Text sizes follow the current view (15 pixels high); without the host module's view service a
**     pixel counts 1.5 drawing units.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "inc/MelbrinDimension.h"

#include <cstdint>

struct HostInterfaceData;

// Fills the record (see the file comment): type (not 0), flags, start and end (required); vertex,
// value, format (at most 99 characters; null gives "%.2f"), polyline (copied) and second value when
// given. Angle becomes the plan direction from start to end. 1; -1 for a missing dimension, type or point.
int32_t _impSetDimension(MelbrinDimension *dimension, int32_t type, uint32_t flags, const sPoint *start,
                         const sPoint *end, const sPoint *vertex, const double *value, const char16_t *format,
                         const sPLine *polyline, const double *secondValue);
// SetDimension on the first free entry among the first capacity; -1 when none is free (nothing changes).
int32_t _impSetDimensionArray(MelbrinDimension *dimensions, int32_t capacity, int32_t type, uint32_t flags,
                              const sPoint *start, const sPoint *end, const sPoint *vertex, const double *value,
                              const char16_t *format, const sPLine *polyline, const double *secondValue);
// Frees the Path's vertices and marks the entry free. 1, also for null.
int32_t _impClearDimension(MelbrinDimension *dimension);
int32_t _impClearDimensionArray(MelbrinDimension *dimensions, int32_t count);
// A copy of source in target with a Path of its own. 1; -1 when either is null.
int32_t _impCloneDimension(MelbrinDimension *target, const MelbrinDimension *source);
int32_t _impCloneDimensionArray(MelbrinDimension *targets, const MelbrinDimension *sources, int32_t count);
// Draws the dimension through the context (nothing without context, dimension or the context's
// Attributes, or for a free entry). host (may be null) converts the value into drawing units.
void _impDrawDimension(DoFuncData *context, MelbrinDimension *dimension, HostInterfaceData *host);
// Draws every used entry in array order. 1; -1 without context, array or the context's Attributes.
int32_t _impDrawDimensionArray(DoFuncData *context, MelbrinDimension *dimensions, int32_t count,
                               HostInterfaceData *host);

// Text size in drawing units: 15 pixels of the current view.
double GetDimensionTextSize();
