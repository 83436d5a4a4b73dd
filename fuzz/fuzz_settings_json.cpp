/*
** Fuzz target of the drawing settings record in its JSON form, read on its own as an export-data file's
** JSON body hands it over: the first byte picks the document's unit system (its value modulo 4) and
** whether it is read as a settings file (bit 2); the rest is the JSON document, whose "DrawingSettings"
** group is read into a fresh settings record that is released afterwards. The seeds are the JSON export
** files the engine's writer makes (fuzz/write_seeds.cpp).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzReadStream.h"

#include "clay/CLAY_SETTINGS.h"
#include "db/DB_FileReadSettings.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpEngineBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  ReadStreamDetails stream;
  FuzzBytes bytes{};
  if (!OpenFuzzReadStream(&stream, &bytes, data + 1, size - 1, true, data[0] % 4)) return 0;
  int key = 0;
  DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
  ReadDrawingSettingsFromStream(&stream, u"DrawingSettings", settings, (data[0] & 4) ? 1 : 0);
  ReleaseDrawingSettings(&settings);
  return 0;
}
