/*
** JSON back-end of the stream layer: the read and write callbacks over kpn::Dom, the group and array
** calls, the section names and the section walk, the "DataUnits" pair, the unit-scaled fields in the
** document's display units and the UTF-8 conversions.
**
** The stream keeps a stack of the nodes it has entered (JsonFrames; JsonNode is always its top). Each
** frame counts, per member name, the occurrences written into or read from that node, which is what
** lets a repeated name keep every occurrence: the first stays a plain member, the second turns the
** member into an array of occurrences, each read takes the next one. A Begin call that cannot enter
** its node still pushes an empty frame, so the matching End call always returns to the right node and
** every read in between fails with -1 instead of reading the parent's members.
**
** A number node answers every numeric field read there only when it was entered as an array element;
** a number that is the whole document or a group answers none, and a single value where an array is
** due is element 0 only. Counts read from a document are bounded by the values it holds
** (StreamCountFits), so hostile data end a reader at once instead of looping or allocating without end.
**
** The parent links of the nodes are set on every descent, as the document's way back; the frames are
** what this back-end itself walks. Pointers into the document stay valid because members are only ever
** added to the innermost node, never to a node whose children are still entered.
*/
#include "db/DB_FileReadJson.h"

#include "clay/CLAY_UNITS.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TEXT.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr size_t kKeyChars = 63;  // a key holds at most 63 ASCII characters
constexpr size_t kFileHeaderBytes = 120;

// Thousandths of a degree beyond which a stored angle is a legacy value in millionths (360 degrees).
constexpr double kLegacyAngleLimit = 360000.0;
constexpr double kInternalPerDegree = 1000.0;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// ---- Tables ------------------------------------------------------------------------------------------

struct SectionNameRow {
  int32_t StructID;
  const char16_t *Name;
};

// Section names of the top-level members of a file, by struct id.
const SectionNameRow kSectionNames[] = {
    {114, u"Users"},
    {203, u"PathHeader"},
    {210, u"ScriptCommandDetails"},
    {342, u"ArcadySettings"},
    {343, u"RoundaboutSettings"},
    {346, u"SignageSolutionProviderSettings"},
    {347, u"LinageSolutionProviderSettings"},
    {420, u"Animations"},
    {421, u"AnimationCommands"},
    {422, u"AnimationPaths"},
    {423, u"AnimationDelays"},
    {424, u"AnimationSubReports"},
    {426, u"AnimationViews"},
    {500, u"DrawingSettings"},
    {504, u"MainReportDetails"},
    {506, u"ReportOutlineWithLoci"},
    {507, u"ReportOutlineWithoutLoci"},
    {508, u"ReportChassis"},
    {509, u"ReportSymbols"},
    {510, u"ReportText"},
    {511, u"ReportProfile"},
    {512, u"ReportOrigin"},
    {513, u"ReportSteeringGraph"},
    {514, u"ReportServiceReport"},
    {515, u"ReportSafetyBox"},
    {516, u"ReportSightLines"},
    {517, u"ReportClearance"},
    {750, u"ReportingStyles"},
    {751, u"StyleAttributes"},
    {1100, u"ParkingRowDetails"},
    {1250, u"ParkingLayoutStandardFile"},
    {1251, u"Standards"},
    {1252, u"BayTypes"},
    {1253, u"ServiceTypes"},
    {1254, u"VehicleClasses"},
    {1255, u"ValidAngles"},
    {1256, u"BaySizes"},
    {1257, u"SafetyZones"},
    {1258, u"BayMarkings"},
    {1259, u"BaySymbols"},
    {1261, u"StandardGroups"},
    {1420, u"AirportStand"},
    {1500, u"Roundabout"},
    {1503, u"Standards"},
    {1506, u"Intersection"},
    {1507, u"Standards"},
    {1510, u"RoundaboutStandardFile"},
    {1511, u"StandardGroups"},
    {1520, u"IslandDesignStandard"},
    {1521, u"ArmDesignStandard"},
    {1522, u"ArmLaneDesignStandard"},
    {1523, u"ArmIslandCurbDesignStandard"},
    {1524, u"ArmCrossingDesignStandard"},
    {1525, u"ArmIslandCrossingDesignStandard"},
    {1526, u"ArmRumbleStripDesignStandard"},
    {1527, u"ArmSpeedStripingDesignStandard"},
    {1528, u"ArmTrafficControlDesignStandard"},
    {1529, u"VehiclePathsDesignStandard"},
    {1530, u"FastestLineDesignStandard"},
    {1531, u"JunctionDesignVehicleListDesignStandard"},
    {1532, u"ArmSplitterIslandDesignStandard"},
    {1533, u"CrownLinesDesignStandard"},
    {1534, u"SurfaceLevelsDesignStandard"},
    {1535, u"ArmLaneTurnArrowsDesignStandard"},
    {1536, u"ArmSlipLaneDesignStandard"},
    {1537, u"ArmSlipLaneEntryDesignStandard"},
    {1538, u"ArmSlipLaneExitDesignStandard"},
    {1539, u"ArmSlipLaneCurveDesignStandard"},
    {1540, u"RoundaboutDesignStandard"},
    {1541, u"ArmSlipLaneElevationsStandard"},
    {1551, u"DesignVehicleListDesignStandard"},
    {1711, u"JunctionSignageStandard"},
    {1811, u"JunctionLinageStandard"},
};

