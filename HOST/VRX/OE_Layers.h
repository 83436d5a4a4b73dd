/*
** Layers, line types and line weights of paths in the host drawing: the layer name of each piece of a
** path's graphics by the drawing's layering convention, creating missing layers and line types and
** binding them to the path entity as required objects, and loading the drawing's layers, line types
** and the fixed line-weight rows into a DrawingSettings' lists. Owns no records: LayerDetails and
** LineWeightDetails belong to the core layer (CLAY_CORESERVICES), LineTypeDetails to CLAY_LINETYPE.
**
** Surprising on purpose:
**   - A negative layering convention counts as 0 (the entity's own layer); 5 and more name nothing.
**   - Names are built whole and then cut to 259 characters, never between the halves of a surrogate
**     pair. Characters the host refuses are removed only when a layer is looked up or created.
**   - Attribute positions among the required objects are 1-based; 0 means none, -1 a layer that could
**     not be made.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>
#include <string>

struct DrawingSettings;
struct EntityAttribDetails;
struct LineTypeDetails;
struct MainReport;
struct PathHeader;
struct SubReport_Header;
class ostrPathData;

// The text every convention-2 name starts with.
extern const char16_t kConventionTwoLayerPrefix[];  // "V070PX$xxGBOST"

// The path's layering convention (its own when given, else the settings'), negative read as 0.
int32_t PathLayeringConvention(const DrawingSettings *settings, const PathHeader *path);
// The name with the characters the host refuses removed; an empty result becomes "0".
std::u16string CleanLayerName(const std::u16string &name);

// The layer name of one element of a path into name (kLayerNameChars). Any argument may be null.
char16_t *LocalGetLayerName(DrawingSettings *settings, ostrPathData *entity, PathHeader *path, MainReport *mainReport,
                            SubReport_Header *subReport, EntityAttribDetails *attributes, char16_t *name);
// The drawing's base-name template expanded for the path ("#" object number, "$" vehicle name).
std::u16string GetUserDefinedPathLayerNamePrefix(DrawingSettings *settings, PathHeader *path);
// The layer of the path entity itself.
std::u16string GetPathLayerName(PathHeader *path, ostrPathData *entity);
// Finds or creates the layer name (cleaned) in the entity's database; an empty name gives the entity's
// own layer. 1, or -1 when the convention names no layer or the table refuses.
int32_t CreatePathLayer(PathHeader *path, ostrPathData *entity, VdDbObjectId *layerId, const std::u16string &name);
// Finds or (with create) creates the layer and line type of one attribute and binds them. 1 or -1.
int32_t CreateOrUpdateLayer(PathHeader *path, ostrPathData *entity, int32_t create, EntityAttribDetails *attributes);
// Binds an existing layer to an attribute that has none yet. Nothing is created.
void SetLayerID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes);
// The attribute's bound layer or line type: 1 and its id, or a negative code.
int32_t GetPathLayerID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes, VdDbObjectId *id);
int32_t GetPathLineTypeID(PathHeader *path, ostrPathData *entity, EntityAttribDetails *attributes, VdDbObjectId *id);
// The host line type of lineType (null: "CONTINUOUS") in database, loaded from "vendrak.lin" when
// allowed and missing, else "CONTINUOUS". 1, or -1 with a null id. The one line-type lookup of the
// object enabler: SetLineTypeID for paths, layer creation for every kind.
int32_t FindOrLoadLineType(VdDbDatabase *database, const LineTypeDetails *lineType, VdDbObjectId *id, int32_t load);
// FindOrLoadLineType in the path's drawing.
int32_t SetLineTypeID(PathHeader *path, const LineTypeDetails *lineType, VdDbObjectId *id, int32_t load);
// Every layer and line type of a path, bound to its entity. 1, or -1 without an entity.
int32_t PathObjCreateReportLayers(PathHeader *path, ostrPathData *entity, int32_t create);
// Clears the bound layer and line-type positions of every attribute of the path (its own, both
// directions, and those of every sub-report, steering graphs' twelve included).
void ClearPathAttributeBindings(PathHeader *path);
// The path entity of a record, open in mode; null when it has none, it does not open or it is no path
// entity.
ostrPathData *OpenPathEntity(PathHeader *path, VdOpenMode mode);

// Host services.
int32_t _impCreateReportLayers(PathHeader *path);
char16_t *_impGetLayerName(DrawingSettings *settings, PathHeader *path, MainReport *mainReport,
                           SubReport_Header *subReport, EntityAttribDetails *attributes, char16_t *name);
int32_t _impGetLoadedLayers(DrawingSettings *settings);
int32_t _impGetLoadedLineTypes(DrawingSettings *settings);
int32_t _impGetLoadedLineWeights(DrawingSettings *settings);
