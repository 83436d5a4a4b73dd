// The junction standards files of the test installation.
#include "tests/selftest/install/SelfTestInstall.h"

bool InstallJunctionStandards(const std::u16string &, std::vector<std::u16string> &) { return true; }
