/*
** Drawing settings: one DrawingSettings record (struct id 500) per host drawing that holds engine
** objects, found by its drawing database (the key), shared by reference count and freed with everything
** it owns when the last reference goes. A drawing that is an external reference of another holds one
** reference on its parent drawing's record. Also owns ParkingLayoutZone (struct id 1262), the zones of a
** drawing's parking layouts, because the settings record keeps, copies and frees them, and the copy and
** comparison of model settings (the settings fields of a PathModel). Also owns the script commands
** (ScriptCommandDetails, 210) and the animations of a drawing: Animation (420) with its commands (421)
** and paths (422), each path with its delays (423) and sub-reports (424), and the views AnimationView
** (426); the stored members and the run-time members the animation player keeps in them.
**
** The layout is a binary contract: the block embeds the template record at offset 53264 (13,376 bytes)
** and its default main report must sit at block offset 64688. Fields that other subsystems keep in the
** record live in reserved ranges, so the layout never moves when they are named. The embedded default
** path graphics keep the 4,096-byte range reserved for them.
**
** Lengths are internal units (micrometres) unless a field says otherwise.
*/
#pragma once
#include "clay/CLAY_REPORTS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct BoardingBridgeDefinition;
struct BoardingBridgeLibraryFile;
struct PathPoint;
struct LibraryFileDetails;
struct LibraryStandardFile;
struct ParkingLayoutStandardFile;
struct ScalingUnitDetails;
struct sChar;

// STRUCTID_CachedSurfaceEdge: a surface that an object of the drawing stands on, with the edge
// polyline kept of it. modified is set when the host reports the surface changed; reactorAttached once
// the host reactors watch it (also when the surface could not be opened for that).
struct CachedSurfaceEdge {
  StructHeader Header;
  CADObjectIdentifier SurfaceID;
  sPLine Edge;
  uint8_t Modified;
  uint8_t ReactorAttached;
};

// Bytes of the range that holds the embedded default path graphics.
constexpr size_t kDefaultPathGraphicSettingsBytes = 4096;

constexpr int32_t kDrawingSettingsTextChars = 250;
constexpr int32_t kDrawingSettingsLayerNameChars = 255;
constexpr int32_t kScriptFileNameChars = 260;

// STRUCTID_ParkingLayoutZone: a zone of the drawing's parking layouts.
struct ParkingLayoutZone {
  StructHeader Header;
  uint32_t ID;
  sChar *Name;
};
static_assert(sizeof(ParkingLayoutZone) == 80);

// Room of the fixed-size texts of script commands and animations (the terminator included).
constexpr int32_t kAnimationTextChars = 256;
// Outline ids of an animation sub-report: at most 501 values and the terminating 0.
constexpr int32_t kAnimationOutlineIDs = 501;

// STRUCTID_ScriptCommandDetails: one stored script command.
struct ScriptCommandDetails {
  StructHeader Header;
  char16_t Command[kAnimationTextChars];
};

// STRUCTID_AnimationCommand: a command placed on the animation's time line.
struct AnimationCommand {
  StructHeader Header;
  int32_t ObjectID;
  int32_t PositionX;
  int32_t PositionY;
  int32_t Width;   // micrometres
  int32_t Height;  // micrometres
  double Time;
  int32_t Type;
  char16_t Command[kAnimationTextChars];
  double PauseTime;
};

// STRUCTID_AnimationDelay: a pause of an animated path at a distance along it.
struct AnimationDelay {
  StructHeader Header;
  double Distance;   // drawing units along the path
  double DelayTime;  // seconds
};

// STRUCTID_AnimationSubReport: how one sub-report of the path is shown while animating.
struct AnimationSubReport {
  StructHeader Header;
  int32_t SubReportType;  // struct id of the sub-report kind (508 the chassis)
  int32_t Enabled;
  int32_t Colour;         // 0x00BBGGRR
  int32_t OutlineOMID[kAnimationOutlineIDs + 1];  // ended by 0
};

