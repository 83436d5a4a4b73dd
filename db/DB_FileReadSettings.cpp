/*
** The drawing settings record (see DB_FileReadSettings.h): the fields with their version rules, the
** tagged items of the binary form and the arrays and groups of the JSON form, the version check of the
** record and its trailer.
*/
#include "db/DB_FileReadSettings.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_styles.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_FileReadParking.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_ROWS.h"
#include "inc/GlobalVariables.h"
#include "inc/ParkingRecords.h"
#include "prk/PRK_STANDARDS.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using recordstream::Ok;
using recordstream::Version;
using recordstream::Fail;

// Version rules of the fields (absolute data version).
constexpr int64_t kBetaVersion = 10;                 // this version and everything below 300 is refused
constexpr int64_t kDrawingUnitsPerMasterFrom = 303;  // also the script fields
constexpr int64_t kMainReportFrom = 305;             // older: an old report definition; label heights
constexpr int64_t kDummyBefore = 393;                // older: a "Dummy" long after the label heights
constexpr int64_t kPoolHeaderBefore = 392;           // older: the pool's library header without a tag
constexpr int64_t kLevelNumberFrom = 420;            // also the trailer
constexpr int64_t kDrivingConventionFrom = 675;
// The two "Above" limits are compared with >, the "From" limits with >= and the "Before" limits
// with <. So data of version 755 has the animations' 3D flag and counter (kAnimation3DFrom), but
// not yet the acceleration fields, which start at 756.
constexpr int64_t kAnimationViewFieldsAbove = 750;
constexpr int64_t kAnimationFieldsAbove = 755;
constexpr int64_t kAnimation3DFrom = 755;            // animations' 3D flag and id counter, paths' ids
constexpr int64_t kAnimation3DBlocksFrom = 85102;
constexpr int64_t kPlotConstructionLinesFrom = 87500;  // older: a long named with the group name
constexpr int64_t kSurfaceFieldsFrom = 88000;        // also the layer names and a path's side text
constexpr int64_t kArcadyZoomFrom = 90002;
constexpr int64_t kUseHostSettingsFrom = 92200;      // also the style attributes' hatch fields
constexpr int64_t kSurfaceIdentifiersFrom = 92300;
constexpr int64_t kSurfaceFlagSetBefore = 102000;
constexpr int64_t kAttribLegacyLongBefore = 150050;
constexpr int64_t kSurfaceFlagInverseBefore = 180142;

// Animations older than 755 hold no counter and start at this number. ReadAnimationPath adds 1
// before it uses the counter, so the first path of such an animation gets ID 101 and the second
// 102.
constexpr int32_t kOldAnimationIDCounter = 100;
constexpr int32_t kOldHatchAngle = 45000;     // 45 degrees
constexpr int32_t kOldHatchSpacing = 500000;  // 0.5 m

// SurfaceConstructionFlags bits the version rules touch.
constexpr int32_t kSurfaceFlagDerived = 0x400000;
constexpr int32_t kSurfaceFlagSource = 0x100000;
constexpr int32_t kSurfaceFlagCleared = 0x4000;

// Text numbers for ShowVersionMessage: data too new in a drawing, data too new in a settings file,
// and data too old in either of the two.
constexpr uint32_t kTextNewerDrawing = 10240;
constexpr uint32_t kTextNewerSettingsFile = 10835;
constexpr uint32_t kTextBetaDrawing = 10241;
constexpr UINT kWarningBox = 48;
constexpr size_t kVersionTextChars = 64;

// Tags of the binary items.
enum SettingsTag : int32_t {
  // These values are stored in the binary form, so changing one makes existing data unreadable. 0
  // can't be used as a tag because it ends the item list. A tag that ReadItem has no case for is
  // taken as a row of the vehicle pool, so a new item type needs its own case there.
  TAG_VehiclePool = STRUCTID_LibraryFileDetails,
  TAG_User = STRUCTID_User,
  TAG_ScriptCommand = STRUCTID_ScriptCommandDetails,
  TAG_Arcady = 342,
  TAG_Roundabout = 343,
  TAG_Signage = 346,
  TAG_Linage = 347,
  TAG_Animation = STRUCTID_Animation,
  TAG_AnimationCommand = STRUCTID_AnimationCommand,
  TAG_AnimationPath = STRUCTID_AnimationPath,
  TAG_AnimationDelay = STRUCTID_AnimationDelay,
  TAG_AnimationSubReport = STRUCTID_AnimationSubReport,
  TAG_AnimationView = STRUCTID_AnimationView,
  TAG_OldReport = STRUCTID_ReportDetails,
  TAG_MainReport = STRUCTID_MainReport,
  TAG_Style = STRUCTID_ReportingStyle,
  TAG_StyleAttrib = STRUCTID_StyleAttrib,
  TAG_ParkingFile = STRUCTID_ParkingLayoutStandardFile,
  TAG_ParkingStandard = STRUCTID_ParkingLayoutStandard,
  TAG_ParkingGroup = STRUCTID_ParkingLayoutStandardGroup,
  TAG_ParkingZone = STRUCTID_ParkingLayoutZone,
  TAG_RoundaboutStandard = STRUCTID_JunctionStandard_Roundabout,
  TAG_IntersectionStandard = STRUCTID_JunctionStandard_Intersection,
  TAG_JunctionFile = STRUCTID_JunctionStandardFile,
  TAG_JunctionGroup = STRUCTID_JunctionStandardGroup,
};

// Opens an item: its tag in the binary form, an element of the named array in JSON.
void BeginItem(WriteStreamDetails *stream, int32_t tag, const char16_t *array) {
  // In the binary form the tag is all that marks an item: no length and no end mark follow it. The
  // reader must therefore take exactly the fields the writer put out, or it will read the next tag
  // from the wrong place.
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", tag);
  else BeginWriteStreamArray(stream, array, true);
}
void EndItem(WriteStreamDetails *stream, const char16_t *array) { EndWriteStreamArray(stream, array, true); }

// ---- Path sub-records ---------------------------------------------------------------------------------
// The default path graphics, main report and model of the settings, the main reports of the list and
// the old report definition of data older than 305 have the stored forms of the path record.

// The old report definition of data older than 305, made into the main report given and freed.
int32_t ReadOldReportIntoMainReport(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s,
                                    MainReport *report) {
  // The old definition lives only inside this function. It is copied into the report only when it
  // was read whole, so a failed read leaves the report as the caller passed it in, and it is
  // released on both ways out. When the allocation fails the stream is failed too, which stops the
  // callers' loops.
  auto *old = static_cast<ReportDetails *>(AllocateMemory(STRUCTID_ReportDetails, int32_t(sizeof(ReportDetails)),
                                                          __FILE__, __LINE__));
  if (!old) return Fail(stream);
  ReadReportDetailsFromStream(stream, name, old, s);
  if (Ok(stream->Status)) CopyOldReportToMainReport(s, nullptr, report, old);
  ReleaseOldReport(old);  // with the texts its attribute sets were read with
  return stream->Status;
}

// ---- Standards pools -----------------------------------------------------------------------------------

// The drawing's junction pool, made on first need; a pool read brings its own users in place of the
// default ones of a new pool.
LibraryStandardFile *JunctionPoolForReading(ReadStreamDetails *stream, DrawingSettings *s, bool fileRecord) {
  // This has to be noted before the next call, which makes the pool when there is none. Afterwards
  // a new pool could not be told from one that already holds users read from the stream.
  const bool made = !s->JunctionStandardPool;
  LibraryStandardFile *pool = JunctionStandardPoolOf(s);
  if (!pool) {
    Fail(stream);
    return nullptr;
  }
  // Example: a junction standard that comes before any file record makes the pool and drops its
  // default users. The next standard finds the pool in place and leaves the users alone. A file
  // record (fileRecord true) empties the list in either case, since its own users follow it.
  if (made || fileRecord) {
    ReleaseUserList(static_cast<User *>(pool->Users.Head));
    // The list head still points at the released records, so it is reset before any user is added.
    pool->Users = LinkedList{};
  }
  return pool;
}

// ---- Writing ---------------------------------------------------------------------------------------------

