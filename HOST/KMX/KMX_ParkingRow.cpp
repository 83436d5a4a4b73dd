/*
** The model-exchange import of parking rows (see KMX_Import.h).
*/
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/KMX/KMX_EngineStubs.h"
#include "HOST/KMX/KMX_Import.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdHostSession.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Creates or updates one parking row from the exchange records. HandleKMXparkingRowImport checks
// the records, saves five settings fields, reads the host drawing's details and looks for an
// earlier row by its import key. ImportInTransaction makes a row when none was found, then passes
// new and old rows alike to UpdateRow, which rewrites the standard, sides, vertices and special
// bays and saves. The result flag starts false and is set only in UpdateRow, after a successful
// save or delete.
std::u16string Text(const std::u16string &text) { return std::u16string(text.c_str()); }

// A null array is accepted when its count is 0. Override widths are not tested here, because
// RangeWidth turns an unusable one into 0.
bool RecordsAreUsable(const KMXParkingRowVertexDetails *vertices, int32_t vertexCount,
                      const KMXParkingRowBayOverrides *overrides, int32_t overrideCount) {
  if ((vertexCount > 0 && !vertices) || (overrideCount > 0 && !overrides)) return false;
  for (int32_t i = 0; i < vertexCount; ++i)
    if (!std::isfinite(vertices[i].X) || !std::isfinite(vertices[i].Y) || !std::isfinite(vertices[i].Bulge))
      return false;
  return true;
}

// The row an earlier import made with this identity: not erased, struct id 1100, same import key.
ParkingRowDetails *FindImportedRow(DrawingSettings *settings, const std::u16string &identity) {
  for (void *e = settings->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
    auto *entity = static_cast<MelbrinCadEntity *>(e);
    if (IsMelbrinCadEntityErased(entity, 0) == 1) continue;
    if (entity->Header.StructID != STRUCTID_ParkingRowDetails) continue;
    if (identity == HostsCharText(entity->HostData.ExtraText)) return reinterpret_cast<ParkingRowDetails *>(entity);
  }
  return nullptr;
}

void PrintStandardName(const ParkingLayoutStandard *standard) {
  const std::u16string line = std::u16string(u"Standard name: ") + HostsCharText(standard->Name);
  DisplayCADText(line.c_str());
}

// A range's width in database distance: metres x the metre unit's factor, truncated; 0 (the bay type's
// width) when that is not a finite number or does not fit.
int32_t RangeWidth(double metres, const ScalingUnitDetails *metre) {
  const double width = metres * metre->Factor;
  // Converting a double outside the int32_t range is undefined, so the bounds are tested before
  // the cast. They allow for truncation: 2147483647.9 passes and becomes 2147483647, -2147483648.5
  // passes and becomes -2147483648, while 2147483648.0 gives 0.
  if (!std::isfinite(width) || width >= 2147483648.0 || width <= -2147483649.0) return 0;
  return int32_t(width);
}