// STRUCTID_AnimationPath: one animated path of an animation.
struct AnimationPath {
  StructHeader Header;
  int32_t ID;        // within the animation
  int32_t PathID;    // the unique number of the path record
  PathHeader *Path;  // the path record of PathID in the drawing (not owned); null when unlinked
  char16_t PathTitle[kAnimationTextChars];
  char16_t VehicleSideText[kAnimationTextChars];  // written along the sides of long bodies
  double HiddenDistanceAtStartOfPath;  // drawing units
  double HiddenDistanceAtEndOfPath;
  double AnimationStartDelay;          // seconds
  int32_t AnimationFlags;              // 32 look along the path, 64 mirror reversing, 128 show the driver's unit ...
  LinkedList AnimationDelays;          // AnimationDelay records
  LinkedList AnimationSubReports;      // AnimationSubReport records
  // Run time of the player (never stored).
  PathPoint *CurrentPoint;             // the frame's position on the path
  PathPoint *ShownPoint;               // the point last given to the elevation calculation
  LinkedList InsertedObjects;          // block references in the host drawing (records own nothing)
  LinkedList ChangedLayers;            // layers switched off for this path (records own nothing)
  int32_t LastHideDriversUnit;
  int32_t LastAnimation3DBlocks;
  int32_t LastRecording;
  int16_t Rebuild;                     // set to force the references to be built again
};

// STRUCTID_Animation: an animation set up in the drawing.
struct Animation {
  StructHeader Header;
  char16_t Title[kAnimationTextChars];
  int32_t CurrentIDCounter;  // the last id given to a path of the animation
  int32_t AnimateIn3D;
  LinkedList AnimationCommands;  // AnimationCommand records
  LinkedList AnimationPaths;     // AnimationPath records
};

// STRUCTID_AnimationView: a named view in which animations are watched.
struct AnimationView {
  StructHeader Header;
  int32_t ID;     // 1, 2, 3 ... named views; -1 the base view; -2 the default view
  sChar *Name;    // owned
  int32_t Flags;  // 1 perspective, 2 back clipping, 4 front clipping, 8 front clipping at the eye
  int32_t ImageStyle;
  sPoint Camera;
  sPoint Target;
  sPoint ViewDir;  // from the target towards the camera
  double FrontClipDistance;
  double BackClipDistance;
  double LensLength;  // millimetres
  double ViewHeight;  // drawing units
  double ViewWidth;
  double ViewTwist;   // radians
  // Set by the cameras, never stored.
  sPoint BottomLeftOffset;
  sPoint UpVector;
  double FurtherValue;
};

