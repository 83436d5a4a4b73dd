/*
** The block's word for the open junction editing dialog, a 32-bit field of GlobalVariables at a byte
** offset inside a range the block does not lay out (read and written through GVInt32). Non-zero while
** the dialog is shown. The user-interface module owns it: it sets the word when the dialog opens and
** clears it when the dialog closes (by the user, or on the engine's request to close it); the junction
** module reads it to refresh the dialog after each change, and clears it at its shut-down.
*/
#pragma once
#include <cstdint>

constexpr uint32_t kJunctionEditingDialogOpenOffset = 69936;
