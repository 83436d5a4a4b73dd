/*
** Drawing-data extraction of the full host: host geometry of the current drawing (model space or a
** named block) or of a drawing file read aside becomes engine drawing-model records (texts, polylines,
** circles, arcs) appended to a caller's list, and a drawing file can be read whole into a new engine
** drawing with its layers. Block references are not expanded; other kinds are counted as skipped.
**
** Lists are given as the addresses of their head and tail fields, as the engine's list functions take
** them; records are made through the engine's memory slots and belong to the caller.
**
** Surprising on purpose:
** - A text over 250 characters keeps its first 249 (250 stay whole).
** - A multi-line text counts floor(actual height / text height / 1.4) lines, at least 1, taken as
**   whole when the quotient lies within 1e-9 of the next whole number (so 4.2 text heights are 3 lines
**   at every height); its breaks (CR LF in place of the blank nearest each k/n of its length) are at
**   most its length in number.
** - A curve is sampled every 15 x scale drawing units (15 for scale 0): at most 500 points between
**   its start and end point.
** - A spline is left out (not counted as skipped) only when it is closed, periodic and out of plane at
**   once; one without a shape gives nothing. A 2D polyline takes its vertex types 0, 2 and 3.
** - A multi-line text without contents is counted as skipped.
** - A missing block leaves the lists unchanged and gives -1.
*/
#pragma once
#include "platform/vendrak/VdGeometry.h"

#include <cstdint>
#include <functional>
#include <string>

class VdDbEntity;
class VdDbBlockTableRecord;
struct DrawingSettings;
struct DwgEntityDrawing;
struct sPLine;

// Host services (slots 3808, 3816, 3832, 3856, 3864, 3872, 3880, 3896).
// The entities of the named block of the settings' current database; 1, or -1 for a missing block,
// missing lists or no database (lists unchanged).
int32_t _impExtractDataFromBlock(DrawingSettings *settings, const char16_t *blockName, void **head, void **tail,
                                 double splineScale);
// The same for "*Model_Space".
int32_t _impExtractDataFromDrawing(DrawingSettings *settings, void **head, void **tail, double splineScale);
// Frees an ExtractedData list with each record's nested list and further record; both fields null
// afterwards. 1.
int32_t _impReleaseExtractedData(void **head, void **tail);
// The model-space entities of a file opened for extraction, only those on the layer when one is given
// (nothing, result 1, when the file has no such layer). skipped (optional) counts the kinds not taken.
int32_t _impExtractDataFromDrawingFile(void *file, const char16_t *layerName, int32_t *skipped, void **head,
                                       void **tail, double splineScale);
// One DwgLayer per entry of the file's layer table, named after it. 1.
int32_t _impExtractLayersFromDrawingFile(void *file, void **head, void **tail);
// A handle on the drawing file read aside (never the working drawing), or null when it cannot be read.
void *_impOpenDrawingFileForDataExtraction(const char16_t *path);
int32_t _impCloseDrawingFileAfterDataExtraction(void *file);
// The file read into a new engine drawing: its layers, and in the world view every entity taken, on its
// layer. Null when the file cannot be read or the engine cannot make the drawing.
DwgEntityDrawing *_impReadDrawingFile(const char16_t *path, double splineScale);

// One host entity appended as its record (see the table of the file comment); skipped (optional) grows
// for a kind that is not taken. 1.
int32_t ExtractDataFromEntity(const VdDbEntity *entity, int32_t *skipped, void **head, void **tail,
                              double splineScale);
// Every entity of the block record. skipped (optional) as above. 1.
int32_t ExtractDataFromBlockRecord(const VdDbBlockTableRecord *block, int32_t *skipped, void **head, void **tail,
                                   double splineScale);

// The text a multi-line text is stored with (see the file comment).
std::u16string MultiLineTextForDrawingModel(const std::u16string &contents, double actualHeight, double textHeight);
// The step at which curves are sampled for a scale.
double SplineSamplingStep(double splineScale);
// Appends to polyline the start point, the points at startDistance + k x step (k = 1, 2, ...) while the
// distance is below endDistance, at most 500 of them and until pointAtDistance fails, then the end
// point; all with bulge 0. The number of vertices appended (-1 when the engine gives no vertex).
int32_t AppendSampledCurve(sPLine *polyline, const VdGePoint3d &start, const VdGePoint3d &end, double startDistance,
                           double endDistance, double step,
                           const std::function<bool(double distance, VdGePoint3d *point)> &pointAtDistance);