// STRUCTID_DrawingSettings.
struct DrawingSettings {
  StructHeader Header;
  uint32_t CreationStamp;  // processor-clock count (clock) when allocated
  int32_t Pinned;          // while not 0 the record is never freed, whatever its count
  uint32_t SurfaceFlags;   // flags of the design surface
  CADObjectIdentifier SurfaceCADObjectID;    // the design surface
  sChar *SurfaceName;
  CADObjectIdentifier EGSurfaceCADObjectID;  // the existing-ground surface
  sChar *EGSurfaceName;
  int32_t UsedCounter;  // references held
  uint8_t Released;     // set when freeing begins; such a record is left alone by ReleaseDrawingSettings
  uint8_t Detached;     // its drawing went away (DwgDatabase cleared); lookups skip it
  void *DwgDatabase;          // the key: the host drawing database
  void *ParentDwgDatabase;    // key of the parent drawing; DwgDatabase for a drawing in its own right
  DrawingSettings *ParentSettings;  // the parent drawing's record (or the current drawing's); one reference held
  VersionDataBlock VersionData;   // the host and versions that last saved the settings
  LinkedList EntityList;          // the drawing's engine objects (MelbrinCadEntity records)
  LinkedList ParkingLayoutZones;  // ParkingLayoutZone records
  char16_t ProjectTitle[kDrawingSettingsTextChars];
  char16_t ProjectNotes[kDrawingSettingsTextChars];
  int32_t UseHostDrawingSettings;
  ScalingUnitDetails *DrawingUnits;  // unit of the drawing (the block's units list; not owned)
  double UnitsPerDrawingUnit;        // internal units per drawing unit
  double DrawingUnitsPerMasterUnit;
  int32_t DrivingConvention;         // side of the road driven on
  // Units for showing library values and for reports (the block's units list; not owned).
  ScalingUnitDetails *LibraryUnits;
  ScalingUnitDetails *LibraryAngularUnits;
  ScalingUnitDetails *LibrarySpeedUnits;
  ScalingUnitDetails *LibraryTimeUnits;
  ScalingUnitDetails *LibraryFifthUnits;
  ScalingUnitDetails *ReportingUnits;
  ScalingUnitDetails *ReportingAngularUnits;
  ScalingUnitDetails *ReportingSpeedUnits;
  ScalingUnitDetails *ReportingTimeUnits;
  ScalingUnitDetails *ReportingFifthUnits;
  int32_t PlotConstructionLines;
  int32_t AutoCheckScale;
  int32_t PromptScale;
  int32_t SkipScaleChecks;
  int32_t LevelNumber;
  int32_t LayeringConvention;
  int32_t LayeringPromptMode;
  char16_t MelbrinPathBaseLayerName[kDrawingSettingsLayerNameChars];  // base of the layer names of paths
  char16_t AnimationLayerName[kDrawingSettingsLayerNameChars];
  int32_t VehicleLabelHeight;
  int32_t PathLabelHeight;
  // The layer-prefix switch and its prefix: while on, every parking layer name is the prefix, "|" and
  // the element's own name.
  int32_t UseLayerPrefix;
  char16_t LayerPrefix[kDrawingSettingsLayerNameChars + 1];
  uint8_t Reserved3548[3904 - 4 - 2 * (kDrawingSettingsLayerNameChars + 1)];  // fields of other subsystems
  PathModel DefaultModelSettings;  // model settings given to new paths
  // PathGraphicDetails: drawing attributes given to new paths.
  PathGraphicDetails DefaultPathGraphicSettings;
  uint8_t ReservedAfterPathGraphics[kDefaultPathGraphicSettingsBytes - sizeof(PathGraphicDetails)];
  // MainReport: template of new main reports.
  MainReport DefaultMainReportSettings;
  LinkedList MainReports;      // MainReport records
  LinkedList ReportingStyles;  // ReportingStyle records
  LinkedList LineTypes;        // LineTypeDetails records
  LinkedList LineWeights;      // LineWeightDetails records
  LinkedList FurtherRecords;   // records freed whole on release
  LibraryFileDetails *VehiclePool;                  // in-memory library of the drawing's vehicles
  ParkingLayoutStandardFile *ParkingStandardPool;   // in-memory parking standards
  LibraryStandardFile *JunctionStandardPool;        // in-memory junction standards
  BoardingBridgeLibraryFile *BoardingBridgePool;    // in-memory boarding-bridge definitions
  LibraryFileDetails *SecondLibrary;                // closed on release when present
  char16_t ScriptFileName[kScriptFileNameChars];
  int32_t ScriptCommandChanged;
  LinkedList ScriptCommands;   // ScriptCommandDetails records (struct id 210)
  LinkedList Animations;        // Animation records
  Animation *CurrentAnimation;  // one of Animations, or null
  LinkedList AnimationViews;    // AnimationView records
  int32_t AnimationSetViewAngle;
  int32_t AnimationSetViewOnlyWhenNotDefined;
  int32_t AnimationViewAngle;
  int32_t AnimationRevertOnClose;
  int32_t AnimationPerspectiveMode;
  int32_t AnimationImageStyle;
  int32_t AnimationHideAllLayersDuringAnimation;
  int32_t AnimationEnableAccelerationAndDeceleration;
  int32_t AnimationAccelerateAtStartOfPath;
  int32_t AnimationDecelerateAtEndOfPath;
  int32_t AnimationAccelerateAndDecelerateAtPauses;
  int32_t AnimationRateOfAcceleration;
  int32_t AnimationRateOfDeceleration;
  int32_t Animation3DBlocks;
  // Settings of the link to the roundabout-capacity program.
  struct {
    int32_t Flags;
    sChar *FilePath;
    sChar *Texts[4];
    double HUD_ZoomLevel;
  } ArcadySettings;
  int32_t SurfaceConstructionFlags;  // roundabout surface construction options
  int32_t LastTableDataID;           // highest table id recorded through TableDataID; not copied
  LinkedList PolyLines;              // DwgEntityPLine records, each holding an sPLine
  int32_t SignageSolution;           // chosen sign-design solution
  int32_t LinageSolution;            // chosen line-marking solution
  // The data-version check of stored records: each warning is shown once per drawing.
  int32_t NewerDataReported;
  int32_t HighestDataVersion;
  uint8_t PreReleaseDataReported;
  uint8_t ControlledUpdatesPending;  // an object of the drawing deferred an update of what it controls
  // While set, the drawing's entities ignore changes of the host objects they watch (the first) and
  // leave their controlled objects alone when erased (either).
  uint8_t SuspendObjectReactions;
  uint8_t SuspendEraseReactions;
  // The drawing is an external reference of another: its line types carry ExternalReferenceName and "|".
  uint8_t IsExternalReference;
  // The settings differ from what the drawing's settings object holds (cleared when it is saved in the
  // binary form); the drawing's settings entry is not readable as a settings object (such as a proxy
  // of another release), so these settings are not tied to it; the notice about drawings of an older
  // layout has been shown for this drawing.
  uint8_t SettingsChanged;
  uint8_t SettingsUnreadable;
  uint8_t OldDrawingNoticeShown;
  // The drawing-model file the settings were read from, and its name without folder and extension.
  sChar *DwgFilePath;
  sChar *DwgFileName;
  char16_t ExternalReferenceName[kDrawingSettingsLayerNameChars + 1];
  // The host drawing's full file name and the part after its last "\" or "/" (owned texts; null until
  // the drawing has a name), and its angle settings: the direction (1 clockwise, 0 anticlockwise) and
  // the base in radians and in whole thousandths of a degree.
  sChar *HostDrawingPath;
  sChar *HostDrawingName;
  double AngleBaseRadians;
  int32_t AngleBase;
  int32_t AngleDirection;
  LinkedList Layers;  // LayerDetails records: the drawing's layers as last loaded
  // The state of a path-script run between its calls (run time only: neither filed nor copied). The
  // next line to run (one of ScriptCommands; null at the end), the length unit the script's lengths are
  // read in (of the block's units list; null: metres), the two skip flags of a run extending an
  // existing path (positioning lines, then its first V line) and the mark that the run has begun.
  ScriptCommandDetails *ScriptNextCommand;
  ScalingUnitDetails *ScriptLengthUnit;
  int32_t ScriptSkipPositioning;
  int32_t ScriptSkipVehicle;
  int32_t ScriptRunStarted;
  // The curve-sampling value, database units: one tenth of it, in drawing units, is the step at which
  // picked splines and arcs are sampled into follow points. 0 until a setting gives it.
  int32_t CurveSamplingValue;
  // Run time of the 3D animation (never stored or copied): layers the animation layer's set-up changed,
  // with their previous state (ModifiedAnimationObjectData records, owning nothing).
  LinkedList AnimationChangedLayers;
  // The capacity-program link's data of the drawing that is never stored: the changes sent to the
  // program and not yet saved in its data file, the link flags word (bit values 0x20 send once linked,
  // 0x80 a resynchronisation was asked) and the mark that the post-load link check has run.
  int32_t ArcadyUnsentChanges;
  uint32_t ArcadyLinkFlags;
  uint8_t ArcadyLinkChecked;
  uint8_t Reserved13041[352 - 16 - 24 - 9];  // fields of other subsystems
  // What the host reactors keep per drawing: the undo-running byte (from the start to the end of an
  // undo or redo command), the explode-running byte, the once-per-drawing bytes of the opened
  // notification, the close way-point and the statistics way-point, and the cached surface edges
  // (CachedSurfaceEdge records, owned).
  uint8_t UndoRunning;
  uint8_t ExplodeRunning;
  uint8_t OpenNotified;
  uint8_t CloseLogged;
  uint8_t StatisticsLogged;
  LinkedList CachedSurfaceEdges;
  BoardingBridgeDefinition *CurrentBoardingBridgeDefinition;  // of the drawing's pool; not owned
};
static_assert(offsetof(DrawingSettings, SurfaceCADObjectID) == 76);
static_assert(offsetof(DrawingSettings, UsedCounter) == 248);
static_assert(offsetof(DrawingSettings, DwgDatabase) == 256);
static_assert(offsetof(DrawingSettings, EntityList) == 824);
static_assert(offsetof(DrawingSettings, PathLabelHeight) == 3028);
static_assert(offsetof(DrawingSettings, DefaultModelSettings) == 6936);
static_assert(offsetof(DrawingSettings, DefaultPathGraphicSettings) == 7328);
static_assert(offsetof(DrawingSettings, DefaultMainReportSettings) == 11424);
static_assert(offsetof(DrawingSettings, MainReports) == 11544);
static_assert(offsetof(DrawingSettings, LastTableDataID) == 12364);
static_assert(offsetof(DrawingSettings, ControlledUpdatesPending) == 12401);
static_assert(offsetof(DrawingSettings, PreReleaseDataReported) == 12400);
static_assert(offsetof(DrawingSettings, DwgFilePath) == 12408);
static_assert(offsetof(DrawingSettings, ExternalReferenceName) == 12424);
static_assert(offsetof(DrawingSettings, SettingsChanged) == 12405);
static_assert(offsetof(DrawingSettings, HostDrawingPath) == 12936);
static_assert(offsetof(DrawingSettings, AngleDirection) == 12964);
static_assert(offsetof(DrawingSettings, ScriptNextCommand) == 12984);
static_assert(offsetof(DrawingSettings, AnimationChangedLayers) == 13016);
static_assert(offsetof(DrawingSettings, ArcadyLinkChecked) == 13040);
static_assert(offsetof(DrawingSettings, CurrentBoardingBridgeDefinition) == 13368);
static_assert(offsetof(DrawingSettings, CachedSurfaceEdges) == 13352);
static_assert(sizeof(DrawingSettings) == 13376, "the template fills block offsets 53264 to 66639");