const char16_t *SectionName(int32_t structId) {
  for (const SectionNameRow &row : kSectionNames) {
    if (row.StructID == structId) return row.Name;
  }
  return u"";
}

// The texts of the unit systems, by system (index 0 unused).
const char16_t *const kUnitSystemTexts[] = {
    u"",
    u"Metric: Meters,Km/h,Degree",
    u"Metric: Meters,Mph,Degree",
    u"Imperial: Feet,Mph,Degree",
};

// ---- Keys and frames ---------------------------------------------------------------------------------

// The member key of a field name: its characters in ASCII, at most 63 of them. Field names are ASCII
// by convention; anything else becomes "?" rather than depending on the process locale.
std::string MakeKey(const char16_t *name) {
  std::string key;
  for (const char16_t *p = name; p && *p && key.size() < kKeyChars; ++p) key += *p < 0x80 ? char(*p) : '?';
  return key;
}

// The frame of the current node, with the stack brought in line with JsonNode when a caller has set
// that directly (the container does so after parsing). Null without any current frame.
template <typename Stream>
StreamJsonFrame *CurrentFrame(Stream *stream) {
  std::vector<StreamJsonFrame> &frames = stream->JsonFrames;
  if (frames.empty() || frames.back().Node != stream->JsonNode) {
    frames.clear();
    if (!stream->JsonNode) return nullptr;
    frames.push_back(StreamJsonFrame{stream->JsonNode, {}});
  }
  return &frames.back();
}

// The current node, or null (no node, or an element that could not be entered).
template <typename Stream>
kpn::Dom *CurrentNode(Stream *stream) {
  StreamJsonFrame *frame = CurrentFrame(stream);
  return frame ? frame->Node : nullptr;
}

StreamJsonName &NameEntry(StreamJsonFrame &frame, const std::string &key) {
  for (StreamJsonName &entry : frame.Names) {
    if (entry.Key == key) return entry;
  }
  frame.Names.push_back(StreamJsonName{key, 0, false});
  return frame.Names.back();
}

template <typename Stream>
void Enter(Stream *stream, kpn::Dom *node, kpn::Dom *from, bool element = false) {
  if (node) node->setParent(from);
  stream->JsonFrames.push_back(StreamJsonFrame{node, {}, element});
  stream->JsonNode = node;
}

// A Begin call that cannot enter its node: an empty frame, so that reads fail until the matching End.
template <typename Stream>
int32_t EnterNothing(Stream *stream) {
  CurrentFrame(stream);
  Enter(stream, static_cast<kpn::Dom *>(nullptr), nullptr);
  return STREAM_Error;
}

