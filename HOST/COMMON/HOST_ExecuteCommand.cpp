/*
** Host command execution and debug drawing (see HOST_ExecuteCommand.h).
*/
#include "HOST/COMMON/HOST_ExecuteCommand.h"

#include "dwg/DWG_pline.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"

namespace {

// Counts words as split at blanks, before quoted ones are joined again. Splitting stops after the
// tenth, and the rest of the line is not passed on.
constexpr size_t kMaxCommandWords = 10;
constexpr const char16_t *kDebugLayer = u"MelbrinDebug";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool OpensQuote(const std::u16string &word) { return !word.empty() && word.front() == u'"'; }
bool EndsQuote(const std::u16string &word) { return !word.empty() && word.back() == u'"'; }
// A word such as "a": its own quote closes it.
bool ClosesItself(const std::u16string &word) { return word.size() >= 2 && OpensQuote(word) && EndsQuote(word); }

// Appends entity to the current space of database; false (entity deleted) when it cannot be added.
bool AddToCurrentSpace(VdDbDatabase *database, VdDbEntity *entity) {
  // Takes over the entity in either case: it is closed once the space has accepted it and deleted
  // otherwise. Callers must not use the pointer afterwards.
  VdDbBlockTableRecord *space = nullptr;
  VdStatus status = vdbOpenObject(space, database->currentSpaceId(), VdOpenMode::kForWrite);
  if (status == Vd_eOk) {
    VdDbObjectId id;
    status = space->appendVdDbEntity(id, entity);
    space->close();
  }
  if (status != Vd_eOk) {
    delete entity;
    return false;
  }
  entity->close();
  return true;
}

}  // namespace

// Works in two passes, splitting at blanks and then joining quoted words. INSERT "my block" 0
// first gives four words and then three, the middle one being "my block" with its quotes still on.
std::vector<std::u16string> SplitHostCommandLine(const char16_t *commandLine) {
  std::vector<std::u16string> words;
  if (!commandLine) return words;
  const std::u16string line = commandLine;
  size_t at = 0;
  while (words.size() < kMaxCommandWords) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    if (!OpensQuote(words[i]) || ClosesItself(words[i])) continue;
    // The search starts at the next word, so a word that is a single quote mark opens a quoted
    // text and does not close itself.
    size_t close = i + 1;
    while (close < words.size() && !EndsQuote(words[close])) ++close;
    if (close >= words.size()) continue;  // never closed: left as split
    // Words are joined with one space, so a tab or a run of blanks inside the quotes becomes a
    // single space.
    for (size_t j = i + 1; j <= close; ++j) words[i] += u" " + words[j];
    // Removes the words just absorbed, so that the next turn of the loop looks at the word after
    // the closing quote.
    words.erase(words.begin() + std::ptrdiff_t(i + 1), words.begin() + std::ptrdiff_t(close + 1));
  }
  return words;
}

int32_t _impExecuteCommandInHost(const char16_t *commandLine) {
  const std::vector<std::u16string> arguments = SplitHostCommandLine(commandLine);
  // A null line or one of blanks alone ends here and does not reach the host.
  if (arguments.empty()) return kVdRtError;
  try {
    return vdedCommandS(arguments);
  } catch (...) {
    // The host's call may raise; the engine that asked gets the host's error result instead.
    return kVdRtError;
  }
}

bool CreateVendrakLayer(const char16_t *name, VdDbDatabase *database, VdDbObjectId *id) {
  if (!database) database = vdbWorkingDatabase();
  if (!database || !name || !*name) return false;
  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForRead) != Vd_eOk) return false;
  bool present = table->has(name);
  // The table is opened for read and upgraded only when the layer is missing. An existing layer
  // keeps its colour and other properties.
  if (!present && table->upgradeOpen() == Vd_eOk) {
    auto *layer = new VdDbLayerTableRecord();
    VdDbObjectId added;
    VdStatus status = layer->setName(name);
    if (status == Vd_eOk) status = layer->setColor(VdCmColor::fromIndex(7));
    if (status == Vd_eOk) status = table->add(added, layer);
    // Once added, the record belongs to the table and is only closed; a record that was not added
    // is still ours and is deleted.
    if (status == Vd_eOk) layer->close();
    else delete layer;
    present = status == Vd_eOk;
  }
  table->close();
  // Looked up after the table is closed, which serves a new layer and an existing one alike.
  if (present && id) present = vdbFindRecord(database->layerTableId(), name, id) == Vd_eOk;
  return present;
}

int32_t _impDebugExplodesPLineIntoDrawing(const sPLine *polyline, int32_t colour, const sPoint *offset) {
  const sPLineVertex *first = polyline ? polyline->GetFirstVertex() : nullptr;
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!first || !database) return 1;
  // Made first, because the entities below are put on this layer by name.
  CreateVendrakLayer(kDebugLayer);
  // Only x and y of the offset are used; a null offset means no shift.
  const double dx = offset ? offset->x : 0.0, dy = offset ? offset->y : 0.0;
  const VdCmColor trueColour = VdCmColor::fromTrueColor(uint32_t(colour));
  // The defaults come first, so that the layer, colour and line weight set after them are the ones
  // that last.
  auto dress = [&](VdDbEntity *entity) {
    entity->setDatabaseDefaults(database);
    entity->setLayer(kDebugLayer);
    entity->setColor(trueColour);
    entity->setLineWeight(15);
  };
  // A circle of radius 1 marks the first vertex, which shows where the outline starts.
  auto *circle = new VdDbCircle(VdGePoint3d(first->Point.x + dx, first->Point.y + dy, 0.0), 1.0);
  dress(circle);
  AddToCurrentSpace(database, circle);
  std::vector<VdPolylineVertex> vertices;
  // Only the vertex positions are carried over, shifted by the offset.
  for (const sPLineVertex *v = first; v; v = v->NextVertex()) {
    VdPolylineVertex vertex;
    vertex.x = v->Point.x + dx;
    vertex.y = v->Point.y + dy;
    vertices.push_back(vertex);
  }
  auto *outline = new VdDbPolyline();
  dress(outline);
  outline->setVertices(vertices);
  AddToCurrentSpace(database, outline);
  return 1;
}
