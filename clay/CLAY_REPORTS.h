/*
** Report definitions: what is reported and drawn for a path, and how.
**
** Records owned here: MainReport (504), the sub-reports (the common head SubReport_Header, 505, and
** its twelve kinds 506 to 517, identified by their struct id), SubReportDiscreteOffset (549),
** CachedEnvelopeLine (570, the envelope cache that the report processor keeps on sub-reports 506 and
** 508), PathGraphicDetails (503), ReportDetails (501, the older single-record form of a report, only
** ever converted), the attribute records ReportAttribDetails and EntityAttribDetails that every drawn
** item carries. ShapeOutlines (401) is the report module's (rpt/RPT_SHPOUTLN.h); it is freed here.
**
** A main report belongs to a path, to a DrawingSettings or to the block, and owns its sub-reports;
** a sub-report's header owner is its main report. Main reports embedded in other records (the default
** main report of a DrawingSettings, the block's missing-sub-report source and preview report) are
** emptied with EmptyMainReport, never freed.
**
** Lengths are internal units (micrometres), angles thousandths of a degree, colours 0x00BBGGRR.
**
** Given a path, the copying and completing operations fit a report to the path's vehicle (its own
** library and spine vehicle): outline sub-reports list the shape groups of the vehicle's units, one
** sub-report per pair of shape-group names; service reports, safety boxes and elevation outlines go
** only where the vehicle has what they report. A path without a vehicle cannot be fitted to: those
** operations refuse it. Surprising on purpose:
** - An outline's unit index is the spine unit made from its library unit, as the report processor
**   counts units (a drawbar is a spine unit of its own in front of its trailer).
** - A service report stays on a path while a unit carries what it reports, whatever the vehicle.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;
struct LineTypeDetails;
struct LineWeightDetails;
struct ObjectMapEntry;
struct PathHeader;
struct ShapeOutlines;  // the outlines a report item draws (rpt/RPT_SHPOUTLN.h)
struct sChar;

// The display attributes of one drawn item.
struct EntityAttribDetails {
  void *Owner;                          // the sub-report or path graphics that holds it
  int32_t Direction;                    // attribute index: 0 the first (forward), 1 the second (reverse)
  int32_t AttribTypeID;                 // which item: 300 to 305 of sub-reports, 100 to 107 of path graphics
  uint16_t AttribFlags;                 // 1 colour by block, 2 by layer; 0x40 weight by block, 0x80 by layer
  int32_t Colour;                       // 0x00BBGGRR
  LineTypeDetails *LineType;            // an entry of the drawing's line types; null: continuous
  int32_t LineTypeScale;                // thousandths; 0 or less means 1
  int32_t LineTypeObject;               // 1-based position among the host entity's required objects; 0 none
  int32_t LineWeight;                   // the weight value, matched against the line-weight entries
  LineWeightDetails *LineWeightEntry;   // the matched entry (a cache; not owned)
  sChar *LayerName;                     // explicit layer name, owned; empty: the name is derived
  int32_t LayerNumber;                  // 1-based position of the layer among the required objects; 0 none
};
static_assert(sizeof(EntityAttribDetails) == 72);

// An attribute set: the item's report flags (bit 0 drawn) and its first and second attribute.
struct ReportAttribDetails {
  uint32_t ReportFlags;
  EntityAttribDetails Attribute[2];
  uint8_t Rebuild;           // set to 1 whenever the record is filled or copied: cached outlines are stale
  ShapeOutlines *Outlines;   // outlines cached by the report processor; owned
};

// Attribute type ids.
enum ReportAttribTypeID : int32_t {
  ATTRIBTYPE_PathAttributes = 100,
  ATTRIBTYPE_ErroredPathAttributes = 101,
  ATTRIBTYPE_SectionMarkerAttributes = 102,
  ATTRIBTYPE_ModelMarkerAttributes = 103,
  ATTRIBTYPE_TowLineAttributes = 104,
  ATTRIBTYPE_NoseAttributes = 105,
  ATTRIBTYPE_WarningSymbolAttributes = 106,
  ATTRIBTYPE_PathMaximumAttributes = 107,
  ATTRIBTYPE_DiscreteOutline = 300,
  ATTRIBTYPE_SpacedOutline = 301,
  ATTRIBTYPE_Loci = 302,
  ATTRIBTYPE_Envelope = 303,
  ATTRIBTYPE_EnvelopeOffset1 = 304,
  ATTRIBTYPE_EnvelopeOffset2 = 305,
};

// STRUCTID_SubReportDiscreteOffset: one distance along the path at which a discrete outline is drawn.
struct SubReportDiscreteOffset {
  StructHeader Header;
  int32_t DiscreteOffset;
};

// STRUCTID_CachedEnvelopeLine: one envelope line that the report processor computed and keeps.
struct CachedEnvelopeLine {
  StructHeader Header;
  PathHeader *Path;        // the path the line was made for
  uint32_t Sides;          // 0 both sides, 1 right only, 2 left only
  uint32_t Mode;           // 1 classic, 2 fast calculation
  double StartDistance;    // drawing units from the start of the path
  double EndDistance;
  int32_t Offset;          // the envelope offset it was made with; 0 for the envelope itself
  uint32_t LineKind;       // 0 the envelope, 1 the first offset line, 2 the second
  uint32_t Hatch;          // 1 when the polyline holds hatch lines
  int32_t HatchAngle;
  int32_t HatchSpacing;
  sPLine Line;             // owned
  // The rest of the key: the outline differs with them (thinned or every point; every point or every
  // second one, with wider near and far distances, while dragging).
  uint32_t FullDetail;     // the drawing context's full-detail flag
  uint32_t Dragging;       // the path was being dragged
};

// The common head of every sub-report; the kind is the struct id of the header.
struct SubReport_Header {
  StructHeader Header;                          // owner: the main report
  int32_t Spare;                                // copied with the sub-report; read by no module
  int32_t ShapeGroupTypeID;                     // kinds 506 and 507: the shape-group type reported
  int32_t ZOrder;
  uint32_t Flags;                               // bit 0: enabled
  uint32_t DiscreteOutlineFlags;
  LinkedList DiscreteOffsets;                   // SubReportDiscreteOffset records
  ReportAttribDetails DiscreteOutlineAttributes;
  uint32_t SpacedOutlineFlags;
  int32_t SpacedOutlineNominalDistance;
  ReportAttribDetails SpacedOutlineAttributes;
};

// Outline id lists: up to 500 object-map ids of shape groups, ended by 0 when fewer, with the shape
// groups resolved from them and the unit index of each, in step.
constexpr int32_t kMaxOutlineIDs = 500;
struct OutlineShapeGroup {
  ObjectMapEntry *Entry;  // the shape group's object-map entry; null until resolved
  int32_t UnitIndex;      // index of the vehicle unit that carries it
};
struct SubReportOutlineLists {
  int32_t OutlineOMID[kMaxOutlineIDs + 1];
  OutlineShapeGroup Outlines[kMaxOutlineIDs + 1];
  int32_t DetailedOutlineOMID[kMaxOutlineIDs + 1];
  OutlineShapeGroup DetailedOutlines[kMaxOutlineIDs + 1];
};

// Loci and the envelope with its two offset lines (kinds 506 and 508).
struct SubReportEnvelopes {
  uint32_t LociFlags;
  ReportAttribDetails LociAttributes;
  uint32_t EnvelopeFlags;
  int32_t EnvelopeHatchAngle;
  int32_t EnvelopeHatchColourFactor;
  int32_t EnvelopeHatchSpacing;
  ReportAttribDetails EnvelopeAttributes;
  int32_t EnvelopeOffset1;
  uint32_t EnvelopeOffset1Flags;
  int32_t EnvelopeOffset1HatchAngle;
  int32_t EnvelopeOffset1HatchColourFactor;
  int32_t EnvelopeOffset1HatchSpacing;
  ReportAttribDetails EnvelopeOffset1Attributes;
  int32_t EnvelopeOffset2;
  uint32_t EnvelopeOffset2Flags;
  int32_t EnvelopeOffset2HatchAngle;
  int32_t EnvelopeOffset2HatchColourFactor;
  int32_t EnvelopeOffset2HatchSpacing;
  ReportAttribDetails EnvelopeOffset2Attributes;
  uint64_t CacheStamp;             // the path change stamp the cached lines belong to
  LinkedList CachedEnvelopeLines;  // CachedEnvelopeLine records, owned
};

// Kinds 506 to 511 carry outline lists directly after the head, kinds 506 and 508 the envelopes
// after those.
struct SubReport_OutlineWithLoci {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
  SubReportEnvelopes Envelopes;
};
struct SubReport_OutlineWithoutLoci {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
};
struct SubReport_Chassis {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
  SubReportEnvelopes Envelopes;
};
struct SubReport_Symbols {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
};
struct SubReport_Text {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
  sChar *DiscreteOutlineLabel;
  sChar *SpacedOutlineLabel;
};
struct SubReport_Profile {
  SubReport_Header Head;
  SubReportOutlineLists Lists;
  sPoint BasePoint;
  double Rotation;  // radians
  double Scale;
  int32_t DetailsTextHeight;
  int32_t DimentionTextHeight;
  int32_t DisplayFlags;
};
struct SubReport_Origin {
  SubReport_Header Head;
};
struct SubReport_SteeringGraph {
  SubReport_Header Head;
  uint32_t DisplayFlags;
  sPoint BasePoint;
  double Rotation;  // radians
  double ScaleX;
  double ScaleY;
  double Height;
  double Width;
  double BoxHeight;  // computed when drawn, not stored
  double BoxWidth;
  int32_t DetailsTextHeight;
  int32_t DimentionTextHeight;
  uint32_t GraphDataFlags;
  int32_t AngleGridSpacing;
  int32_t DistanceGridSpacing;
  sChar *Title;
  sChar *Footer;
  sChar *Notes;
  EntityAttribDetails GridAttribs;
  EntityAttribDetails AxisAttribs;
  EntityAttribDetails OuterBoxAttribs;
  EntityAttribDetails BalloonLineAttribs;
  EntityAttribDetails SteeringAttribs;
  EntityAttribDetails SecondarySteeringAttribs;
  EntityAttribDetails LinkedSteeringAttribs;
  EntityAttribDetails SectionLineAttribs;
  EntityAttribDetails ArticulationAttribs;
  EntityAttribDetails SpeedAttribs;
  EntityAttribDetails TitleAttribs;
  EntityAttribDetails BodyLocationAttribs;
};
struct SubReport_ServiceReport {
  SubReport_Header Head;
  int32_t ObjectAttribTypeID;  // the object-attribute type of the units it reports
  int32_t AttribFlags;
  int32_t MinCircleRadius;
  int32_t MaxCircleRadius;
  // Run-time only, never filed or copied: ObjectAttrib records of the sub-report's own, each naming its
  // spine unit (UnitIndex), drawn instead of the units' attributes when not empty. Whoever fills the
  // chain empties it.
  LinkedList ObjectAttribs;
};
struct SubReport_SafetyBox {
  SubReport_Header Head;
  int32_t NoseOffest;
  int32_t TailOffest;
  int32_t CabinOffest;
  int32_t WingOffest;
  int32_t WingTipOffest;
};
struct SubReport_SightLines {
  SubReport_Header Head;
  int32_t DisplayFlags;
  int32_t AdditionalOffset;
  int32_t ForwardsTravelDistance;
  int32_t ReverseTravelDistance;
  int32_t ReactionTime;  // milliseconds
  int32_t StopRate;
};
struct SubReport_Clearance {
  SubReport_Header Head;
  int32_t ClearanceFlags;
};

// STRUCTID_MainReport.
struct MainReport {
  StructHeader Header;
  int32_t Spare;          // copied with the report; read by no module
  int32_t ReportNumber;   // 1 + the largest number of its list when it was added
  int32_t ZOrder;
  uint32_t Flags;         // bit 0: active
  sChar *UserLayerName;
  sChar *Title;
  sChar *Notes;
  LinkedList SubReports;  // SubReport_Header records (any kind)
};
static_assert(sizeof(MainReport) == 120);
static_assert(offsetof(MainReport, SubReports) == 104);

// STRUCTID_PathGraphicDetails: how a path itself is drawn.
struct PathGraphicDetails {
  StructHeader Header;
  int32_t Spare;  // copied with the record; read by no module
  int32_t ZOrder;
  uint32_t Flags;
  sChar *LayerName;
  ReportAttribDetails PathAttributes;
  ReportAttribDetails ErroredPathAttributes;
  ReportAttribDetails WarningSymbolAttributes;
  int32_t WarningSymbolHeight;
  ReportAttribDetails PathMaximumAttributes;
  int32_t PathMaximumTextHeight;
  int32_t PathMaximumArrowHeight;
  int32_t PathMaximumMaxRadiusLineLength;
  ReportAttribDetails TowLineAttributes;
  ReportAttribDetails SectionMarkerAttributes;
  ReportAttribDetails ModelMarkerAttributes;
  ReportAttribDetails NoseAttributes;
};

// STRUCTID_ReportDetails: the older single-record report, as older stored data hold it. Id and offset
// lists end at their first 0 when shorter than their capacity.
constexpr int32_t kOldReportIDCapacity = 501;
constexpr int32_t kOldReportOffsetCapacity = 101;
constexpr int32_t kOldReportTextChars = 256;
struct ReportDetails {
  StructHeader Header;
  int32_t ReportNumber;
  uint32_t Flags;
  char16_t UserLayerName[kOldReportTextChars];
  char16_t Title[kOldReportTextChars];
  char16_t Notes[kOldReportTextChars];
  int32_t ChassisUnitNumber[kOldReportIDCapacity];
  uint32_t ChassisCommonFlags;
  uint32_t ChassisFlags;
  int32_t ChassisOffsets[kOldReportOffsetCapacity];
  char16_t ChassisOffsetsText[kOldReportTextChars];
  ReportAttribDetails ChassisAttributes;
  int32_t SpacedChassisNominalDistance;
  ReportAttribDetails SpacedChassisAttributes;
  ReportAttribDetails TracksAttributes;
  uint32_t TrackEnvelopeFlags;
  ReportAttribDetails TrackEnvelopeAttributes;
  int32_t TrackEnvelopeOffset1;
  uint32_t TrackEnvelopeOffset1Flags;
  ReportAttribDetails TrackEnvelopeOffset1Attributes;
  int32_t TrackEnvelopeOffset2;
  uint32_t TrackEnvelopeOffset2Flags;
  ReportAttribDetails TrackEnvelopeOffset2Attributes;
  int32_t BodyOutlineOMID[kOldReportIDCapacity];
  uint32_t BodyCommonFlags;
  uint32_t BodyFlags;
  int32_t BodyOffsets[kOldReportOffsetCapacity];
  char16_t BodyOffsetsText[kOldReportTextChars];
  ReportAttribDetails BodyAttributes;
  int32_t SpacedBodyNominalDistance;
  ReportAttribDetails SpacedBodyAttributes;
  ReportAttribDetails LociAttributes;
  uint32_t EnvelopeFlags;
  ReportAttribDetails EnvelopeAttributes;
  int32_t EnvelopeOffset1;
  uint32_t EnvelopeOffset1Flags;
  ReportAttribDetails EnvelopeOffset1Attributes;
  int32_t EnvelopeOffset2;
  uint32_t EnvelopeOffset2Flags;
  ReportAttribDetails EnvelopeOffset2Attributes;
  int32_t SymbolOutlineOMID[kOldReportIDCapacity];
  int32_t SymbolSize;
  uint32_t SymbolFlags;
  int32_t SymbolOffsets[kOldReportOffsetCapacity];
  char16_t SymbolOffsetsText[kOldReportTextChars];
  ReportAttribDetails SymbolAttributes;
  int32_t SpacedSymbolNominalDistance;
  ReportAttribDetails SpacedSymbolAttributes;
};

// ---- Record helpers ------------------------------------------------------------------------------

// The kind of a sub-report (its struct id); 0 for null.
int32_t SubReportKind(const SubReport_Header *subReport);
// The outline lists of kinds 506 to 511 and the envelopes of kinds 506 and 508; null for other kinds.
SubReportOutlineLists *SubReportOutlines(SubReport_Header *subReport);
const SubReportOutlineLists *SubReportOutlines(const SubReport_Header *subReport);
SubReportEnvelopes *SubReportEnvelopeDetails(SubReport_Header *subReport);
const SubReportEnvelopes *SubReportEnvelopeDetails(const SubReport_Header *subReport);
// The block's default main report (the template drawing settings' DefaultMainReportSettings); null
// without a block.
MainReport *BlockDefaultMainReport();
// Number of ids before the first 0 (at most kMaxOutlineIDs).
int32_t OutlineIDCount(const int32_t *ids);
// Makes an embedded main report empty and valid: zeroed, struct id 504, no owner list.
void InitialiseEmbeddedMainReport(MainReport *report);
// Frees the sub-reports and the three texts of a main report and leaves the record itself, empty.
// Returns 1 (also for null).
int32_t EmptyMainReport(MainReport *report);

// ---- Operations (1 for success unless said otherwise) ----------------------------------------------

// Appends a new main report to the list given by the addresses of its head and tail fields, filled by
// CopyMainReport from templateReport (the block's default main report when null; copyLayerNames counts
// only with a given template), and numbers it 1 + the largest number in the list (1 for an empty
// list); given a path, the copy is fitted to its vehicle. Returns it; null when memory runs out or the
// copy is refused (a path without a vehicle; nothing is left in the list).
// Slot 6208.
MainReport *AddMainReport(int32_t copyLayerNames, DrawingSettings *settings, PathHeader *path, void *headField,
                          void *tailField, const MainReport *templateReport);
// A new sub-report of the kind (506 to 517) appended to mainReport, its attribute records initialised;
// the shape-group type is kept for kinds 506 and 507 only. Null for another kind, a null main report
// or when memory runs out. Slot 6240.
SubReport_Header *CreateSubReport(MainReport *mainReport, int32_t kind, int32_t shapeGroupTypeID);
// A new sub-report of the template's kind and shape-group type in mainReport, copied from the template
// with its outline ids; null on failure. Slot 6384.
SubReport_Header *AddSubReport(int32_t copyLayerNames, DrawingSettings *settings, MainReport *mainReport,
                               const SubReport_Header *templateSubReport);
// Copies source into destination: -1 when the kinds differ (nothing changed) or either is null.
// The discrete offsets are rebuilt as copies, texts are copied, the outline ids of kinds 506, 507 and
// 511 only when copyOutlineIDs is set (their resolved entries are not copied). Slot 6288.
int32_t CopySubReport(int32_t copyLayerNames, int32_t copyOutlineIDs, DrawingSettings *settings,
                      SubReport_Header *destination, const SubReport_Header *source);
// Copies the report flags and both attributes; the line type and weight are matched into the settings'
// lists (null settings: the block's); the layer name is copied when asked, else cleared; LayerNumber
// becomes 0 and the record is marked for rebuilding. The owner, index and type id of the destination's
// attributes stay. -1 for null records. Slot 6248.
int32_t CopyReportAttribs(int32_t copyLayerNames, DrawingSettings *settings, ReportAttribDetails *destination,
                          const ReportAttribDetails *source);
// Sets the attribute type ids, then copies the 32-bit field, ZOrder, Flags, the layer name (when asked,
// else cleared), the eight attribute sets and the four heights. -1 for null records. Slot 6160.
int32_t CopyPathGraphics(int32_t copyLayerNames, DrawingSettings *settings, PathGraphicDetails *destination,
                         const PathGraphicDetails *source);
// Owner, attribute index 0 and 1 and the type ids 100 to 107 of the sixteen attributes. Slot 6200.
int32_t SetPathGraphicsAttribTypeFlags(PathGraphicDetails *graphics);
// Copies the report fields, then the sub-reports. Without a path: every source sub-report the
// destination does not have yet (same kind; for 506 and 507 also the same shape-group type, for 514 the
// same ObjectAttribTypeID). With a path: on a vertical-clearance path the elevation outlines (506 of
// type -4) and kinds 508 to 511 and 513, nothing else; on any other path outline sub-reports (506, 507;
// not type -4) are fitted to the vehicle's shape groups (a body, -2, also takes the detailed body
// outlines, -13, into its detailed list), service reports (514) go where a unit carries an attribute of
// their type or of a sub-type (type x 100 + n), safety boxes (515) to aircraft (vehicle type -5), every
// other kind as it is. Afterwards a sub-report with detailed outlines only has them moved into its
// ordinary list; one with both gives each list the units only the other has. -1 for null records or a
// path without a vehicle. Copying a report onto itself changes nothing.
int32_t CopyMainReport(int32_t copyLayerNames, DrawingSettings *settings, PathHeader *path, MainReport *destination,
                       const MainReport *source);
// Adds, disabled, a copy of every sub-report of the block's missing-sub-report source that the main
// report does not have (matched as in CopyMainReport; with a path only the elevation outlines, type -4,
// on a vertical-clearance path, only the others on any other path). With a path then: outline lists
// starting with -8 are emptied, the other ids resolved among the vehicle's shape groups; a sub-report
// without outlines takes every shape group of its type; one with outlines spreads the shape groups of
// its type that no sub-report lists to the sub-report named as them or to a new disabled copy; last,
// what the vehicle cannot show is freed (outline sub-reports without outlines or of the wrong kind of
// path, service reports nothing of the vehicle carries, safety boxes of vehicles that are no aircraft).
// -1 for a null report or a path without a vehicle. Slot 6272.
int32_t AddMissingSubReports(DrawingSettings *settings, PathHeader *path, MainReport *mainReport);
// Fills mainReport from an old report: number, flags and texts; a body outline (506, -2), a chassis
// (508, first outline id -7) and a symbols sub-report (509); then AddMissingSubReports (which fits the
// report to the path's vehicle when a path is given). -1 for null records. Slot 6216.
int32_t CopyOldReportToMainReport(DrawingSettings *settings, PathHeader *path, MainReport *mainReport,
                                  const ReportDetails *oldReport);
// For every sub-report of the block's default main report, the first matching preview sub-report takes
// the colours of its discrete attributes (and of its envelope attributes for 506 and 508). Slot 6280.
int32_t CopyDefaultReportColoursToInternalReport();
// Free and clear *report / *subReport (unlinked first). 1, also for null. Slots 6224 and 6232.
int32_t ReleaseMainReport(MainReport **report);
int32_t ReleaseSubReport(SubReport_Header **subReport);
// Frees what the path graphics own (layer names, cached outlines) and leaves the record. Slot 6168.
int32_t ReleasePathGraphics(PathGraphicDetails *graphics);
// Frees the outline records and the outline, and clears *outline. Slot 6144.
int32_t ReleaseShapeOutline(ShapeOutlines **outline);
// Makes a profile (511) or steering-graph (513) sub-report the path's active one (CurrentReport,
// CurrentSubReport): the first disabled one of the kind in an active main report, enabled; without
// one, a new main report from the block's default, active, with its first sub-report of the kind
// enabled and every other disabled. Then the path's report layers are made (host service). -1 for a
// null path, another kind, or when no sub-report of the kind can be had. Slot 6264.
int32_t SetActiveGraphOrProfileReport(PathHeader *path, int32_t kind);
// Frees the offsets below 1, then sorts the rest ascending without duplicates. Slot 6488.
int32_t SortSubReportDiscreteOffsetList(SubReport_Header *subReport);

// The attribute setters of the built-in defaults: line type by standard number, weight by value
// (matched in the settings' lists; null settings: the block's), colours by colour code (GetRGBColour).
// Both mark the record for rebuilding; -1 for a null record.
int32_t SetReportAttribs(DrawingSettings *settings, ReportAttribDetails *attribs, uint32_t reportFlags,
                         int32_t lineTypeNumber, int32_t lineTypeScale, int32_t lineWeight, int32_t firstColourCode,
                         int32_t secondColourCode);
int32_t SetEntityAttribs(DrawingSettings *settings, EntityAttribDetails *attrib, int32_t lineTypeNumber,
                         int32_t lineTypeScale, int32_t lineWeight, int32_t colourCode);