void WriteFields(WriteStreamDetails *stream, DrawingSettings *s) {
  // The order of these calls is the layout of the binary form, and ReadFields must take the fields
  // in the same order. Writing knows only the current version and so has no version tests. A new
  // field needs its line here, a line at the same place in ReadFields, and a version limit there
  // for the data that lacks it.
  WriteDataUnitsToStream(stream, u"FileType");
  WriteVersionDataToStream(stream, u"VersionData", &s->VersionData);
  WriteGraphicDetailsToStream(stream, u"DefaultPathGraphicSettings", &s->DefaultPathGraphicSettings);
  WriteMainReportDetailsToStream(stream, u"DefaultMainReportSettings", &s->DefaultMainReportSettings);
  WriteModelDetailsToStream(stream, u"DefaultModelSettings", nullptr, &s->DefaultModelSettings);
  WriteStringToStream(stream, u"ProjectTitle", s->ProjectTitle);
  WriteStringToStream(stream, u"ProjectNotes", s->ProjectNotes);
  WriteLongToStream(stream, u"UseHostDrawingSettings", s->UseHostDrawingSettings);
  WriteUnitToStream(stream, u"DrawingUnits", s->DrawingUnits);
  WriteDoubleToStream(stream, u"UnitsPerDrawingUnit", s->UnitsPerDrawingUnit);
  WriteDistanceToStream(stream, u"DrawingUnitsPerMasterUnit", s->DrawingUnitsPerMasterUnit);
  WriteUnitToStream(stream, u"LibraryUnits", s->LibraryUnits);
  WriteUnitToStream(stream, u"LibraryAngularUnits", s->LibraryAngularUnits);
  WriteUnitToStream(stream, u"LibrarySpeedUnits", s->LibrarySpeedUnits);
  WriteUnitToStream(stream, u"LibraryTimeUnits", s->LibraryTimeUnits);
  WriteUnitToStream(stream, u"ReportingUnits", s->ReportingUnits);
  WriteUnitToStream(stream, u"ReportingAngularUnits", s->ReportingAngularUnits);
  WriteUnitToStream(stream, u"ReportingSpeedUnits", s->ReportingSpeedUnits);
  WriteUnitToStream(stream, u"ReportingTimeUnits", s->ReportingTimeUnits);
  WriteLengthToStream(stream, u"VehicleLabelHeight", s->VehicleLabelHeight);
  WriteLengthToStream(stream, u"PathLabelHeight", s->PathLabelHeight);
  WriteLongToStream(stream, u"PlotConstructionLines", s->PlotConstructionLines);
  // The flags are unsigned in the settings but stored as a signed long. ReadFields casts them
  // back, so a set top bit survives the trip.
  WriteLongToStream(stream, u"SurfaceFlags", int32_t(s->SurfaceFlags));
  WritesCharToStream(stream, u"SurfaceName", s->SurfaceName);
  WriteCADObjectIdentifierToStream(stream, u"SurfaceCADObjectID", &s->SurfaceCADObjectID);
  WritesCharToStream(stream, u"EGSurfaceName", s->EGSurfaceName);
  WriteCADObjectIdentifierToStream(stream, u"EGSurfaceCADObjectID", &s->EGSurfaceCADObjectID);
  WriteLongToStream(stream, u"AutoCheckScale", s->AutoCheckScale);
  WriteLongToStream(stream, u"PromptScale", s->PromptScale);
  WriteLongToStream(stream, u"DrivingConvention", s->DrivingConvention);
  WriteLongToStream(stream, u"SkipScaleChecks", s->SkipScaleChecks);
  WriteLongToStream(stream, u"LayeringConvention", s->LayeringConvention);
  WriteLongToStream(stream, u"LayeringPromptMode", s->LayeringPromptMode);
  WriteLongToStream(stream, u"LevelNumber", s->LevelNumber);
  WriteStringToStream(stream, u"AnimationLayerName", s->AnimationLayerName);
  WriteStringToStream(stream, u"MelbrinPathBaseLayerName", s->MelbrinPathBaseLayerName);
  WriteLongToStream(stream, u"ScriptCommandChanged", s->ScriptCommandChanged);
  WriteStringToStream(stream, u"ScriptFileName", s->ScriptFileName);
  WriteAngleToStream(stream, u"AnimationSetViewAngle", s->AnimationSetViewAngle);
  WriteLongToStream(stream, u"AnimationSetViewOnlyWhenNotDefined", s->AnimationSetViewOnlyWhenNotDefined);
  WriteAngleToStream(stream, u"AnimationViewAngle", s->AnimationViewAngle);
  WriteLongToStream(stream, u"AnimationRevertOnClose", s->AnimationRevertOnClose);
  WriteLongToStream(stream, u"AnimationPerspectiveMode", s->AnimationPerspectiveMode);
  WriteLongToStream(stream, u"AnimationImageStyle", s->AnimationImageStyle);
  WriteLongToStream(stream, u"AnimationHideAllLayersDuringAnimation", s->AnimationHideAllLayersDuringAnimation);
  WriteLongToStream(stream, u"AnimationEnableAccelerationAndDeceleration",
                    s->AnimationEnableAccelerationAndDeceleration);
  WriteLongToStream(stream, u"AnimationAccelerateAtStartOfPath", s->AnimationAccelerateAtStartOfPath);
  WriteLongToStream(stream, u"AnimationDecelerateAtEndOfPath", s->AnimationDecelerateAtEndOfPath);
  WriteLongToStream(stream, u"AnimationAccelerateAndDecelerateAtPauses", s->AnimationAccelerateAndDecelerateAtPauses);
  WriteLongToStream(stream, u"AnimationRateOfAcceleration", s->AnimationRateOfAcceleration);
  WriteLongToStream(stream, u"AnimationRateOfDeceleration", s->AnimationRateOfDeceleration);
  WriteLongToStream(stream, u"Animation3DBlocks", s->Animation3DBlocks);
}

// Field order must stay the same as in ReadAnimationView. The ID matters beyond the record itself:
// on reading, a view whose ID is already in the list is dropped.
void WriteAnimationView(WriteStreamDetails *stream, const AnimationView *v) {
  BeginItem(stream, TAG_AnimationView, u"AnimationViews");
  WriteLongToStream(stream, u"ID", v->ID);
  WritesCharToStream(stream, u"Name", v->Name);
  WriteLongToStream(stream, u"Flags", v->Flags);
  WriteLongToStream(stream, u"ImageStyle", v->ImageStyle);
  WritePointToStream(stream, u"Camera", &v->Camera);
  WritePointToStream(stream, u"Target", &v->Target);
  WritePointToStream(stream, u"ViewDir", &v->ViewDir);
  WriteDistanceToStream(stream, u"FrontClipDistance", v->FrontClipDistance);
  WriteDistanceToStream(stream, u"BackClipDistance", v->BackClipDistance);
  WriteDistanceToStream(stream, u"LensLength", v->LensLength);
  WriteDistanceToStream(stream, u"ViewHeight", v->ViewHeight);
  WriteDistanceToStream(stream, u"ViewWidth", v->ViewWidth);
  WriteDoubleToStream(stream, u"ViewTwist", v->ViewTwist);
  EndItem(stream, u"AnimationViews");
}

// Writing can change the drawing here: the number taken from the linked record stays in the path.
// Delays and sub-reports are written before the path is closed. In the binary form they are simply
// the next tagged items, and the reader hangs them on the path it read last, so nothing else may
// be written between them and their path.
void WriteAnimationPath(WriteStreamDetails *stream, AnimationPath *p) {
  // A path linked to its record but not numbered yet takes the record's unique number.
  if (p->PathID == 0 && p->Path) p->PathID = p->Path->HostData.ID;
  BeginItem(stream, TAG_AnimationPath, u"AnimationPaths");
  WriteLongToStream(stream, u"ID", p->ID);
  WriteLongToStream(stream, u"PathID", p->PathID);
  WriteStringToStream(stream, u"PathTitle", p->PathTitle);
  WriteDistanceToStream(stream, u"HiddenDistanceAtStartOfPath", p->HiddenDistanceAtStartOfPath);
  WriteDistanceToStream(stream, u"HiddenDistanceAtEndOfPath", p->HiddenDistanceAtEndOfPath);
  WriteDoubleToStream(stream, u"AnimationStartDelay", p->AnimationStartDelay);
  WriteLongToStream(stream, u"AnimationFlags", p->AnimationFlags);
  WriteStringToStream(stream, u"VehicleSideText", p->VehicleSideText);
  for (auto *d = static_cast<AnimationDelay *>(p->AnimationDelays.Head); d; d = NextRecord(d)) {
    BeginItem(stream, TAG_AnimationDelay, u"AnimationDelays");
    WriteDistanceToStream(stream, u"Distance", d->Distance);
    WriteDoubleToStream(stream, u"DelayTime", d->DelayTime);
    EndItem(stream, u"AnimationDelays");
  }
  for (auto *r = static_cast<AnimationSubReport *>(p->AnimationSubReports.Head); r; r = NextRecord(r)) {
    BeginItem(stream, TAG_AnimationSubReport, u"AnimationSubReports");
    WriteLongToStream(stream, u"SubReportType", r->SubReportType);
    WriteLongToStream(stream, u"Enabled", r->Enabled);
    WriteLongToStream(stream, u"Colour", r->Colour);
    // The list ends with a zero, which is written too. The IDs 7, 9, 0 give three longs, after
    // which the loop stops. A list with all kAnimationOutlineIDs places in use has no zero
    // written, and ReadAnimationSubReport stops at the same count.
    for (int32_t i = 0; i < kAnimationOutlineIDs; ++i) {
      WriteLongToStream(stream, u"OutlineOMID", r->OutlineOMID[i]);
      if (r->OutlineOMID[i] == 0) break;
    }
    EndItem(stream, u"AnimationSubReports");
  }
  EndItem(stream, u"AnimationPaths");
}

