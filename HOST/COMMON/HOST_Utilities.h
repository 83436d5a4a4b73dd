/*
** Host utilities of the host modules: text hand-over, coordinate transforms, object-id conversion,
** adding an entity to the drawing, block-reference names, the civil-edition drawing test, the drawing's
** file name, the blank search used to split long texts, the surface list, named hyperlinks, and the
** extended data ("QMRK") that line-marking polylines carry for the outside line-marking program, and
** the vertices of an old-style 2D polyline that belong to its shape.
**
** Surprising on purpose:
** - InsertEntityIntoModelSpace answers 0 for success and 1 for failure (the host's convention), unlike
**   the services around it.
** - An entity whose append failed is not in the drawing, so ...AndClose deletes it instead of closing.
** - QMRK numbers are written with "%f" and "%.3f" of our own formatter, which no locale changes.
** - Marking parameters are bracketed "[NAME=value]"; each recognised one is removed from the text and
**   the rest is written as the parameter text.
*/
#pragma once
#include "platform/vendrak/VdGeometry.h"
#include "platform/vendrak/VdDbTypes.h"

#include <cstdint>
#include <vector>

class VdDb2dPolyline;
class VdDbBlockReference;
class VdDbDatabase;
class VdDbEntity;
class VdDbObject;
struct CADAlignmentControl;
struct CADObjectIdentifier;
struct DrawingSettings;
struct LinkedList;
struct Vd2dPolylineVertex;

// The registered application of the line-marking data.
constexpr const char16_t *kLineMarkingAppName = u"QMRK";
constexpr int32_t kLineMarkingXDataChars = 256;

// The class of every program entity of the system.
constexpr const char16_t *kProgramEntityClass = u"ostrMelbrinGeneralEntity";
// Whether the object's class, or one of its ancestors, is named name (by class name or by DXF name).
bool IsOfClass(const VdDbObject *object, const char16_t *className, const char16_t *dxfName);

// Both sides are UTF-16: the text is copied into out (capacity units, always terminated) when out and
// a positive capacity are given. Returns the source text.
const char16_t *VendrakCharToChar(const char16_t *hostText, char16_t *out, int32_t capacity);
const char16_t *CharToVendrakChar(const char16_t *text, char16_t *out, int32_t capacity);

// World to current user coordinates and back (a displacement with the flag set). True on success.
bool rx_wc2uc(const VdGePoint3d &world, VdGePoint3d *user, bool displacement);
bool rx_uc2wc(const VdGePoint3d &user, VdGePoint3d *world, bool displacement);

// The host object id of the identifier, or the null id.
void VdDbObjectIdFromCADObjectId(VdDbObjectId *id, const CADObjectIdentifier *identifier);
// Appends the entity to the database's current space; 0 success, 1 failure (id null then).
int32_t InsertEntityIntoModelSpace(VdDbDatabase *database, VdDbEntity *entity, VdDbObjectId *id);
// The same, then the entity is closed; when the append failed it is deleted (it never reached the
// drawing). 0 success, 1 failure; nothing is closed or deleted when either is missing.
int32_t InsertEntityIntoModelSpaceAndClose(VdDbDatabase *database, VdDbEntity *entity, VdDbObjectId *id);
// The name of the reference's block definition, copied when shorter than capacity. True when copied.
bool GetBlockReferenceName(const VdDbBlockReference *reference, char16_t *name, int32_t capacity);
// True when the database (null: the working one; false without one) has the named object "Root".
bool IsDrawingAGeodrinDrawing(VdDbDatabase *database);
// The settings' host drawing name from DWGNAME and path from DWGPREFIX + DWGNAME. 1, -1 without
// settings.
int32_t SetVendrakDrawingNameFromDocManager(DrawingSettings *settings);
// The blank nearest to position in the text from start: the position itself, then one step ahead and
// one behind, ahead first; start when there is no blank.
const char16_t *FindClosestSpace(const char16_t *start, const char16_t *position);
// The plain, spline-fit and curve-fit vertices of the polyline, in order: the spline frame's control
// points are no part of its shape.
std::vector<Vd2dPolylineVertex> ShapeVertices(const VdDb2dPolyline &polyline);
// Frees the list and fills it with the civil-edition surfaces of the drawing: the listing's result (1,
// -1, or -11 without the civil-edition service).
int32_t ListOfSurfaces(DrawingSettings *settings, LinkedList *list);

// Finds "[name=" in text: the value up to "]" (or the end) into out (at most capacity - 1 units), the
// whole parameter removed from text. False, text unchanged, for a missing argument, a capacity of 0 or
// an absent parameter.
bool ExtractParameter(char16_t *text, const char16_t *name, char16_t *out, int32_t capacity);
// Attaches the QMRK data to a lightweight polyline (opened for write by the caller), replacing earlier
// QMRK data; marking types of 0 or less count as 1003. The first text goes into out (at most capacity
// - 1 units and a terminator) when given. 1, or -1 for no entity or one that is not a polyline.
int32_t AttachLQMKXDataToEntity(VdDbEntity *entity, int32_t markingType, const char16_t *parameters,
                                const char16_t *kind, const char16_t *style, double startFraction,
                                double endFraction, double width, double gap, char16_t *out, int32_t capacity);
// The marking of a controlled object: its parameter text read (width "W", gap "G", style "X", end
// style "E", control "CTRL"), kind "Bt" with bit 0 of flags else "Tp", written from 0.00001 to 0.99999.
// The first text goes into xdataText (kLineMarkingXDataChars units). -1 for a missing entity or an
// empty parameter text, else AttachLQMKXDataToEntity's result.
int32_t AttachLQMKXDataFromMarking(int32_t markingType, const char16_t *parameters, int32_t flags,
                                   char16_t *xdataText, VdDbEntity *entity);

// The marking of a controlled object onto its polyline: AttachLQMKXDataFromMarking over the record's
// marking type (UniqueID), parameter text (SolutionText, at most 255 units), flag word (Options) and
// extended-data text (IdentifierText). -1 for a missing argument, else that result.
int32_t AttachLQMKXData(CADAlignmentControl *record, VdDbEntity *entity);

// Attaches a named hyperlink to the host entity (open for write). 1, -1 without entity or name.
int32_t AddHyperTextLinkToEntity(VdDbEntity *entity, const char16_t *name);