// Back to the node entered before the current one (or the current node's parent when the stack began
// there). -1 without a current frame.
template <typename Stream>
int32_t Leave(Stream *stream) {
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame) return STREAM_Error;
  std::vector<StreamJsonFrame> &frames = stream->JsonFrames;
  if (frames.size() > 1) {
    frames.pop_back();
    stream->JsonNode = frames.back().Node;
    return STREAM_OK;
  }
  kpn::Dom *up = frame->Node ? frame->Node->parent() : nullptr;
  frames.clear();
  stream->JsonNode = up;
  if (up) frames.push_back(StreamJsonFrame{up, {}});
  return STREAM_OK;
}

// ---- Writing -------------------------------------------------------------------------------------------

// The place for one more occurrence of key in node: the member itself when the name is new to the
// node; otherwise the member becomes (or stays) an array of occurrences and a new null element is
// appended to it.
kpn::Dom &AddOccurrence(kpn::Dom *node, const std::string &key, StreamJsonName &entry) {
  if (entry.Count == 0 && !node->has(key)) {
    entry.Count = 1;
    kpn::Dom &member = (*node)[key];
    member = kpn::Dom();
    return member;
  }
  kpn::Dom &member = (*node)[key];
  if (entry.Count <= 1) {
    kpn::Dom first(std::move(member));
    member.toArray();
    member.append(std::move(first));
    entry.Count = 1;
  }
  ++entry.Count;
  return member.append();
}

// The array that values written under key collect into (after BeginWriteStreamArray without the
// element flag): the member, or its last occurrence when the name repeats.
kpn::Dom &CollectingSlot(kpn::Dom *node, const std::string &key, const StreamJsonName &entry) {
  kpn::Dom &member = (*node)[key];
  return entry.Count <= 1 ? member : member[size_t(entry.Count - 1)];
}

int32_t WriteJsonValue(WriteStreamDetails *stream, const char16_t *name, kpn::Dom value) {
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return STREAM_Error;
  const std::string key = MakeKey(name);
  StreamJsonName &entry = NameEntry(*frame, key);
  if (entry.Collecting) {
    CollectingSlot(frame->Node, key, entry).append(std::move(value));
  } else {
    AddOccurrence(frame->Node, key, entry) = std::move(value);
  }
  return STREAM_OK;
}

int32_t JsonWriteLong(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  return WriteJsonValue(stream, name, kpn::Dom(int(value)));
}
int32_t JsonWriteShort(WriteStreamDetails *stream, const char16_t *name, uint16_t value) {
  return WriteJsonValue(stream, name, kpn::Dom(int(int16_t(value))));
}
int32_t JsonWriteDouble(WriteStreamDetails *stream, const char16_t *name, double value) {
  return WriteJsonValue(stream, name, kpn::Dom(value));
}
int32_t JsonWriteFloat(WriteStreamDetails *stream, const char16_t *name, float value) {
  return WriteJsonValue(stream, name, kpn::Dom(double(value)));
}
int32_t JsonWriteChar(WriteStreamDetails *stream, const char16_t *name, uint8_t value) {
  return WriteJsonValue(stream, name, kpn::Dom(int(int8_t(value))));
}
int32_t JsonWriteString(WriteStreamDetails *stream, const char16_t *name, const char16_t *text) {
  // The whole text: UTF-8 has no length limit here.
  return WriteJsonValue(stream, name, kpn::Dom(Utf16ToUtf8(text ? std::u16string_view(text) : u"")));
}

// ---- Reading -------------------------------------------------------------------------------------------