// Which animation is the current one is a pointer in the settings. It is stored as a 1 in the one
// animation it points to and turned back into a pointer by ReadAnimation. Commands and paths must
// follow their animation directly, ahead of the next one, since the binary reader adds them to the
// last animation it read.
void WriteAnimation(WriteStreamDetails *stream, const DrawingSettings *s, Animation *a) {
  BeginItem(stream, TAG_Animation, u"Animations");
  WriteStringToStream(stream, u"Title", a->Title);
  WriteLongToStream(stream, u"CurrentAnimation", s->CurrentAnimation == a ? 1 : 0);
  WriteLongToStream(stream, u"AnimateIn3D", a->AnimateIn3D);
  WriteLongToStream(stream, u"CurrentIDCounter", a->CurrentIDCounter);
  for (auto *c = static_cast<AnimationCommand *>(a->AnimationCommands.Head); c; c = NextRecord(c)) {
    BeginItem(stream, TAG_AnimationCommand, u"AnimationCommands");
    WriteLongToStream(stream, u"PositionX", c->PositionX);
    WriteLongToStream(stream, u"PositionY", c->PositionY);
    WriteLengthToStream(stream, u"Width", c->Width);
    WriteLengthToStream(stream, u"Height", c->Height);
    WriteDoubleToStream(stream, u"Time", c->Time);
    WriteLongToStream(stream, u"Type", c->Type);
    WriteStringToStream(stream, u"Command", c->Command);
    WriteDoubleToStream(stream, u"PauseTime", c->PauseTime);
    WriteLongToStream(stream, u"ObjectID", c->ObjectID);
    EndItem(stream, u"AnimationCommands");
  }
  for (auto *p = static_cast<AnimationPath *>(a->AnimationPaths.Head); p; p = NextRecord(p)) WriteAnimationPath(stream, p);
  EndItem(stream, u"Animations");
}

void WriteStyle(WriteStreamDetails *stream, const ReportingStyle *style) {
  BeginItem(stream, TAG_Style, u"ReportingStyles");
  WriteLongToStream(stream, u"ID", style->ID);
  WriteLongToStream(stream, u"TypeID", style->TypeID);
  // The stored form has two shorts under this name. ReadStyle reads both into the same field, so
  // the second one is the value kept; writing the same value twice makes the result independent of
  // that.
  BeginWriteStreamArray(stream, u"Flags", false);
  WriteShortToStream(stream, u"Flags", style->Flags);
  WriteShortToStream(stream, u"Flags", style->Flags);
  EndWriteStreamArray(stream, u"Flags", false);
  WritesCharToStream(stream, u"Name", style->Name);
  WritesCharToStream(stream, u"Notes", style->Notes);
  WritesCharToStream(stream, u"Description", style->Description);
  WritesCharToStream(stream, u"LayerNamePrefix", style->LayerNamePrefix);
  WriteLongToStream(stream, u"LevelNumber", style->LevelNumber);
  for (auto *a = static_cast<const StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
    BeginItem(stream, TAG_StyleAttrib, u"StyleAttributes");
    WriteLongToStream(stream, u"ID", a->ID);
    WriteShortToStream(stream, u"Flags", a->Flags);
    WriteShortToStream(stream, u"AttribFlags", a->AttribFlags);
    WriteColourToStream(stream, u"RGB", a->RGB);
    WriteLongToStream(stream, u"FontID", a->FontID);
    WriteLongToStream(stream, u"FontScale", a->FontScale);
    WritesCharToStream(stream, u"LayerName", a->LayerName);
    WriteLongToStream(stream, u"LevelNumber", a->LevelNumber);
    WriteAngleToStream(stream, u"HatchAngle", a->HatchAngle);
    WriteLengthToStream(stream, u"HatchSpacing", a->HatchSpacing);
    // The line type is a pointer into the drawing's own list, which means nothing in a file. Its
    // standard number and name are stored instead, and ReadStyleAttribute looks for a matching
    // line type with them. An attribute without a line type stores 0 and an empty name.
    WriteLongToStream(stream, u"LineTypeStdId", a->LineType ? a->LineType->StandardNumber : 0);
    WriteStringToStream(stream, u"Name", a->LineType ? a->LineType->Name : u"");
    // A fixed 0 holds the place of this long in the layout. The reader steps over it without
    // storing it, but it can't be left out without a version rule on the reading side.
    WriteLongToStream(stream, u"LinetypeNumber", 0);
    WriteLongToStream(stream, u"LineTypeScale", a->LineTypeScale);
    // The linked entry's ID comes first. Without an entry the plain number kept from reading is
    // written, so a line weight that found no match in this drawing is not lost when the settings
    // are saved again.
    WriteLongToStream(stream, u"LineWeightID", a->LineWeightEntry ? a->LineWeightEntry->LineWeightID : a->LineWeight);
    EndItem(stream, u"StyleAttributes");
  }
  EndItem(stream, u"ReportingStyles");
}

// The settings of the outside programs: a tagged item in the binary form, a group in JSON.
void BeginProgramSettings(WriteStreamDetails *stream, int32_t tag, const char16_t *group) {
  // Unlike BeginItem, the group is opened in both forms; the tag comes in front of it in the
  // binary form only. The caller closes it with EndWriteStreamGroup under the same name.
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", tag);
  BeginWriteStreamGroup(stream, group);
}

void WriteItems(WriteStreamDetails *stream, DrawingSettings *s, int32_t omitAnimations) {
  // The vehicle pool has to come before the two standards pools in the binary form. User items
  // carry no mark of the pool they belong to; the reader gives them to the vehicle pool until it
  // meets a parking or junction file record. The JSON form leaves the vehicle pool out.
  if (s->VehiclePool && !stream->IsJson) {
    WriteLongToStream(stream, u"ObjectType", TAG_VehiclePool);
    WriteLibraryToStream(stream, u"VehiclePool", s->VehiclePool);
  }
  for (auto *z = static_cast<ParkingLayoutZone *>(s->ParkingLayoutZones.Head); z; z = NextRecord(z)) {
    // Zones have no array of their own in JSON: each one adds another "ID" and "Name" straight to
    // the record. ReadJsonItems counts the "ID" members to learn how many zones there are, so
    // another member called "ID" at this level would be taken for a zone.
    if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", TAG_ParkingZone);
    WriteLongToStream(stream, u"ID", int32_t(z->ID));
    WritesCharToStream(stream, u"Name", z->Name);
  }
  // A missing pool is just not written. After reading, the parking pool is then the new one made
  // by EmptySettings, with its default users, while the junction pool stays null.
  if (s->ParkingStandardPool) WriteParkingLayoutStandardFileToStream(stream, u"ParkingStandardPool", s->ParkingStandardPool);
  if (s->JunctionStandardPool) WriteJunctionStandardFileToStream(stream, u"JunctionStandardPool", s->JunctionStandardPool);
  for (auto *c = static_cast<ScriptCommandDetails *>(s->ScriptCommands.Head); c; c = NextRecord(c)) {
    BeginItem(stream, TAG_ScriptCommand, u"ScriptCommandDetails");
    WriteStringToStream(stream, u"Command", c->Command);
    EndItem(stream, u"ScriptCommandDetails");
  }
  for (auto *r = static_cast<MainReport *>(s->MainReports.Head); r && Ok(stream->Status); r = NextRecord(r)) {
    // The tag is the record's own structure number, not a fixed constant. Reports made by
    // ReadMainReportItem carry STRUCTID_MainReport, which is also the value of TAG_MainReport.
    BeginItem(stream, r->Header.StructID, u"MainReportDetails");
    WriteMainReportDetailsToStream(stream, u"MainReportDetail", r);
    EndItem(stream, u"MainReportDetails");
  }
  // Views and animations are left out together. Nothing in the record tells that they were
  // omitted, so reading it gives settings with empty lists.
  if (!omitAnimations) {
    for (auto *v = static_cast<AnimationView *>(s->AnimationViews.Head); v; v = NextRecord(v))
      WriteAnimationView(stream, v);
    for (auto *a = static_cast<Animation *>(s->Animations.Head); a; a = NextRecord(a)) WriteAnimation(stream, s, a);
  }
  for (auto *st = static_cast<ReportingStyle *>(s->ReportingStyles.Head); st; st = NextRecord(st)) WriteStyle(stream, st);

  // The four program settings are written for every record, whatever their values, and each is a
  // single item rather than a list.
  BeginProgramSettings(stream, TAG_Arcady, u"ArcadySettings");
  WriteLongToStream(stream, u"Flags", s->ArcadySettings.Flags);
  WritesCharToStream(stream, u"FilePath", s->ArcadySettings.FilePath);
  WriteDoubleToStream(stream, u"HUD_ZoomLevel", s->ArcadySettings.HUD_ZoomLevel);
  EndWriteStreamGroup(stream, u"ArcadySettings");
  BeginProgramSettings(stream, TAG_Roundabout, u"RoundaboutSettings");
  WriteLongToStream(stream, u"SurfaceConstructionFlags", s->SurfaceConstructionFlags);
  EndWriteStreamGroup(stream, u"RoundaboutSettings");
  BeginProgramSettings(stream, TAG_Signage, u"SignageSolutionProviderSettings");
  WriteLongToStream(stream, u"Solution", s->SignageSolution);
  EndWriteStreamGroup(stream, u"SignageSolutionProviderSettings");
  BeginProgramSettings(stream, TAG_Linage, u"LinageSolutionProviderSettings");
  WriteLongToStream(stream, u"Solution", s->LinageSolution);
  EndWriteStreamGroup(stream, u"LinageSolutionProviderSettings");
}

