/*
** Fuzz target of the readers of a junction design standard's stored pieces: ranged values and design
** vehicles, the table and equation lists, the road-marking and signage blocks and the visibility list,
** each read into a bare roundabout standard that is freed afterwards.
**
** The first byte picks the form (bit 0: a JSON document in the unit system of bits 6 and 7; else the
** binary form) and the piece (bits 1 to 3); the next four bytes are the data version the piece is read
** at (little-endian, any sign), so that every rule of older data is reached; the rest is the data.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_FileReadJunctionStandards.h"
#include "inc/StructIDs.h"

#include <cstdint>

namespace {

// A block section as the roundabout block reads it: its tag in binary, its object in JSON.
void ReadSection(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                 int32_t (*read)(ReadStreamDetails *, JunctionStandard *)) {
  if (!stream->IsJson) ReadLongFromStream(stream, u"ObjectType", nullptr);
  BeginReadStreamGroup(stream, name);
  read(stream, standard);
  EndReadStreamGroup(stream, name);
}

void ReadPiece(ReadStreamDetails *stream, int32_t piece, JunctionStandard *standard) {
  switch (piece) {
    case 0: {
      RoundaboutDesignStandard &r = standard->Roundabout;
      ReadLengthDesignValueFromStream(stream, u"InscribedDiameter", &r.Island.InscribedDiameter);
      ReadAngleDesignValueFromStream(stream, u"Angle", &r.Crossing[0].Angle);
      ReadPercentDesignValueFromStream(stream, u"Grade", &r.SurfaceLevels.Grade);
      ReadSpeedDesignValueFromStream(stream, u"EntrySpeedLimit", &r.Arm.EntrySpeedLimit);
      ReadLongDesignValueFromStream(stream, u"CirculatoryLanes", &r.Island.CirculatoryLanes);
      DesignStandard_DesignVehicle vehicle{};
      ReadDesignVehicleFromStream(stream, u"DesignVehicle", &vehicle);
      DropsChar(&vehicle.Name);
      break;
    }
    case 1:
      ReadTableDataListFromStream(stream, u"TableDataList", standard, &standard->TableDataList);
      ReadEquationDataListFromStream(stream, u"EquationDataList", standard, &standard->EquationDataList);
      break;
    case 2: {
      TableData *table = nullptr;
      ReadTableDataFromStream(stream, u"TableData", &table);
      ReleaseTableData(table);
      EquationData *equation = nullptr;
      ReadEquationDataFromStream(stream, u"EquationData", &equation);
      ReleaseEquationData(equation, 1);
      break;
    }
    case 3: ReadSection(stream, u"JunctionLinageStandard", standard, ReadLinageStandardListFromStream); break;
    case 4: ReadSection(stream, u"JunctionSignageStandard", standard, ReadSignageStandardListFromStream); break;
    default: ReadVisibilityStandardListFromStream(stream, u"VisibilityList", standard, &standard->VisibilityList); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  SetUpEngineBlock();
  const bool json = (data[0] & 1) != 0;
  const int32_t piece = (data[0] >> 1) & 7;
  const uint32_t version = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
  ReadStreamDetails stream;
  FuzzBytes bytes;
  if (!OpenFuzzReadStream(&stream, &bytes, data + 5, size - 5, json, 1 + (data[0] >> 6) % 3)) return 0;
  stream.DataVersion = int32_t(version);
  auto *standard = static_cast<JunctionStandard *>(
      ALLOCATE_RECORD(STRUCTID_JunctionStandard_Roundabout, int32_t(sizeof(JunctionStandard))));
  if (!standard) return 0;
  ReadPiece(&stream, piece, standard);
  ReleaseJunctionStandardData(standard);
  RELEASE_RECORD(standard);
  return 0;
}