// The value a primitive read takes: the next occurrence of the member named in the current object, or
// the current node itself when it is a number entered as an array element (numbers only; a number
// that is the whole document, or a group, is no element and no field's value). Null when there is none
// (no node, no member, a read past the last occurrence).
const kpn::Dom *ReadValue(ReadStreamDetails *stream, const char16_t *name, bool numberNode) {
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return nullptr;
  kpn::Dom *node = frame->Node;
  if (node->isObject()) {
    const std::string key = MakeKey(name);
    if (!node->has(key)) return nullptr;
    kpn::Dom &member = (*node)[key];
    const int32_t occurrence = NameEntry(*frame, key).Count++;
    if (member.isArray()) return size_t(occurrence) < member.size() ? &member[size_t(occurrence)] : nullptr;
    return occurrence == 0 ? &member : nullptr;
  }
  if (numberNode && frame->Element && node->isNumber()) return node;
  return nullptr;
}

int32_t JsonReadLong(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  *target = 0;
  const kpn::Dom *value = ReadValue(stream, name, true);
  if (!value) return STREAM_Error;
  *target = int32_t(uint32_t(uint64_t(value->asInt(0))));
  return STREAM_OK;
}
int32_t JsonReadShort(ReadStreamDetails *stream, const char16_t *name, uint16_t *target) {
  *target = 0;
  const kpn::Dom *value = ReadValue(stream, name, true);
  if (!value) return STREAM_Error;
  *target = uint16_t(uint64_t(value->asInt(0)));
  return STREAM_OK;
}
int32_t JsonReadDouble(ReadStreamDetails *stream, const char16_t *name, double *target) {
  *target = 0.0;
  const kpn::Dom *value = ReadValue(stream, name, true);
  if (!value) return STREAM_Error;
  *target = value->asDouble(0.0);
  return STREAM_OK;
}
int32_t JsonReadFloat(ReadStreamDetails *stream, const char16_t *name, float *target) {
  *target = 0.0f;
  const kpn::Dom *value = ReadValue(stream, name, true);
  if (!value) return STREAM_Error;
  *target = value->asFloat(0.0f);
  return STREAM_OK;
}
int32_t JsonReadChar(ReadStreamDetails *stream, const char16_t *name, uint8_t *target) {
  *target = 0;
  const kpn::Dom *value = ReadValue(stream, name, true);
  if (!value) return STREAM_Error;
  *target = uint8_t(uint64_t(value->asInt(0)) & 0xFF);
  return STREAM_OK;
}
// Into the caller's buffer of capacity units, cut between characters.
int32_t JsonReadString(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer, int32_t capacity) {
  const kpn::Dom *value = ReadValue(stream, name, false);
  const std::string text = value ? value->asString() : std::string();
  if (buffer && capacity > 0) Utf8ToWide(text.c_str(), buffer, size_t(capacity));
  return value ? STREAM_OK : STREAM_Error;
}

// ---- Unit-scaled values --------------------------------------------------------------------------------

// Internal units per JSON unit of the quantity in the stream's unit system; 0 when the units list has
// no unit for it. Unit system 3 is imperial; any other (0 included, data without "DataUnits") metric,
// with km/h only in system 1 (and 0).
double QuantityFactor(uint32_t unitSystem, StreamQuantity quantity) {
  const uint32_t both = MEASURE_Metric | MEASURE_Imperial;
  ScalingUnitDetails *unit = nullptr;
  switch (quantity) {
    case QUANTITY_Angle:
      unit = FindDefaultUnit(UNITTYPE_Angle, both);
      break;
    case QUANTITY_Length:
      unit = FindDefaultUnit(UNITTYPE_Length, unitSystem == STREAMUNITS_ImperialMph ? MEASURE_Imperial : MEASURE_Metric);
      break;
    case QUANTITY_Speed:
      unit = FindDefaultUnit(UNITTYPE_Speed, unitSystem == STREAMUNITS_MetricMph || unitSystem == STREAMUNITS_ImperialMph
                                                 ? MEASURE_Imperial
                                                 : MEASURE_Metric);
      break;
    case QUANTITY_Percent:
    case QUANTITY_Factor:
      unit = FindDefaultUnit(UNITTYPE_Percent, both);
      break;
  }
  return unit && unit->Factor > 0.0 ? unit->Factor : 0.0;
}