// ---- Reading -------------------------------------------------------------------------------------------

template <typename T>
T *NewItem(int16_t structID, LinkedList *list, void *owner) {
  // The item joins its list before any of its fields are read. When a later read fails, it stays
  // there half filled and is released with the rest of the list, so callers must not free it
  // themselves. On null nothing was added, and the caller has to fail the stream. Fields that an
  // older version lacks keep whatever AllocateMemory left in them, unless the reader sets them.
  auto *item = static_cast<T *>(AllocateMemory(structID, int32_t(sizeof(T)), __FILE__, __LINE__));
  if (!item) return nullptr;
  RecordHeader(item)->Owner = owner;
  AddToLList(item, list);
  return item;
}

// What the items read so far leave open for the items that follow them.
struct ItemState {
  // The three Last pointers stand for the nesting that the flat binary list doesn't show. Each is
  // null until its first parent record is read, and a child that arrives while its parent is null
  // fails the stream. They point at records owned by the settings' lists and are good only while
  // one record is being read.
  Animation *LastAnimation = nullptr;
  AnimationPath *LastPath = nullptr;
  ReportingStyle *LastStyle = nullptr;
  Unit *CurrentUnit = nullptr;  // of the vehicle pool's rows
  // The standards pool whose file record was read last: users belong to it from here on.
  int32_t UsersPool = 0;        // 0 the vehicle pool, else TAG_ParkingFile or TAG_JunctionFile
};

// Reads the fields in the order WriteFields puts them, with the version limits deciding which ones
// are there. Status is not tested between fields; the caller looks at the stream afterwards. A
// field missing from older data either gets a fixed value here or keeps the one the settings
// already had. The name parameter is needed only for the unnamed long of data before 87500.
void ReadFields(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s) {
  const int64_t v = Version(stream);
  if (stream->IsJson) ReadDataUnitsFromStream(stream, u"FileType", nullptr);
  ReadVersionDataFromStream(stream, u"VersionData", &s->VersionData);
  ReadGraphicDetailsFromStream(stream, u"DefaultPathGraphicSettings", &s->DefaultPathGraphicSettings, s);
  if (v >= kMainReportFrom) {
    ReadMainReportDetailsFromStream(stream, u"DefaultMainReportSettings", &s->DefaultMainReportSettings, s, nullptr);
  } else {
    // This report is part of the settings and may still hold earlier content, unlike the reports
    // of the list, which are new when they are filled. It is emptied before the old definition is
    // copied in.
    EmptyMainReport(&s->DefaultMainReportSettings);
    ReadOldReportIntoMainReport(stream, u"Report", s, &s->DefaultMainReportSettings);
  }
  ReadModelDetailsFromStream(stream, u"DefaultModelSettings", nullptr, &s->DefaultModelSettings, nullptr);
  // A null target means the value is read and thrown away. The read can't be skipped: without it,
  // all fields after this one in the binary form would be taken from the wrong place.
  if (v < kPlotConstructionLinesFrom) ReadLongFromStream(stream, name, nullptr);
  ReadStringFromStream(stream, u"ProjectTitle", s->ProjectTitle, kDrawingSettingsTextChars);
  ReadStringFromStream(stream, u"ProjectNotes", s->ProjectNotes, kDrawingSettingsTextChars);
  if (v >= kUseHostSettingsFrom) ReadLongFromStream(stream, u"UseHostDrawingSettings", &s->UseHostDrawingSettings);
  else s->UseHostDrawingSettings = 1;
  ReadUnitFromStream(stream, u"DrawingUnits", &s->DrawingUnits);
  ReadDoubleFromStream(stream, u"UnitsPerDrawingUnit", &s->UnitsPerDrawingUnit);
  if (v >= kDrawingUnitsPerMasterFrom)
    ReadDistanceFromStream(stream, u"DrawingUnitsPerMasterUnit", &s->DrawingUnitsPerMasterUnit);
  ReadUnitFromStream(stream, u"LibraryUnits", &s->LibraryUnits);
  ReadUnitFromStream(stream, u"LibraryAngularUnits", &s->LibraryAngularUnits);
  ReadUnitFromStream(stream, u"LibrarySpeedUnits", &s->LibrarySpeedUnits);
  ReadUnitFromStream(stream, u"LibraryTimeUnits", &s->LibraryTimeUnits);
  ReadUnitFromStream(stream, u"ReportingUnits", &s->ReportingUnits);
  ReadUnitFromStream(stream, u"ReportingAngularUnits", &s->ReportingAngularUnits);
  ReadUnitFromStream(stream, u"ReportingSpeedUnits", &s->ReportingSpeedUnits);
  ReadUnitFromStream(stream, u"ReportingTimeUnits", &s->ReportingTimeUnits);
  if (v >= kMainReportFrom) {
    ReadLengthFromStream(stream, u"VehicleLabelHeight", &s->VehicleLabelHeight);
    ReadLengthFromStream(stream, u"PathLabelHeight", &s->PathLabelHeight);
  } else if (GlobalVariables *gv = gGlobals) {
    // Data of this age has no label heights, so they come from the template drawing. Without
    // global variables the settings keep the heights they had.
    s->VehicleLabelHeight = gv->TemplateDrawingSettings.VehicleLabelHeight;
    s->PathLabelHeight = gv->TemplateDrawingSettings.PathLabelHeight;
  }
  // Every record older than 393 holds the long, those of 304 and before (no label heights) too.
  if (v < kDummyBefore) ReadLongFromStream(stream, u"Dummy", nullptr);
  // Version 304, for example, reads the dummy long above and then takes 1 here, while 87500 has no
  // dummy and reads its own value.
  if (v >= kPlotConstructionLinesFrom) ReadLongFromStream(stream, u"PlotConstructionLines", &s->PlotConstructionLines);
  else s->PlotConstructionLines = 1;
  if (v >= kSurfaceFieldsFrom) {
    // Starting from the present flags keeps them when the read stores nothing. The detour through
    // a signed long is needed because the field is unsigned.
    int32_t flags = int32_t(s->SurfaceFlags);
    ReadLongFromStream(stream, u"SurfaceFlags", &flags);
    s->SurfaceFlags = uint32_t(flags);
    ReadsCharFromStream(stream, u"SurfaceName", &s->SurfaceName);
  }
  // Data from 88000 to 92299 has the surface's flags and name but neither identifier, nor the EG
  // surface's name. Those settings keep their earlier values for these three.
  if (v >= kSurfaceIdentifiersFrom) {
    ReadCADObjectIdentifierWithDefaultTypeFromStream(stream, u"SurfaceCADObjectID", &s->SurfaceCADObjectID);
    ReadsCharFromStream(stream, u"EGSurfaceName", &s->EGSurfaceName);
    ReadCADObjectIdentifierWithDefaultTypeFromStream(stream, u"EGSurfaceCADObjectID", &s->EGSurfaceCADObjectID);
  }
  ReadLongFromStream(stream, u"AutoCheckScale", &s->AutoCheckScale);
  ReadLongFromStream(stream, u"PromptScale", &s->PromptScale);
  if (v >= kDrivingConventionFrom) ReadLongFromStream(stream, u"DrivingConvention", &s->DrivingConvention);
  ReadLongFromStream(stream, u"SkipScaleChecks", &s->SkipScaleChecks);
  ReadLongFromStream(stream, u"LayeringConvention", &s->LayeringConvention);
  ReadLongFromStream(stream, u"LayeringPromptMode", &s->LayeringPromptMode);
  if (v >= kLevelNumberFrom) ReadLongFromStream(stream, u"LevelNumber", &s->LevelNumber);
  else s->LevelNumber = 0;
  if (v >= kSurfaceFieldsFrom) {
    ReadStringFromStream(stream, u"AnimationLayerName", s->AnimationLayerName, kDrawingSettingsLayerNameChars);
    ReadStringFromStream(stream, u"MelbrinPathBaseLayerName", s->MelbrinPathBaseLayerName,
                         kDrawingSettingsLayerNameChars);
  } else {
    // basic_string::copy writes no terminator and no more characters than the string has: here
    // one, although 2 are allowed. The zero in the next line is what ends the text. The same goes
    // for the four characters of the base layer name and the zero at index 4.
    std::u16string(u"0").copy(s->AnimationLayerName, 2);
    s->AnimationLayerName[1] = 0;
    std::u16string(u"OST#").copy(s->MelbrinPathBaseLayerName, 4);
    s->MelbrinPathBaseLayerName[4] = 0;
  }
  if (v >= kDrawingUnitsPerMasterFrom) {
    ReadLongFromStream(stream, u"ScriptCommandChanged", &s->ScriptCommandChanged);
    ReadStringFromStream(stream, u"ScriptFileName", s->ScriptFileName, kScriptFileNameChars);
  }
  if (v > kAnimationViewFieldsAbove) {
    ReadAngleFromStream(stream, u"AnimationSetViewAngle", &s->AnimationSetViewAngle);
    ReadLongFromStream(stream, u"AnimationSetViewOnlyWhenNotDefined", &s->AnimationSetViewOnlyWhenNotDefined);
    ReadAngleFromStream(stream, u"AnimationViewAngle", &s->AnimationViewAngle);
    ReadLongFromStream(stream, u"AnimationRevertOnClose", &s->AnimationRevertOnClose);
    ReadLongFromStream(stream, u"AnimationPerspectiveMode", &s->AnimationPerspectiveMode);
    ReadLongFromStream(stream, u"AnimationImageStyle", &s->AnimationImageStyle);
  }
  // Set ahead of the version tests because two kinds of older data lack it: up to 755 the whole
  // block below is missing, and from 756 to 85101 only this last field is.
  s->Animation3DBlocks = 0;
  if (v > kAnimationFieldsAbove) {
    ReadLongFromStream(stream, u"AnimationHideAllLayersDuringAnimation", &s->AnimationHideAllLayersDuringAnimation);
    ReadLongFromStream(stream, u"AnimationEnableAccelerationAndDeceleration",
                       &s->AnimationEnableAccelerationAndDeceleration);
    ReadLongFromStream(stream, u"AnimationAccelerateAtStartOfPath", &s->AnimationAccelerateAtStartOfPath);
    ReadLongFromStream(stream, u"AnimationDecelerateAtEndOfPath", &s->AnimationDecelerateAtEndOfPath);
    ReadLongFromStream(stream, u"AnimationAccelerateAndDecelerateAtPauses",
                       &s->AnimationAccelerateAndDecelerateAtPauses);
    ReadLongFromStream(stream, u"AnimationRateOfAcceleration", &s->AnimationRateOfAcceleration);
    ReadLongFromStream(stream, u"AnimationRateOfDeceleration", &s->AnimationRateOfDeceleration);
    if (v >= kAnimation3DBlocksFrom) ReadLongFromStream(stream, u"Animation3DBlocks", &s->Animation3DBlocks);
  }
}

