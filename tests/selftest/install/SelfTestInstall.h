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
