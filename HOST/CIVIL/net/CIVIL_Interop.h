/*
** The host modules' reading side of the civil edition: ground elevations and surface profiles, profile
** elevations and grades, lists of surfaces, profiles, corridors and assemblies, surface rebuilds, the
** drawing's units and driving side, alignments, profiles and corridors turned into engine polylines,
** follow points and corridor-driving data, and the civil feature-line codes read at start-up.
**
** Owns no record type of its own: it fills NamedCadObject (360) lists, CachedSurfaceEdge (371) records
** of the drawing settings, FeatureLineCode (370) records of the block's list and cCorridorData.
**
** Every civil read goes through RunCivilRead: -1 unless the host capability word (3392) has bit 1024,
** then a short transaction, and any error of the civil object model (GdException, or any other exception)
** logged with HandleDotNETException and answered with the read's failure value. No exception leaves a
** service.
**
** Surprising on purpose:
** - Off the surface with no boundary vertex at all, the point service answers -1 (its out value is still
**   -10000.0): a height of -10000 reported as found was used as a real one. The polyline service keeps a
**   failed vertex at -10000.0 and still answers 1.
** - CachedSurfaceEdge's Modified byte is its needs-loading byte: set when the record is made and by the
**   surface reactor, cleared once the boundary vertices are loaded.
** - Extraction steps widen beyond kMaxExtractedPoints points (length / kMaxExtractedPoints), so a long
**   alignment in a millimetre drawing cannot ask for millions of vertices.
** - A codes-file line longer than kFeatureLineCodeLineChars characters is skipped whole.
** - The progress meter of the boundary loading has no host service yet: only the hourglass is shown.
*/
#pragma once
#include "inc/CADObjectIdentifier.h"
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbObject.h"
#include "platform/win/WinRegistry.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class VdDbDatabase;
class cCorridorData;
struct DrawingSettings;
struct FeatureLineCode;
struct LinkedList;
struct MelbrinCadEntity;
struct PathClearanceGroundLine;
struct sPLine;
struct sPoint;

// CAD object types of the generic services.
constexpr int32_t kCadObjectSurface = 100;
constexpr int32_t kCadObjectAlignment = 200;
constexpr int32_t kCadObjectProfile = 300;
constexpr int32_t kCadObjectCorridor = 400;
constexpr int32_t kCadObjectAssembly = 500;

constexpr double kOffSurfaceElevation = -10000.0;
constexpr int32_t kMaxExtractedPoints = 100000;
constexpr int32_t kFeatureLineCodeLineChars = 1024;
constexpr int32_t kRegistryValueBytes = 2048;
constexpr const char16_t *kFeatureLineCodesFileName = u"GDNStockSubassemblyScripts.codes";
constexpr const char16_t *kContentFolderValueName = u"QUROContent_Dir";

// ---- errors and the read wrapper (CIVIL_Errors.cpp) --------------------------------------------------------

// True when the block is bound and the host is the civil edition (bit 1024 of the capability word).
bool IsCivilHost();
// Writes the event-log line (file, line, ".Net Exception called", full text, message, source). -1.
// noMessageBox is kept for the callers; nothing is ever shown.
int32_t HandleDotNETException(const char *file, int32_t line, bool noMessageBox, const GdException &error);
// The same, then the innermost open transaction is aborted.
int32_t HandleDotNETExceptionAndAbortTransaction(const char *file, int32_t line, bool noMessageBox,
                                                 const GdException &error);
// Logs an error that is not the civil model's own (an out-of-memory in the middle of a read). -1.
int32_t HandleForeignException(const char *file, int32_t line, const std::exception *error);

// A short transaction of the working database: started when made, aborted unless committed.
class CivilTransaction {
 public:
  CivilTransaction();
  ~CivilTransaction();
  CivilTransaction(const CivilTransaction &) = delete;
  CivilTransaction &operator=(const CivilTransaction &) = delete;
  void Commit();
  void Abort();

 private:
  bool open_ = false;
};

// Runs read() (which answers an int32_t) for a civil service: -1 outside the civil host; otherwise inside
// a transaction committed after read() returns, and failure when the civil model throws (logged, the
// transaction aborted).
template <typename Read>
int32_t RunCivilRead(const char *file, int32_t line, int32_t failure, Read &&read);