void ReadAnimation(ReadStreamDetails *stream, DrawingSettings *s, ItemState *state) {
  auto *a = NewItem<Animation>(STRUCTID_Animation, &s->Animations, s);
  if (!a) {
    Fail(stream);
    return;
  }
  // Read into a local because the settings hold a pointer, not a flag. A flag that isn't zero
  // makes this animation the current one; if several were marked, the last one read would win.
  int32_t current = 0;
  ReadStringFromStream(stream, u"Title", a->Title, kAnimationTextChars);
  ReadLongFromStream(stream, u"CurrentAnimation", &current);
  if (Version(stream) >= kAnimation3DFrom) {
    ReadLongFromStream(stream, u"AnimateIn3D", &a->AnimateIn3D);
    ReadLongFromStream(stream, u"CurrentIDCounter", &a->CurrentIDCounter);
  } else {
    a->CurrentIDCounter = kOldAnimationIDCounter;
  }
  if (current != 0) s->CurrentAnimation = a;
  state->LastAnimation = a;
  // A delay or sub-report that comes before the new animation's first path now fails the stream.
  // With the old pointer left in place it would be added to a path of the previous animation.
  state->LastPath = nullptr;
}

void ReadAnimationCommand(ReadStreamDetails *stream, ItemState *state) {
  // A command can only belong to an animation read before it, so one without an animation means
  // damaged data and fails the whole record.
  if (!state->LastAnimation) {
    Fail(stream);
    return;
  }
  auto *c = NewItem<AnimationCommand>(STRUCTID_AnimationCommand, &state->LastAnimation->AnimationCommands,
                                      state->LastAnimation);
  if (!c) {
    Fail(stream);
    return;
  }
  ReadLongFromStream(stream, u"PositionX", &c->PositionX);
  ReadLongFromStream(stream, u"PositionY", &c->PositionY);
  ReadLengthFromStream(stream, u"Width", &c->Width);
  ReadLengthFromStream(stream, u"Height", &c->Height);
  ReadDoubleFromStream(stream, u"Time", &c->Time);
  ReadLongFromStream(stream, u"Type", &c->Type);
  ReadStringFromStream(stream, u"Command", c->Command, kAnimationTextChars);
  ReadDoubleFromStream(stream, u"PauseTime", &c->PauseTime);
  if (Version(stream) >= kAnimation3DFrom) ReadLongFromStream(stream, u"ObjectID", &c->ObjectID);
}

// The first path record of the drawing with that unique number, or null.
PathHeader *FindPathRecord(DrawingSettings *s, int32_t pathID) {
  // Goes through all entities from the head, so the cost grows with the drawing for each animation
  // path read. The structure number is tested before the cast, as the list mixes record types and
  // only a path header may be treated as one.
  for (auto *e = static_cast<MelbrinCadEntity *>(s->EntityList.Head); e; e = NextRecord(e))
    if (e->Header.StructID == STRUCTID_PathHeader && e->HostData.ID == pathID) return reinterpret_cast<PathHeader *>(e);
  return nullptr;
}

void ReadAnimationPath(ReadStreamDetails *stream, DrawingSettings *s, ItemState *state) {
  Animation *a = state->LastAnimation;
  if (!a) {
    Fail(stream);
    return;
  }
  auto *p = NewItem<AnimationPath>(STRUCTID_AnimationPath, &a->AnimationPaths, a);
  if (!p) {
    Fail(stream);
    return;
  }
  // Older data has no IDs for animation paths. They are numbered in reading order from the
  // animation's counter, which stands at 100 for such data, and the counter keeps the last number
  // given out.
  if (Version(stream) >= kAnimation3DFrom) ReadLongFromStream(stream, u"ID", &p->ID);
  else p->ID = ++a->CurrentIDCounter;
  ReadLongFromStream(stream, u"PathID", &p->PathID);
  ReadStringFromStream(stream, u"PathTitle", p->PathTitle, kAnimationTextChars);
  ReadDistanceFromStream(stream, u"HiddenDistanceAtStartOfPath", &p->HiddenDistanceAtStartOfPath);
  ReadDistanceFromStream(stream, u"HiddenDistanceAtEndOfPath", &p->HiddenDistanceAtEndOfPath);
  ReadDoubleFromStream(stream, u"AnimationStartDelay", &p->AnimationStartDelay);
  ReadLongFromStream(stream, u"AnimationFlags", &p->AnimationFlags);
  if (Version(stream) >= kSurfaceFieldsFrom)
    ReadStringFromStream(stream, u"VehicleSideText", p->VehicleSideText, kAnimationTextChars);
  // Only paths already in the entity list can be found. Without a match the link is null but
  // PathID keeps its number, and WriteAnimationPath then writes that number again unchanged.
  p->Path = FindPathRecord(s, p->PathID);
  state->LastPath = p;
}

void ReadAnimationDelay(ReadStreamDetails *stream, ItemState *state) {
  if (!state->LastPath) {
    Fail(stream);
    return;
  }
  auto *d = NewItem<AnimationDelay>(STRUCTID_AnimationDelay, &state->LastPath->AnimationDelays, state->LastPath);
  if (!d) {
    Fail(stream);
    return;
  }
  ReadDistanceFromStream(stream, u"Distance", &d->Distance);
  ReadDoubleFromStream(stream, u"DelayTime", &d->DelayTime);
}

void ReadAnimationSubReport(ReadStreamDetails *stream, ItemState *state) {
  if (!state->LastPath) {
    Fail(stream);
    return;
  }
  auto *r = NewItem<AnimationSubReport>(STRUCTID_AnimationSubReport, &state->LastPath->AnimationSubReports,
                                        state->LastPath);
  if (!r) {
    Fail(stream);
    return;
  }
  ReadLongFromStream(stream, u"SubReportType", &r->SubReportType);
  ReadLongFromStream(stream, u"Enabled", &r->Enabled);
  ReadLongFromStream(stream, u"Colour", &r->Colour);
  // Mirrors the loop in WriteAnimationPath: the zero that ends the list is read as well, and a
  // full list ends by count with no zero after it. Reading past either end would swallow the next
  // item's tag.
  for (int32_t i = 0; i < kAnimationOutlineIDs && Ok(stream->Status); ++i) {
    ReadLongFromStream(stream, u"OutlineOMID", &r->OutlineOMID[i]);
    if (r->OutlineOMID[i] == 0) break;
  }
  // The array has one place more than kAnimationOutlineIDs. This place always gets a zero, so code
  // that walks the IDs up to a zero stops even when the list is full.
  r->OutlineOMID[kAnimationOutlineIDs] = 0;
}