// Step 7 with the row found or made.
void UpdateRow(DrawingSettings *settings, ParkingRowDetails *row, const KMXParkingRowDetails &details,
               const KMXParkingRowVertexDetails *vertices, int32_t vertexCount,
               const KMXParkingRowBayOverrides *overrides, int32_t overrideCount, const ScalingUnitDetails *metre,
               bool *result) {
  // Only a row from an earlier import gets here with fewer than 2 vertices, since
  // ImportInTransaction refuses to create one. If the delete does not answer 1, the result stays
  // false.
  if (vertexCount < 2) {
    MelbrinCadEntity *entity = reinterpret_cast<MelbrinCadEntity *>(row);
    if (DeleteMelbrinCadEntity(&entity) == 1) {
      DisplayCADText(u"Parking Row deleted due to no vertexes");
      *result = true;
    }
    return;
  }
  const std::u16string standardGuid = Text(details.StandardIdentity);
  if (row->Standard && standardGuid != HostsCharText(row->Standard->GUID)) {
    if (ParkingLayoutStandard *standard = FindParkingStandardFromGUID(settings, standardGuid.c_str(), 1)) {
      PrintStandardName(standard);
      row->Standard = standard;
    } else {
      // Not fatal here, unlike on creation: the row keeps its former standard and the rest of the
      // update goes on.
      DisplayCADText(u"ERROR parking standard was not found");
    }
  }
  CopyTosChar(__FILE__, __LINE__, &row->HostData.Title, Text(details.Name).c_str());
  for (ParkingRowSideDetails &side : row->Sides) {
    side.BayTypeID = details.BayType;
    // If the standard has no bay type with this ID, the side points to the default bay type while
    // BayTypeID still holds the record's number.
    if (row->Standard) SetBayTypePtr(row->Standard, details.BayType, &side.BayType);
  }
  // Empties the list from its head, including the single vertex a newly created row was given. The
  // test ends the loop when a drop fails or leaves the head unchanged, which would otherwise
  // repeat forever.
  while (auto *vertex = static_cast<ParkingVertexDetails *>(row->Vertices.Head)) {
    if (DropParkingVertexDetails(&vertex) != 1 || row->Vertices.Head == vertex) break;
  }
  row->Vertices = LinkedList{};
  for (int32_t i = 0; i < vertexCount; ++i) {
    ParkingVertexDetails *vertex = CreateParkingVertexDetails(row);
    if (!vertex) continue;
    // Coordinates are stored unscaled, unlike the special-bay widths, which RangeWidth scales from
    // metres.
    vertex->Point = sPoint{vertices[i].X, vertices[i].Y, 0.0};
    vertex->Bulge = vertices[i].Bulge;
  }
  while (auto *range = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head)) {
    if (DropParkingSpecialBayDetails(&range) != 1 || row->SpecialBays.Head == range) break;
  }
  row->SpecialBays = LinkedList{};
  for (int32_t i = 0; i < overrideCount; ++i) {
    ParkingSpecialBayDetails *range = CreateParkingSpecialBayDetails(row);
    if (!range) continue;
    const KMXParkingRowBayOverrides &o = overrides[i];
    range->VertexNumber = o.VertexNumber;
    range->BayNumber = o.BayNumber;
    range->BayCount = o.BayCount;
    range->Side = o.Side;
    range->BayTypeID = o.BayType;
    if (row->Standard) SetBayTypePtr(row->Standard, o.BayType, &range->BayType);
    range->Width = RangeWidth(o.Width, metre);
  }
  // For a new row this is the second write: it was inserted with one vertex and is saved here with
  // its full content. Only this save decides whether the import succeeded.
  if (SaveMelbrinCadEntityToDrawing(row) == 1) {
    DisplayCADText(u"Parking Row updated");
    *result = true;
  }
}

// Steps 6 and 7 inside the transaction.
void ImportInTransaction(DrawingSettings *settings, const KMXParkingRowDetails &details,
                         const KMXParkingRowVertexDetails *vertices, int32_t vertexCount,
                         const KMXParkingRowBayOverrides *overrides, int32_t overrideCount,
                         const ScalingUnitDetails *metre, ParkingRowDetails *row, bool *result) {
  if (!row) {
    if (vertexCount < 2) {
      DisplayCADText(u"ERROR parking row skiped as too ver vertexes");
      return;
    }
    ParkingLayoutStandard *standard = FindParkingStandardFromGUID(settings, Text(details.StandardIdentity).c_str(), 1);
    if (!standard) {
      DisplayCADText(u"ERROR parking standard was not found");
      return;
    }
    CreateParkingRowInDrawing(standard, 0, &row);
    if (!row) return;
    // FindImportedRow matches on this key. Without it, the next import of the same identity would
    // create a second row instead of updating this one.
    CopyTosChar(__FILE__, __LINE__, &row->HostData.ExtraText, Text(details.Identity).c_str());
    CopyTosChar(__FILE__, __LINE__, &row->HostData.Title, Text(details.Name).c_str());
    // This vertex serves the insertion only; UpdateRow drops it and builds the full list from the
    // records, bulges included.
    if (ParkingVertexDetails *first = CreateParkingVertexDetails(row))
      first->Point = sPoint{vertices[0].X, vertices[0].Y, 0.0};
    if (InsertMelbrinCadEntityIntoDwgOrSaveUndoData(row) == 1) {
      DisplayCADText(u"parking row created");
      PrintStandardName(standard);
    }
  }
  UpdateRow(settings, row, details, vertices, vertexCount, overrides, overrideCount, metre, result);
}

}  // namespace

