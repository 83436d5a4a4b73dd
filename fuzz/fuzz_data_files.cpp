/*
** Fuzz target of the stored files as the engine opens them: the container layer that every file kind
** passes (header and title, JSON detection, the compressed chunks and their checksum, the block walk)
** and the whole-file readers behind it. The first byte picks the reader, the rest is the file (a scratch
** file per input, FuzzScratchFile.h):
**   0  ReadDataFile (any title) and ReadContainerBlocks, each block read as raw bytes;
**   1  ReadContainerFile, of the kind byte 0's upper bits name;
**   2  ReadInVehicleLibrary;        3  ReadInParkingStandard;      4  ReadInBoardingBridgeLibrary;
**   5  ReadInJunctionStandard;      6  ReadInExportedData (settings, paths, rows, stands, junctions,
**      in binary or JSON form);     7  ReadInDwgEntityDrawing.
** The seeds are files of every kind written by the engine's writers (fuzz/write_seeds.cpp).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzScratchFile.h"

#include "clay/CLAY_SETTINGS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every block's bytes, read through the stream.
int32_t ReadRawBlock(ReadStreamDetails *stream, int32_t, uint32_t length, void *) {
  std::vector<uint8_t> bytes;
  return ReadStreamBlockBytes(stream, length, &bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpEngineBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  FuzzScratchFile scratch(data + 1, size - 1);
  if (scratch.Path().empty()) return 0;
  const std::u16string path = Utf8ToUtf16(scratch.Path());
  switch (data[0] % 8) {
    case 0: {
      ReadStreamDetails stream;
      uint8_t header[kContainerHeaderBytes] = {};
      int32_t oldDatabase = 0, superseded = 0;
      if (ReadDataFile(&stream, header, path.c_str(), &oldDatabase, &superseded, "", nullptr) == 1 && !stream.IsJson &&
          ContainerFormatVersion(header) >= kContainerBlocksFromFormat)
        ReadContainerBlocks(&stream, nullptr, 0, ReadRawBlock, nullptr);
      FreeReadStreamBuffers(&stream);
      break;
    }
    case 1: {
      std::vector<ContainerBlock> blocks;
      uint8_t header[kContainerHeaderBytes] = {};
      ReadContainerFile(path.c_str(), ContainerKind((data[0] / 8) % 6), header, &blocks);
      break;
    }
    case 2: {
      LibraryFileDetails *library = nullptr;
      ReadInVehicleLibrary(path.c_str(), 1, nullptr, nullptr, &library);
      if (library) CloseLibraryDatabase(nullptr, &library);
      break;
    }
    case 3: {
      ParkingLayoutStandardFile *file = nullptr;
      ReadInParkingStandard(path.c_str(), 1, nullptr, &file);
      DropParkingLayoutStandardFile(&file);
      break;
    }
    case 4: {
      BoardingBridgeLibraryFile *file = nullptr;
      ReadInBoardingBridgeLibrary(path.c_str(), 1, nullptr, &file);
      DropBoardingBridgeLibraryFile(&file);
      break;
    }
    case 5: {
      LibraryStandardFile *file = nullptr;
      ReadInJunctionStandard(path.c_str(), 1, nullptr, &file);
      DropJunctionStandardFile(&file);
      break;
    }
    case 6: {
      DwgEntityDrawing *drawing = NewDwgDrawing(1);
      DrawingSettings *settings = drawing ? AllocateDrawingSettings(drawing, 0) : nullptr;
      if (settings) ReadInExportedData(settings, path.c_str(), nullptr, 1, 0, 1, 0, 1, 1, 1, 1);
      if (settings) ReleaseDrawingSettings(&settings);
      DropDwgDrawing(&drawing);
      break;
    }
    default: {
      DwgEntityDrawing *drawing = NewDwgDrawing(1);
      if (drawing) ReadInDwgEntityDrawing(drawing, nullptr, path.c_str());
      DropDwgDrawing(&drawing);
      break;
    }
  }
  return 0;
}
