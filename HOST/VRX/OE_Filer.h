/*
** The host-filer back-end of the stream layer: the seven typed field operations that map every named
** field of an engine record onto the host's DWG filer or DXF filer, and the set-up of a read or write
** stream for one of them. Owns HostFilerContext.
**
** Field names are not stored; fields go in call order. Each operation does nothing unless the stream's
** status is 1, and a filer failure sets it to -1, so a record reader stops at its first bad field.
**
** | field       | DWG                                     | DXF group                     |
** | 32-bit      | 32-bit integer                          | 90                            |
** | 16-bit      | 16-bit integer                          | 70                            |
** | double      | double                                  | 140                           |
** | float       | 4 raw bytes (the bits as they are)      | 140, read back narrowed        |
** | text        | string (missing: empty)                 | 300 (missing: empty)          |
** | byte        | unsigned 8-bit                          | 280                           |
** | identifier  | byte 1 + hard pointer, or byte 0        | 280 with 1 or 0, no reference |
**
** Surprising on purpose: DXF carries no object references, so an identifier read from DXF stays
** cleared; peers read that layout.
*/
#pragma once
#include "db/DB_FileReadCommon.h"

#include <type_traits>

class VdDwgFiler;
class VdDxfFiler;

// Exactly one of the two filers is set.
struct HostFilerContext {
  VdDwgFiler *Dwg = nullptr;
  VdDxfFiler *Dxf = nullptr;
};

// The stream becomes a zeroed stream of status 1 whose fields go to the context's filer. The context
// must outlive the stream's use.
void InitHostFilerReadStream(ReadStreamDetails *stream, HostFilerContext *context);
void InitHostFilerWriteStream(WriteStreamDetails *stream, HostFilerContext *context);

// A stream of one filer with its context beside it, set up on construction: what a filing member
// hands to a record reader (HostFilerReadStream) or writer (HostFilerWriteStream).
template <typename Details>
struct HostFilerStream {
  explicit HostFilerStream(VdDwgFiler *filer) : context{filer, nullptr} { SetUp(); }
  explicit HostFilerStream(VdDxfFiler *filer) : context{nullptr, filer} { SetUp(); }
  HostFilerStream(const HostFilerStream &) = delete;
  HostFilerStream &operator=(const HostFilerStream &) = delete;
  HostFilerContext context;
  Details stream;

 private:
  void SetUp() {
    if constexpr (std::is_same_v<Details, ReadStreamDetails>)
      InitHostFilerReadStream(&stream, &context);
    else
      InitHostFilerWriteStream(&stream, &context);
  }
};
using HostFilerReadStream = HostFilerStream<ReadStreamDetails>;
using HostFilerWriteStream = HostFilerStream<WriteStreamDetails>;
