/*
** Engine records and memory: every record is one zeroed heap block that starts with a StructHeader.
** Records come from the C heap; no pooling here (the high-volume records pool their own, and take
** their blocks uncleared so that slots not yet handed out are never touched).
*/
#include "clay/CLAY_MEMORY.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinString.h"

#include <cstdlib>
#include <cstring>

namespace {

// Pairs a record's StructID with its bare name. GetNameOfStruct puts the STRUCTID_ prefix in
// front, so entries are written without it.
struct StructName {
  int32_t id;
  const char *name;
};

// In the order of the engine's table; the first match wins (1503 and 1540 share a name).
const StructName kStructNames[] = {
    {0, "Unknown"},
    {10, "MemoryCache"},
    {11, "StreamBuffer"},
    {100, "LibraryFileDetails"},
    {101, "VehicleGroup"},
    {102, "Vehicle"},
    {103, "Unit"},
    {104, "Axle"},
    {105, "AxleGroup"},
    {106, "Coupling"},
    {107, "Shape"},
    {108, "ShapeGroup"},
    {109, "Linkage"},
    {110, "ObjectType"},
    {111, "ObjectClassification"},
    {112, "ObjectCategory"},
    {113, "Feature"},
    {114, "User"},
    {115, "ObjectMapEntry"},
    {116, "Vertex"},
    {118, "SpineVertex"},
    {119, "OldOstraneVertex"},
    {120, "ObjectAttrib"},
    {123, "WarningSymbol"},
    {124, "ControlEntity"},
    {127, "TableData"},
    {128, "EquationData"},
    {129, "Melbrin Callout"},
    {201, "SpineVehicle"},
    {202, "SpineUnit"},
    {203, "PathHeader"},
    {204, "PathModel"},
    {205, "PathSection"},
    {206, "PathPoint"},
    {207, "PointBuffer"},
    {208, "PathTextBuffer"},
    {209, "CalculatedModelMode"},
    {210, "ScriptCommandDetails"},
    {211, "PathPointBufferHolder"},
    {220, "PathClearanceData"},
    {221, "PathClearanceUnitBody"},
    {222, "PathClearanceUnitBodyFace"},
    {223, "PathClearanceGroundLine"},
    {225, "PathClearanceVehicleProfile"},
    {226, "PathCrossSectionGroundedSection"},
    {300, "ScalingUnitDetails"},
    {302, "LineTypeDetails"},
    {303, "LineWeightDetails"},
    {304, "LayerDetails"},
    {340, "AuditException"},
    {341, "MelbrinCadAuditEntity"},
    {350, "AutoloadLibrary"},
    {360, "NamedCadObject"},
    {361, "CadSettings"},
    {370, "FeatureLineCode"},
    {371, "CachedSurfaceEdge"},
    {372, "cCorridorAlignment"},
    {373, "cBaseLine"},
    {400, "ShapePolyLine"},
    {401, "ShapeOutlines"},
    {402, "ReportVertexPoint"},
    {403, "ReportVertexPointBuffer"},
    {404, "ShapeCircle"},
    {405, "ShapeArc"},
    {406, "ShapeLabel"},
    {407, "ShapeStretchLine"},
    {408, "ShapeArcSegment"},
    {420, "Animation"},
    {421, "AnimationCommand"},
    {422, "AnimationPath"},
    {423, "AnimationDelay"},
    {424, "AnimationSubReport"},
    {425, "AnimationPointBuffer"},
    {426, "AnimationView"},
    {430, "InsertedAnimationObjectData"},
    {431, "ModifiedAnimationObjectData"},
    {500, "DrawingSettings"},
    {501, "ReportDetails"},
    {502, "PathSettings"},
    {503, "PathGraphicDetails"},
    {504, "MainReport"},
    {505, "SubReport_Header"},
    {506, "SubReport_OutlineWithLoci"},
    {507, "SubReport_OutlineWithoutLoci"},
    {508, "SubReport_Chassis"},
    {509, "SubReport_Symbols"},
    {510, "SubReport_Text"},
    {511, "SubReport_Profile"},
    {512, "SubReport_Origin"},
    {513, "SubReport_SteeringGraph"},
    {514, "SubReport_ServiceReport"},
    {515, "SubReport_SafetyBox"},
    {516, "SubReport_SightLines"},
    {517, "SubReport_Clearance"},
    {549, "SubReportDiscreteOffset"},
    {570, "CachedEnvelopeLine"},
    {600, "FollowPts"},
    {601, "EnvelopePointLocation"},
    {602, "ExtractedData"},
    {604, "GuidedTrackVertex"},
    {701, "sChar"},
    {710, "sPLine"},
    {711, "sPLineVertex"},
    {712, "sPLineVertexBuffer"},
    {730, "TextBox"},
    {750, "ReportingStyle"},
    {751, "StyleAttrib"},
    {752, "StyleLayerProperties"},
    {799, "DwgScreenSettings"},
    {800, "DwgEntityDrawing"},
    {802, "DwgEntity"},
    {803, "DwgEntityAttribs"},
    {805, "DwgEntityColour"},
    {806, "DwgEntityLineWeight"},
    {807, "DwgEntityGrip"},
    {809, "DwgObject"},
    {810, "DwgEntityBlock"},
    {811, "DwgLayer"},
    {812, "DwgLineType"},
    {813, "DwgEntityFont"},
    {814, "DwgEntityView"},
    {820, "DwgEntityViewInsert"},
    {821, "DwgEntityBlockInsert"},
    {830, "DwgEntityCircle"},
    {831, "DwgEntityArc"},
    {832, "DwgEntityPoint"},
    {833, "DwgEntityLine"},
    {834, "DwgEntityPLine"},
    {836, "DwgEntityText"},
    {837, "DwgEntityEllipse"},
    {900, "DwgEntityOstranePath"},
    {901, "DwgEntityOstraneParkingRow"},
    {902, "DwgEntityOstraneAirportStand"},
    {904, "DwgEntityOstraneJunction"},
    {999, "DwgExternalEntityFunctions"},
    {1000, "CommandDetails"},
    {1051, "LibraryStandardGroup"},
    {1052, "LibraryStandardFile"},
    {1100, "ParkingRowDetails"},
    {1101, "ParkingVertexDetails"},
    {1102, "ParkingBayDetails"},
    {1103, "ParkingPolygonDetails"},
    {1104, "ParkingPolygonVertex"},
    {1250, "ParkingLayoutStandardFile"},
    {1251, "ParkingLayoutStandard"},
    {1252, "ParkingLayoutStandardBayType"},
    {1253, "ParkingLayoutStandardServiceType"},
    {1254, "ParkingLayoutStandardVehicleClass"},
    {1255, "ParkingLayoutStandardValidAngle"},
    {1256, "ParkingLayoutStandardBaySize"},
    {1257, "ParkingLayoutStandardSafetyZone"},
    {1258, "ParkingLayoutStandardBayMarking"},
    {1259, "ParkingLayoutStandardBaySymbol"},
    {1261, "ParkingLayoutStandardGroup"},
    {1262, "ParkingLayoutZone"},
    {1263, "ParkingSpecialBayDetails"},
    {1300, "CadMapDataTypes"},
    {1301, "CadMapData"},
    {1400, "BoardingBridgeLibraryFile"},
    {1401, "BoardingBridgeLibraryGroup"},
    {1402, "BoardingBridgeDefinition"},
    {1403, "BoardingBridgeLeg"},
    {1420, "AirportStand"},
    {1421, "AirportStandCentreLine"},
    {1422, "AirportStandStopPoint"},
    {1423, "AirportStandService"},
    {1424, "AirportStandBoardingBridge"},
    {1430, "AirportStandAircraft"},
    {1431, "AirportStandAircraftOutline"},
    {1432, "AirportStandObjectAttrib"},
    {1450, "AirportStandStyle"},
    {1500, "JunctionRoundabout"},
    {1501, "JunctionArm"},
    {1502, "JunctionIsland"},
    {1503, "JunctionStandard_Roundabout"},
    {1504, "JunctionGeometry"},
    {1506, "JunctionIntersection"},
    {1507, "JunctionStandard_Intersection"},
    {1510, "JunctionStandardFile"},
    {1511, "JunctionStandardGroup"},
    {1520, "DesignStandard_JunctionIsland"},
    {1521, "DesignStandard_JunctionArm"},
    {1522, "DesignStandard_JunctionArmLane"},
    {1523, "DesignStandard_JunctionArmIslandKerb"},
    {1524, "DesignStandard_JunctionArmCrossing"},
    {1525, "DesignStandard_JunctionArmIslandCrossing"},
    {1526, "DesignStandard_JunctionArmRumbleStrip"},
    {1527, "DesignStandard_JunctionArmSpeedStriping"},
    {1529, "DesignStandard_JunctionVehiclePaths"},
    {1530, "DesignStandard_JunctionFastestLine"},
    {1531, "DesignStandard_JunctionDesignVehicle"},
    {1532, "DesignStandard_JunctionArmSplitterIsland"},
    {1533, "DesignStandard_JunctionCrownLines"},
    {1534, "DesignStandard_JunctionSurfaceLevels"},
    {1535, "DesignStandard_JunctionArmLaneTurnArrows"},
    {1540, "JunctionStandard_Roundabout"},
    {1550, "DesignStandard_DesignVehicle"},
    {1551, "DesignStandard_DesignVehicleList"},
    {1560, "JunctionDesignVehicle"},
    {1561, "JunctionDesignVehicleList"},
    {1600, "Visibility"},
    {1601, "JunctionVisibility"},
    {1650, "DesignStandard_Visibility"},
    {1651, "DesignStandard_JunctionVisibility"},
    {1670, "VisibilityOption"},
    {1671, "JunctionVisibilityOption"},
    {1700, "Signage"},
    {1701, "JunctionSignage"},
    {1702, "JunctionSignageLocation"},
    {1710, "DesignStandard_Signage"},
    {1711, "DesignStandard_JunctionSignage"},
    {1712, "DesignStandard_SignageLocation"},
    {1800, "Linage"},
    {1801, "JunctionLinage"},
    {1810, "DesignStandard_Linage"},
    {1811, "DesignStandard_JunctionLinage"},
};

const char kMemorySource[] = "..\\clay\\CLAY_MEMORY";

// Drops the sign so that CopyListStruct compares sizes by magnitude only. Allocate itself stores
// the size as a positive number.
int32_t AbsSize(int32_t size) { return size < 0 ? -size : size; }

// The one allocator of engine records; cleared says whether the body is zeroed too (the header always
// is, then filled in).
void *Allocate(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine, bool cleared) {
  // Widen before negating and rounding: INT32_MIN and sizes near the top must not overflow.
  int64_t n = size < 0 ? -int64_t(size) : int64_t(size);
  // Rounds up to a multiple of 8: a request for 41 gives 48 / 8 * 8 = 48, and 48 stays 48 because
  // 55 / 8 is 6 in integer division.
  n = (n + 7) / 8 * 8;
  // A request of 0, or one smaller than the header, still gets room for a whole StructHeader. The
  // header writes below would otherwise run past the end of the block.
  if (n < int64_t(sizeof(StructHeader))) n = sizeof(StructHeader);
  void *block = nullptr;
  // AllocatedSize is 32 bits wide, so a rounded size that does not fit is never requested from the
  // heap. The largest request that passes is 2147483640; one byte more rounds up to 2147483648,
  // leaves block null and takes the same failure path as an exhausted heap.
  if (n <= INT32_MAX) block = cleared ? std::calloc(1, size_t(n)) : std::malloc(size_t(n));
  // Failure is logged and shown to the user, then handed back as null, so callers still have to
  // test the result before touching the record.
  if (!block) {
    EventLog(kMemorySource, sourceLine, nullptr, nullptr);
    char16_t message[100];
    // A null source file becomes an empty text here. The string is a named local because the
    // pointer from c_str() has to stay valid through the GetPNCoreString call.
    std::u16string file = Utf8ToUtf16(sourceFile ? sourceFile : "");
    char16_t line[16];
    WFormat(line, 16, u"%d", sourceLine);
    GetPNCoreString(11247, message, int32_t(sizeof message), file.c_str(), line, nullptr, nullptr);
    DisplayMsgBoxText(nullptr, message, nullptr, 16, 1);
    return nullptr;
  }
  // An id of 0 is logged but not refused: the record is still built and returned, and
  // GetNameOfStruct later calls it Unknown.
  if (structID == 0) EventLog(kMemorySource, sourceLine, nullptr, nullptr);
  StructHeader *h = static_cast<StructHeader *>(block);
  // Memory from malloc holds indeterminate bytes. Resetting the header gives the fields not
  // assigned below, such as Next, a defined value, so a list walk does not follow a stray pointer.
  // Everything after the header stays indeterminate.
  if (!cleared) *h = StructHeader{};
  h->StructID = structID;
  h->Self = block;
  // Only the pointer is kept, not a copy of the text, so the caller's string must live as long as
  // the record. A string literal does.
  h->SourceFile = sourceFile;
  h->SourceLine = sourceLine;
  // Holds the rounded size of the whole block, header included, not the size asked for.
  // CopyListStruct relies on this figure to know how many bytes it may move.
  h->AllocatedSize = int32_t(n);
  return block;
}

}  // namespace

