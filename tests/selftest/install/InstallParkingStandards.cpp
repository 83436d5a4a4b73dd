// The parking standards files of the test installation: sixteen files of one standard each, written by
// the engine's own writer, all locked (every user but the maker's account read only), every GUID fixed
// and unique so that runs compare line for line. "US_1400.oss" holds the default US standard (with the
// list counts the self tests check) and a second one; "GB_1400.oss" is the file the write-read test
// takes. The standards' sizes are the engine's built-in defaults: the product's own US figures are not
// reproduced.
#include "tests/selftest/install/SelfTestInstall.h"

#include "clay/CLAY_SCHAR.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_FILES.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"

#include <cstdio>
#include <iterator>

namespace {

using recordstream::Ok;

constexpr const char16_t *kUSStandardGUID = u"8e98d3c9-c7dd-4a9a-b5e2-1d4b363521e2";
constexpr const char16_t *kMakerAccount = u"KRVN";

// The sixteen files, "GB_" and "US_" among them.
constexpr const char16_t *kRegions[] = {u"GB", u"US", u"AU", u"NZ", u"IE", u"DE", u"FR", u"NL",
                                        u"SE", u"NO", u"DK", u"ES", u"IT", u"CA", u"ZA", u"SG"};

void SetText(sChar **text, const std::u16string &value) { CopyTosChar(SCHAR_TAG, text, value.c_str()); }

// GUIDs of the installation: kind 1 files, 2 standards; n counts within the kind.
std::u16string FixtureGUID(int32_t kind, int32_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "5e1f7e57-0000-4%03d-8000-%012d", int(kind), int(n));
  return Utf8ToUtf16(text);
}

// The default US standard's lists: 2 safety zones, 1 bay marking, 2 bay symbols, 2 bay types (the
// built-in ones), 4 service types, 2 vehicle classes, 4 valid angles with 45 degrees and a bay size for
// every service type, vehicle class and angle (32); its sizes those of kInstalledParkingStandard.
bool CompleteUSStandard(ParkingLayoutStandard *standard) {
  const InstalledParkingStandardSizes &sizes = kInstalledParkingStandard;
  ParkingLayoutStandardVehicleClass *car = standard->DefaultVehicleClass;
  ParkingLayoutStandardServiceType *general = standard->DefaultServiceType;
  if (!car || !general) return false;
  car->DefaultBayWidth = sizes.BayWidth;
  car->DefaultBayLength = sizes.BayLength;
  general->DefaultAisleWidthOneWay = sizes.AisleOneWay;
  general->DefaultAisleWidthTwoWay = sizes.AisleTwoWay;
  general->DefaultFootpathWidth = sizes.Footpath;
  standard->EndIslandDataCurbMinWidth = sizes.EndIslandKerbWidth;
  standard->EndIslandDataInternalMinWidth = sizes.EndIslandInternalWidth;
  standard->EndIslandDataCurbGap = sizes.EndIslandGap;
  standard->BendIslandDataCurbMinWidth = sizes.BendIslandKerbWidth;
  standard->BendIslandDataInternalMinWidth = sizes.BendIslandInternalWidth;
  standard->BendIslandDataCurbGap = sizes.BendIslandGap;
  auto *zone = NewParkingLayoutStandardSafetyZone(standard, standard->DefaultSafetyZone);
  if (!zone) return false;
  SetText(&zone->Name, u"Wide safety zone");
  const char16_t *services[] = {u"Visitor", u"Staff", u"Long stay"};
  for (const char16_t *name : services) {
    auto *service = NewParkingLayoutStandardServiceType(standard, standard->DefaultServiceType);
    if (!service) return false;
    SetText(&service->Name, name);
  }
  auto *large = NewParkingLayoutStandardVehicleClass(standard, standard->DefaultVehicleClass);
  if (!large) return false;
  SetText(&large->Name, u"Large car");
  large->DefaultBayLength = 5500000;
  large->DefaultBayWidth = 2700000;
  for (int32_t degrees : sizes.ObliqueAngles) {
    auto *angle = NewParkingLayoutStandardValidAngle(standard, nullptr);
    if (!angle) return false;
    angle->Angle = degrees * 1000;
  }
  using Service = ParkingLayoutStandardServiceType;
  using Vehicle = ParkingLayoutStandardVehicleClass;
  using Angle = ParkingLayoutStandardValidAngle;
  for (auto *s = static_cast<Service *>(standard->ServiceTypes.Head); s; s = NextRecord(s))
    for (auto *v = static_cast<Vehicle *>(standard->VehicleClasses.Head); v; v = NextRecord(v))
      for (auto *a = static_cast<Angle *>(standard->ValidAngles.Head); a; a = NextRecord(a)) {
        auto *size = NewParkingLayoutStandardBaySize(standard, nullptr);
        if (!size) return false;
        size->ServiceType = s;
        size->ServiceTypeID = s->ID;
        size->VehicleClass = v;
        size->VehicleClassID = v->ID;
        size->Angle = a;
        size->AngleID = a->ID;
        size->BayWidth = v->DefaultBayWidth;
        size->BayLength = v->DefaultBayLength;
        size->AisleWidthOneWay = s->DefaultAisleWidthOneWay;
        size->AisleWidthTwoWay = s->DefaultAisleWidthTwoWay;
      }
  return true;
}

