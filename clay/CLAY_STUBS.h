/*
** Caller-side stubs into services that other modules provide through slots of the shared block: the
** object-enabler host layer (gone flag 3328), the host module (3332), the civil-edition services
** (3336) and the user-interface module with its data link (3384).
**
** A stub calls its slot only when the block pointer is set, the provider's gone flag is 0 and the slot
** is filled; otherwise it returns the absent result of its type: -11 for a status, null for a pointer,
** 1.0 for CurrentDrawingUORPerMasterUnit, 0 ("not cancelling") for the two please-wait questions.
** GetString also empties its buffer when absent, GetLayerName its layer-name buffer (answering null). CalcTextLocalExtents has no gone flag: nobody in the
** system provides it, and it tests only the block pointer and its slot. The two text-channel stubs take
** the gone flag of whichever provider filled their slot (SetObjectEnablerTextChannel). A stub allocates
** nothing and keeps no state: three loads and compares, then a direct call with every argument
** unchanged.
**
** CLAY_SERVICE_STUBS is the one table of the stubs, in the order of their providers' groups:
**   T(slot, gone flag, result, name, (parameters), (arguments), absent result)  generated stub
**   S(slot, gone flag, result, name, (parameters))  stub with a special case, written out in CLAY_STUBS.cpp
**   U(slot, gone flag, name)  no caller has fixed the signature yet; the first caller turns it into a T row
** The user-interface slot 9616 (a service with a variable argument list) has no name and no caller and
** so no stub.
*/
#pragma once
#include "inc/GlobalVariables.h"
#include "platform/win/WinTypes.h"

// The stub tables pass these records only by address, so incomplete types are enough and this
// header need not pull in their definitions. A row that passed or returned one by value would need
// the full type wherever the stub is defined. DropAuditException takes the address of the caller's
// AuditException pointer, which lets the provider change that pointer; when the service is absent
// the pointer is left as it was.
struct AuditException;
// Passed as the last argument of MaintainControlledSubEntity, after an untyped entity and an
// untyped context. Those two are void pointers, so the compiler does not notice if they are
// swapped.
struct CADAlignmentControl;
// The surface services ending in Geodrin take a pointer to this record where their plain
// counterparts take an int32_t surface number; the two forms use different slots, for example 4736
// and 4648 for the elevation at a point. CopyCADObjectId takes its destination first.
// CompairCADObjectIds answers -11 when its provider is absent, so test for kServiceAbsent before
// reading the result as a comparison.
struct CADObjectIdentifier;
// The leading context argument of DrawDimension, DrawDimensionArray and
// DrawPathBasedOnOutlineValue. The first two go to a slot under the 3328 flag and the third to one
// under 3384, so one can be available while the others are not.
struct DoFuncData;
// CurrentDrawingSettingsPtr returns a pointer to this record, or null when its provider is absent.
// Many other stubs take the pointer as an argument and forward it without a test, so a caller that
// chains the two should check for null in between: the second service may be present although the
// first was not.
struct DrawingSettings;
// Used by GetLayerName, along with the two report records below. That stub never looks inside them
// and hands all three pointers on as given.
struct EntityAttribDetails;
struct MainReport;
struct SubReport_Header;
// Passed to ImportOldOstraneVehicle with a class number and a drawing file name. The -11 of an
// absent provider comes back in the same int32_t as the provider's own result.
struct LibraryFileDetails;
// The elevation and surface services take this type by name, but many drawing services, such as
// OpenMelbrinCadEntityForEdit and SaveMelbrinCadEntityToDrawing, take a plain void pointer. The
// compiler accepts a pointer to any object there, so the caller must make sure it passes the right
// one. DeleteMelbrinCadEntity takes the address of the caller's pointer, while
// CopyMelbrinCadEntity takes a void ** for the copy, to which a MelbrinCadEntity ** does not
// convert without a cast.
struct MelbrinCadEntity;
// Passed to GetLinageSolutionData together with a text buffer and its size. Unlike GetString, that
// stub is generated and does not empty the buffer when the provider is absent, so the text must
// not be read after -11.
struct MelbrinLinage;
// Most path services take a plain pointer to this record. CreatePathInDrawing takes the address of
// the caller's pointer instead, so that the provider can set it; on -11 it still holds whatever
// the caller put there. ShowAnimationDialog takes an array of such pointers with a count, and the
// stub checks neither.
struct PathHeader;
// GetElevationProfilesFromSurface and its Geodrin form receive a pointer to one of these, named
// first, with no count beside it. The stub cannot tell how many records follow and passes the
// pointer on alone.
struct PathClearanceGroundLine;
// Points are passed as const where a service takes them as input, as in SetDimension, and as
// non-const where the signature lets the provider write to them, as in GetDrawingExtents. Several
// stubs take two or three in a row, such as lower and upper, or start, end and vertex; they share
// one type, so a wrong order compiles without a warning.
struct sPoint;
// GetsCharGUID takes the address of an sChar pointer for its answer. Absence changes nothing
// there, so a caller that sets the pointer to null first can tell an unanswered call from a filled
// one.
struct sChar;
// The elevation services take a non-const polyline, which lets the provider write into it, whereas
// SetDimension and DebugExplodesPLineIntoDrawing take a const one. After -11 the stub has left the
// polyline untouched, so old elevations in it must not be taken for new ones.
struct sPLine;
// LogDesktopAnalyticsWayPoint takes a const pointer to these with a count. The stub compares
// neither with the other; the count must match what the pointer leads to.
struct WaypointAttribute;
// Declaring the same struct again is legal and changes nothing, since both lines name one
// incomplete type.
struct DoFuncData;
// The last argument of both DrawDimension and DrawDimensionArray. DrawDimension returns void, so
// its row leaves the absent field empty and the generated line becomes a bare return: a caller
// cannot learn that nothing was drawn. DrawDimensionArray reports the same case as -11.
struct HostInterfaceData;
// The array services take a pointer to the first dimension with a capacity or a count, and the
// stubs check neither. The two clone services name the target before the source; the source is
// const, so swapping them fails to compile only if the source really is a const object.
struct MelbrinDimension;
// CreatePathInDrawing takes a plain pointer to this record as its vehicle, whereas SelectVehicle
// and FindDefaultVehicle take the address of a pointer so that the provider can hand one back.
// Check their status before using that pointer, because an absent provider leaves it as the caller
// set it.
struct ObjectMapEntry;
// StartInteractiveParkingRowCommandInHost takes two of these, row and source, with the command
// number between them. They have the same type, so the compiler cannot catch an exchange of the
// two.
struct ParkingRowDetails;
// JunctionExplorer takes the address of a pointer to this record, which lets the provider choose
// the one the caller ends up with. When the user-interface module is absent that pointer keeps its
// earlier value.
struct JunctionStandard;
// The airport-stand records the stand dialogs fill.
struct AirportStand;
// The stand dialogs share one argument order: the owner window, the AirportStand, then the records
// specific to that dialog. Each record has its own type, so a misplaced one is caught when
// compiling; replacing them with void pointers would lose that check.
struct AirportStandAircraft;
struct AirportStandBoardingBridge;
struct AirportStandCentreLine;
struct AirportStandService;
// Follows the centre line in ShowAddPBBStandLineDialog but comes straight after the stand in
// ShowAddPBBStopLineDialog, which has no centre line argument.
struct AirportStandStopPoint;
// Passed to ShowAddBoardingBridgeDialog after the stand and the bridge, as a pointer of its own.
// The stub does not require any of the three to be non-null.
struct BoardingBridgeDefinition;