void ReadAnimationView(ReadStreamDetails *stream, DrawingSettings *s) {
  auto *v = NewItem<AnimationView>(STRUCTID_AnimationView, &s->AnimationViews, s);
  if (!v) {
    Fail(stream);
    return;
  }
  ReadLongFromStream(stream, u"ID", &v->ID);
  ReadsCharFromStream(stream, u"Name", &v->Name);
  ReadLongFromStream(stream, u"Flags", &v->Flags);
  ReadLongFromStream(stream, u"ImageStyle", &v->ImageStyle);
  ReadPointFromStream(stream, u"Camera", &v->Camera);
  ReadPointFromStream(stream, u"Target", &v->Target);
  ReadPointFromStream(stream, u"ViewDir", &v->ViewDir);
  ReadDistanceFromStream(stream, u"FrontClipDistance", &v->FrontClipDistance);
  ReadDistanceFromStream(stream, u"BackClipDistance", &v->BackClipDistance);
  ReadDistanceFromStream(stream, u"LensLength", &v->LensLength);
  ReadDistanceFromStream(stream, u"ViewHeight", &v->ViewHeight);
  ReadDistanceFromStream(stream, u"ViewWidth", &v->ViewWidth);
  ReadDoubleFromStream(stream, u"ViewTwist", &v->ViewTwist);
  // The loop looks at the views in front of the new one and relies on the new one being in the
  // list, since it has no test for the end. With IDs 1, 2 and then another 2, the third view is
  // dropped and the earlier one stays. All fields are read before this test, so a dropped view
  // still leaves the stream at the next item.
  for (auto *other = static_cast<AnimationView *>(s->AnimationViews.Head); other != v; other = NextRecord(other))
    if (other->ID == v->ID) {
      // The record is gone after this call, and it was also what ends the loop, so the function
      // has to return at once.
      DropAnimationView(&v);
      return;
    }
}

void ReadStyleAttribute(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s, ItemState *state) {
  if (!state->LastStyle) {
    Fail(stream);
    return;
  }
  auto *a = NewItem<StyleAttrib>(STRUCTID_StyleAttrib, &state->LastStyle->Attributes, state->LastStyle);
  if (!a) {
    Fail(stream);
    return;
  }
  const int64_t v = Version(stream);
  uint16_t flags = 0, attribFlags = 0;
  ReadLongFromStream(stream, u"ID", &a->ID);
  ReadShortFromStream(stream, u"Flags", &flags);
  ReadShortFromStream(stream, u"AttribFlags", &attribFlags);
  a->Flags = flags;
  a->AttribFlags = attribFlags;
  ReadColourFromStream(stream, u"RGB", &a->RGB);
  ReadLongFromStream(stream, u"FontID", &a->FontID);
  ReadLongFromStream(stream, u"FontScale", &a->FontScale);
  ReadsCharFromStream(stream, u"LayerName", &a->LayerName);
  ReadLongFromStream(stream, u"LevelNumber", &a->LevelNumber);
  if (v >= kUseHostSettingsFrom) {
    ReadAngleFromStream(stream, u"HatchAngle", &a->HatchAngle);
    ReadLengthFromStream(stream, u"HatchSpacing", &a->HatchSpacing);
  } else {
    // Data older than 92200 has no hatch fields, so each attribute gets the fixed angle and
    // spacing instead of whatever the new record holds.
    a->HatchAngle = kOldHatchAngle;
    a->HatchSpacing = kOldHatchSpacing;
  }
  // A temporary that carries the stored number and name to FindMatchingLineType. The attribute
  // itself keeps only the pointer that the search returns.
  LineTypeDetails lineType{};
  ReadLongFromStream(stream, u"LineTypeStdId", &lineType.StandardNumber);
  // Older data has one more long between the line type's number and its name. It is read only to
  // step over it.
  if (v < kAttribLegacyLongBefore) ReadLongFromStream(stream, name, nullptr);
  ReadStringFromStream(stream, u"Name", lineType.Name, kLineTypeNameChars);
  ReadLongFromStream(stream, u"LinetypeNumber", nullptr);
  ReadLongFromStream(stream, u"LineTypeScale", &a->LineTypeScale);
  ReadLongFromStream(stream, u"LineWeightID", &a->LineWeight);
  // A half-read line type could match the wrong entry, so no lookup is done after a failed read.
  // The attribute stays in its style's list without links set here.
  if (!Ok(stream->Status)) return;
  a->LineType = FindMatchingLineType(s, &lineType);
  // The plain number stays in LineWeight next to the entry. WriteStyle falls back on it when the
  // entry is null.
  a->LineWeightEntry = FindMatchingLineWeight(s, uint32_t(a->LineWeight));
}

void ReadStyle(ReadStreamDetails *stream, DrawingSettings *s, ItemState *state) {
  auto *style = NewItem<ReportingStyle>(STRUCTID_ReportingStyle, &s->ReportingStyles, s);
  if (!style) {
    Fail(stream);
    return;
  }
  ReadLongFromStream(stream, u"ID", &style->ID);
  ReadLongFromStream(stream, u"TypeID", &style->TypeID);
  // Both shorts of the stored pair go into the same field, so the second is the one that stays.
  // The element calls pick the place in the JSON array.
  for (int32_t i = 0; i < 2; ++i) {
    BeginReadStreamElement(stream, u"Flags", i);
    ReadShortFromStream(stream, u"Flags", &style->Flags);
    EndReadStreamElement(stream, u"Flags", i);
  }
  ReadsCharFromStream(stream, u"Name", &style->Name);
  ReadsCharFromStream(stream, u"Notes", &style->Notes);
  ReadsCharFromStream(stream, u"Description", &style->Description);
  ReadsCharFromStream(stream, u"LayerNamePrefix", &style->LayerNamePrefix);
  ReadLongFromStream(stream, u"LevelNumber", &style->LevelNumber);
  if (Ok(stream->Status)) ValidateReportingStyle(style);
  // The style attributes that follow belong to this style until the next one is read. In the
  // binary form they come as separate items, in JSON from an array inside the style's element.
  state->LastStyle = style;
}

void ReadRoundaboutSettings(ReadStreamDetails *stream, DrawingSettings *s) {
  // The flags are worked on in a local and stored at the end, so a failed read leaves the
  // settings' own flags as they were.
  int32_t flags = s->SurfaceConstructionFlags;
  ReadLongFromStream(stream, u"SurfaceConstructionFlags", &flags);
  if (!Ok(stream->Status)) return;
  const int64_t v = Version(stream);
  if (v < kSurfaceFlagSetBefore) flags |= kSurfaceFlagDerived;
  if (v < kSurfaceFlagInverseBefore)
    flags = (flags & ~kSurfaceFlagDerived) | ((flags & kSurfaceFlagSource) ? 0 : kSurfaceFlagDerived);
  // Traced for version 180141: stored 0x104000 has the source bit, so the derived bit stays off,
  // the 0x4000 bit goes and 0x100000 is left. Stored 0x4000 has no source bit, so 0x400000 is
  // added and 0x4000 removed, which leaves 0x400000. From 180142 on the stored derived bit is kept
  // as it is and only 0x4000 is removed.
  s->SurfaceConstructionFlags = flags & ~kSurfaceFlagCleared;
}

void ReadMainReportItem(ReadStreamDetails *stream, DrawingSettings *s, int32_t tag) {
  // The list holds only the new kind of report. An item with the old tag gets the same new record
  // and is converted into it, so a later write stores it in the new form.
  auto *report = NewItem<MainReport>(STRUCTID_MainReport, &s->MainReports, s);
  if (!report) {
    Fail(stream);
    return;
  }
  if (tag == TAG_OldReport)
    ReadOldReportIntoMainReport(stream, u"Report", s, report);
  else
    ReadMainReportDetailsFromStream(stream, u"MainReportDetail", report, s, nullptr);
}

