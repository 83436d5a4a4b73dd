/*
** Unit references of the stream layer: a unit is stored by its id (0 for none) and restored as the unit
** of the block's units list. Data older than 150050 held the whole legacy unit definition, of which only
** the old user-interface name text id still names a unit.
*/
#include "db/DB_FileReadCommon.h"

#include "clay/CLAY_UNITS.h"

namespace {

constexpr int64_t kUnitIDStoredFrom = 150050;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

}  // namespace

int32_t WriteUnitToStream(WriteStreamDetails *stream, const char16_t *name, const ScalingUnitDetails *unit) {
  return WriteLongToStream(stream, name, unit ? int32_t(unit->UnitID) : 0);
}

int32_t ReadUnitFromStream(ReadStreamDetails *stream, const char16_t *name, ScalingUnitDetails **unit) {
  if (!Ok(stream->Status)) return stream->Status;
  int32_t unitID = 0;
  if (StreamDataVersion(stream) >= kUnitIDStoredFrom) {
    ReadLongFromStream(stream, name, &unitID);
  } else {
    int32_t nameTextID = 0;
    ReadLongFromStream(stream, u"TypeFlag", nullptr);
    ReadLongFromStream(stream, u"DefaultFlags", nullptr);
    ReadLongFromStream(stream, u"CoreResourceNameID", &nameTextID);
    ReadLongFromStream(stream, u"CoreResourceAbbreviationID", nullptr);
    ReadLongFromStream(stream, u"Dummy", nullptr);
    ReadStringFromStream(stream, u"Name", nullptr, 0);
    ReadStringFromStream(stream, u"Abbreviation", nullptr, 0);
    ReadDoubleFromStream(stream, u"UnitToDatabaseUnitFactor", nullptr);
    unitID = int32_t(FindUnitIDByOldUINameResourceID(uint32_t(nameTextID)));
  }
  if (Ok(stream->Status) && unit) {
    *unit = nullptr;
    FindScalingUnitFromID(uint32_t(unitID), unit);
  }
  return stream->Status;
}