// Tells the caller that no service ran, so output parameters of a generated stub still hold what
// they held before. The value is nonzero: a plain truth test on IsXRefDrawing or
// IsArcadyLinkRunning would take absence for yes, so compare such answers with an explicit value.
// That is also why the two please-wait questions use 0 instead. Stubs pass a provider's result on
// unchanged, so a -11 from the provider itself looks the same.
constexpr int32_t kServiceAbsent = -11;

// The filled slot at offset when its provider (gone flag at goneFlag; 0 for none) is present, else null.
inline void *LiveSlot(uint32_t offset, uint32_t goneFlag) {
  // Reads the global pointer once, so the flag and the slot come from the same block even if
  // gGlobals changes in between.
  GlobalVariables *gv = gGlobals;
  // Without this test the two reads below would go through a null pointer whenever a stub is
  // called before the block exists or after it is withdrawn.
  if (!gv) return nullptr;
  // The first half matters because 0 is also a real offset, that of the DisplayCADText slot. If
  // the flag were read there for CalcTextLocalExtents, a filled text slot would look like a
  // nonzero flag and the service would seem gone. Any nonzero flag counts as gone, not just 1. The
  // flag is tested before the slot is handed out because a filled slot alone does not show that
  // its provider is still present.
  if (goneFlag && GVInt32(gv, goneFlag) != 0) return nullptr;
  // An empty slot gives null too, so callers need one test for every kind of absence. For
  // GetString, slot 16 is returned only while flag 3384 is 0; with the flag at 1 the answer is
  // null even if the slot is filled. Look the slot up again for each call instead of keeping the
  // pointer, since a kept pointer would bypass a flag set later. The address is untyped, and the
  // caller must cast it to the exact signature of the provider.
  return GVSlot(gv, offset);
}

// The definition of one generated stub (a T row of a stub table).
#define CLAY_DEFINE_TYPED_STUB(slot, gone, R, Name, Params, Args, absent) \
  R Name Params {                                                          \
    using Fn = R(*) Params;                                                \
    void *service = LiveSlot(slot, gone);                                  \
    if (!service) return absent;                                           \
    return reinterpret_cast<Fn>(service) Args;                             \
  }

// The host text channel (slots 0 and 8) is the host module's, but the object-enabler host layer fills
// it first with its own. The host module's unload flag (3332) must not silence what it never provided:
// while a slot holds the function recorded here, the object enabler's flag (3328) governs it instead.
// A host module that stores its own text channel is governed by 3332 as before. Null forgets one.
void SetObjectEnablerTextChannel(void *display, void *flush);

