/*
** Marks the few functions a module exports by name: the host entry points, the block handshake and
** the classes other modules bind to. Everything else stays inside its module.
*/
#pragma once
#include <cstdint>

#define OSTR_EXPORT __attribute__((visibility("default")))
#define OSTR_EXPORT_C extern "C" OSTR_EXPORT

// Host application messages routed to a module's entry point.
enum HostAppMessage : int32_t { kInitAppMsg = 0, kUnloadAppMsg = 1 };
// Entry point replies.
enum HostAppReply : int32_t { kHostAppOk = 0, kHostAppRetError = 3 };
