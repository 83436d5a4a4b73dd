/*
** Path grips: the grips a path offers in the drawing, their names, the grip moves that edit the path,
** and the transforms that move, turn or mirror a whole path, one point or one section.
*/
#pragma once
#include <cstdint>

struct DwgEntityGrip;
struct DwgEntityGripList;
struct PathHeader;
struct PathSection;
struct sMatrix;
struct sPoint;

// The path's grips, appended to list (null: the path's own list, released first). Returns 1.
int32_t DefinePathGrips(PathHeader *path, double gripSize, DwgEntityGripList *list);
// The name of a grip type (0 .. 19; others "None") copied into buffer. Returns buffer.
char16_t *GetPathGripName(int32_t gripType, char16_t *buffer);
// Moves grip of path to point (drawing units). Returns 1.
int32_t MovePathGrip(PathHeader *path, DwgEntityGrip *grip, sPoint *point);
// Transforms the whole path by the matrix stack. Returns 1.
int32_t TransformPath(PathHeader *path, sMatrix *matrix);
// Transforms one point of the path. Returns 1.
int32_t TransformPathPoint(PathHeader *path, sPoint *point, sMatrix *matrix);
// Transforms one section of the path. Returns 1.
int32_t TransformPathSection(PathHeader *path, PathSection *section, sMatrix *matrix);
