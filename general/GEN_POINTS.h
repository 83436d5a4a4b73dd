/*
** Points, polar values and rectangles of the geometry library.
*/
#pragma once

// A 3D point of doubles, in drawing units.
struct sPoint {
  double x;
  double y;
  double z;
};