// clang-format off
#define CLAY_SERVICE_STUBS(T, S, U) \
  S(0, GONE_HOSTVRX, int32_t, DisplayCADText, (const char16_t *text)) \
  S(8, GONE_HOSTVRX, int32_t, FlushCADDisplayTextBuffer, ()) \
  T(3416, GONE_HOST, int32_t, HOSTSystemSize, (), (), kServiceAbsent) \
  T(3424, GONE_HOST, int32_t, HOSTSystemDebug, (), (), kServiceAbsent) \
  T(3432, GONE_HOST, int32_t, GetHOSTDetails, (char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel, int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate, char16_t *buildTime, char16_t *modulePath), (name, major, minor, build, releaseLevel, systemSize, debug, note, buildDate, buildTime, modulePath), kServiceAbsent) \
  T(3496, GONE_HOST, void *, GetCurrentCADDwgDatabasePtr, (), (), nullptr) \
  T(3520, GONE_HOST, int32_t, RedrawPath, (PathHeader *path), (path), kServiceAbsent) \
  T(3560, GONE_HOST, DrawingSettings *, CurrentDrawingSettingsPtr, (), (), nullptr) \
  T(3568, GONE_HOST, int32_t, GetLoadedLineTypes, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(3576, GONE_HOST, int32_t, GetLoadedLineWeights, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(3592, GONE_HOST, int32_t, SavePathUndoData, (PathHeader *path), (path), kServiceAbsent) \
  T(3600, GONE_HOST, int32_t, CompairCADObjectIds, (const CADObjectIdentifier *a, const CADObjectIdentifier *b), (a, b), kServiceAbsent) \
  T(3608, GONE_HOST, int32_t, CopyCADObjectId, (CADObjectIdentifier *destination, const CADObjectIdentifier *source), (destination, source), kServiceAbsent) \
  T(3656, GONE_HOST, int32_t, CreateReportLayers, (PathHeader *path), (path), kServiceAbsent) \
  S(3664, GONE_HOST, char16_t *, GetLayerName, (DrawingSettings *settings, PathHeader *path, MainReport *mainReport, SubReport_Header *subReport, EntityAttribDetails *attributes, char16_t *name)) \
  T(3696, GONE_HOST, int32_t, WriteDrawingSettingsToDrawing, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(3704, GONE_HOST, int32_t, WritePathToDrawing, (PathHeader *path, int32_t write), (path, write), kServiceAbsent) \
  T(3768, GONE_HOST, int32_t, CreatePathInDrawing, (PathHeader **path, ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance, int32_t interactive), (path, vehicle, objectNumber, verticalClearance, interactive), kServiceAbsent) \
  T(3776, GONE_HOST, int32_t, OpenPathForEdit, (PathHeader *path), (path), kServiceAbsent) \
  T(3784, GONE_HOST, int32_t, ClosePathAfterEdit, (PathHeader *path), (path), kServiceAbsent) \
  T(3944, GONE_HOST, int32_t, IsMelbrinCadEntityErased, (void *object, int32_t flag), (object, flag), kServiceAbsent) \
  T(4120, GONE_HOST, int32_t, SaveMelbrinCadEntityToDrawing, (void *object), (object), kServiceAbsent) \
  T(4136, GONE_HOST, int32_t, CloneAuditExceptionList, (LinkedList *destination, const LinkedList *source), (destination, source), kServiceAbsent) \
  T(4144, GONE_HOST, int32_t, DropAuditExceptionList, (LinkedList *list), (list), kServiceAbsent) \
  T(4152, GONE_HOST, int32_t, DropAuditException, (AuditException **record), (record), kServiceAbsent) \
  T(4176, GONE_HOST, int32_t, OpenMelbrinCadEntityForEdit, (void *object), (object), kServiceAbsent) \
  T(4240, GONE_HOST, int32_t, InsertMelbrinCadEntityIntoDwgOrSaveUndoData, (void *object), (object), kServiceAbsent) \
  T(4304, GONE_HOST, int32_t, ValidateMelbrinCadEntityLayers, (void *object), (object), kServiceAbsent) \
  T(4328, GONE_HOST, int32_t, DrawDimensionArray, (DoFuncData *context, MelbrinDimension *dimensions, int32_t count, HostInterfaceData *host), (context, dimensions, count, host), kServiceAbsent) \
  T(4336, GONE_HOST, void, DrawDimension, (DoFuncData *context, MelbrinDimension *dimension, HostInterfaceData *host), (context, dimension, host), ) \
  T(4344, GONE_HOST, int32_t, SetDimension, (MelbrinDimension *dimension, int32_t type, uint32_t flags, const sPoint *start, const sPoint *end, const sPoint *vertex, const double *value, const char16_t *format, const sPLine *polyline, const double *secondValue), (dimension, type, flags, start, end, vertex, value, format, polyline, secondValue), kServiceAbsent) \
  T(4352, GONE_HOST, int32_t, ClearDimension, (MelbrinDimension *dimension), (dimension), kServiceAbsent) \
  T(4360, GONE_HOST, int32_t, SetDimensionArray, (MelbrinDimension *dimensions, int32_t capacity, int32_t type, uint32_t flags, const sPoint *start, const sPoint *end, const sPoint *vertex, const double *value, const char16_t *format, const sPLine *polyline, const double *secondValue), (dimensions, capacity, type, flags, start, end, vertex, value, format, polyline, secondValue), kServiceAbsent) \
  T(4368, GONE_HOST, int32_t, ClearDimensionArray, (MelbrinDimension *dimensions, int32_t count), (dimensions, count), kServiceAbsent) \
  U(4408, GONE_HOST, ClearCADObjectId) \
  T(4560, GONE_HOST, double, CurrentDrawingUORPerMasterUnit, (), (), 1.0) \
  T(4584, GONE_HOST, int32_t, LogDesktopAnalyticsWayPoint, (const char16_t *wayPoint, const char16_t *state, const WaypointAttribute *attributes, int32_t count), (wayPoint, state, attributes, count), kServiceAbsent) \
  T(4776, GONE_HOST, int32_t, GetsCharGUID, (sChar **guid), (guid), kServiceAbsent) \
  T(12088, GONE_HOST, int32_t, CloneDimension, (MelbrinDimension *target, const MelbrinDimension *source), (target, source), kServiceAbsent) \
  T(12096, GONE_HOST, int32_t, CloneDimensionArray, (MelbrinDimension *targets, const MelbrinDimension *sources, int32_t count), (targets, sources, count), kServiceAbsent) \
  T(3440, GONE_HOSTVRX, int32_t, HOSTVRXSystemSize, (), (), kServiceAbsent) \
  T(3448, GONE_HOSTVRX, int32_t, HOSTVRXSystemDebug, (), (), kServiceAbsent) \
  T(3456, GONE_HOSTVRX, int32_t, GetHOSTVRXDetails, (char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel, int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate, char16_t *buildTime, char16_t *modulePath), (name, major, minor, build, releaseLevel, systemSize, debug, note, buildDate, buildTime, modulePath), kServiceAbsent) \
  T(3480, GONE_HOSTVRX, int32_t, FlushCADGraphics, (), (), kServiceAbsent) \
  T(3632, GONE_HOSTVRX, int32_t, MarkSubCommandForUndo, (int32_t code), (code), kServiceAbsent) \
  T(3648, GONE_HOSTVRX, int32_t, IsXRefDrawing, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(3672, GONE_HOSTVRX, int32_t, DisplayCADStatus, (int32_t mode, const char16_t *text), (mode, text), kServiceAbsent) \
  T(3688, GONE_HOSTVRX, int32_t, ImportOldOstraneVehicle, (LibraryFileDetails *library, int32_t classObjectID, const char16_t *drawingFile), (library, classObjectID, drawingFile), kServiceAbsent) \
  T(3736, GONE_HOSTVRX, int32_t, PreCommandHostEnviromentCheck, (), (), kServiceAbsent) \
  T(3888, GONE_HOSTVRX, HWND, GetHostDocumentWindow, (), (), nullptr) \
  T(3904, GONE_HOSTVRX, int32_t, ExecuteCommandInHost, (const char16_t *commandLine), (commandLine), kServiceAbsent) \
  T(3952, GONE_HOSTVRX, int32_t, GetHostCadViewDetails, (double *viewHeight, int32_t *pixelHeight, int32_t *planView, double *gripSize, double *viewTwist), (viewHeight, pixelHeight, planView, gripSize, viewTwist), kServiceAbsent) \
  T(3968, GONE_HOSTVRX, int32_t, SaveParkingRowToDrawing, (ParkingRowDetails *row), (row), kServiceAbsent) \
  T(4112, GONE_HOSTVRX, int32_t, StartInteractiveCommandInHost, (DrawingSettings *settings, void *object, int32_t command), (settings, object, command), kServiceAbsent) \
  T(4168, GONE_HOSTVRX, void *, GetCurrentSelectionSetMelbrinCadEntity, (int32_t structID, int32_t *count), (structID, count), nullptr) \
  T(4184, GONE_HOSTVRX, int32_t, DeleteMelbrinCadEntity, (MelbrinCadEntity **entity), (entity), kServiceAbsent) \
  T(4200, GONE_HOSTVRX, int32_t, CopyMelbrinCadEntity, (void **copy, void *object, int32_t newLayer), (copy, object, newLayer), kServiceAbsent) \
  T(4376, GONE_HOSTVRX, int32_t, DebugExplodesPLineIntoDrawing, (const sPLine *polyline, int32_t colour, const sPoint *offset), (polyline, colour, offset), kServiceAbsent) \
  T(4392, GONE_HOSTVRX, int32_t, RegenCADGraphics, (), (), kServiceAbsent) \
  T(4400, GONE_HOSTVRX, int32_t, VendrakObjectChangeReactor, (void *entity, void *object, const void *changed, int32_t *handled), (entity, object, changed, handled), kServiceAbsent) \
  T(4416, GONE_HOSTVRX, int32_t, MaintainControlledEntities, (void *object, int32_t mode), (object, mode), kServiceAbsent) \
  T(4424, GONE_HOSTVRX, int32_t, MaintainControlledSubEntity, (void *entity, int32_t mode, void *context, CADAlignmentControl *control), (entity, mode, context, control), kServiceAbsent) \
  T(4480, GONE_HOSTVRX, int32_t, GetDrawingExtents, (DrawingSettings *settings, sPoint *lower, sPoint *upper), (settings, lower, upper), kServiceAbsent) \
  T(4456, GONE_HOSTVRX, int32_t, ListCadObjectsOfType, (DrawingSettings *settings, int32_t type, LinkedList *list), (settings, type, list), kServiceAbsent) \
  T(4464, GONE_HOSTVRX, int32_t, PickCadObjectOfType, (DrawingSettings *settings, int32_t type, CADObjectIdentifier *identifier), (settings, type, identifier), kServiceAbsent) \
  T(4472, GONE_HOSTVRX, int32_t, NameCadObjectOfType, (DrawingSettings *settings, int32_t type, CADObjectIdentifier *identifier, char16_t *name), (settings, type, identifier, name), kServiceAbsent) \
  T(4504, GONE_HOSTVRX, int32_t, CommandHandler, (int32_t group, int32_t subCommand, double value), (group, subCommand, value), kServiceAbsent) \
  T(4512, GONE_HOSTVRX, int32_t, InsertPathIntoDrawing, (PathHeader *path), (path), kServiceAbsent) \
  T(4520, GONE_HOSTVRX, int32_t, RecoverPathLayersAndLinetypes, (PathHeader *path), (path), kServiceAbsent) \
  T(4528, GONE_HOSTVRX, int32_t, HostShowPleaseWaitDialog, (HWND owner, const char16_t *title, const char16_t *text, int32_t range), (owner, title, text, range), kServiceAbsent) \
  T(4536, GONE_HOSTVRX, int32_t, HostUpdatePleaseWaitDialog, (int32_t position), (position), kServiceAbsent) \
  T(4544, GONE_HOSTVRX, int32_t, HostKillPleaseWaitDialog, (), (), kServiceAbsent) \
  T(4552, GONE_HOSTVRX, int32_t, HostIsPleaseWaitDialogCancelling, (), (), 0) \
  T(4576, GONE_HOSTVRX, int32_t, ShutdownDesktopAnalytics, (), (), kServiceAbsent) \
  S(12080, 0, void, CalcTextLocalExtents, (void *font, const char16_t *text, double *minX, double *minY, double *maxX, double *maxY)) \
  T(4648, GONE_CIVIL, int32_t, GetGroundElevationAtPoint, (DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface, int32_t unused, sPoint *point, double *height, double offset, bool civil), (settings, object, surface, unused, point, height, offset, civil), kServiceAbsent) \
  T(4672, GONE_CIVIL, int32_t, GetProfileElevationAtPoint, (DrawingSettings *settings, CADObjectIdentifier *alignment, CADObjectIdentifier *profile, sPoint *point, sPoint *target, double *elevation, double *grade), (settings, alignment, profile, point, target, elevation, grade), kServiceAbsent) \
  T(4688, GONE_CIVIL, int32_t, GetElevationProfileFromSurface, (MelbrinCadEntity *object, int32_t surface, sPoint *start, sPoint *end, sPLine *profile), (object, surface, start, end, profile), kServiceAbsent) \
  T(4696, GONE_CIVIL, int32_t, GetElevationProfilesFromSurface, (MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first), (object, surface, first), kServiceAbsent) \
  T(4704, GONE_CIVIL, int32_t, GetGroundElevationsAtsPline, (DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface, sPLine *polyline, double offset, bool civil), (settings, object, surface, polyline, offset, civil), kServiceAbsent) \
  T(4712, GONE_CIVIL, int32_t, GetElevationProfileFromSurfaceGeodrin, (MelbrinCadEntity *object, CADObjectIdentifier *surface, sPoint *start, sPoint *end, sPLine *profile), (object, surface, start, end, profile), kServiceAbsent) \
  T(4720, GONE_CIVIL, int32_t, GetElevationProfilesFromSurfaceGeodrin, (MelbrinCadEntity *object, CADObjectIdentifier *surface, PathClearanceGroundLine *first), (object, surface, first), kServiceAbsent) \
  T(4728, GONE_CIVIL, int32_t, GetGroundElevationsAtsPlineGeodrin, (DrawingSettings *settings, MelbrinCadEntity *object, CADObjectIdentifier *surface, sPLine *polyline, double offset, bool civil), (settings, object, surface, polyline, offset, civil), kServiceAbsent) \
  T(4736, GONE_CIVIL, int32_t, GetGroundElevationAtPointGeodrin, (DrawingSettings *settings, MelbrinCadEntity *object, CADObjectIdentifier *surface, int32_t unused, sPoint *point, double *height, double offset, bool civil), (settings, object, surface, unused, point, height, offset, civil), kServiceAbsent) \
  T(4656, GONE_CIVIL, int32_t, RebuildSurfaces, (MelbrinCadEntity *object), (object), kServiceAbsent) \
  T(4664, GONE_CIVIL, int32_t, DoSurfacesNeedRebuilding, (MelbrinCadEntity *object), (object), kServiceAbsent) \
  T(4680, GONE_CIVIL, int32_t, ListOfAlignmentsProfiles, (DrawingSettings *settings, CADObjectIdentifier *alignment, bool surfaceProfilesLast, LinkedList *list), (settings, alignment, surfaceProfilesLast, list), kServiceAbsent) \
  T(4744, GONE_CIVIL, int32_t, ListOfSurfacesGeodrin, (DrawingSettings *settings, LinkedList *list, bool dropListFirst), (settings, list, dropListFirst), kServiceAbsent) \
  T(4752, GONE_CIVIL, int32_t, ExtractDrawingDetailsFromDrawing, (DrawingSettings *settings, bool commandWorksInPaperSpace, bool force), (settings, commandWorksInPaperSpace, force), kServiceAbsent) \
  S(16, GONE_UI, int32_t, GetString, (int32_t textID, char16_t *buffer, int32_t bufferBytes, const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4)) \
  T(24, GONE_UI, int32_t, DisplayCADMsg, (int32_t textID, const char16_t *a1, const char16_t *a2), (textID, a1, a2), kServiceAbsent) \
  T(32, GONE_UI, int32_t, DisplayMsgBox, (HWND owner, int32_t textID, int32_t titleID, UINT style, const char16_t *a1, const char16_t *a2), (owner, textID, titleID, style, a1, a2), kServiceAbsent) \
  T(3408, GONE_UI, int32_t, DisplayCADResourceIDText, (int32_t textID, const char16_t *a1, const char16_t *a2, const char16_t *a3, const char16_t *a4), (textID, a1, a2, a3, a4), kServiceAbsent) \
  T(9192, GONE_UI, int32_t, GetUIDetails, (char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel, int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate, char16_t *buildTime, char16_t *modulePath), (name, major, minor, build, releaseLevel, systemSize, debug, note, buildDate, buildTime, modulePath), kServiceAbsent) \
  T(9200, GONE_UI, int32_t, LoadUILanugageResorces, (int32_t reload), (reload), kServiceAbsent) \
  T(9288, GONE_UI, int32_t, SelectVehicle, (HWND owner, int32_t mode, void *nameOrSelection, ObjectMapEntry **vehicle), (owner, mode, nameOrSelection, vehicle), kServiceAbsent) \
  T(9320, GONE_UI, int32_t, AskManualOptimize, (int32_t *answer), (answer), kServiceAbsent) \
  T(9344, GONE_UI, int32_t, PromptForBaseLayerName, (DrawingSettings *settings, char16_t *name), (settings, name), kServiceAbsent) \
  U(9416, GONE_UI, GetRecommendedDynamicsValues) \
  U(9424, GONE_UI, CalculateDynamicsMinRadius) \
  T(9456, GONE_UI, int32_t, KillValuePromptDialog, (), (), kServiceAbsent) \
  T(9480, GONE_UI, int32_t, UIShowPleaseWaitDialog, (HWND owner, const char16_t *title, const char16_t *text, int32_t range), (owner, title, text, range), kServiceAbsent) \
  T(9488, GONE_UI, int32_t, UIUpdatePleaseWaitDialog, (int32_t position), (position), kServiceAbsent) \
  T(9496, GONE_UI, int32_t, UIKillPleaseWaitDialog, (), (), kServiceAbsent) \
  T(9528, GONE_UI, int32_t, UIIsPleaseWaitDialogCancelling, (), (), 0) \
  T(9536, GONE_UI, int32_t, GetMyOstraneDataFolder, (char16_t *folder, int32_t folderChars), (folder, folderChars), kServiceAbsent) \
  T(9544, GONE_UI, int32_t, FindDefaultVehicle, (void *owner, ObjectMapEntry **vehicle), (owner, vehicle), kServiceAbsent) \
  T(9576, GONE_UI, int32_t, KillOutlinePromptDialog, (), (), kServiceAbsent) \
  T(9600, GONE_UI, int32_t, ConfirmScale, (void *owner, int32_t textID), (owner, textID), kServiceAbsent) \
  T(9608, GONE_UI, int32_t, DrawPathBasedOnOutlineValue, (DoFuncData *context, PathHeader *path), (context, path), kServiceAbsent) \
  T(9648, GONE_UI, int32_t, UpdateParkingBayCountReportDialog, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(9656, GONE_UI, int32_t, KillParkingBayCountReportDialog, (int32_t mode), (mode), kServiceAbsent) \
  T(9680, GONE_UI, int32_t, KillParkingRowPropertiesDialog, (), (), kServiceAbsent) \
  T(9704, GONE_UI, int32_t, KillParkingIslandPropertiesDialog, (), (), kServiceAbsent) \
  T(9744, GONE_UI, int32_t, KillParkingBayPropertiesDialog, (), (), kServiceAbsent) \
  T(9784, GONE_UI, int32_t, BoardingBridgeExplorer, (DrawingSettings *settings, int32_t mode, int32_t *subCommand, int32_t option), (settings, mode, subCommand, option), kServiceAbsent) \
  T(9816, GONE_UI, int32_t, ShowRoundaboutReportDialog, (DrawingSettings *settings, int32_t close), (settings, close), kServiceAbsent) \
  T(9824, GONE_UI, int32_t, UpdateRoundaboutReportDialog, (void *junction), (junction), kServiceAbsent) \
  T(9848, GONE_UI, int32_t, EditJunction, (HWND window, int32_t type, int32_t number, int32_t zero, const sPoint *point), (window, type, number, zero, point), kServiceAbsent) \
  T(9856, GONE_UI, int32_t, UpdateEditJunction, (void *junction, void *dialogArea), (junction, dialogArea), kServiceAbsent) \
  T(9872, GONE_UI, int32_t, JunctionExplorer, (DrawingSettings *settings, int32_t mode, JunctionStandard **standard), (settings, mode, standard), kServiceAbsent) \
  T(9896, GONE_UI, int32_t, CreateArcadyLink, (const char16_t *file, int32_t flag, DrawingSettings *settings, void *roundabout, int32_t secondFlag), (file, flag, settings, roundabout, secondFlag), kServiceAbsent) \
  T(9904, GONE_UI, int32_t, DropArcadyLink, (), (), kServiceAbsent) \
  T(9912, GONE_UI, int32_t, LoadArcadyLinkSettings, (), (), kServiceAbsent) \
  T(9928, GONE_UI, int32_t, VerifyVersionFromArcady, (), (), kServiceAbsent) \
  T(9952, GONE_UI, int32_t, EditStand, (HWND owner, int32_t number, int32_t zero), (owner, number, zero), kServiceAbsent) \
  T(9960, GONE_UI, int32_t, UpdateEditStand, (void *stand), (stand), kServiceAbsent) \
  T(9968, GONE_UI, int32_t, ShowAddBoardingBridgeDialog, (HWND owner, AirportStand *stand, AirportStandBoardingBridge *bridge, BoardingBridgeDefinition *definition), (owner, stand, bridge, definition), kServiceAbsent) \
  T(9976, GONE_UI, int32_t, ShowAddPBBStandDialog, (HWND owner, AirportStand *stand), (owner, stand), kServiceAbsent) \
  T(9984, GONE_UI, int32_t, ShowAddPBBStandLineDialog, (HWND owner, AirportStand *stand, AirportStandCentreLine *line, AirportStandStopPoint *stop), (owner, stand, line, stop), kServiceAbsent) \
  T(9992, GONE_UI, int32_t, ShowAddPBBStopLineDialog, (HWND owner, AirportStand *stand, AirportStandStopPoint *stop), (owner, stand, stop), kServiceAbsent) \
  T(10000, GONE_UI, int32_t, ShowAddApronServicePointDialog, (HWND owner, AirportStand *stand, AirportStandService *point), (owner, stand, point), kServiceAbsent) \
  T(10008, GONE_UI, int32_t, ShowDockAircraftDialog, (HWND owner, AirportStand *stand, AirportStandAircraft *aircraft), (owner, stand, aircraft), kServiceAbsent) \
  T(10024, GONE_UI, int32_t, GetArcadyFileExtension, (DrawingSettings *settings, const char16_t *drawingPath), (settings, drawingPath), kServiceAbsent) \
  T(10032, GONE_UI, int32_t, CheckPathClearanceUsingWaitDialog, (PathHeader *path), (path), kServiceAbsent) \
  T(10040, GONE_UI, int32_t, ConfigurePathSurface, (DrawingSettings *settings, PathHeader *path, int32_t mode), (settings, path, mode), kServiceAbsent) \
  T(10064, GONE_UI, int32_t, ReleaseLinageInfoData, (), (), kServiceAbsent) \
  T(10072, GONE_UI, int32_t, GetLinageSolutionData, (MelbrinLinage *marking, int32_t solution, char16_t *text, int32_t size, int32_t lineCode), (marking, solution, text, size, lineCode), kServiceAbsent) \
  T(11104, GONE_UI, int32_t, ShowAddJunctionDialog, (void *junction), (junction), kServiceAbsent) \
  T(11768, GONE_UI, int32_t, SendJunctionConstruct, (void *junction, int32_t mode, int32_t option), (junction, mode, option), kServiceAbsent) \
  T(11776, GONE_UI, int32_t, SendJunctionGeometry, (void *junction, int32_t mode, int32_t option, int32_t resend), (junction, mode, option, resend), kServiceAbsent) \
  T(11784, GONE_UI, int32_t, DropJunctionGeometry, (DrawingSettings *settings), (settings), kServiceAbsent) \
  U(11792, GONE_UI, SendJunctionArmChange) \
  T(11832, GONE_UI, int32_t, SaveArcadyFile, (const char16_t *file, DrawingSettings *settings), (file, settings), kServiceAbsent) \
  T(11840, GONE_UI, int32_t, CloseArcadyFile, (const char16_t *file, DrawingSettings *settings), (file, settings), kServiceAbsent) \
  T(11848, GONE_UI, int32_t, IsArcadyLinkRunning, (), (), kServiceAbsent) \
  T(11856, GONE_UI, int32_t, IsArcadyLinkEnabled, (), (), kServiceAbsent) \
  T(11864, GONE_UI, int32_t, GetActiveArcadyVersionExtension, (char16_t *extension, int32_t extensionChars, char16_t *version, int32_t versionChars), (extension, extensionChars, version, versionChars), kServiceAbsent)
// clang-format on

// The services the parking grips, commands and road cuts call, in the same row form (T rows only).
struct ParkingLayoutStandard;
// clang-format off
#define CLAY_PARKING_SERVICE_STUBS(T) \
  T(3960, GONE_HOSTVRX, int32_t, StartInteractiveParkingRowCommandInHost, (DrawingSettings *settings, ParkingRowDetails *row, int32_t command, ParkingRowDetails *source), (settings, row, command, source), kServiceAbsent) \
  T(9392, GONE_UI, int32_t, CheckDrawingScale, (void *owner, DrawingSettings *settings, int32_t structID), (owner, settings, structID), kServiceAbsent) \
  T(9408, GONE_UI, int32_t, ShowTutorPage, (void *owner, int32_t page), (owner, page), kServiceAbsent) \
  T(9664, GONE_UI, int32_t, ShowParkingRowPropertiesDialog, (void *owner, ParkingRowDetails *row, int32_t mode), (owner, row, mode), kServiceAbsent) \
  T(9712, GONE_UI, int32_t, ParkingLayoutExplorer, (DrawingSettings *settings, int32_t mode, int32_t *command, ParkingLayoutStandard **standard), (settings, mode, command, standard), kServiceAbsent) \
  T(9720, GONE_UI, int32_t, ShowAccessRoadDialog, (void *owner, DrawingSettings *settings, int32_t *alignment, double *width), (owner, settings, alignment, width), kServiceAbsent) \
  T(9760, GONE_UI, int32_t, PromptForUniqueParkingStandardName, (DrawingSettings *settings, ParkingLayoutStandard *standard), (settings, standard), kServiceAbsent)
// clang-format on

#define CLAY_DECLARE_TYPED_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
// Takes five fields, because an S row has no argument list and no absent result. The declaration
// comes from the row while the body is written by hand, so the two must be changed together: if
// only the parameters differ, C++ treats the body as another overload and calls through the
// declared one fail to link.
#define CLAY_DECLARE_SPECIAL_STUB(slot, gone, R, Name, Params) R Name Params;
// Swallows a U row, so calling a service such as ClearCADObjectId or SendJunctionArmChange does
// not compile until its row gets a signature. Turning the row into a T row keeps the total in the
// CLAY_STUBS.cpp assertion unchanged, while adding or removing a row means updating that total.
#define CLAY_NO_STUB_YET(slot, gone, Name)
// The same rows produce the declarations here and the generated bodies in CLAY_STUBS.cpp, so the
// two cannot drift apart. The parentheses around the parameters and arguments keep their commas
// inside one macro field. The compiler cannot compare a row with the provider's function, because
// the slot holds a bare address: a wrong slot number, type or argument order can compile and then
// fail at run time. When changing a row, keep the names in the argument list in the same order as
// the parameters.
CLAY_SERVICE_STUBS(CLAY_DECLARE_TYPED_STUB, CLAY_DECLARE_SPECIAL_STUB, CLAY_NO_STUB_YET)
CLAY_PARKING_SERVICE_STUBS(CLAY_DECLARE_TYPED_STUB)
#undef CLAY_DECLARE_TYPED_STUB
#undef CLAY_DECLARE_SPECIAL_STUB
#undef CLAY_NO_STUB_YET

// ---- The user-interface services that the block's slot list does not place (inc/UserInterfaceServices.h),
// as the central command handler of the full-host module calls them; same T rows as above. Each dialog
// answers 1 when the user confirms, 0 when cancelled, or its operation's result.
#include "inc/UserInterfaceServices.h"
// clang-format off
#define CLAY_UI_HOST_SERVICE_STUBS(T) \
  T(UISLOT_ShowHelp, GONE_UI, int32_t, ShowHelp, (), (), kServiceAbsent) \
  T(UISLOT_ShowAboutDialog, GONE_UI, int32_t, ShowAboutDialog, (HWND owner), (owner), kServiceAbsent) \
  T(UISLOT_StartAuditCommand, GONE_UI, int32_t, StartAuditCommand, (), (), kServiceAbsent) \
  T(UISLOT_ShowGettingStartedDialog, GONE_UI, int32_t, ShowGettingStartedDialog, (), (), kServiceAbsent) \
  T(UISLOT_TemplateWizard, GONE_UI, int32_t, TemplateWizard, (HWND owner), (owner), kServiceAbsent) \
  T(UISLOT_ReportWizard, GONE_UI, int32_t, ReportWizard, (HWND owner, PathHeader *path, DrawingSettings *settings), (owner, path, settings), kServiceAbsent) \
  T(UISLOT_SettingsWizard, GONE_UI, int32_t, SettingsWizard, (HWND owner, int32_t page, DrawingSettings *settings), (owner, page, settings), kServiceAbsent) \
  T(UISLOT_ConfigureFerovane, GONE_UI, int32_t, ConfigureFerovane, (HWND owner, int32_t subCommand, int32_t option), (owner, subCommand, option), kServiceAbsent) \
  T(UISLOT_LibraryMaintance, GONE_UI, int32_t, LibraryMaintance, (HWND owner, int32_t subCommand), (owner, subCommand), kServiceAbsent) \
  T(UISLOT_ShowAnimationDialog, GONE_UI, int32_t, ShowAnimationDialog, (PathHeader *const *paths, int32_t count), (paths, count), kServiceAbsent) \
  T(UISLOT_HandleImportCommand, GONE_UI, int32_t, HandleImportCommand, (HWND owner, DrawingSettings *settings), (owner, settings), kServiceAbsent) \
  T(UISLOT_HandleExportCommand, GONE_UI, int32_t, HandleExportCommand, (HWND owner, DrawingSettings *settings, int32_t option), (owner, settings, option), kServiceAbsent) \
  T(UISLOT_DrawingProperties, GONE_UI, int32_t, DrawingProperties, (HWND owner), (owner), kServiceAbsent) \
  T(UISLOT_ShowPBBReportDialog, GONE_UI, int32_t, ShowPBBReportDialog, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(UISLOT_BoardingBridgeWizard, GONE_UI, int32_t, BoardingBridgeWizard, (HWND owner, int32_t page, int32_t mode), (owner, page, mode), kServiceAbsent) \
  T(UISLOT_ShowParkingBayCountReportDialog, GONE_UI, int32_t, ShowParkingBayCountReportDialog, (DrawingSettings *settings), (settings), kServiceAbsent) \
  T(UISLOT_AskToPurgeDrawing, GONE_UI, int32_t, AskToPurgeDrawing, (int32_t *explode), (explode), kServiceAbsent)
// clang-format on
// The full-host module's own services that the central command handler reaches through their slots
// while later work builds them (an empty slot answers -11; the menu check answers 1 meanwhile).
// clang-format off
#define CLAY_HOST_COMMAND_STUBS(T) \
  T(3464, GONE_HOSTVRX, int32_t, LoadCADMenu, (), (), kServiceAbsent) \
  T(3720, GONE_HOSTVRX, int32_t, DriveCommand, (int32_t subCommand, PathHeader *path), (subCommand, path), kServiceAbsent) \
  T(3728, GONE_HOSTVRX, int32_t, EditPathCommand, (int32_t subCommand, PathHeader *path), (subCommand, path), kServiceAbsent) \
  T(4488, GONE_HOSTVRX, int32_t, OstranePurge, (), (), kServiceAbsent) \
  T(4760, GONE_HOSTVRX, int32_t, ShowOstraneToolBar, (), (), kServiceAbsent) \
  T(4768, GONE_HOSTVRX, int32_t, ShowOstraneRibbon, (bool force), (force), kServiceAbsent)
// clang-format on
#define CLAY_DECLARE_UI_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
CLAY_UI_HOST_SERVICE_STUBS(CLAY_DECLARE_UI_STUB)
CLAY_HOST_COMMAND_STUBS(CLAY_DECLARE_UI_STUB)
#undef CLAY_DECLARE_UI_STUB