// Decimals of the whole-degree form: ceil(|log10(f / 1000)|), 0 for the degree unit itself.
int32_t AngleDecimals(double factor) {
  return int32_t(std::ceil(std::fabs(std::log10(factor / kInternalPerDegree))));
}

}  // namespace

// ---- Switching a stream --------------------------------------------------------------------------------

int32_t SelectReadStreamFormat(ReadStreamDetails *stream, const uint8_t *data, const char *title,
                               const char *legacyTitle) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return stream->Status = STREAM_Error;
  if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    stream->ReadLong = &JsonReadLong;
    stream->ReadShort = &JsonReadShort;
    stream->ReadDouble = &JsonReadDouble;
    stream->ReadFloat = &JsonReadFloat;
    stream->ReadString = &JsonReadString;
    stream->ReadChar = &JsonReadChar;
    stream->JsonNode = &stream->JsonRoot;
    stream->JsonFrames.clear();
    stream->JsonValues = 0;
    stream->FirstBuffer = stream->LastBuffer = stream->CurrentBuffer = nullptr;
    stream->BufferCount = 0;
    stream->BufferProgress = 0;
    stream->IsJson = 1;
    return stream->Status = STREAM_OK;
  }
  // The header is a zero-terminated title within its 120 bytes; nothing past them is read.
  const size_t length = strnlen(reinterpret_cast<const char *>(data), kFileHeaderBytes);
  auto matches = [&](const char *candidate) {
    if (!candidate || !*candidate) return false;
    const size_t n = strnlen(candidate, kFileHeaderBytes + 1);
    return n == length && std::memcmp(data, candidate, n) == 0;
  };
  stream->Status = matches(title) || matches(legacyTitle) ? STREAM_OK : STREAM_Error;
  return stream->Status;
}

int32_t InitWriteStreamToJson(WriteStreamDetails *stream, uint32_t unitSystem) {
  if (unitSystem == STREAMUNITS_None) return STREAM_OK;
  stream->JsonUnitSystem = unitSystem;
  stream->WriteLong = &JsonWriteLong;
  stream->WriteShort = &JsonWriteShort;
  stream->WriteDouble = &JsonWriteDouble;
  stream->WriteFloat = &JsonWriteFloat;
  stream->WriteString = &JsonWriteString;
  stream->WriteChar = &JsonWriteChar;
  stream->JsonNode = &stream->JsonRoot;
  stream->JsonFrames.clear();
  stream->IsJson = 1;
  return STREAM_OK;
}

// ---- Groups and arrays ---------------------------------------------------------------------------------

int32_t BeginWriteStreamGroup(WriteStreamDetails *stream, const char16_t *name) {
  if (!stream->IsJson) return STREAM_OK;
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return EnterNothing(stream);
  kpn::Dom *node = frame->Node;
  const std::string key = MakeKey(name);
  if (node->isArray()) {
    if (node->size() == 0) return EnterNothing(stream);
    Enter(stream, &node->array().back()[key], node);
    return STREAM_OK;
  }
  kpn::Dom &group = AddOccurrence(node, key, NameEntry(*frame, key));
  group.toObject();
  Enter(stream, &group, node);
  return STREAM_OK;
}

int32_t EndWriteStreamGroup(WriteStreamDetails *stream, const char16_t *) {
  if (!stream->IsJson) return STREAM_OK;
  return Leave(stream);
}

int32_t BeginWriteStreamArray(WriteStreamDetails *stream, const char16_t *name, bool element) {
  if (!stream->IsJson) return STREAM_OK;
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return element ? EnterNothing(stream) : STREAM_Error;
  kpn::Dom *node = frame->Node;
  const std::string key = MakeKey(name);
  if (element) {
    kpn::Dom &array = (*node)[key];
    array.toArray();
    Enter(stream, &array.append(), node);
    return STREAM_OK;
  }
  StreamJsonName &entry = NameEntry(*frame, key);
  entry.Collecting = false;
  AddOccurrence(node, key, entry);
  entry.Collecting = true;
  return STREAM_OK;
}

