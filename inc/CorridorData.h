/*
** Corridor driving data: a road corridor in the form the vehicle drive needs. Owns cCorridorData (the
** caller's object: alignments, feature-line codes, widths, the lanes found and the vehicle line),
** cCorridorAlignment and cBaseLine (engine records in the corridor's lists), cDrivePathData (one lane
** found from a picked point), cMelbrinPath (a polyline holder) and cFeatureLineArray (feature lines
** listed by distance from a point).
**
** The civil-edition interop of a host module fills a corridor; the path engine searches it. So the
** filling operations (AddAlignment, AddBaseLine, SetAlignment, SetFeatureLineCode, the width accessors,
** Drop and the releases) are inline here and reach memory only through AllocateMemory, ReleaseMemory,
** CopyTosChar and DropsPLineVertexList: in the engine these are the core's own functions, in a host
** module its stubs into the same memory slots. Everything else is path-engine code
** (drv/DRV_Corridor.cpp, drv/DRV_CorridorDrive.cpp).
**
** Surprising on purpose:
**   - Code index 0 is the centre line, 1 the near-side kerb, 2 the off-side kerb, 3 the road edge, 4 a
**     lane separator; 9 matches any base line in the code filter. Lane 1 runs along the off-side line.
**   - Side is SideOfLine of the picked point against the off-side line: 1 left, -1 right. The side sign
**     is 1.0, or -1.0 under driving convention 2; it stays -1.0 until a search sets it.
**   - Widths are drawing units. Feature lines, alignment polylines and work holders are DwgEntityPLine
**     records in no drawing: a corridor owns its alignments' and base lines' polylines and frees them.
**   - A base line refers to its alignment's polyline; it never frees it.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

struct sChar;
struct VehiclePathData;

// The memory services the filling operations use (the engine's own, or a host module's slot stubs).
void *AllocateMemory(int16_t structID, int32_t size, const char *sourceFile, int32_t sourceLine);
int32_t ReleaseMemory(void *record, const char *sourceFile, int32_t sourceLine);
int32_t CopyTosChar(const char *file, int32_t line, sChar **target, const char16_t *text);
int32_t DropsPLineVertexList(sPLine *polyline);

inline constexpr int32_t kFeatureLineCodeCount = 10;
// Code indexes with a role in the searches.
inline constexpr int32_t kCodeCentreLine = 0;
inline constexpr int32_t kCodeNearsideKerb = 1;
inline constexpr int32_t kCodeOffsideKerb = 2;
inline constexpr int32_t kCodeRoadEdge = 3;
inline constexpr int32_t kCodeLaneSeparator = 4;
inline constexpr int32_t kCodeAnyBaseLine = 9;  // disables the base-line filter

// The key of each code index in the code text.
inline constexpr const char16_t *FeatureLineCodeKey[kFeatureLineCodeCount] = {u"CL=", u"NSK=", u"OSK=", u"RE=", u"LS=",
                                                                             u"",    u"",     u"",     u"",    u""};

// cCorridorData option bits (the _OPT_ value).
inline constexpr uint32_t kCorridorDrawLaneEdges = 1;
inline constexpr uint32_t kCorridorReportLaneSearch = 2;
inline constexpr uint32_t kCorridorReportLaneCount = 4;
inline constexpr uint32_t kCorridorReportExtenders = 8;
inline constexpr uint32_t kCorridorDebugDrive = 16;
inline constexpr uint32_t kCorridorNoExtenders = 32;
inline constexpr uint32_t kCorridorKeepLongPath = 64;
inline constexpr uint32_t kCorridorDrawTailPoints = 0x100;
inline constexpr uint32_t kCorridorDrawCompositeEdges = 0x200;

namespace corridor_memory {
inline constexpr const char *kSource = "inc/CorridorData.h";
// A new polyline record in no list and no drawing; null without memory.
inline DwgEntityPLine *NewPolyline() {
  auto *record = static_cast<DwgEntityPLine *>(AllocateMemory(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine)), kSource, __LINE__));
  return record;
}
// Frees a polyline record made by NewPolyline (or by the interop in the same way), taking it out of its list.
inline void DropPolyline(DwgEntityPLine *record) {
  if (!record) return;
  DropsPLineVertexList(&record->PLine);
  ReleaseMemory(record, kSource, __LINE__);
}
// Appends a record that is in no list to list.
inline void Append(void *record, LinkedList *list) {
  auto *h = RecordHeader(record);
  h->OwnerList = list;
  h->Next = nullptr;
  h->Prev = list->Tail;
  if (list->Tail) RecordHeader(list->Tail)->Next = record;
  else list->Head = record;
  list->Tail = record;
}
// Takes a record out of its list (nothing when it is in none).
inline void Unlink(void *record) {
  auto *h = RecordHeader(record);
  LinkedList *list = h->OwnerList;
  if (!list) return;
  if (h->Prev) RecordHeader(h->Prev)->Next = h->Next;
  else list->Head = h->Next;
  if (h->Next) RecordHeader(h->Next)->Prev = h->Prev;
  else list->Tail = h->Prev;
  h->OwnerList = nullptr;
  h->Next = h->Prev = nullptr;
}
// Frees every polyline record of list.
inline void DropPolylineList(LinkedList *list) {
  while (list->Head) {
    auto *line = static_cast<DwgEntityPLine *>(list->Head);
    Unlink(line);
    DropPolyline(line);
  }
}
}  // namespace corridor_memory

// One polyline holder (not a record of a list; its polyline is its own).
class cMelbrinPath {
 public:
  DwgEntityPLine Path{};

  sPLine *PLine() { return &Path.PLine; }
  const sPLine *PLine() const { return &Path.PLine; }
  bool IsEmpty() const { return Path.PLine.GetFirstVertex() == nullptr; }
  void ClearPath() { DropsPLineVertexList(&Path.PLine); }
  // Replaced by a copy of source (emptied for none).
  void Assign(const sPLine *source);
  void Assign(const DwgEntityPLine *source) { Assign(source ? &source->PLine : nullptr); }
  // Appends a point, or copies of a polyline's vertices (point and bulge).
  void Add(const sPoint *point);
  void Add(const sPLine *source);
  void Add(const DwgEntityPLine *source) { Add(source ? &source->PLine : nullptr); }
  void Reverse();
  // Whether the holder runs with side: v is its vertex nearest a; with a following vertex w, true when
  // SideOfLine(a, b, w) equals side; at the last vertex, true when SideOfLine(a, b, u) differs from side,
  // u the vertex two before the last (the one before it on a line of two). False for a null point or
  // an empty holder.
  bool CheckDirection(const sPoint *a, const sPoint *b, int32_t side) const;
  // Walking from the first vertex, removes each vertex whose |dx| + |dy| from the last kept one is below
  // tolerance (nothing for a tolerance that is not positive).
  void Tidy(double tolerance);
};

// STRUCTID_cBaseLine: one station range of an alignment with its feature lines by code index.
struct cBaseLine {
  StructHeader Header;
  DwgEntityPLine *AlignmentPLine;              // the owning alignment's polyline (not owned)
  int32_t AlignmentType;                       // copied from the alignment; -1 unset
  int32_t BaseLineType;                        // -1 any; the code filter compares it with 1 and 3
  CADObjectIdentifier Identifier;
  LinkedList FeatureLines[kFeatureLineCodeCount];  // DwgEntityPLine records, owned
  double StartStation;
  double EndStation;

  // Appends a polyline record (taken over) to the list of code index; false for an index out of range
  // or a null line.
  bool AddFeatureLine(int32_t code, DwgEntityPLine *line) {
    if (code < 0 || code >= kFeatureLineCodeCount || !line) return false;
    corridor_memory::Append(line, &FeatureLines[code]);
    return true;
  }
  // Unlinks the base line from its list and frees it with its feature lines; *baseLine becomes null.
  static void Drop(cBaseLine **baseLine) {
    if (!baseLine || !*baseLine) return;
    cBaseLine *b = *baseLine;
    corridor_memory::Unlink(b);
    for (LinkedList &list : b->FeatureLines) corridor_memory::DropPolylineList(&list);
    ReleaseMemory(b, corridor_memory::kSource, __LINE__);
    *baseLine = nullptr;
  }
};

// STRUCTID_cCorridorAlignment: one alignment of the corridor with its base lines.
struct cCorridorAlignment {
  StructHeader Header;
  CADObjectIdentifier Identifier;
  DwgEntityPLine *AlignmentPLine;  // owned
  LinkedList BaseLines;            // cBaseLine records, owned
  int32_t AlignmentType;           // -1 when not set
  DwgEntityPLine *Further[2];      // owned, only released here

  // Replaces identifier, polyline (the former one freed; the new one taken over) and type.
  void SetAlignment(const CADObjectIdentifier *identifier, DwgEntityPLine *polyline, int32_t type) {
    if (identifier) Identifier = *identifier;
    else std::memset(&Identifier, 0, sizeof Identifier);
    if (AlignmentPLine != polyline) corridor_memory::DropPolyline(AlignmentPLine);
    AlignmentPLine = polyline;
    AlignmentType = type;
    for (void *b = BaseLines.Head; b; b = RecordHeader(b)->Next) {
      static_cast<cBaseLine *>(b)->AlignmentPLine = polyline;
      static_cast<cBaseLine *>(b)->AlignmentType = type;
    }
  }
  // A new base line appended, referring to this alignment's polyline and type; null without memory.
  cBaseLine *AddBaseLine(const CADObjectIdentifier *identifier, DwgEntityPLine *polyline, double start, double end) {
    auto *b = static_cast<cBaseLine *>(
        AllocateMemory(STRUCTID_cBaseLine, int32_t(sizeof(cBaseLine)), corridor_memory::kSource, __LINE__));
    if (!b) return nullptr;
    b->AlignmentPLine = polyline ? polyline : AlignmentPLine;
    b->AlignmentType = AlignmentType;
    b->BaseLineType = -1;
    if (identifier) b->Identifier = *identifier;
    b->StartStation = start;
    b->EndStation = end;
    corridor_memory::Append(b, &BaseLines);
    return b;
  }
  // Frees the base lines and the owned polylines (not the record itself).
  void Release() {
    while (BaseLines.Head) {
      auto *b = static_cast<cBaseLine *>(BaseLines.Head);
      cBaseLine::Drop(&b);
    }
    corridor_memory::DropPolyline(AlignmentPLine);
    AlignmentPLine = nullptr;
    for (DwgEntityPLine *&p : Further) {
      corridor_memory::DropPolyline(p);
      p = nullptr;
    }
  }
};

// One lane found from a point: its two edges (edge 1 on the off-side, edge 2 on the near-side) and what
// the search found on the way.
class cDrivePathData {
 public:
  sPoint Point{};
  int32_t Side = 0;                        // side of the off-side line the point lies on (1 left, -1 right)
  cMelbrinPath Edge1;
  cMelbrinPath Edge2;
  int32_t OffsideCode = kCodeOffsideKerb;
  int32_t NearsideCode = kCodeNearsideKerb;
  cBaseLine *BaseLine = nullptr;
  bool Reversed = false;                   // the edges were reversed to run with the travel direction
  DwgEntityPLine *Lines[kFeatureLineCodeCount] = {};
  cMelbrinPath Work[kFeatureLineCodeCount];
  double SideSign = -1.0;
  double RoadWidth = 0.0;
  double LaneWidth = 0.0;
  int32_t LaneNumber = 0;
  int32_t LaneCount = 0;
  bool IsSet = false;
  bool IsOffsideSet = false;               // composite lane: edge 1 made by a path extender
  bool IsNearsideSet = false;              // composite lane: edge 2 made by a path extender

  cDrivePathData() = default;
  ~cDrivePathData() { Release(); }
  cDrivePathData(const cDrivePathData &) = delete;
  cDrivePathData &operator=(const cDrivePathData &) = delete;

  // Stores the base line; IsSet when it is not none.
  void SetPath(cBaseLine *baseLine) {
    BaseLine = baseLine;
    IsSet = baseLine != nullptr;
  }
  // IsSet becomes flag; the reversed flag is cleared.
  void SetPath(bool flag) {
    IsSet = flag;
    Reversed = false;
  }
  // Stores and returns the line of a code index (none for an index out of range).
  DwgEntityPLine *FeatureLine(int32_t index, DwgEntityPLine *line) {
    if (index < 0 || index >= kFeatureLineCodeCount) return nullptr;
    return Lines[index] = line;
  }
  DwgEntityPLine *FeatureLine(int32_t index) const {
    return index < 0 || index >= kFeatureLineCodeCount ? nullptr : Lines[index];
  }
  // Copies polyline into the work holder of a code index and returns the holder's line (none for an
  // index out of range).
  DwgEntityPLine *TempPath(int32_t index, const sPLine *polyline) {
    if (index < 0 || index >= kFeatureLineCodeCount) return nullptr;
    Work[index].Assign(polyline);
    return &Work[index].Path;
  }
  // Side sign -1.0; widths, lane number and count and Side 0; the four flags cleared; both edges and the
  // work holders emptied. The point, the code indexes, the line references and the base line stay.
  void Reset() {
    SideSign = -1.0;
    RoadWidth = LaneWidth = 0.0;
    LaneNumber = LaneCount = Side = 0;
    IsSet = IsOffsideSet = IsNearsideSet = Reversed = false;
    Release();
  }
  // Frees the polylines of both edges and the work holders.
  void Release() {
    Edge1.ClearPath();
    Edge2.ClearPath();
    for (cMelbrinPath &w : Work) w.ClearPath();
  }
};

// Feature lines listed by their distance from a point (at most 50).
class cFeatureLineArray {
 public:
  static constexpr int32_t kCapacity = 50;
  struct Entry {
    int32_t Code;
    DwgEntityPLine *Line;
    sPoint Nearest;
    double Distance;
  };

  bool HasEntries = false;
  Entry Entries[kCapacity] = {};
  int32_t Count = 0;

  // Lists the lines of base line: code >= 0 only that code's list, -1 .. -9 every list but index -code,
  // -10 and below every list. Each line's nearest point and distance to point are taken; with side not
  // 0 a line is skipped when point lies on that side of its nearest segment (or its nearest vertex
  // starts no segment). Sorted by distance (order 1 ascending, 2 descending); with a positive minimum
  // gap an entry whose distance exceeds the one before it by less than the gap (the first: by less than
  // the gap from 0) is removed. The count.
  int32_t BuildArray(const cBaseLine *baseLine, int32_t code, const sPoint *point, int32_t side, double minimumGap,
                     int32_t order);
  // The same over the code indexes whose bits are set in mask.
  int32_t BuildArrayOfCodes(const cBaseLine *baseLine, uint32_t mask, const sPoint *point, int32_t side,
                            double minimumGap, int32_t order);
  // Entry i's fields; false for i out of range.
  bool GetData(int32_t i, int32_t *code, DwgEntityPLine **line, sPoint *nearest, double *distance) const;
  // The line of entry k - 1 (none for k 0) and of entry k (none for k = Count); false for k beyond Count.
  bool GetLine(int32_t k, DwgEntityPLine **before, DwgEntityPLine **at) const;
  // d(i) + (d(i + 1) - d(i)) x 0.5, a missing entry counting as 0.
  double GetMidLineDistance(int32_t i) const;
  // 1 + the number of leading entries whose distance is at most distance.
  int32_t GetLineNumber(double distance) const;
  // The sum of the entries' widths (each the distance from the entry before, the first from 0) plus the
  // widest of them; 0 without entries.
  double SummateWidths() const;
  double Distance(int32_t i) const { return i >= 0 && i < Count ? Entries[i].Distance : 0.0; }
};

class cCorridorData {
 public:
  uint32_t Options = 0;                       // kCorridor... bits
  CADObjectIdentifier Identifier{};           // the drawing object the data came from
  LinkedList Alignments{};                    // cCorridorAlignment records, owned
  sChar *Codes[kFeatureLineCodeCount] = {};   // owned
  int32_t CodeValues[kFeatureLineCodeCount] = {};
  double Spare[2] = {};
  double RoadWidthValue = 0.0;
  double LaneWidthValue = 0.0;
  double VehicleWidthValue = 0.0;
  double VehicleLengthValue = 0.0;
  cMelbrinPath Result;                        // the vehicle line
  cMelbrinPath PathEdge1;                     // the two edges handed to the sliced vehicle path
  cMelbrinPath PathEdge2;
  cDrivePathData StartLane;
  cDrivePathData EndLane;
  cDrivePathData CompositeLane;
  // GetFeaturePLine's walk.
  cCorridorAlignment *WalkAlignment = nullptr;
  cBaseLine *WalkBaseLine = nullptr;
  DwgEntityPLine *WalkLine = nullptr;
  int32_t WalkCode = -1;                      // -1 when not started
  bool WalkEveryCode = false;

  cCorridorData() = default;
  ~cCorridorData() { Drop(); }
  cCorridorData(const cCorridorData &) = delete;
  cCorridorData &operator=(const cCorridorData &) = delete;

  // ---- Filling (either module) ----

  // The widths (drawing units); the forms with a value store it first.
  double RoadWidth() const { return RoadWidthValue; }
  double LaneWidth() const { return LaneWidthValue; }
  double VehicleWidth() const { return VehicleWidthValue; }
  double VehicleLength() const { return VehicleLengthValue; }
  double RoadWidth(double value) { return RoadWidthValue = value; }
  double LaneWidth(double value) { return LaneWidthValue = value; }
  double VehicleWidth(double value) { return VehicleWidthValue = value; }
  double VehicleLength(double value) { return VehicleLengthValue = value; }

  // Stores a copy of text and value for code index; false for an index out of range or when memory
  // runs out.
  bool SetFeatureLineCode(int32_t index, const char16_t *text, int32_t value) {
    if (index < 0 || index >= kFeatureLineCodeCount) return false;
    CodeValues[index] = value;
    if (!text || !text[0]) {
      ClearFeatureLineCode(index);
      return true;
    }
    return CopyTosChar(corridor_memory::kSource, __LINE__, &Codes[index], text) == 1;
  }
  void ClearFeatureLineCode(int32_t index) {
    if (index < 0 || index >= kFeatureLineCodeCount || !Codes[index]) return;
    ReleaseMemory(Codes[index], corridor_memory::kSource, __LINE__);
    Codes[index] = nullptr;
  }
  // A new alignment appended (polyline taken over); none without a polyline or memory.
  cCorridorAlignment *AddAlignment(const CADObjectIdentifier *identifier, DwgEntityPLine *polyline, int32_t type) {
    if (!polyline) return nullptr;
    auto *a = static_cast<cCorridorAlignment *>(AllocateMemory(
        STRUCTID_cCorridorAlignment, int32_t(sizeof(cCorridorAlignment)), corridor_memory::kSource, __LINE__));
    if (!a) return nullptr;
    a->AlignmentType = -1;
    a->SetAlignment(identifier, polyline, type);
    corridor_memory::Append(a, &Alignments);
    return a;
  }
  // Appends an alignment record made elsewhere; false for none.
  bool AddAlignment(cCorridorAlignment *alignment) {
    if (!alignment) return false;
    corridor_memory::Unlink(alignment);
    corridor_memory::Append(alignment, &Alignments);
    return true;
  }
  // A new alignment with one base line; the base line, or none.
  cBaseLine *AddBaseLine(const CADObjectIdentifier *identifier, DwgEntityPLine *polyline, int32_t type, double start,
                         double end) {
    cCorridorAlignment *a = AddAlignment(identifier, polyline, type);
    return a ? a->AddBaseLine(identifier, nullptr, start, end) : nullptr;
  }
  // Releases the vehicle line, the edges, the lanes' polylines, every alignment and the code texts.
  void Drop() {
    Result.ClearPath();
    PathEdge1.ClearPath();
    PathEdge2.ClearPath();
    StartLane.Release();
    EndLane.Release();
    CompositeLane.Release();
    while (Alignments.Head) {
      auto *a = static_cast<cCorridorAlignment *>(Alignments.Head);
      corridor_memory::Unlink(a);
      a->Release();
      ReleaseMemory(a, corridor_memory::kSource, __LINE__);
    }
    for (int32_t i = 0; i < kFeatureLineCodeCount; ++i) ClearFeatureLineCode(i);
    StartLane.BaseLine = EndLane.BaseLine = CompositeLane.BaseLine = nullptr;
    StartLane.IsSet = EndLane.IsSet = CompositeLane.IsSet = false;
    for (cDrivePathData *lane : {&StartLane, &EndLane, &CompositeLane})
      for (DwgEntityPLine *&l : lane->Lines) l = nullptr;
    WalkAlignment = nullptr;
    WalkBaseLine = nullptr;
    WalkLine = nullptr;
    WalkCode = -1;
  }

  // ---- Texts (path engine) ----

  // Parses a code text: for each non-empty key found anywhere, its code is what follows up to the next
  // "," or the end; a key not found clears its code. The caller's text is not changed. True.
  bool SetFeatureLineCodes(const char16_t *text);
  // Writes the code text ("key" + code items joined by ",", code index 9 down to 0) into buffer, cut at
  // size - 1 units (never between the halves of a surrogate pair) and terminated. The buffer.
  char16_t *GetFeatureLineCodes(char16_t *buffer, int32_t size) const;
  // Reads each of _LW_=, _RW_=, _VW_=, _VL_= (decimal) and _OPT_= (integer) found in text, locale-free;
  // keys not found leave their values. True.
  bool SetOptionValues(const char16_t *text);
  // Writes ",_LW_=%f,_RW_=%f,_VW_=%f,_VL_=%f" and ",_OPT_=%d" when the option word is not 0, cut as
  // GetFeatureLineCodes. The buffer.
  char16_t *GetOptionValues(char16_t *buffer, int32_t size) const;

  // ---- Searches and lanes (path engine, drv/DRV_Corridor.cpp) ----

  // The next feature line: without cont the walk restarts at the first base line at code (0 for a
  // negative one); a code of 0 or more visits only that code's lists, a negative one every list of a
  // base line in order before the next base line. None at the end or for a code of 10 or more.
  DwgEntityPLine *GetFeaturePLine(bool cont, int32_t code);
  // Whether base line takes part in a search restricted to code index code.
  static bool CheckAlignmentType(const cBaseLine *baseLine, int32_t code);
  // The base line whose first non-empty code list (from code on) holds the line nearest point; *line the
  // line (of a list of several, the one nearest the alignment's first vertex) and *nearest its point
  // nearest point. None for a code of 10 or more or when nothing is found.
  cBaseLine *FindNearestBaseline(const sPoint *point, int32_t code, sPoint *nearest, DwgEntityPLine **line);
  // Over every code list of every base line but excluded: the line whose nearer end lies nearest point.
  cBaseLine *FindNearestFilletBaseline(const sPoint *point, int32_t code, sPoint *nearest, DwgEntityPLine **line,
                                       int32_t *lineCode, const cBaseLine *excluded);
  DwgEntityPLine *FindOffsideLine(cBaseLine *baseLine, const sPoint *point, sPoint *offsidePoint, cDrivePathData *drive);
  DwgEntityPLine *FindNearsideLine(cBaseLine *baseLine, const sPoint *point, sPoint *offsidePoint,
                                   DwgEntityPLine *offsideLine, sPoint *nearsidePoint, cDrivePathData *drive,
                                   VehiclePathData *vehiclePath);
  // The lane number (0 without an off-side or near-side line); fills the drive data's edges.
  int32_t CreatePathLines(cBaseLine *baseLine, const sPoint *point, const sPoint *offsidePoint,
                          const sPoint *nearsidePoint, cDrivePathData *drive, bool report);
  // Reset, lane search and edges for point into drive. IsSet.
  bool GeneratePath(cDrivePathData *drive, const sPoint *point, VehiclePathData *vehiclePath);
  // The station of point along its alignment, the lane number times the side and the alignment's
  // identifier; false when the lane search fails.
  bool GetAlignmentStation(const sPoint *point, CADObjectIdentifier *alignment, double *station, int32_t *lane);
  // The point in the middle of lane (signed: its sign is the side) at station of the alignment.
  bool VehiclePositionFromStation(sPoint *point, const CADObjectIdentifier *alignment, double station, int32_t lane);

  // ---- The vehicle line ----

  // Mode 0 the start lane at point, mode 1 the end lane (and the composite). 1 when the vehicle line was
  // built into the record's Output (and Result); -1 or the sliced path's failure otherwise.
  int32_t CreateVehiclePath(int32_t mode, const sPoint *point, VehiclePathData *vehiclePath);
  bool BuildCompositeEnvelope(VehiclePathData *vehiclePath);
  bool FindPathExtenders(int32_t kind, double tolerance, double tidyDistance);
  static bool FindIntersection(const sPLine *a, const sPLine *b, const sPoint *reference, sPoint *crossing);
  static void TruncatePLine(sPLine *destination, const sPLine *source, const sPoint *startCut, const sPoint *endCut);
  static bool TrimsPLineAtPoint(sPLine *polyline, const sPoint *point, double offset, bool keepAfter, bool add);
  bool TrimPathLines(VehiclePathData *vehiclePath, int32_t end, const sPoint *point, bool before, bool after);
  bool TrimPathEnds(VehiclePathData *vehiclePath, double margin, uint32_t flags);
  void CopyPathLines(const cDrivePathData *lane);

  // ---- Diagnostics ----
  void EnumerateFeatureLines(int32_t code, const sPoint *point, const cBaseLine *baseLine) const;
  void Explode() const;
  void Explode(const cCorridorAlignment *alignment) const;
  void Explode(const cBaseLine *baseLine) const;
  static void ShowTailPoints(const sPoint *p1, const sPoint *p2, const sPoint *p3, const sPoint *p4);
};
