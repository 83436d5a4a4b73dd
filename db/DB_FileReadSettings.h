/*
** The stored form of a drawing's DrawingSettings: one named group of fields (units, label heights,
** layering, surfaces, animation options, and the default path graphics, main report and model of the
** drawing) followed by tagged items (vehicle pool, parking zones, standards pools, script commands, main
** reports, animation views, animations with their commands, paths, delays and sub-reports, reporting
** styles with their attributes, and the settings of the outside programs), then in the binary form the
** end tag and four check longs (43210, 98765, 12345, 67890; read from data version 420 on).
**
** Surprising on purpose:
** - A style's "Flags" is written twice (in JSON an array of the two numbers) and read twice.
** - The newer-data and pre-release checks use the version-check members of the settings: the warning
**   is shown once per settings record, and every later read of it is refused with -16 until a read of
**   acceptable data clears the mark.
** - JSON reads back what the JSON writer writes: animation commands and paths inside each animation's
**   element, delays and sub-reports inside each path's element, style attributes inside each style's
**   element, parking zones from their repeated "ID" and "Name" members, the parking pool from its group.
**   The vehicle pool has no JSON form: it is not written, and a JSON read keeps the empty pool the
**   read begins with.
** - The parking pool is the content of a parking standards file (tags 1250, 114, 1251, 1261; in JSON
**   the group "ParkingStandardPool"). Users (tag 114) after the pool's tag 1250 are the pool's; before
**   it they are rows of the vehicle pool. Data older than 87500 drop a second standard of an ID read.
** - The junction pool is the content of a junction standards file (tags 1510, 114, 1511, 1503, 1507; in
**   JSON the group "JunctionStandardPool"); users after its tag 1510 are the pool's. A read drops the
**   drawing's junction pool and makes it again only when the record holds one.
**
** Results: 1; -1 bad, incomplete or unusable data; -16 data of a newer release.
*/
#pragma once
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_FileReadCommon.h"

#include <cstdint>

// The check longs that end the binary record.
constexpr int32_t kSettingsCheckLongs[4] = {43210, 98765, 12345, 67890};

// Writes the settings under name ("DwgSettings" or "DrawingSettings"); a non-zero omitAnimations leaves
// out the animation views and the animations. Returns the status. DB slot 8888.
int32_t WriteDrawingSettingsToStream(WriteStreamDetails *stream, const char16_t *name, DrawingSettings *settings,
                                     int32_t omitAnimations);
// Reads the record into settings, replacing their lists, pools and reports; settingsFile only chooses
// the message shown for newer data (text 10835 for a settings file, else 10240). Returns 1, -1 or -16.
// DB slot 8880.
int32_t ReadDrawingSettingsFromStream(ReadStreamDetails *stream, const char16_t *name, DrawingSettings *settings,
                                      int32_t settingsFile);
