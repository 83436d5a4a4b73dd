/*
** Registration and unregistration of the object enabler's six custom classes (see OE_Classes.h).
*/
#include "HOST/VRX/OE_Classes.h"

#include "HOST/VRX/OE_Path.h"

// The maker's web address closes the text; it is a setting of the build.
#ifndef OSTR_MAKER_WEB_ADDRESS
#define OSTR_MAKER_WEB_ADDRESS u"www.korvenet.com"
#endif

const char16_t kOstrClassAppName[] =
    u"OSTR_Ostrane |Product Desc: Korvenet Pelorin 2018.2 |Company: Korvenet, Inc. |Web Address: " OSTR_MAKER_WEB_ADDRESS;

OSTR_DEFINE_CLASS_MEMBERS(ostrMelbrinGeneralEntity)
OSTR_DEFINE_CLASS_MEMBERS(ostrSettingsData)
OSTR_DEFINE_CLASS_MEMBERS(ostrAirportStand)
OSTR_DEFINE_CLASS_MEMBERS(ostrJunction)
OSTR_DEFINE_CLASS_MEMBERS(ostrParkingData)
OSTR_DEFINE_CLASS_MEMBERS(ostrPathData)

void RegisterCustomEntityClasses() {
  // The host's own parents exist before the custom classes bind to them.
  VdDbEntity::desc();
  ostrMelbrinGeneralEntity::rxInit();
  ostrSettingsData::rxInit();
  ostrAirportStand::rxInit();
  ostrJunction::rxInit();
  ostrParkingData::rxInit();
  ostrPathData::rxInit();
  vdrxBuildClassHierarchy();
  RegisterPathWatchedChangeWarning();
  RegisterJunctionWatchedChangeWarning();
}

void UnregisterCustomEntityClasses() {
  OstrClassFamily<ostrPathData>::unregister();
  OstrClassFamily<ostrParkingData>::unregister();
  OstrClassFamily<ostrJunction>::unregister();
  OstrClassFamily<ostrAirportStand>::unregister();
  OstrClassFamily<ostrSettingsData>::unregister();
  OstrClassFamily<ostrMelbrinGeneralEntity>::unregister();
}