// Read only for everybody but the maker's account.
void Lock(ParkingLayoutStandardFile *file) {
  for (auto *user = static_cast<User *>(file->Users.Head); user; user = NextRecord(user))
    if (WStrICmp(sCharPtr(user->General.Name), kMakerAccount) != 0) user->AccessLevel = 1;
}

// Builds the file of one region; null when memory runs out.
ParkingLayoutStandardFile *BuildFile(int32_t index, int32_t *standardNumber) {
  const std::u16string region = kRegions[index];
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, (region + u" Parking Standards").c_str());
  if (!file) return nullptr;
  SetText(&file->GUID, FixtureGUID(1, index + 1));
  const bool us = region == u"US";
  for (int32_t n = 0; n < (us ? 2 : 1); ++n) {
    ParkingLayoutStandard *standard = NewParkingLayoutStandard(file, nullptr, nullptr, nullptr);
    if (!standard) {
      DropParkingLayoutStandardFile(&file);
      return nullptr;
    }
    SetText(&standard->Name, region + (n == 0 ? u" Parking Standard" : u" Parking Standard (compact)"));
    const bool defaultUS = us && n == 0;
    SetText(&standard->GUID, defaultUS ? std::u16string(kUSStandardGUID) : FixtureGUID(2, ++*standardNumber));
    if (defaultUS && !CompleteUSStandard(standard)) {
      DropParkingLayoutStandardFile(&file);
      return nullptr;
    }
  }
  Lock(file);
  return file;
}

}  // namespace

bool InstallParkingStandards(const std::u16string &folder, std::vector<std::u16string> &files) {
  int32_t standardNumber = 0;
  for (int32_t index = 0; index < int32_t(std::size(kRegions)); ++index) {
    char16_t path[1024];
    WStrCpy(path, 1024, folder.c_str());
    AppendPathLevel(path, 1024, (std::u16string(kRegions[index]) + u"_1400.oss").c_str());
    ParkingLayoutStandardFile *file = BuildFile(index, &standardNumber);
    // Built only to be written: the record leaves the open files again whatever happens.
    const bool written = file && Ok(WriteOutParkingStandard(file, path, 0));
    DropParkingLayoutStandardFile(&file);
    if (!written) {
      std::fprintf(stderr, "cannot write the parking standards file %s\n", Utf16ToUtf8(path).c_str());
      return false;
    }
    files.push_back(path);
  }
  return true;
}