int32_t EndWriteStreamArray(WriteStreamDetails *stream, const char16_t *name, bool element) {
  if (!stream->IsJson) return STREAM_OK;
  if (element) return Leave(stream);
  // The values of this occurrence are complete: a later write under the name is a new occurrence.
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (frame && frame->Node) NameEntry(*frame, MakeKey(name)).Collecting = false;
  return STREAM_OK;
}

int32_t BeginReadStreamGroup(ReadStreamDetails *stream, const char16_t *name) {
  if (!stream->IsJson) return STREAM_OK;
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return EnterNothing(stream);
  kpn::Dom *node = frame->Node;
  // Only an object (or a missing group's null) has members; anything else would be destroyed.
  if (!node->isObject() && !node->isNull()) return EnterNothing(stream);
  const std::string key = MakeKey(name);
  kpn::Dom &member = (*node)[key];  // a missing group is entered as null: its reads fail
  const int32_t occurrence = NameEntry(*frame, key).Count++;
  kpn::Dom *group = nullptr;
  if (member.isArray()) {
    if (size_t(occurrence) < member.size()) group = &member[size_t(occurrence)];
  } else if (occurrence == 0) {
    group = &member;
  }
  if (!group) return EnterNothing(stream);
  Enter(stream, group, node);
  return STREAM_OK;
}

int32_t EndReadStreamGroup(ReadStreamDetails *stream, const char16_t *) {
  if (!stream->IsJson) return STREAM_OK;
  return Leave(stream);
}

int32_t BeginReadStreamElement(ReadStreamDetails *stream, const char16_t *name, int32_t index) {
  if (!stream->IsJson) return STREAM_OK;
  StreamJsonFrame *frame = CurrentFrame(stream);
  if (!frame || !frame->Node) return EnterNothing(stream);
  kpn::Dom *node = frame->Node;
  const std::string key = MakeKey(name);
  if (!node->isObject() || !node->has(key)) return EnterNothing(stream);
  kpn::Dom &member = (*node)[key];
  if (!member.isArray()) {
    // A single value is element 0 only: standing for every index, it would feed a list reader the
    // same value without end.
    if (index != 0) return EnterNothing(stream);
    Enter(stream, &member, node, true);
    return STREAM_OK;
  }
  kpn::Dom *array = &member;
  if (member.size() > 0 && member[size_t(0)].isArray()) {
    // Occurrences of a repeated point, colour or list: element 0 starts the next one.
    StreamJsonName &entry = NameEntry(*frame, key);
    const int32_t occurrence = index == 0 || entry.Count == 0 ? entry.Count++ : entry.Count - 1;
    if (size_t(occurrence) >= member.size()) return EnterNothing(stream);
    array = &member[size_t(occurrence)];
  }
  if (index < 0 || size_t(index) >= array->size()) return EnterNothing(stream);
  Enter(stream, &(*array)[size_t(index)], node, true);
  return STREAM_OK;
}

int32_t EndReadStreamElement(ReadStreamDetails *stream, const char16_t *, int32_t) {
  if (!stream->IsJson) return STREAM_OK;
  return Leave(stream);
}

// ---- Sections ------------------------------------------------------------------------------------------

int32_t GetStreamSectionName(int32_t structId, char16_t *name, int32_t capacity) {
  if (!name || capacity <= 0) return STREAM_Error;
  const char16_t *section = SectionName(structId);
  WStrCpy(name, size_t(capacity), section);
  const size_t length = WStrLen(name);
  if (length + 1 < size_t(capacity)) name[length + 1] = 0;
  return *section ? 1 : 0;
}