// One item of tag (the tag already read in the binary form; the element entered in JSON).
void ReadItem(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s, int32_t tag, ItemState *state) {
  // Both forms end up here, so a rule for an item needs to be written only once. Nothing is
  // returned: a failure shows in the stream's status, which the calling loops test before the next
  // item.
  switch (tag) {
    case TAG_VehiclePool:
      // Fills the empty pool that EmptySettings made. The units, vehicles and other rows follow as
      // items of their own and reach the pool through the default case.
      ReadLibraryHeaderFromStream(stream, u"VehiclePool", s->VehiclePool);
      break;
    case TAG_ScriptCommand: {
      auto *c = NewItem<ScriptCommandDetails>(STRUCTID_ScriptCommandDetails, &s->ScriptCommands, s);
      if (!c) Fail(stream);
      else ReadStringFromStream(stream, u"Command", c->Command, kAnimationTextChars);
      break;
    }
    case TAG_Arcady:
      ReadLongFromStream(stream, u"Flags", &s->ArcadySettings.Flags);
      ReadsCharFromStream(stream, u"FilePath", &s->ArcadySettings.FilePath);
      if (Version(stream) >= kArcadyZoomFrom) ReadDoubleFromStream(stream, u"HUD_ZoomLevel", &s->ArcadySettings.HUD_ZoomLevel);
      break;
    case TAG_Roundabout:
      ReadRoundaboutSettings(stream, s);
      break;
    case TAG_Signage:
      ReadLongFromStream(stream, u"Solution", &s->SignageSolution);
      break;
    case TAG_Linage:
      ReadLongFromStream(stream, u"Solution", &s->LinageSolution);
      break;
    case TAG_Animation:
      ReadAnimation(stream, s, state);
      break;
    case TAG_AnimationCommand:
      ReadAnimationCommand(stream, state);
      break;
    case TAG_AnimationPath:
      ReadAnimationPath(stream, s, state);
      break;
    case TAG_AnimationDelay:
      ReadAnimationDelay(stream, state);
      break;
    case TAG_AnimationSubReport:
      ReadAnimationSubReport(stream, state);
      break;
    case TAG_AnimationView:
      ReadAnimationView(stream, s);
      break;
    case TAG_OldReport:
    case TAG_MainReport:
      ReadMainReportItem(stream, s, tag);
      break;
    case TAG_Style:
      ReadStyle(stream, s, state);
      break;
    case TAG_StyleAttrib:
      ReadStyleAttribute(stream, name, s, state);
      break;
    case TAG_ParkingZone: {
      auto *z = NewItem<ParkingLayoutZone>(STRUCTID_ParkingLayoutZone, &s->ParkingLayoutZones, s);
      if (!z) {
        Fail(stream);
        break;
      }
      // The zone's ID is unsigned while the stream gives a signed long, so it passes through a
      // local and a cast.
      int32_t id = 0;
      ReadLongFromStream(stream, u"ID", &id);
      z->ID = uint32_t(id);
      ReadsCharFromStream(stream, u"Name", &z->Name);
      break;
    }
    case TAG_ParkingFile:
      // The stored pool brings its own users in place of the default ones of the new pool.
      ReleaseUserList(static_cast<User *>(s->ParkingStandardPool->Users.Head));
      // The pool is used without a null test here and in the cases below: EmptySettings has made
      // it before any item is read, or has failed the stream so that no item is reached.
      s->ParkingStandardPool->Users = LinkedList{};
      state->UsersPool = TAG_ParkingFile;
      ReadParkingStandardItemFromStream(stream, tag, s->ParkingStandardPool, s, false);
      break;
    case TAG_ParkingStandard:
    case TAG_ParkingGroup:
      // The last argument is true only for data older than 87500, and only for standards and
      // groups. The file record and the users pass false for every version.
      ReadParkingStandardItemFromStream(stream, tag, s->ParkingStandardPool, s,
                                        Version(stream) < kPlotConstructionLinesFrom);
      break;
    case TAG_User:
      // One tag serves the users of all three pools, and only the order of the items tells them
      // apart. In a record with the items user, parking file, user, junction file, user, the first
      // goes to the vehicle pool, the second to the parking pool and the third to the junction
      // pool.
      if (state->UsersPool == TAG_ParkingFile)
        ReadParkingStandardItemFromStream(stream, tag, s->ParkingStandardPool, s, false);
      else if (state->UsersPool == TAG_JunctionFile)
        ReadJunctionStandardItemFromStream(stream, tag, s->JunctionStandardPool, s);
      else
        ReadLibraryObjectFromStream(stream, u"VehiclePool", tag, &state->CurrentUnit, s->VehiclePool);
      break;
    case TAG_JunctionFile:
      // A null pool means the allocation failed and the stream is already failed, so the item is
      // not read and the loop ends. The true argument drops the users present, because those of
      // this file record come as the next items.
      if (JunctionPoolForReading(stream, s, true)) ReadJunctionStandardItemFromStream(stream, tag, s->JunctionStandardPool, s);
      state->UsersPool = TAG_JunctionFile;
      break;
    case TAG_RoundaboutStandard:
    case TAG_IntersectionStandard:
    case TAG_JunctionGroup:
      // The pool's users stay here unless the pool has only just been made. These items come after
      // the file record and its users, which must not be lost.
      if (JunctionPoolForReading(stream, s, false)) ReadJunctionStandardItemFromStream(stream, tag, s->JunctionStandardPool, s);
      break;
    default:
      // Everything without a case of its own goes to the library reader as a row of the vehicle
      // pool. CurrentUnit lives in the state so that it carries over from one row to the next.
      ReadLibraryObjectFromStream(stream, u"VehiclePool", tag, &state->CurrentUnit, s->VehiclePool);
      break;
  }
}

void ReadBinaryItems(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s) {
  ItemState state;
  int32_t tag = 0;
  ReadLongFromStream(stream, u"ObjectType", &tag);
  // The list has no count; it ends at the tag 0 that WriteDrawingSettingsToStream puts after the
  // last item. A failed item ends it as well.
  while (Ok(stream->Status) && tag != 0) {
    ReadItem(stream, name, s, tag, &state);
    // Cleared before each read, so a read that stores nothing can't make the loop handle the
    // previous tag again.
    tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
  }
}

// The members of the JSON node being read.
kpn::Dom *CurrentJsonNode(ReadStreamDetails *stream) {
  // The innermost group or element entered is the last frame. The answer therefore changes with
  // each Begin and End call, and a count meant for one level must be taken before the next level
  // is entered.
  return stream->JsonFrames.empty() ? nullptr : stream->JsonFrames.back().Node;
}
bool JsonHas(ReadStreamDetails *stream, const char *key) {
  kpn::Dom *node = CurrentJsonNode(stream);
  return node && node->isObject() && node->has(key);
}
// Occurrences of a member: an array's size, 1 for any other value, 0 when missing.
int32_t JsonOccurrences(ReadStreamDetails *stream, const char *key) {
  if (!JsonHas(stream, key)) return 0;
  kpn::Dom &member = (*CurrentJsonNode(stream))[key];
  // A single value counts as one, so a member written without an array is read like an array of
  // one element. An empty array gives 0 and its loop doesn't run.
  return member.isArray() ? int32_t(member.size()) : 1;
}

// Every element of the array name inside the current JSON node, as items of tag.
void ReadJsonArrayItems(ReadStreamDetails *stream, const char16_t *name, const char16_t *array, const char *key,
                        DrawingSettings *s, int32_t tag, ItemState *state,
                        void (*inside)(ReadStreamDetails *, const char16_t *, DrawingSettings *, ItemState *)) {
  // Counted before the first element is entered, while the current node is still the one that
  // holds the array. The same member name is passed twice, as array for the stream and as key for
  // the JSON node, and the two must be equal.
  const int32_t count = JsonOccurrences(stream, key);
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    BeginReadStreamElement(stream, array, i);
    ReadItem(stream, name, s, tag, state);
    // Nested arrays are read while the element is still open, since they are looked up in the
    // current node. ReadItem must come first: it sets the last animation, path or style that the
    // nested items are added to.
    if (inside) inside(stream, name, s, state);
    EndReadStreamElement(stream, array, i);
  }
}

void ReadJsonPathContents(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s, ItemState *state) {
  ReadJsonArrayItems(stream, name, u"AnimationDelays", "AnimationDelays", s, TAG_AnimationDelay, state, nullptr);
  ReadJsonArrayItems(stream, name, u"AnimationSubReports", "AnimationSubReports", s, TAG_AnimationSubReport, state,
                     nullptr);
}
void ReadJsonAnimationContents(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s, ItemState *state) {
  ReadJsonArrayItems(stream, name, u"AnimationCommands", "AnimationCommands", s, TAG_AnimationCommand, state, nullptr);
  // The nesting goes one level deeper here: each path's delays and sub-reports are read inside the
  // path's element, before the next path replaces the last one.
  ReadJsonArrayItems(stream, name, u"AnimationPaths", "AnimationPaths", s, TAG_AnimationPath, state,
                     ReadJsonPathContents);
}
void ReadJsonStyleContents(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s, ItemState *state) {
  ReadJsonArrayItems(stream, name, u"StyleAttributes", "StyleAttributes", s, TAG_StyleAttrib, state, nullptr);
}

