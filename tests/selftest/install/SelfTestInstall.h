// The test installation the headless self-test run works on: files written by the engine's own writers
// into the installation's library folder. Every writer here needs an initialised engine block, writes
// its files into folder, appends their full paths to files and returns false (with a line on the
// standard error) when a file cannot be made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The sizes of the default parking standard the installation ships (GUID
// "8e98d3c9-c7dd-4a9a-b5e2-1d4b363521e2"), in stored units (micrometres), written onto the standard by
// the installer. The parking row figures the self test asserts follow from these and nothing else: a
// change here changes those figures.
struct InstalledParkingStandardSizes {
  // The default vehicle class: every bay size of it, at every valid angle.
  int32_t BayWidth = 2400000;
  int32_t BayLength = 4800000;
  // The default service type.
  int32_t AisleOneWay = 5000000;
  int32_t AisleTwoWay = 6000000;
  int32_t Footpath = 2000000;
  // The islands at the ends of a row and at its bends: width kept at the kerb, inside, and the gap.
  int32_t EndIslandKerbWidth = 2000000;
  int32_t EndIslandInternalWidth = 500000;
  int32_t EndIslandGap = 100000;
  int32_t BendIslandKerbWidth = 500000;
  int32_t BendIslandInternalWidth = 100000;
  int32_t BendIslandGap = 100000;
  // The valid angles besides the built-in 90 degrees, in degrees.
  int32_t ObliqueAngles[3] = {60, 45, 30};
};
inline constexpr InstalledParkingStandardSizes kInstalledParkingStandard{};

// The junction standards files (kind 4 of the autoload list).
bool InstallJunctionStandards(const std::u16string &folder, std::vector<std::u16string> &files);
// The parking standards files (kind 2 of the autoload list).
bool InstallParkingStandards(const std::u16string &folder, std::vector<std::u16string> &files);
// The two vehicle libraries (kind 1 of the autoload list): "GB_TestVehicles.osl" and a second library
// of another name, each with a vehicle of the test-vehicle factory, both locked.
bool InstallVehicleLibraries(const std::u16string &folder, std::vector<std::u16string> &files);
// The acceptance files: one ".mlc", one ".dxf" and one ".osx" file.
bool InstallAcceptanceFiles(const std::u16string &folder, std::vector<std::u16string> &files);