// Shared by the readers: the host object id of an identifier (null when none); a vertex appended to a
// polyline (false without memory); a NamedCadObject appended to a list with the name, the object's
// identifier and the identifier's object type (false without memory); the database of the settings
// (their drawing's, else the working one); the civil document of a database (null id when none).
VdDbObjectId CivilIdOf(const CADObjectIdentifier *identifier);
bool AppendVertex(sPLine *polyline, double x, double y, double z, double bulge = 0.0);
bool AppendNamedCadObject(LinkedList *list, const std::u16string &name, const VdDbObjectId &id, uint16_t objectType);
VdDbDatabase *CivilSettingsDatabase(const DrawingSettings *settings);
VdDbObjectId CivilDocumentOf(VdDbDatabase *database);

// An object of the civil model opened for the length of a scope (read unless asked; erased ones only
// when asked). ok() when it opened as a T.
template <typename T>
class CivilOpen {
 public:
  explicit CivilOpen(const VdDbObjectId &id, VdOpenMode mode = VdOpenMode::kForRead, bool openErased = false) {
    if (!id.isNull() && vdbOpenObject(object_, id, mode, openErased) != Vd_eOk) object_ = nullptr;
  }
  ~CivilOpen() {
    if (object_) object_->close();
  }
  CivilOpen(const CivilOpen &) = delete;
  CivilOpen &operator=(const CivilOpen &) = delete;
  bool ok() const { return object_ != nullptr; }
  T *operator->() const { return object_; }
  T *get() const { return object_; }

 private:
  T *object_ = nullptr;
};

// ---- surfaces (CIVIL_Surfaces.cpp) ----------------------------------------------------------------------------

int32_t _impGetGroundElevationAtPointGeodrin(DrawingSettings *settings, MelbrinCadEntity *object,
                                             CADObjectIdentifier *surface, int32_t dragging, sPoint *point,
                                             double *height, double offset, bool neverUseNearestEdge);
int32_t _impGetGroundElevationsAtsPlineGeodrin(DrawingSettings *settings, MelbrinCadEntity *object,
                                               CADObjectIdentifier *surface, sPLine *polyline, double offset,
                                               bool neverUseNearestEdge);
int32_t _impGetElevationProfileFromSurfaceGeodrin(MelbrinCadEntity *object, CADObjectIdentifier *surface,
                                                  sPoint *start, sPoint *end, sPLine *profile);
int32_t _impGetElevationProfilesFromSurfaceGeodrin(MelbrinCadEntity *object, CADObjectIdentifier *surface,
                                                   PathClearanceGroundLine *first);
int32_t _impListOfSurfacesGeodrin(DrawingSettings *settings, LinkedList *list, bool dropListFirst);
int32_t _impRebuildSurfaces(MelbrinCadEntity *object);
int32_t _impDoSurfacesNeedRebuilding(MelbrinCadEntity *object);
// The name of the live surface the identifier names into name (capacity units). 1, else -1.
int32_t GetSurfaceName(const CADObjectIdentifier *identifier, char16_t *name, int32_t capacity);
int32_t RebuildSurface(const CADObjectIdentifier *identifier);
int32_t DoesSurfaceNeedRebuilding(const CADObjectIdentifier *identifier);

// ---- alignments and profiles (CIVIL_Alignments.cpp) -----------------------------------------------------------

// The closest point of the alignment to (x, y): station (clamped to the alignment) and plan offset. 1;
// -1 with the station at the start and offset 0 when the civil model fails.
int32_t ImprovedAlignmentStationOffset(const VdDbObjectId &alignment, double x, double y, double *station,
                                       double *offset);
int32_t _impGetProfileElevationAtPoint(DrawingSettings *settings, CADObjectIdentifier *alignment,
                                       CADObjectIdentifier *profile, sPoint *point, sPoint *target,
                                       double *elevation, double *grade);
int32_t _impListOfAlignmentsProfiles(DrawingSettings *settings, CADObjectIdentifier *alignment,
                                     bool surfaceProfilesLast, LinkedList *list);
// The alignment at 0.25-unit distances and its end into polyline (appended); its name into name
// (kSelectedNameChars units) when given. 1, else 0.
int32_t ExtractAlignmentFromGeodrinAlignment(const VdDbObjectId &alignment, sPLine *polyline, char16_t *name);
int32_t ExtractAlignmentFromGeodrinAlignment(const CADObjectIdentifier *alignment, sPLine *polyline,
                                             char16_t *name);