int32_t GetStreamSectionCount(ReadStreamDetails *stream, int32_t structId, int32_t *count, char16_t *name,
                              int32_t capacity) {
  if (structId == 0) return STREAM_OK;
  if (name) GetStreamSectionName(structId, name, capacity);
  kpn::Dom *node = CurrentNode(stream);
  const std::string key = MakeKey(SectionName(structId));
  if (!node || !node->isObject() || !node->has(key)) return STREAM_Error;
  const kpn::Dom &member = (*node)[key];
  if (count) *count = member.isArray() ? int32_t(member.size()) : 0;
  return STREAM_OK;
}

StreamSectionIterator::StreamSectionIterator(ReadStreamDetails *stream, const int32_t *structIds, int32_t count)
    : stream_(stream) {
  if (!stream || !stream->IsJson || !structIds) return;
  for (int32_t i = 0; i < count; ++i) {
    kpn::Dom *node = CurrentNode(stream);
    if (!node) break;
    const std::string key = MakeKey(SectionName(structIds[i]));
    if (!node->isObject() || !node->has(key)) continue;
    const kpn::Dom &member = (*node)[key];
    sections_.push_back(Section{structIds[i], member.isArray() ? int32_t(member.size()) : 1});
  }
}

int32_t StreamSectionIterator::Next(ReadStreamDetails *, char16_t *name, int32_t capacity, int32_t *structId) {
  while (section_ < sections_.size()) {
    const Section &section = sections_[section_];
    if (element_ < section.Elements) {
      GetStreamSectionName(section.StructID, name_, kStreamSectionNameChars);
      if (name && capacity > 0) WStrCpy(name, size_t(capacity), name_);
      if (structId) *structId = section.StructID;
      return element_++;
    }
    ++section_;
    element_ = 0;
  }
  name_[0] = 0;
  if (name && capacity > 0) name[0] = 0;
  if (structId) *structId = 0;
  return -1;
}

int32_t ReadStreamSections(ReadStreamDetails *stream, const int32_t *structIds, int32_t count,
                           const std::function<void(int32_t structId)> &read) {
  StreamSectionIterator sections(stream, structIds, count);
  char16_t name[kStreamSectionNameChars];
  int32_t structId = 0;
  for (int32_t i = sections.Next(stream, name, kStreamSectionNameChars, &structId); i >= 0 && Ok(stream->Status);
       i = sections.Next(stream, name, kStreamSectionNameChars, &structId)) {
    BeginReadStreamElement(stream, name, i);
    read(structId);
    EndReadStreamElement(stream, name, i);
  }
  return stream->Status;
}

// ---- Unit system ---------------------------------------------------------------------------------------

int32_t WriteDataUnitsToStream(WriteStreamDetails *stream, const char16_t *) {
  if (!Ok(stream->Status) || !stream->IsJson) return stream->Status;
  const uint32_t system = stream->JsonUnitSystem;
  const char16_t *text = system >= STREAMUNITS_MetricKmh && system <= STREAMUNITS_ImperialMph ? kUnitSystemTexts[system]
                                                                                            : u"";
  return WriteStringToStream(stream, u"DataUnits", text);
}

int32_t ReadDataUnitsFromStream(ReadStreamDetails *stream, const char16_t *, uint32_t *unitSystem) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stream->IsJson) return STREAM_OK;
  std::u16string text;
  stream->Status = ReadJsonTextFromStream(stream, u"DataUnits", &text);
  // Matched in ASCII lower case at any length; no locale takes part.
  std::string lower = Utf16ToUtf8(text);
  for (char &c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  auto has = [&](const char *word) { return lower.find(word) != std::string::npos; };
  uint32_t system = unitSystem ? *unitSystem : stream->JsonUnitSystem;
  if (has("metric") && has("km/h")) {
    system = STREAMUNITS_MetricKmh;
  } else if (has("metric") && has("mph")) {
    system = STREAMUNITS_MetricMph;
  } else if (has("imperial")) {
    system = STREAMUNITS_ImperialMph;
  }
  if (unitSystem) *unitSystem = system;
  stream->JsonUnitSystem = system;
  return stream->Status;
}

// ---- Text conversion -------------------------------------------------------------------------------------

