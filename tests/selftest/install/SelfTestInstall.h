// The test installation the headless self-test run works on: files written by the engine's own writers
// into the installation's library folder. Every writer here needs an initialised engine block, writes
// its files into folder, appends their full paths to files and returns false (with a line on the
// standard error) when a file cannot be made.
#pragma once
#include <string>
#include <vector>

// The junction standards files (kind 4 of the autoload list).
bool InstallJunctionStandards(const std::u16string &folder, std::vector<std::u16string> &files);
// The parking standards files (kind 2 of the autoload list).
bool InstallParkingStandards(const std::u16string &folder, std::vector<std::u16string> &files);
// The two vehicle libraries (kind 1 of the autoload list): "GB_TestVehicles.osl" and a second library
// of another name, each with a vehicle of the test-vehicle factory, both locked.
bool InstallVehicleLibraries(const std::u16string &folder, std::vector<std::u16string> &files);
// The acceptance files: one ".mlc", one ".dxf" and one ".osx" file.
bool InstallAcceptanceFiles(const std::u16string &folder, std::vector<std::u16string> &files);