// The record of a drawing database with one more reference taken; null key: the current drawing.
// linkParent 0 makes the drawing its own parent, otherwise the current drawing is its parent. The caller
// gives the reference back with ReleaseDrawingSettings. Null when memory runs out or without a block.
DrawingSettings *AllocateDrawingSettings(void *key, int32_t linkParent);
// The first record of the key that is not detached, without taking a reference; or null.
DrawingSettings *FindDrawingSettings(void *key);
// Gives one reference back and clears *settings (also when the record survives); frees the record
// with all it owns when the count falls below 1 and it is not pinned. Nothing happens (and *settings
// is left as it is) for a null pointer, a null record or a record already being freed. Returns 1.
int32_t ReleaseDrawingSettings(DrawingSettings **settings);
// Copies the settings content of source into destination (units, layering, labels, animation options,
// project texts, model settings, line types, parking zones, reporting styles); surfaces, pools,
// animations, objects and DrawingUnitsPerMasterUnit stay as the destination holds them. 1; -1 for null.
int32_t CopyDrawingSettings(DrawingSettings *destination, const DrawingSettings *source);
// Frees every parking zone of the settings and empties the list. Returns 1.
int32_t DropParkingLayoutZones(DrawingSettings *settings);
// Frees the zone's name, unlinks and frees it, and clears *zone. Returns 1.
int32_t DropParkingLayoutZone(ParkingLayoutZone **zone);