int32_t ExtractAlignmentData(DrawingSettings *settings, const CADObjectIdentifier *alignment, LinkedList *followPts,
                             char16_t *name);
int32_t ExtractAlignmentFromGeodrinProfile(const VdDbObjectId &profile, sPLine *polyline, double *scaling,
                                           bool *scalingError, bool *multipleViewsError);
int32_t ExtractProfileData(DrawingSettings *settings, const CADObjectIdentifier *profile, LinkedList *followPts,
                           double *scaling, bool *scalingError, bool *multipleViewsError);
int32_t GetAlignmentType(const VdDbObjectId &alignment);
bool ValidateAlignmentType(const VdDbObjectId &alignment, int32_t requiredType);
// The extraction step for a line of length (step, widened to length / kMaxExtractedPoints when finer).
double BoundedExtractionStep(double length, double step);

// ---- corridors (CIVIL_Corridors.cpp) ----------------------------------------------------------------------------

int32_t ExtractNearestCentreLineAlignmentFromGeodrinCorridor(const VdDbObjectId &corridor, const sPoint *point,
                                                             VdDbObjectId *alignment, sPLine *polyline);
int32_t ExtractAllAlignmentAndFeatureLinesFromGeodrinCorridor(const VdDbObjectId &corridor, cCorridorData *data);
int32_t ExtractFeatureLineCodesFromGeodrinCorridor(const VdDbObjectId &corridor, LinkedList *list);
int32_t ExtractFeatureLineCodesFromGeodrinCorridorBaselines(const VdDbObjectId &corridor, LinkedList *list);
int32_t TestFeatureLineCodesInGeodrinCorridor(const VdDbObjectId &corridor);
// The corridor's codes (or only the heading of its baselines) on the command line, one per line; 1 when
// it has codes (baselines).
int32_t ListFeatureLineCodesFromGeodrinCorridor(const VdDbObjectId &corridor);
int32_t ListBaseLineNamesFromGeodrinCorridor(const VdDbObjectId &corridor);
int32_t ExtractSurfacesFromGeodrinCorridor(const VdDbObjectId &corridor, cCorridorData *data);
int32_t DoesGeodrinCorridorNeedRebuilding(const VdDbObjectId &corridor);
int32_t ExtractPLineFromGeodrinFeatureLine(const VdDbObjectId &featureLine, sPLine *polyline);
// The feature lines of code (as DwgEntityPLine records, chained at jointTolerance) of every baseline of the
// corridor, or of its baselines on alignment, from the last baseline, appended to list. The centre point
// and ignore distance are not read. 1 when a baseline was read, else 0.
int32_t ExtractFeatureLinesFromGeodrinCorridor(const VdDbObjectId &corridor, const char16_t *code,
                                               const sPoint *centre, double ignoreDistance, double jointTolerance,
                                               LinkedList *list);
int32_t ExtractFeatureLinesFromGeodrinCorridorAlignment(const VdDbObjectId &corridor, const VdDbObjectId &alignment,
                                                        const char16_t *code, const sPoint *centre,
                                                        double ignoreDistance, double jointTolerance,
                                                        LinkedList *list);
int32_t FeatureLineSecectJig(const VdDbObjectId &corridor, const char16_t *code);

// ---- drawing details and object lists (CIVIL_Drawing.cpp) ------------------------------------------------------

int32_t _impExtractDrawingDetailsFromDrawing(DrawingSettings *settings, bool commandWorksInPaperSpace, bool force);
int32_t _impListCadObjectsOfType(DrawingSettings *settings, int32_t type, LinkedList *list);
int32_t _impPickCadObjectOfType(DrawingSettings *settings, int32_t type, CADObjectIdentifier *identifier);
int32_t _impNameCadObjectOfType(DrawingSettings *settings, int32_t type, CADObjectIdentifier *identifier,
                                char16_t *name);
int32_t HostSupportsCadObjectsOfType(int32_t type);
int32_t ListOfCorridors(DrawingSettings *settings, LinkedList *list);
int32_t ListOfAssemblies(DrawingSettings *settings, LinkedList *list);
int32_t ListOfAlignmentsGeodrinInternal(DrawingSettings *settings, LinkedList *list);
int32_t ListOfSitelessAlignmentsGeodrinInternal(DrawingSettings *settings, LinkedList *list);
// Name lookups without case, from the last object of the collection: 1 with the identifier, else -1
// (identifier cleared).
int32_t GetNamedSurfaceObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier);
int32_t GetNamedAlignmentObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier);
int32_t GetNamedSitelessAlignmentObjectId(DrawingSettings *settings, const char16_t *name,
                                          CADObjectIdentifier *identifier);
