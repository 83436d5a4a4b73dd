/*
** The host modules' layer over the host's selection sets and command-line prompts: the program objects
** selected before a command (the gripped set when there is one, else the pick-first set), the host
** selection made equal to an object after a command, keyword, text and point prompts, picks of program
** objects, and the drawing object picked for a path or an arm to follow turned into a list of
** FollowPts. Both host modules carry it.
**
** Results: services and picks 1 done, 0 cancelled or empty input, -1 refused; prompts 1 an answer or a
** known keyword, 0 a cancel, an empty input or another failure, -1 a keyword not in the list. Host
** input results pass through unchanged where a function hands them on (5100, 5000, -5001, -5002, -5005,
** 5005).
**
** Surprising on purpose:
** - FindOption matches whole blank-separated words, so "Do" after "Undo" is found as "Do" and not inside
**   "Undo"; the index counts back from the match to the list's start or to the first "_".
** - Follow lists are engine records (FollowPts, struct id 600) made with the engine's memory functions;
**   the caller frees them with ReleaseListMemory.
** - Sampling curves steps one tenth of the drawing settings' curve value over the drawing-unit factor
**   times UnitsPerDrawingUnit; a step that is not positive and finite is the length / 10,000, and no
**   curve gives more than 10,000 points (a curve value of 0 would otherwise never end).
** - The civil edition's objects (feature lines, alignments, corridors, profiles) are refused until the
**   civil-edition readers are built.
** - An old-style 2D polyline gives its vertices of the host's types 0, 2 and 3 (plain, spline-fit and
**   curve-fit); the spline frame's control points (type 1) are skipped. Unlike the lightweight one, its
**   closed counter stays 0.
*/
#pragma once
#include <cstdint>

struct CADObjectIdentifier;
struct DrawingSettings;
struct FollowPts;
struct LinkedList;
struct ParkingRowDetails;
struct PathHeader;
struct sPLine;
struct sPoint;

// At most this many paths in the caller's table of GetCurrentSelectionSetMultiplePaths.
constexpr int32_t kSelectionPathTableSize = 50;
// Resource texts: more than one object (409), more than one path (341) selected.
constexpr int32_t kTextSeveralObjectsSelected = 409;
constexpr int32_t kTextSeveralPathsSelected = 341;
// The most points a sampled curve gives.
constexpr int32_t kMostSampledCurvePoints = 10000;

// ---- selection services (slots 4168, 3504, 3512, 4024, 4224) ----
// The one selected program object whose engine record has structID (0 any); with several, text 409 on
// the command line and null. *count (when given) is the number of matching objects.
void *_impGetCurrentSelectionSetMelbrinCadEntity(int32_t structID, int32_t *count);
// *path the selected path or null: 1, also with none; -1 (text 341, *path null) with several.
int32_t _impGetCurrentSelectionSetPath(PathHeader **path);
// The selected paths in selection order into table (kSelectionPathTableSize entries; the rest null). 1.
int32_t _impGetCurrentSelectionSetMultiplePaths(PathHeader **table);
// Empties the pick-first and gripped sets and flushes the graphics. 1.
int32_t _impDropCurrentSelectionSet(int32_t flag);
// Null empties the sets (1); a valid engine object with a drawing entity becomes the one pick-first
// entity (1); anything else -1.
int32_t _impMakeCurrentSelectionSetEqualMelbrinCadEntity(void *object);

// ---- prompts ----
// *index 1 + the number of words before answer in list (back to the start or a "_"): 1; not found:
// *index 0, -1.
int32_t FindOption(const char16_t *list, const char16_t *answer, int32_t *index);
int32_t UserSelectCommand(const char16_t *keywords, const char16_t *prompt, int32_t *index);
// text: chars units (at least 1), emptied first; blanks allowed.
int32_t UserSelectText(const char16_t *keywords, const char16_t *prompt, int32_t *index, char16_t *text,
                       int32_t chars);
// The point in world coordinates; base (world, may be null) is where the rubber band starts.
int32_t UserSelectPoint(const char16_t *keywords, const char16_t *prompt, int32_t *index, sPoint *point,
                        const sPoint *base);

// ---- object picks ----
int32_t UserSelectMelbrinCadEntity(int32_t structID, const char16_t *prompt, const char16_t *wrongObject,
                                   void **object, sPoint *picked);
// Picks a host object whose class (or a parent class) has the DXF name: 1 with its identifier, 0
// cancelled or empty input; another object prints the wrong-object text and asks again. Without an
// identifier to fill: 1 at once, without a prompt. The settings are not read.
int32_t UserSelectNamedDxfEntity(DrawingSettings *settings, const char16_t *dxfName, CADObjectIdentifier *identifier,
                                 const char16_t *prompt, const char16_t *wrongObject);

// The picked name's capacity (a block reference's block name, a civil alignment's name).
constexpr int32_t kSelectedNameChars = 256;
// profileMode 1 reads profiles, 0 plan objects. The three ids are user-interface texts (0: none); a
// curves message id refuses arcs, splines and bulged polylines with its text. current: the object being
// edited (picked with nothing else under the pick point, it asks again). Every out value is cleared
// first and may be null: a path or a parking row is taken only when its out pointer is given (else the
// wrong-object text refuses it), a block reference only with allowBlocks and a name buffer
// (kSelectedNameChars units). followList receives the follow points (the caller frees them).
int32_t UserSelectObject(int32_t profileMode, int32_t allowBlocks, const char16_t *keywords, int32_t promptID,
                         int32_t wrongObjectID, int32_t curvesID, const void *current, int32_t *keywordIndex,
                         LinkedList *followList, sPoint *picked, PathHeader **path, ParkingRowDetails **parkingRow,
                         CADObjectIdentifier *identifier, int32_t *alignment, char16_t *name);
// Slot 3792: UserSelectObject without a curves message, current object or parking row.
int32_t _impUserSelectObjectToFollow(int32_t profileMode, int32_t allowBlocks, const char16_t *keywords,
                                     int32_t promptID, int32_t wrongObjectID, int32_t *keywordIndex,
                                     LinkedList *followList, sPoint *picked, PathHeader **path,
                                     CADObjectIdentifier *identifier, char16_t *name);
// Reads the object of identifier into list: 1, -1 not readable (also a refused curve, which sets
// *curvesRefused when refuseCurves is set).
int32_t ExtractSelectedObjectData(const CADObjectIdentifier *identifier, int32_t profileMode, int32_t refuseCurves,
                                  int32_t *curvesRefused, LinkedList *list, void *unused);
// Appends one follow point per vertex of the polyline (its point and bulge), then drops its vertices.
int32_t MovesPLineToFollowPts(sPLine *polyline, LinkedList *list);
// The sampling step in drawing units of the current drawing settings (see above).
double CurveSamplingStep(double length);

// ---- older vehicles (slots 3680, 3688) ----
// Both hand model and paper space to a per-block step that reads nothing yet, and answer 1.
int32_t _impFindOldOstraneVehicles();
int32_t _impImportOldOstraneVehicle(void *library, int32_t classObjectID, const char16_t *drawingFile);
