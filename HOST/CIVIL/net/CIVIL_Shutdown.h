/*
** The end of the civil-edition interface, which both host modules call as they unload: from then on
** every engine-side stub of the civil-edition slots answers -11, whatever the slots still hold.
*/
#pragma once
#include <cstdint>

// With the block bound and its civil-edition gone flag (3336) still 0, sets that flag to 1. Returns 1
// (also without a block, doing nothing).
int32_t ShutDownGeodrinAPIInterface();
