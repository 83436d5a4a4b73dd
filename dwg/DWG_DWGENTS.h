/*
** Records of the engine's own drawing model, each defined once and completely here, and the
** operations on them: constructors, lookups, deep copy, attribute copy, dropping and re-linking.
**
** Records (struct id): the drawing DwgEntityDrawing (800), the opaque proxy block (801), the common
** head DwgEntity (802) and the display attributes DwgEntityAttribs (803), the undo marker DwgObject
** (809), the tables (block 810, layer 811, line type 812, font 813, view 814 with its plot settings),
** the view insert (820), the entities (insert 821, circle 830, arc 831, point 832, line 833, polyline
** 834, text 836, ellipse 837), the containers (proxy 838, hatch 839), the external entities (900-904)
** that wrap an engine record, the grip DwgEntityGrip (807) with its dimension, list and glyph, the function
** record of an external kind DwgExternalEntityFunctions (999), the display settings DwgScreenSettings
** (799) and the named host object NamedCadObject (360).
**
** Surprising on purpose:
**   - Every record starts with a StructHeader and is chained in LinkedLists through it; an entity lies in
**     exactly one list (its parent's, or the undo or redo list). A drawing owns everything through its
**     tables and undo lists.
**   - References from entities to layers, line types, fonts and blocks are plain pointers into the same
**     drawing. Really freeing a table record (DropDwgEntity) therefore clears every reference to it in
**     its drawing, so nothing is left dangling; ResetDWGAttribPointers can refill them.
**   - A copied drawing (CloneDwgDrawing) has no tables, so its current layer, line type and font are
**     left null rather than pointing into the source drawing.
**   - The polyline entity embeds its sPLine as a plain value: dropping the entity releases the vertices.
**   - "long" of the interfaces is int32_t and texts are UTF-16 (char16_t).
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"

#include <cstddef>
#include <cstdint>

struct DwgEntityDrawing;
struct DrawingSettings;
struct DwgEntityBlock;
struct DwgEntityBlockInsert;
struct DwgEntityFont;
struct DwgLayer;
struct DwgLineType;
struct DwgExternalEntity;
struct DwgEntityGripList;
struct DoFuncData;
struct ScalingUnitDetails;
struct sChar;
struct sMatrix;

// The common head of every drawing-model record (struct id 802 names it; never allocated alone).
struct DwgEntity {
  StructHeader Header;
  uint16_t UndoTag;              // (undo command number << 2) | action on undo records; 0 on live ones
  uint16_t UsedFlag;             // the "used" mark; on undo records the id of the command that made them
  DwgEntity *UndoTarget;         // on undo records, the live record they stand for
  DwgEntityDrawing *Drawing;     // the drawing the record belongs to (a drawing points to itself)
  DwgEntity *Parent;             // the container whose entity list holds the record; null for tables
};
static_assert(sizeof(DwgEntity) == 96, "DwgEntity head is 96 bytes");

// Display attributes of an entity (struct id 803 names them; part of every entity).
struct DwgEntityAttribs {
  uint16_t ReactorID;       // the number by which the stream form refers to the entity
  uint16_t ImportedData;    // non-zero for an entity from an imported drawing
  uint16_t ColourMode;      // 0 explicit, 1 BYBLOCK, 2 BYLAYER
  uint16_t LineTypeMode;    // as ColourMode
  uint16_t LineWeightMode;  // as ColourMode
  DwgLayer *Layer;
  uint32_t RGB;             // explicit colour 0x00BBGGRR
  DwgLineType *LineType;
  uint16_t LineWeight;      // explicit host line weight
  float LineTypeScale;      // 1.0 normally
};
static_assert(sizeof(DwgEntityAttribs) == 48, "DwgEntityAttribs is 48 bytes");

// Attribute modes.
enum DwgAttribMode : uint16_t { DWGMODE_Explicit = 0, DWGMODE_ByBlock = 1, DWGMODE_ByLayer = 2 };

// What every table record (block, layer, line type, font) carries after the head.
struct DwgTableAttribs {
  uint16_t LoadedID;      // number by which references are resolved while reading or merging; 0 none
  uint16_t ImportedData;  // non-zero for a record from an imported drawing
  DwgEntity *Counterpart; // transient: the record's counterpart in the target of a copy or merge
};

// ---- Grips -------------------------------------------------------------------------------------------

// One dynamic dimension of a grip.
struct DwgEntityGripDimension {
  uint32_t DimensionID;  // chosen by the owner kind; never 0 in a used slot
  uint32_t Kind;         // 0 free, 1 angle, 3 circle radius, 4 offset, 5 line offset
  sPoint Point;          // base point or centre
  double Angle;          // radians: reference direction, or the direction of the measured line
  double Lower;          // angle kind: lower bound relative to the reference
  double Upper;          // angle kind: upper bound
  uint32_t Flags;        // stored for the angle kind
  double Value;          // angle kind: a factor; offset kinds: the offset
};

constexpr int32_t kDwgGripDimensionSlots = 10;

// One grip of an entity (struct id 807).
struct DwgEntityGrip {
  StructHeader Header;     // its links chain the grips of one list
  DwgEntity *Owner;        // the drawing-model entity (or external entity) the grip belongs to; may be null
  void *SourceObject;      // an engine record the grip edit compares
  uint32_t GripType;       // the owner kind's grip code
  uint32_t GripIndex;      // the owner kind's sub-number
  sPoint Point;            // grip location in drawing units
  int32_t Selected;        // written only by the picking
  int32_t Shown;           // 1 on the first grip at each position
  int32_t TooltipTextID;   // built-in text id; 0 text used unchanged; negated once the tooltip is built
  sChar *Tooltip;          // owned by the grip
  sPoint AnchorPoint;
  int32_t AnchorKind;      // 0 none; else a rubber band is drawn from the grip to the anchor
  int32_t Reserved;        // -1 when made, copied by clones; not read
  int32_t GlyphKind;       // -7..7
  double GlyphAngle;       // radians
  DwgEntityGripDimension Dimensions[kDwgGripDimensionSlots];
  int32_t Colour;          // 0x00BBGGRR above 0 overrides the colour the grip is drawn in; 0 none
};

// The grips of one entity and a flag set whenever the content changes.
struct DwgEntityGripList {
  LinkedList Grips;
  int32_t Changed;
};

// The outline polylines drawn for a grip: nine slots laid out as the polyline entity, of which only the
// polyline is used. The glyph builder fills at most the first three; drawing and dropping walk the first
// eight. A plain value, made zeroed ({}) on the caller's stack and released with DropDwgEntityGripGlyph.
constexpr int32_t kDwgGripGlyphSlots = 9;
constexpr int32_t kDwgGripGlyphDrawnSlots = 8;

// ---- Tables ------------------------------------------------------------------------------------------

// Opaque data the model does not interpret, kept to be written back unchanged (struct id 801). The
// bytes follow the record (DwgProxyBlockData).
struct DwgEntityProxyBlock {
  DwgEntity Entity;
  uint32_t ByteCount;
  int32_t DataType;  // the block type it was stored under in a drawing-model file
};
inline uint8_t *DwgProxyBlockData(DwgEntityProxyBlock *block) {
  return reinterpret_cast<uint8_t *>(block) + sizeof(DwgEntityProxyBlock);
}

// A block (struct id 810).
struct DwgEntityBlock {
  DwgEntity Entity;
  DwgTableAttribs Table;
  sChar *BlockName;
  sChar *XrefPath;      // path of an externally referenced drawing
  sChar *Description;
  sPoint OriginPoint;   // base point
  LinkedList Entities;
};

// Layer flag bits.
enum DwgLayerFlag : uint32_t {
  DWGLAYER_On = 1,
  DWGLAYER_Frozen = 2,
  DWGLAYER_Locked = 4,
  DWGLAYER_Plotted = 8,
};

// A layer (struct id 811).
struct DwgLayer {
  DwgEntity Entity;
  DwgTableAttribs Table;
  sChar *LayerName;
  uint32_t Flags;          // DwgLayerFlag bits; new layers 9
  uint32_t StandardFlags;  // the DXF table flags as read
  uint32_t RGB;
  uint16_t LineWeight;
  DwgLineType *LineType;
};

constexpr int32_t kDwgLineTypeMaxElements = 10;

// A line type (struct id 812).
struct DwgLineType {
  DwgEntity Entity;
  DwgTableAttribs Table;
  sChar *LineTypeName;
  sChar *Description;
  float PatternLength;  // sum of the absolute element lengths
  uint32_t StandardFlags;
  uint32_t AlignmentCode;
  uint32_t NumElements;  // at most 10
  float SubLength[kDwgLineTypeMaxElements];  // positive dash, negative gap, 0 dot
};

// A text style (struct id 813).
struct DwgEntityFont {
  DwgEntity Entity;
  DwgTableAttribs Table;
  sChar *FontName;  // the style name
  sChar *VendrakFontFileName;
  sChar *VendrakBigFontFileName;
  sChar *Font;      // the font face
  uint32_t StandardFlags;
  uint32_t Bold;
  uint32_t Italic;
  uint32_t UpsideDown;
  uint32_t Backwards;
  uint32_t VendrakExtendedDataFlags;
  double ObliqueAngle;
  double FixedHeight;
  double WidthFactor;
  // Text metrics filled and read only by the host's text-measuring service.
  uint32_t MetricsValid;
  double Metrics[8];
};

// Plot settings of a view (part of DwgEntityView).
struct DwgEntityPlotSettings {
  int32_t PlotMode;
  int32_t PaperMode;
  int32_t PageBorder;
  int32_t PlotScale;
  int32_t PlotLimitsSet;
  double PlotLimitsMinX;
  double PlotLimitsMaxX;
  double PlotLimitsMinY;
  double PlotLimitsMaxY;
  int32_t TitleFlags;  // new views 2043
  int32_t Date;        // 0 none, -1 today, -2 the drawing's file date, else a packed date; new views -2
  sChar *TitleLine1;
  sChar *TitleLine2;
  sChar *TitleLine3;
  sChar *ClientLine1;
  sChar *ClientLine2;
  sChar *DrawingNo;
  sChar *PreparedBy;
  sChar *CheckedBy;
  sChar *Notes;
};

// One entry of a view's zoom history.
struct DwgZoomHistoryEntry {
  double ViewCenterX;
  double ViewCenterY;
  double ViewCenterZ;
  double ViewHeight;
  double ViewTwist;
};

constexpr int32_t kDwgZoomHistoryEntries = 25;

// A view (struct id 814). The world view's entity list is the drawing's model space.
struct DwgEntityView {
  DwgEntity Entity;
  sChar *ViewName;
  sPoint ViewCenter;
  double ViewHeight;
  double ViewTwist;
  double ViewWidth;  // only the DXF view port record writes and reads it
  uint32_t ObjectSnapModes;
  uint32_t OrthoEnabled;
  uint32_t ShowTabletPoints;
  uint32_t SnapEnabled;
  sPoint SnapBase;
  double SnapSpacingX;
  double SnapSpacingY;
  uint32_t GridEnabled;
  sPoint GridBase;
  double GridSpacingX;
  double GridSpacingY;
  double LimitsMinX;
  double LimitsMaxX;
  double LimitsMinY;
  double LimitsMaxY;
  DwgEntityBlock *ShownBlock;  // null for a view with its own entities
  LinkedList Entities;
  DwgEntityPlotSettings PlotSettings;
  DwgZoomHistoryEntry ZoomHistory[kDwgZoomHistoryEntries];
  int32_t ZoomHistoryCount;     // valid entries
  int32_t ZoomHistoryPosition;  // the current entry
  double DisplayScale;          // used by view walkers given no scale
  DwgEntityGripList Grips;
  DwgEntityGripList SecondGrips;
  sChar *Text;                  // freed with the view; nothing else uses it
  LinkedList SecondEntities;    // freed with the view; nothing else uses it
};

// The drawing (struct id 800).
struct DwgEntityDrawing {
  DwgEntity Entity;
  int32_t Changed;                   // set by every undo save, undo and redo
  uint32_t FileDate;                 // packed date
  DwgEntityAttribs Current;          // copied into every new entity
  DwgEntityFont *CurrentFont;        // the font of new texts
  ScalingUnitDetails *DrawingUnits;  // the drawing's length unit, a member of the block's units list
  double UnitsPerDrawingUnit;
  float LineTypeScaleFactor;
  int32_t AllowEditingOfImportedData;
  int32_t AllowSelectionOfImportedData;
  int32_t DrawImportedDataInSingleColour;
  int32_t DontDrawLineWeights;
  int32_t ExportOnlyNonImportedData;
  int32_t DXFOutDecimalPlaces;
  int32_t DXFFormat;                 // 0 plain, 1 "VD1014", 2 and above "VD1015"
  int32_t NewLayerColourPen;         // host colour index of the last new layer (cycles 1..15)
  int32_t AutoRepeatCreateCmds;
  int32_t ReuseLastPoint;
  double LastTextHeight;
  double LastTextAngle;
  double PointSize;
  int32_t PointSymbol;
  int32_t DisplaySettings[8];        // further display settings, copied as they stand
  // The settings end here; what follows is never copied between drawings.
  uint16_t UndoCommandNumber;
  uint16_t UndoCommandID;
  LinkedList UndoList;
  LinkedList RedoList;
  LinkedList LineTypes;
  LinkedList Layers;
  LinkedList Fonts;
  LinkedList Views;
  LinkedList Blocks;
  LinkedList ProxyBlocks;
  // The one reference the drawing itself holds on the settings record keyed by it, or null. Paths and
  // others keyed by the drawing hold their own, so a record may exist while the drawing holds none.
  DrawingSettings *Settings;
};

// The undo marker of an added record (struct id 809): the head alone.
struct DwgObject {
  DwgEntity Entity;
};

// ---- Entities ----------------------------------------------------------------------------------------

// A view insert (struct id 820): never made by the model, only dropped.
struct DwgEntityViewInsert {
  DwgEntity Entity;
  sChar *Text1;
  sChar *Text2;
};

// A block insert (struct id 821).
struct DwgEntityBlockInsert {
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  DwgEntityBlockInsert *OuterInsert;  // set by callers resolving nested inserts; never copied
  uint16_t LoadedBlockID;             // LoadedID of the block while the block pointer is unresolved
  sChar *BlockName;
  DwgEntityBlock *Block;
  sPoint InsertPoint;
  double ScaleX;
  double ScaleY;
  double ScaleZ;
  double RotationAngleXY;  // radians
};

struct DwgEntityCircle {  // 830
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPoint Center;
  double Radius;
};

struct DwgEntityArc {  // 831; anticlockwise from start to end, radians
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPoint Center;
  double Radius;
  double StartAngle;
  double EndAngle;
};

struct DwgEntityPoint {  // 832
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPoint Center;
};

struct DwgEntityLine {  // 833
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPoint StartPt;
  sPoint EndPt;
};

// A polyline entity (struct id 834).
struct DwgEntityPLine {
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPLine PLine;
  double MinX;  // plan extents, filled by the drawing model's extents pass
  double MinY;
  double MaxX;
  double MaxY;
};
static_assert(offsetof(DwgEntityPLine, Attribs) == 96);
static_assert(offsetof(DwgEntityPLine, PLine) == 144);
static_assert(offsetof(DwgEntityPLine, MinX) == 192);
static_assert(sizeof(DwgEntityPLine) == 224, "DwgEntityPLine is 224 bytes");

// The outline of a grip (see kDwgGripGlyphSlots).
struct DwgEntityGripGlyph {
  DwgEntityPLine Slots[kDwgGripGlyphSlots];
};

struct DwgEntityText {  // 836
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  DwgEntityFont *Font;
  sChar *Text;  // may hold control codes
  sPoint InsertPoint;
  sPoint JustificationPoint;
  double Angle;
  double Height;
  double WidthFactor;
  uint32_t UpsideDown;
  uint32_t Backwards;
  double ObliqueAngle;
  uint32_t StandardFlags;
  uint32_t VerticalAlignment;
  uint32_t HorizontalAlignment;
};

struct DwgEntityEllipse {  // 837
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  sPoint Center;
  sPoint MajorAxisEndPt;  // absolute end point of the major axis
  double MinorToMajorAxisRatio;
  double StartAngle;
  double EndAngle;
};

// The containers proxy (838) and hatch (839): no layer, colour or line type of their own.
struct DwgEntityContainer {
  DwgEntity Entity;
  uint16_t ReactorID;
  uint16_t ImportedData;
  LinkedList Entities;
};
using DwgEntityProxy = DwgEntityContainer;
using DwgEntityHatch = DwgEntityContainer;

// An engine object in the model (struct id 900-904, the kind's entity type). It owns the engine record.
struct DwgExternalEntity {
  DwgEntity Entity;
  DwgEntityAttribs Attribs;
  void *MelbrinCadEntity;  // PathHeader, parking row, airport stand or junction
};

// ---- External kinds ----------------------------------------------------------------------------------

typedef int32_t (*DoFuncCallback)(DoFuncData *context);

// The handlers an engine module registers for its external kind (struct id 999). A null handler means
// the operation does not apply to the kind. "record" is the wrapped engine record.
struct DwgExternalEntityFunctions {
  StructHeader Header;
  uint32_t EntityType;      // struct id of the kind's DwgExternalEntity (900-904)
  uint32_t DataStructID;    // struct id of the kind's engine record
  uint32_t TypeNameTextID;  // built-in text of the kind's display name
  int32_t (*Drop)(DwgExternalEntity *entity);
  // flag 0 or 1234: a plain copy; any other non-zero: a copy for editing
  int32_t (*Clone)(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag);
  int32_t (*DrawWithCallback)(void *context, void *secondContext, DwgExternalEntity *entity,
                              DoFuncCallback callback);
  int32_t (*DrawExtents)(DwgExternalEntity *entity, double *minX, double *minY, double *maxX, double *maxY,
                         DoFuncCallback callback);
  int32_t (*DrawAtPoint)(DwgExternalEntity *entity, sPoint *point, double value1, double value2, void *value3,
                         void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                         void *value8, void *value9, void *value10, void *context);
  int32_t (*DrawInView)(DwgExternalEntity *entity, DwgEntityView *view, sPoint *point, double scale,
                        uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2,
                        void *context);
  int32_t (*DrawWithContext)(DwgExternalEntity *entity, void *context, DoFuncCallback callback);
  int32_t (*DrawWithParent)(DwgExternalEntity *entity, DoFuncCallback callback);
  int32_t (*Explode)(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback);
  int32_t (*BuildLayerName)(void *record, void *selector, char16_t *name, int32_t zero);
  int32_t (*BeginQuit)(int32_t zero);
  int32_t (*List)(void *record);
  int32_t (*NotifyChange)(void *record, int32_t action);  // 1 added, 2 modified, 3 deleted
  int32_t (*IsControlledBy)(void *record, void *link);
  int32_t (*UpdateFromController)(void *controller, void *controlled, void *link, int32_t flag);
  int32_t (*GetBasePoint)(void *record, sPoint *point);
  int32_t (*Transform)(void *record, sMatrix *matrix);
  int32_t (*DefineGrips)(void *record, double gripSize, DwgEntityGripList *grips);
  int32_t (*MoveGrip)(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *result);
  int32_t (*GripEditFinished)(void *record, uint8_t flag);
  int32_t (*GripEditStopped)(int32_t zero);
  int32_t (*UpdateInfoDialogs)(void *record);
  int32_t (*JunctionExtra)();
  int32_t (*DrawingOpened)(void *settings, const char16_t *drawingFile);
  int32_t (*DrawingToBeDestroyed)(void *settings, const char16_t *drawingFile);
  int32_t (*DrawingSaved)(void *settings, const char16_t *file);
  int32_t (*DrawingSavedAs)(void *settings, const char16_t *file);
};

// ---- Module settings and named host objects ----------------------------------------------------------

constexpr int32_t kDwgScreenSettingsCount = 26;

// The drawing model's display settings (struct id 799), one record held at block offset 66768.
// Setting 1 is the display level given to view walkers, 13 the colour of imported data drawn in one
// colour, 22 a grip size in hundredths; nothing reads the others.
struct DwgScreenSettings {
  StructHeader Header;
  uint32_t Settings[kDwgScreenSettingsCount];
};

// An entry of the host modules' lists of named host objects (struct id 360).
struct NamedCadObject {
  StructHeader Header;
  sChar *Name;
  CADObjectIdentifier ObjectID;
};

// ---- Constructors ------------------------------------------------------------------------------------
// Results are records or null (allocation failure, or a null argument where one is needed).

// A new drawing. withDefaults non-zero first makes the world view, CONTINUOUS current, layer "0" current,
// font "Arial" current and the standard line types; then the defaults of every drawing.
DwgEntityDrawing *NewDwgDrawing(int32_t withDefaults);
// Table records, appended to the end of the drawing's table of their kind.
DwgEntityBlock *NewDwgBlock(DwgEntityDrawing *drawing);
DwgEntityProxyBlock *NewDwgProxyBlock(DwgEntityDrawing *drawing, uint32_t dataBytes);
DwgLayer *NewDwgLayer(DwgEntityDrawing *drawing);
DwgLineType *NewDwgLineType(DwgEntityDrawing *drawing);
DwgEntityFont *NewDwgFont(DwgEntityDrawing *drawing);
DwgEntityView *NewDwgView(DwgEntityDrawing *drawing);
// Entities, appended to the parent's entity list (a parent without one keeps them in no list), with the
// drawing's current attributes.
DwgEntityBlockInsert *NewDwgBlockInsert(DwgEntity *parent);
DwgEntityCircle *NewDwgCircle(DwgEntity *parent);
DwgEntityArc *NewDwgArc(DwgEntity *parent);
DwgEntityPoint *NewDwgPoint(DwgEntity *parent);
DwgEntityLine *NewDwgLine(DwgEntity *parent);
DwgEntityPLine *NewDwgPLine(DwgEntity *parent);
DwgEntityText *NewDwgText(DwgEntity *parent);
DwgEntityEllipse *NewDwgEllipse(DwgEntity *parent);
DwgEntityHatch *NewDwgHatch(DwgEntity *parent);
DwgEntityProxy *NewDwgProxy(DwgEntity *parent);
DwgExternalEntity *NewDwgExternalEntity(DwgEntity *parent, uint16_t entityType);
// Layer "0", made (white, CONTINUOUS) when missing.
DwgLayer *CheckDwgDefaultLayer(DwgEntityDrawing *drawing);
// Font "Arial", made when missing.
DwgEntityFont *CheckDwgDefaultFont(DwgEntityDrawing *drawing);
// Appends an entity to the end of its Parent's entity list; nothing without one.
void AddDwgEntityToParent(DwgEntity *entity);

// ---- Lookups (first match in table order, names compared case-insensitively) -----------------------
DwgEntityBlock *FindDwgBlock(DwgEntityDrawing *drawing, const char16_t *name);
DwgLayer *FindDwgLayer(DwgEntityDrawing *drawing, const char16_t *name);
DwgLineType *FindDwgLineType(DwgEntityDrawing *drawing, const char16_t *name);
DwgEntityFont *FindDwgFont(DwgEntityDrawing *drawing, const char16_t *name);
DwgEntityView *FindDwgView(DwgEntityDrawing *drawing, const char16_t *name);
// The view "**WORLD**", made when missing.
DwgEntityView *WorldViewPtr(DwgEntityDrawing *drawing);
// The entity list of a block, view, proxy or hatch; null for other kinds and null.
LinkedList *DwgEntityList(DwgEntity *record);
DwgEntity *GetFirstSubDwgEntity(DwgEntity *record);
// The first entity of the view's shown block when it has one, else of its own list.
DwgEntity *GetViewFirstEntity(DwgEntityView *view);
// The attributes of an entity kind that has them (821-837 and the external kinds); null otherwise.
DwgEntityAttribs *DwgEntityAttribsOf(DwgEntity *record);
// 1 for the external kinds (any struct id the model does not define itself).
bool IsDwgExternalEntity(const DwgEntity *record);

// ---- Copy --------------------------------------------------------------------------------------------
// A deep copy of source into drawing (tables) or parent (entities); null when nothing can be made.
DwgEntity *CloneDrawingEntity(DwgEntityDrawing *drawing, DwgEntity *parent, DwgEntity *source, int32_t flag);
// A new drawing with the source's settings and no tables; its current layer, line type and font stay
// null. A null source gives a drawing with defaults.
DwgEntityDrawing *CloneDwgDrawing(DwgEntityDrawing *source);
int32_t CopyDrawingEntityData(DwgEntity *target, DwgEntity *source, int32_t flag);
int32_t CopyDwgEntityPlotSettings(DwgEntityPlotSettings *target, const DwgEntityPlotSettings *source);
int32_t CopyDwgEntityAttribs(DwgEntityDrawing *targetDrawing, DwgEntityAttribs *target,
                             DwgEntityDrawing *sourceDrawing, const DwgEntityAttribs *source);

// ---- Drop --------------------------------------------------------------------------------------------
// Frees a record with what it owns, unlinked from its list. A block, layer, line type or font is first
// cleared from every reference to it in its drawing. 1, also for null.
int32_t DropDwgEntity(DwgEntity *entity);
// Frees everything the drawing holds (undo, redo, views, blocks, line types, layers, fonts, proxy blocks).
int32_t DropDwgDrawingData(DwgEntityDrawing *drawing);
// Frees the drawing and its data, gives back the settings reference the drawing holds (none when it
// took none), clears *drawing.
int32_t DropDwgDrawing(DwgEntityDrawing **drawing);

// ---- Repair and notification -------------------------------------------------------------------------
// Refills missing current records, layer line types, entity layers, line types, text fonts and insert
// blocks (by LoadedBlockID, else by name).
int32_t ResetDWGAttribPointers(DwgEntityDrawing *drawing);
// The kind's UpdateInfoDialogs with the wrapped record, for an external entity whose kind has one.
int32_t DwgEntityUpdateInfoDialogs(DwgEntity *entity);

// ---- Kinds -------------------------------------------------------------------------------------------

// True for a table record (block, layer, line type, font, view: struct ids 810 to 814).
bool IsDwgTableRecord(const void *record);

// ---- Arcs --------------------------------------------------------------------------------------------

// The points of an arc at its start, middle (ClockWiseMidAngle) and end angles; any output may be null.
void DwgArcPoints(const DwgEntityArc *arc, sPoint *start, sPoint *middle, sPoint *end);
// Gives the arc the circle through start, middle and end, its start angle the direction to start and
// its end angle the direction to end, the two exchanged when middle does not lie in the anticlockwise
// sweep from start to end: the arc keeps passing through its (moved) middle point, also after a mirror.
// False, with the arc unchanged, when the three points lie on one line or coincide.
bool SetDwgArcFromThreePoints(DwgEntityArc *arc, const sPoint *start, const sPoint *middle, const sPoint *end);

// ---- Extents -----------------------------------------------------------------------------------------
// A box is four doubles: minimum x, minimum y, maximum x, maximum y (plan). An empty box being filled
// is (1e39, 1e39, -1e39, -1e39); a result without content is (0, 0, 0, 0).

// The caller context (DoFuncData::CallbackData) of an external kind's DrawExtents walk: the entity's
// drawing (whose current font measures texts) and the box DwgEntityExtentsCallback widens.
struct DwgExtentsContext {
  DwgEntityDrawing *Drawing;
  double *MinX;
  double *MinY;
  double *MaxX;
  double *MaxY;
};

// Nested inserts are followed this deep; deeper levels add nothing.
constexpr int32_t kDwgExtentsDepth = 64;

// The extents of the block's entity list (all zero when it is empty). A null block leaves the outputs
// untouched. Returns 1.
int32_t CalcBlockExtents(DwgEntityBlock *block, double *minX, double *minY, double *maxX, double *maxY);
// The same for the list GetViewFirstEntity gives (the shown block's, else the view's own).
int32_t CalcViewExtents(DwgEntityView *view, double *minX, double *minY, double *maxX, double *maxY);
// Recomputes the polyline's stored extents (arcs of bulged segments included, the closing one too);
// nothing without vertices. Returns 1.
int32_t CalcDwgPLineExtents(DwgEntityPLine *polyline);
// The extents of the list from first on, inserts followed depth levels deep; frozen layers, table
// records and containers add nothing. 1 when something was added, else 0 with the box all zero.
int32_t CalcDwgEntityListExtents(DwgEntity *first, int32_t depth, double *minX, double *minY, double *maxX,
                                 double *maxY);
// Widens the box by the arc from startAngle anticlockwise to endAngle (radians).
void AddArcExtents(const sPoint *centre, double radius, double startAngle, double endAngle, double *minX,
                   double *minY, double *maxX, double *maxY);
// Widens the box by a text measured by the host's text service (CalcTextLocalExtents) in the font:
// nothing for an empty text, a missing font or a font without valid metrics.
void AddTextExtents(DwgEntityFont *font, const sPoint *insertPoint, double height, double angle,
                    const char16_t *text, double *minX, double *minY, double *maxX, double *maxY);
// The callback of DrawExtents walks: widens the DwgExtentsContext box by the current primitive (arcs,
// arc segments with their chord ends, circles, texts, polyline vertices), clears the kind. Returns 1.
int32_t DwgEntityExtentsCallback(DoFuncData *context);

// ---- Listing and text control codes ------------------------------------------------------------------

// Room of the name buffer of DwgEntityNameFromStructID (249 characters and the end).
constexpr int32_t kDwgEntityNameChars = 250;
// Room of the result of ExpandDwgTextControlCodes; the text is cut to 4095 characters first.
constexpr int32_t kDwgExpandedTextChars = 4096;

// The display name of a struct id ("Circle", a registered kind's name, else "Unknown {id}") written into
// name (kDwgEntityNameChars). Returns name.
char16_t *DwgEntityNameFromStructID(int32_t structId, char16_t *name);
// The same for a record's struct id.
char16_t *DwgEntityNameFromEntity(const void *record, char16_t *name);
// Writes the listing of one entity to the host text channel, a line per call, each cut to 99 characters,
// ending with an empty line. Returns 1 (nothing for null).
int32_t ListDwgEntity(DwgEntity *entity);
// The layer, line type, line-type scale and colour lines of an entity.
int32_t ListDwgEntityAttribs(DwgEntity *entity);
// Expands the control codes %%c (U+00D8), %%d (U+00B0), %%p (U+00B1), %%o and %%u (dropped), %%nnn (the
// character of that code, nothing for 0) and %%x (x itself) into result (kDwgExpandedTextChars); any
// character of 256 or more becomes 127. Returns result.
char16_t *ExpandDwgTextControlCodes(const char16_t *text, char16_t *result);