size_t WideToUtf8(const char16_t *text, char *output, size_t outputBytes) {
  if (!output || outputBytes == 0) return 0;
  TCHARtochar(output, outputBytes, text ? text : u"");
  return std::strlen(output);
}

size_t Utf8ToWide(const char *text, char16_t *output, size_t outputChars) {
  if (!output || outputChars == 0) return 0;
  chartoTCHAR(output, outputChars, text ? text : "");
  return WStrLen(output);
}

// ---- For the stream core ---------------------------------------------------------------------------------

int32_t WriteJsonQuantityToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value,
                                  StreamQuantity quantity) {
  if (!Ok(stream->Status)) return stream->Status;
  const double factor = QuantityFactor(stream->JsonUnitSystem, quantity);
  if (factor == 0.0) return stream->Status = STREAM_Error;
  if (quantity == QUANTITY_Angle) {
    double v = double(value);
    // An angle beyond 360 degrees is a legacy value in millionths.
    if (v / kInternalPerDegree > kLegacyAngleLimit / factor || v / kInternalPerDegree < -kLegacyAngleLimit / factor) {
      v /= kInternalPerDegree;
    }
    v = RoundDouble(v / factor, AngleDecimals(factor));
    return WriteLongToStream(stream, name, int32_t(std::trunc(v)));
  }
  return WriteDoubleToStream(stream, name, double(value) / factor);
}

int32_t ReadJsonQuantityFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target,
                                   StreamQuantity quantity) {
  if (!Ok(stream->Status)) return stream->Status;
  const double factor = QuantityFactor(stream->JsonUnitSystem, quantity);
  if (quantity == QUANTITY_Angle) {
    int32_t degrees = 0;
    if (!Ok(ReadLongFromStream(stream, name, &degrees))) return stream->Status;
    if (factor == 0.0) return stream->Status = STREAM_Error;
    double x = double(degrees) * factor;
    const double y = x / kInternalPerDegree;
    if (y > kLegacyAngleLimit / factor || y < -kLegacyAngleLimit / factor) x = y;
    // |degrees| <= 360 here, or x = degrees: always within 32 bits.
    if (target) *target = int32_t(std::trunc(x));
    return stream->Status;
  }
  double shown = 0.0;
  ReadDoubleFromStream(stream, name, &shown);
  int32_t result = 0;
  if (Ok(stream->Status)) {
    const double internal = factor == 0.0 ? NAN : std::round(shown * factor);
    // Outside 32 bits there is no internal value to store: the field fails rather than wrap.
    if (std::isnan(internal) || internal < -2147483648.0 || internal > 2147483647.0) {
      stream->Status = STREAM_Error;
    } else {
      result = int32_t(internal);
    }
  }
  if (target) *target = result;
  return stream->Status;
}

int32_t ReadJsonTextFromStream(ReadStreamDetails *stream, const char16_t *name, std::u16string *text) {
  const kpn::Dom *value = ReadValue(stream, name, false);
  if (text) *text = Utf8ToUtf16(value ? value->asString() : std::string());
  return value ? STREAM_OK : STREAM_Error;
}

namespace {

// Values of a document, containers included; iterative, so that depth costs no stack.
int64_t CountValues(const kpn::Dom &root) {
  int64_t count = 0;
  std::vector<const kpn::Dom *> pending{&root};
  while (!pending.empty()) {
    const kpn::Dom *value = pending.back();
    pending.pop_back();
    ++count;
    if (value->isObject()) {
      for (const auto &member : value->objects()) pending.push_back(&member.second);
    } else if (value->isArray()) {
      for (const kpn::Dom &element : value->array()) pending.push_back(&element);
    }
  }
  return count;
}

}  // namespace

bool StreamCountFits(ReadStreamDetails *stream, int64_t count) {
  if (count < 0) return false;
  if (!stream->IsJson) return true;
  if (stream->JsonValues == 0) stream->JsonValues = CountValues(stream->JsonRoot) + 1;
  return count <= stream->JsonValues - 1;
}