int32_t GetNamedCorridorObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier);
int32_t GetNamedAssemblyObjectId(DrawingSettings *settings, const char16_t *name, CADObjectIdentifier *identifier);
// 1 when the civil document's default label visibility was on before the call, else 0.
int32_t SetGeodrinLabelVisibility(bool visible);
// The site of the civil document whose name is name exactly (the first); null id when none. The reads
// run in the caller's transaction (kept for the callers; a short one of its own is opened as well).
VdDbObjectId GetSiteID(const VdDbObjectId &document, CivilTransaction *transaction, const char16_t *name);
// Stores the nine assembly-insertion settings of corridor creation in the civil document; each previous
// value goes to its out argument when given. 1, else -1 (nothing stored).
int32_t SetCorridorAssemblyDefaultValues(const VdDbObjectId &document, double alongTangents,
                                         double *previousAlongTangents, double alongCurves,
                                         double *previousAlongCurves, double alongSpirals,
                                         double *previousAlongSpirals, double alongProfileCurves,
                                         double *previousAlongProfileCurves, bool atHorizontalPoints,
                                         bool *previousAtHorizontalPoints, bool atSuperelevationPoints,
                                         bool *previousAtSuperelevationPoints, bool atProfilePoints,
                                         bool *previousAtProfilePoints, bool atHighLowPoints,
                                         bool *previousAtHighLowPoints, bool atOffsetTargetPoints,
                                         bool *previousAtOffsetTargetPoints);
// The working drawing's file name ("" when it has none); its folder (with its trailing separator, "" for
// none) followed by stub; its base name without extension followed by stub. Every host, no civil read.
std::u16string GetDrawingFilePath();
std::u16string GetDrawingDir(const char16_t *stub);
std::u16string GetDrawingFileName(const char16_t *stub);

// ---- feature-line codes (CIVIL_FeatureLineCodes.cpp) -----------------------------------------------------------

// A string value of at most kRegistryValueBytes bytes into out; the default (or "") when it cannot be read.
void ReadRegistryValue(std::u16string *out, HKEY rootKey, const char16_t *keyName, const char16_t *valueName,
                       const char16_t *defaultValue);
void GetVendrakStringRegKeyValue(std::u16string *out, const char16_t *valueName, const char16_t *defaultValue);
// Appends the codes of the civil edition's codes file to the block's list. 1.
int32_t LoadLocalizedFeatureLineCodes();
// One accepted line of a codes file.
struct ParsedFeatureLineCode {
  int32_t number = 0;
  std::u16string localised, original, description;
};
// The accepted lines of a codes file's bytes, in file order (the reader itself; the fuzz target's entry).
std::vector<ParsedFeatureLineCode> ParseFeatureLineCodes(const std::string &bytes);
// The same appended to list as FeatureLineCode records; the count added.
int32_t ReadFeatureLineCodesFromBytes(const std::string &bytes, LinkedList *list);
FeatureLineCode *FindFeatureLineCodeBasedOnOriginalCode(const char16_t *code);
FeatureLineCode *FindFeatureLineCodeBasedOnLocalizedCode(const char16_t *code);
const char16_t *GetLocalizeFeatureLineCodeFromOriginalCode(const char16_t *code);
const char16_t *GetOriginalFeatureLineCodeFromLocalizedCode(const char16_t *code);
const char16_t *GetLocalizedFeatureLineDescriptionFromLocalizedCode(const char16_t *code);

template <typename Read>
int32_t RunCivilRead(const char *file, int32_t line, int32_t failure, Read &&read) {
  if (!IsCivilHost()) return -1;
  try {
    CivilTransaction transaction;
    try {
      const int32_t result = read();
      transaction.Commit();
      return result;
    } catch (const GdException &error) {
      HandleDotNETException(file, line, true, error);
      transaction.Abort();
      return failure;
    }
  } catch (const std::exception &error) {
    HandleForeignException(file, line, &error);
  } catch (...) {
    HandleForeignException(file, line, nullptr);
  }
  return failure;
}
