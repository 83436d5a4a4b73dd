/*
** The fixed lengths of a standard object (MelbrinCadEntity::_1mm and its siblings): a length in
** millimetres in the object's drawing units. Kept apart from the other standard-object services so that
** the host modules, which carry this file for themselves, measure their tolerances the same way.
*/
#include "db/DB_HostInterface.h"

namespace {

double LengthInDrawingUnits(const MelbrinCadEntity *object, double millimetres) {
  if (!object) return millimetres;
  const double f = object->HostData.DBUnitToDwgDistanceFactor;
  return millimetres * 1000.0 * (f == 0.0 ? 1.0 : f);
}

}  // namespace

double MelbrinCadEntity::_1mm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 1.0); }
double MelbrinCadEntity::_10cm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 100.0); }
double MelbrinCadEntity::_50cm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 500.0); }
double MelbrinCadEntity::_1m(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 1000.0); }
double MelbrinCadEntity::_1cm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 10.0); }
double MelbrinCadEntity::_10m(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 10000.0); }
double MelbrinCadEntity::_100m(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 100000.0); }
double MelbrinCadEntity::_1km(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 1000000.0); }
double MelbrinCadEntity::_5cm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 50.0); }
double MelbrinCadEntity::_25cm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 250.0); }
double MelbrinCadEntity::_5mm(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 5.0); }
double MelbrinCadEntity::_1ft(const MelbrinCadEntity *object) { return LengthInDrawingUnits(object, 304.8); }
double MelbrinCadEntity::GetPhysicalDistancemm(const MelbrinCadEntity *object, double mm) {
  return LengthInDrawingUnits(object, mm);
}
