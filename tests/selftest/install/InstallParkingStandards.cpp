// The parking standards files of the test installation.
#include "tests/selftest/install/SelfTestInstall.h"

bool InstallParkingStandards(const std::u16string &, std::vector<std::u16string> &) { return true; }