void ReadJsonItems(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s) {
  // UsersPool keeps its 0 in this form. The standards pools read their own contents inside their
  // groups and need no item order to sort out the users.
  ItemState state;
  if (JsonHas(stream, "JunctionStandardPool")) {
    BeginReadStreamGroup(stream, u"JunctionStandardPool");
    if (LibraryStandardFile *pool = JunctionPoolForReading(stream, s, true))
      ReadJunctionStandardJsonItemsFromStream(stream, pool, s);
    EndReadStreamGroup(stream, u"JunctionStandardPool");
  }
  if (JsonHas(stream, "ParkingStandardPool")) {
    BeginReadStreamGroup(stream, u"ParkingStandardPool");
    // Only done when the record has a parking pool. Without one, the new pool keeps the default
    // users it was made with.
    ReleaseUserList(static_cast<User *>(s->ParkingStandardPool->Users.Head));
    s->ParkingStandardPool->Users = LinkedList{};
    ReadParkingStandardJsonItemsFromStream(stream, s->ParkingStandardPool, s);
    EndReadStreamGroup(stream, u"ParkingStandardPool");
  }
  // Parking zones are plain "ID" and "Name" members of the record, one occurrence per zone.
  const int32_t zones = JsonOccurrences(stream, "ID");
  for (int32_t i = 0; i < zones && Ok(stream->Status); ++i) ReadItem(stream, name, s, TAG_ParkingZone, &state);
  // Commands, paths, delays, sub-reports and style attributes are missing from this list on
  // purpose: they sit inside their parent's element, not at the record's level. A new item type at
  // this level must be added here, or the JSON form will never read it.
  static const int32_t kSections[] = {TAG_ScriptCommand, TAG_OldReport, TAG_MainReport, TAG_AnimationView,
                                      TAG_Animation,     TAG_Style,     TAG_Arcady,     TAG_Roundabout,
                                      TAG_Signage,       TAG_Linage};
  ReadStreamSections(stream, kSections, int32_t(std::size(kSections)), [&](int32_t tag) {
    ReadItem(stream, name, s, tag, &state);
    // Runs after ReadItem has made the animation and while its section is still current. The
    // style's attributes in the next line depend on the same order.
    if (tag == TAG_Animation) ReadJsonAnimationContents(stream, name, s, &state);
    if (tag == TAG_Style) ReadJsonStyleContents(stream, name, s, &state);
  });
}

// Everything a successful read replaces.
int32_t EmptySettings(DrawingSettings *s) {
  // The old pool is closed and replaced by an empty one in memory before anything else. If that
  // fails, the function returns at once and the lists below keep their old content, while the
  // vehicle pool is already closed.
  CloseLibraryDatabase(nullptr, &s->VehiclePool);
  if (CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, &s->VehiclePool) != 1 || !s->VehiclePool)
    return STREAM_Error;
  // Ends only because ReleaseMainReport takes the report out of the list as it frees it, which
  // moves the head to the next one.
  while (s->MainReports.Head) {
    auto *report = static_cast<MainReport *>(s->MainReports.Head);
    ReleaseMainReport(&report);
  }
  DropScriptCommands(s);
  DropAnimationViews(s);
  DropAnimations(s);
  DropParkingLayoutZones(s);
  DropDrawingSettingsPolyLines(s);
  DropReportStylesList(&s->ReportingStyles);
  // Rows of the drawing lose their references into the old pool; the standards read re-link them.
  DropParkingLayoutStandardFile(&s->ParkingStandardPool);
  // Made at once, not on first need like the junction pool, because the parking cases of ReadItem
  // use the pointer without a test.
  s->ParkingStandardPool = NewParkingLayoutStandardFile(s, nullptr);
  if (!s->ParkingStandardPool) return STREAM_Error;
  // The junction pool is made again when the record holds one; junctions lose their references into the
  // old pool until the standards read re-link them.
  DropJunctionStandardFile(&s->JunctionStandardPool);
  return STREAM_OK;
}

void ShowVersionMessage(uint32_t textID, int32_t version) {
  char16_t text[kVersionTextChars];
  FormatFileVersion(version, text, kVersionTextChars);
  DisplayCoreStringMsgBox(nullptr, textID, 0, kWarningBox, text, nullptr);
}

// The version check of the record on the stream's data version; 1 to go on.
int32_t CheckSettingsVersion(ReadStreamDetails *stream, DrawingSettings *s, int32_t settingsFile) {
  const int64_t v = Version(stream);
  // Keeps the highest version met. Version gives a 64-bit number and the field has 32 bits, so a
  // value above 2147483647 is stored as 2147483647 instead of wrapping to a negative one.
  auto raise = [s, v] {
    if (v > s->HighestDataVersion) s->HighestDataVersion = int32_t(std::min<int64_t>(v, INT32_MAX));
  };
  // With the flag set the record is refused without another message box, whatever its own version
  // is. The highest version is still brought up to date first.
  if (s->NewerDataReported) {
    raise();
    return stream->Status = STREAM_NewerData;
  }
  // A version of 0 is taken as damaged data, not as old data: the stream fails with no message and
  // the flags stay as they are.
  if (v == 0) return Fail(stream);
  if (v > kCurrentDataVersion) {
    raise();
    ShowVersionMessage(settingsFile ? kTextNewerSettingsFile : kTextNewerDrawing, stream->DataVersion);
    s->NewerDataReported = 1;
    return stream->Status = STREAM_NewerData;
  }
  s->NewerDataReported = 0;
  s->HighestDataVersion = 0;
  // Too old ends as a plain failure, not as STREAM_NewerData, so callers can tell the two apart.
  // It sets NewerDataReported as well, so a further record read into these settings shows no
  // second box.
  if (v == kBetaVersion || v < kOldestDataVersion) {
    ShowVersionMessage(kTextBetaDrawing, stream->DataVersion);
    s->NewerDataReported = 1;
    s->PreReleaseDataReported = 1;
    return Fail(stream);
  }
  return STREAM_OK;
}

}  // namespace

// ---- The record -------------------------------------------------------------------------------------------

int32_t WriteDrawingSettingsToStream(WriteStreamDetails *stream, const char16_t *name, DrawingSettings *settings,
                                     int32_t omitAnimations) {
  // An earlier failure is passed on and nothing is written, so callers can chain records and test
  // the status once at the end.
  if (!Ok(stream->Status)) return stream->Status;
  if (!settings) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // The version is set on the stream and then written as the first member. The reader needs it
  // before everything else, since each of its version rules depends on it.
  stream->DataVersion = kCurrentDataVersion;
  WriteLongToStream(stream, u"DataVersion", kCurrentDataVersion);
  WriteFields(stream, settings);
  WriteItems(stream, settings, omitAnimations);
  if (!stream->IsJson) {
    // The 0 ends the item loop of ReadBinaryItems, and the four check longs after it show on
    // reading that the record was taken to its exact end. JSON marks its own ends and has neither.
    WriteLongToStream(stream, u"ObjectType", 0);
    WriteLongToStream(stream, u"CheckLong1", kSettingsCheckLongs[0]);
    WriteLongToStream(stream, u"CheckLong2", kSettingsCheckLongs[1]);
    WriteLongToStream(stream, u"CheckLong3", kSettingsCheckLongs[2]);
    WriteLongToStream(stream, u"CheckLong4", kSettingsCheckLongs[3]);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadDrawingSettingsFromStream(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *s,
                                      int32_t settingsFile) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!s) return Fail(stream);
  BeginReadStreamGroup(stream, name);
  int32_t version = 0;
  ReadLongFromStream(stream, u"DataVersion", &version);
  if (Ok(stream->Status)) {
    // Must be set before the check, because Version takes it from the stream. The result of the
    // check is not used here: a refusal is already in the stream's status.
    stream->DataVersion = version;
    CheckSettingsVersion(stream, s, settingsFile);
  }
  // A refused record returns before EmptySettings, so the drawing keeps its present pools, styles
  // and lists. The group is closed on this way out too, to match the Begin call above.
  if (!Ok(stream->Status)) {
    EndReadStreamGroup(stream, name);
    return stream->Status;
  }
  // From here on the old content is gone. A read that fails later leaves settings that are partly
  // filled; nothing puts the former ones back.
  stream->Status = EmptySettings(s);
  ReadFields(stream, name, s);
  if (Ok(stream->Status)) {
    RemoveObjectMapCaches(s->VehiclePool);
    // Before 392 the pool's library header stands straight after the fields. From 392 on it is an
    // item with the tag TAG_VehiclePool and is read in ReadItem, so it must not be read here as
    // well.
    if (Version(stream) < kPoolHeaderBefore) ReadLibraryHeaderFromStream(stream, u"VehiclePool", s->VehiclePool);
  }
  if (stream->IsJson) ReadJsonItems(stream, name, s);
  else ReadBinaryItems(stream, name, s);
  EndReadStreamGroup(stream, name);
  // The check longs exist only in the binary form and only from version 420. Asking for them in
  // older data would read past the end of the record. A mismatch has to show before the finishing
  // steps below, which run only on a good status.
  if (Ok(stream->Status) && Version(stream) >= kLevelNumberFrom && !stream->IsJson)
    ReadCheckLongsFromStream(stream, kSettingsCheckLongs);
  if (Ok(stream->Status)) {
    ValidateLibraryAfterRead(stream, s->VehiclePool);
    // Set after the validation, so that changes made while reading and checking don't leave the
    // pool marked as modified.
    if (s->VehiclePool) s->VehiclePool->Modified = 0;
    // Comes after the stored styles are in the list, since only then can it be known which default
    // ones are missing.
    AddMissingDefaultReportStyles(s);
    FinishParkingStandardFileRead(s->ParkingStandardPool);
    // The pool is null here when the record held no junction standards, because EmptySettings
    // dropped the old one and nothing made a new one.
    FinishJunctionStandardFileRead(s->JunctionStandardPool);
  } else {
    EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr);
  }
  return stream->Status;
}