bool SetBayTypePtr(ParkingLayoutStandard *standard, int32_t bayTypeId, ParkingLayoutStandardBayType **bayType) {
  if (!standard || !bayType) return false;
  for (void *b = standard->BayTypes.Head; b; b = static_cast<StructHeader *>(b)->Next) {
    auto *candidate = static_cast<ParkingLayoutStandardBayType *>(b);
    // The first match in list order wins if two bay types share an ID.
    if (candidate->ID == bayTypeId) {
      *bayType = candidate;
      return true;
    }
  }
  *bayType = standard->DefaultBayType;
  // The output has been set to the default by now, which is why the callers in UpdateRow can
  // ignore the result.
  return false;
}

bool HandleKMXparkingRowImport(DrawingSettings *settings, const KMXParkingRowDetails *details,
                               const KMXParkingRowVertexDetails *vertices, int32_t vertexCount,
                               const KMXParkingRowBayOverrides *overrides, int32_t overrideCount) {
  if (!settings) {
    DisplayCADText(u"NO Drawing No Parking Row !");
    return false;
  }
  // Clamped before the record check, so a count of -1 with a null array is usable and means 0. For
  // vertices that deletes an earlier row of this identity, or refuses a new one.
  if (vertexCount < 0) vertexCount = 0;
  if (overrideCount < 0) overrideCount = 0;
  if (!details || !RecordsAreUsable(vertices, vertexCount, overrides, overrideCount)) {
    DisplayCADText(u"ERROR parking row skipped: its record holds a count or a value that cannot be used");
    return false;
  }
  const int32_t useHost = settings->UseHostDrawingSettings;
  ScalingUnitDetails *const lengthUnit = settings->DrawingUnits;
  ScalingUnitDetails *const speedUnit = settings->ReportingSpeedUnits;
  const double lengthFactor = settings->DrawingUnitsPerMasterUnit;
  const int32_t drivingSide = settings->DrivingConvention;
  // From here on the settings are altered, so every path must reach the restoring lines at the
  // end; an early return would leave the import's values in place.
  settings->UseHostDrawingSettings = 1;
  ExtractDrawingDetailsFromDrawing(settings, true, false);

  bool result = false;
  // Without a metre unit nothing is imported and the answer is false, but the settings are still
  // put back.
  if (const ScalingUnitDetails *metre = FindUnitFromAbreviation(UNITTYPE_Length, u"m")) {
    ParkingRowDetails *row = FindImportedRow(settings, Text(details->Identity));
    VdTransactionManager *transactions = vdTransactionManager();
    if (transactions) transactions->startTransaction();
    try {
      ImportInTransaction(settings, *details, vertices, vertexCount, overrides, overrideCount, metre, row, &result);
      // Refusals inside ImportInTransaction return normally, so they end the transaction too; only
      // an exception aborts it.
      if (transactions) transactions->endTransaction();
    } catch (...) {
      if (transactions) transactions->abortTransaction();
      DisplayCADText(u"parking Row Transaction Aborted!");
    }
  }
  // The catch above does not rethrow, so these fields are restored after an aborted import as
  // well.
  settings->UseHostDrawingSettings = useHost;
  settings->DrawingUnits = lengthUnit;
  settings->ReportingSpeedUnits = speedUnit;
  settings->DrawingUnitsPerMasterUnit = lengthFactor;
  settings->DrivingConvention = drivingSide;
  return result;
}
