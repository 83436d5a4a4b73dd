/*
** Loading of the outside user-interface module "UI.dll" from the module folder. The module joins the
** block through its export "InitialisePNModule" with the handshake triple and fills the user-interface
** slots; the engine reaches it only through those slots.
*/
#pragma once
#include <cstdint>

// Loads and starts the user-interface module; 1 when it is running, -1 when it is not. The handle is
// kept in 3376 also when the module loaded but did not start; such a module is not loaded twice, and
// every later call answers -1 again. A failure shows "Load fail: ..." (DisplayMsgBoxText, no title,
// flags 0) and ends one hourglass level. Slot 6976.
int32_t LoadUIModule();