// The body comes back as zero bytes, so numbers in it start at 0 and a caller needs to set only
// the fields that differ.
void *AllocateMemory(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine) {
  return Allocate(structID, size, sourceFile, sourceLine, true);
}

// For callers that fill the body themselves: any field after the header must be written before it
// is read.
void *AllocateUnclearedMemory(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine) {
  return Allocate(structID, size, sourceFile, sourceLine, false);
}

// Frees the one block and nothing it points to, so texts or child records it owns must be released
// first. The pointer must be the start of the block as the allocator returned it. Null is
// accepted, since free ignores it, and the result is 1 in every case.
int32_t ReleaseMemory(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}

// Frees a chain linked through Header.Next, starting at first and ending at the null link; an
// empty list just returns 1. The optional drop function is the place to release what a record
// owns. It must not free the record itself, because the loop does that straight afterwards.
int32_t ReleaseListMemory(void *first, RecordDropFunction drop, const char *, int32_t) {
  void *rec = first;
  while (rec) {
    // The link is read before drop and free run, as the record's memory can no longer be read once
    // it has been freed.
    void *next = RecordHeader(rec)->Next;
    if (drop) drop(rec);
    std::free(rec);
    rec = next;
  }
  return 1;
}

// Copies a record's body while the destination keeps its own header, and with it its place in its
// list, its Self pointer and its size. The copy is shallow: pointers in the body afterwards refer
// to the same data from both records, so a caller must replace those that each record is meant to
// own. What the destination's body pointed to before is not released.
void CopyListStruct(void *destination, const void *source) {
  if (!destination || !source) return;
  int32_t s = AbsSize(RecordHeader(source)->AllocatedSize);
  // Both blocks must have the same rounded size and hold something beyond the header; otherwise
  // nothing is copied and a warning is printed. The ids are not compared, so records requested as
  // 81 and 88 bytes both count as 88 and pass.
  if (s <= int32_t(sizeof(StructHeader)) || s != AbsSize(RecordHeader(destination)->AllocatedSize)) {
    debugPrintf(u"Warning CopyListStruct called with mis-matching size of struct id type %li",
                int32_t(RecordHeader(destination)->StructID));
    return;
  }
  // The move below covers the whole block, header included, so the destination's header is saved
  // first and put back afterwards.
  StructHeader kept = *RecordHeader(destination);
  std::memmove(destination, source, size_t(s));
  *RecordHeader(destination) = kept;
}

// Searches the table from the top and returns null for an id it does not list. The result points
// to constant text that the caller must not free.
const char *StructIDName(int32_t structID) {
  for (const StructName &e : kStructNames)
    if (e.id == structID) return e.name;
  return nullptr;
}

// Writes a readable name for a record into the caller's buffer and returns that buffer, so the
// call can be used directly as an argument. A record with id 102 gives STRUCTID_Vehicle.
char16_t *GetNameOfStruct(const void *record, char16_t *buffer, size_t bufferChars) {
  if (!buffer || bufferChars == 0) return buffer;
  if (!record) {
    WStrCpy(buffer, bufferChars, u"Null Pointer");
    return buffer;
  }
  int32_t id = RecordHeader(record)->StructID;
  const char *name = StructIDName(id);
  // The table does list id 0, so without the second test such a record would come out as
  // STRUCTID_Unknown instead of the plain word used for unlisted ids.
  if (!name || id == 0) {
    WStrCpy(buffer, bufferChars, u"Unknown");
    return buffer;
  }
  std::u16string text = u"STRUCTID_" + Utf8ToUtf16(name);
  WStrCpy(buffer, bufferChars, text.c_str());
  return buffer;
}