// Frees every cached surface edge of the settings with its polyline and empties the list. Returns 1.
int32_t DropCachedSurfaceEdges(DrawingSettings *settings);
// Frees the settings' polyline records with their vertices and empties the list. Returns 1.
int32_t DropDrawingSettingsPolyLines(DrawingSettings *settings);
// Frees the script commands of the settings and empties the list. Returns 1 (nothing for null).
int32_t DropScriptCommands(DrawingSettings *settings);
// Frees an animation path with its delays, sub-reports and run-time lists, unlinked from its list;
// clears *path. Returns 1 (nothing for null).
int32_t DropAnimationPath(AnimationPath **path);
// Frees an animation with its commands and paths, unlinked from its list, and clears *animation. A
// settings record whose current animation it was (its owner) forgets it. Returns 1 (nothing for null).
int32_t DropAnimation(Animation **animation);
// Frees every animation of the settings and clears the current animation. Returns 1 (nothing for null).
int32_t DropAnimations(DrawingSettings *settings);
// Frees a view with its name, unlinked from its list, and clears *view. Returns 1 (nothing for null).
int32_t DropAnimationView(AnimationView **view);
// Frees every animation view of the settings. Returns 1 (nothing for null).
int32_t DropAnimationViews(DrawingSettings *settings);

// Copies the settings fields of a model. OneOffOverrideFlags is carried over when the two records have
// different owners and cleared when they have the same owner; header, links and derived fields stay.
// 1; -1 for null.
int32_t CopyModelSettings(PathModel *destination, const PathModel *source);
// 1 when every settings field (OneOffOverrideFlags included; units as references) is equal, else 0.
// A double that is not a number never equals anything.
int32_t CompareModelSettings(const PathModel *a, const PathModel *b);
// Model settings own nothing: returns 1.
int32_t ReleaseModelSettings(PathModel *model);

