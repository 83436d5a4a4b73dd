/*
** Host utilities of the host modules (see HOST_Utilities.h).
*/
#include "HOST/COMMON/HOST_Utilities.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "inc/CADAlignmentControl.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Hands back the input pointer, not the buffer, so a null text stays null for the caller even
// though out then receives an empty string. Without a buffer or with a capacity of 0 or less
// nothing is written.
const char16_t *CopyOut(const char16_t *text, char16_t *out, int32_t capacity) {
  if (out && capacity > 0) WStrCpy(out, size_t(capacity), text ? text : u"");
  return text;
}

// A variable that can't be read and one that holds something other than text both come back as an
// empty string, so callers can't tell the two apart.
std::u16string HostText(const char16_t *name) {
  VdHostVariable value;
  if (vdGetHostVariable(name, &value) != Vd_eOk || value.type != VdHostVariableType::kText) return u"";
  return value.text;
}

// Reads a decimal number the way the line-marking program writes them (locale-free); 0 when none.
double ParseDecimal(const char16_t *text) {
  // The scan stops at the first character that can't belong to a number, or after 64: "2,5" is
  // read as 2, and text that starts with a letter other than e or E yields 0.
  std::string ascii;
  for (; text && *text && ascii.size() < 64; ++text) {
    const char16_t c = *text;
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) break;
    ascii += char(c);
  }
  char *end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  // An exponent too large for a double, as in "1e999", makes strtod answer infinity, which becomes
  // 0 here and never reaches the formatted text.
  return std::isfinite(value) ? value : 0.0;
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

const char16_t *VendrakCharToChar(const char16_t *hostText, char16_t *out, int32_t capacity) {
  return CopyOut(hostText, out, capacity);
}

const char16_t *CharToVendrakChar(const char16_t *text, char16_t *out, int32_t capacity) {
  return CopyOut(text, out, capacity);
}

bool rx_wc2uc(const VdGePoint3d &world, VdGePoint3d *user, bool displacement) {
  return vdTrans(world, VdCoordSystem::kWorld, VdCoordSystem::kUser, displacement, user);
}

bool rx_uc2wc(const VdGePoint3d &user, VdGePoint3d *world, bool displacement) {
  return vdTrans(user, VdCoordSystem::kUser, VdCoordSystem::kWorld, displacement, world);
}

// The id is nulled unless the lookup answers exactly 1, so a caller never goes on with the value
// it held before.
void VdDbObjectIdFromCADObjectId(VdDbObjectId *id, const CADObjectIdentifier *identifier) {
  if (!id) return;
  if (GetCADObjectId(identifier, id) != 1) id->setNull();
}

// Answers 0 for success and 1 for failure, unlike the 1 and -1 used by most services here. The
// entity goes into the database's current space, whichever that is. It is left open on success and
// stays the caller's on failure, with *id null.
int32_t InsertEntityIntoModelSpace(VdDbDatabase *database, VdDbEntity *entity, VdDbObjectId *id) {
  if (id) id->setNull();
  if (!database || !entity) return 1;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, database->currentSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return 1;
  VdDbObjectId appended;
  const VdStatus status = space->appendVdDbEntity(appended, entity);
  space->close();
  if (status != Vd_eOk) return 1;
  if (id) *id = appended;
  return 0;
}

// Takes the entity over: after the call the caller must not use the pointer again. The exception
// is a missing database, where the entity is left untouched and still belongs to the caller.
int32_t InsertEntityIntoModelSpaceAndClose(VdDbDatabase *database, VdDbEntity *entity, VdDbObjectId *id) {
  const int32_t result = InsertEntityIntoModelSpace(database, entity, id);
  if (!database || !entity) return result;
  // An entity that was never appended belongs to no drawing: closing it would lose it. One that is in a
  // drawing already is that drawing's, and is only closed.
  if (result == 0 || entity->database()) entity->close();
  else delete entity;
  return result;
}

bool GetBlockReferenceName(const VdDbBlockReference *reference, char16_t *name, int32_t capacity) {
  if (!reference || !name || capacity <= 0) return false;
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, reference->blockTableRecord(), VdOpenMode::kForRead) != Vd_eOk) return false;
  const std::u16string blockName = block->getName();
  block->close();
  // A name that doesn't fit with its terminator is refused, not cut, and the buffer keeps its
  // content: a capacity of 5 takes four characters.
  if (blockName.size() >= size_t(capacity)) return false;
  WStrCpy(name, size_t(capacity), blockName.c_str());
  return true;
}

// The test is whether the named-object dictionary has a "Root" entry. A null database means the
// working one, and a dictionary that can't be opened counts as no.
bool IsDrawingAGeodrinDrawing(VdDbDatabase *database) {
  if (!database) database = vdbWorkingDatabase();
  if (!database) return false;
  VdDbDictionary *named = nullptr;
  if (vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForRead) != Vd_eOk) return false;
  const bool civil = named->has(u"Root");
  named->close();
  return civil;
}

int32_t SetVendrakDrawingNameFromDocManager(DrawingSettings *settings) {
  if (!settings) return -1;
  const std::u16string name = HostText(u"DWGNAME");
  // The two parts are joined without a separator, so the prefix has to end in one itself.
  const std::u16string path = HostText(u"DWGPREFIX") + name;
  CopyTosChar(__FILE__, __LINE__, &settings->HostDrawingName, name.c_str());
  CopyTosChar(__FILE__, __LINE__, &settings->HostDrawingPath, path.c_str());
  return 1;
}

// Control vertices of a spline-fitted polyline only steer the curve and don't lie on it, so they
// are left out; the order of the others is kept.
std::vector<Vd2dPolylineVertex> ShapeVertices(const VdDb2dPolyline &polyline) {
  std::vector<Vd2dPolylineVertex> used;
  for (const Vd2dPolylineVertex &v : polyline.vertices())
    if (v.type != Vd2dVertexType::k2dSplineCtlVertex) used.push_back(v);
  return used;
}

// Searches outward one character per side and turn, looking ahead first, so a tie goes to the
// later space. In "abc def ghi" with position at index 5, the second turn reaches index 7 before
// index 3 is looked at, and 7 wins. position must point into the string that begins at start.
const char16_t *FindClosestSpace(const char16_t *start, const char16_t *position) {
  if (!start || !position) return start;
  if (*position == u' ') return position;
  const char16_t *ahead = position, *behind = position;
  bool aheadOpen = *ahead != 0, behindOpen = behind > start;
  while (aheadOpen || behindOpen) {
    if (aheadOpen) {
      ++ahead;
      if (*ahead == 0) aheadOpen = false;
      else if (*ahead == u' ') return ahead;
    }
    if (behindOpen) {
      --behind;
      // The start itself is never examined: it is the answer when nothing else is found.
      if (behind == start) behindOpen = false;
      else if (*behind == u' ') return behind;
    }
  }
  return start;
}

int32_t ListOfSurfaces(DrawingSettings *settings, LinkedList *list) {
  // Emptied before the service is looked up, so no names of an earlier listing remain when the
  // service is absent.
  if (list) DropNamedCadObjectLList(list);
  typedef int32_t (*ListFn)(DrawingSettings *, LinkedList *, bool);
  void *service = LiveSlot(SLOT_ListOfSurfacesGeodrin, GONE_HOSTVRX);
  // The listing's own answer is given back: always -1 would hide both a found list and a missing service.
  if (!service) return kServiceAbsent;
  return reinterpret_cast<ListFn>(service)(settings, list, false);
}

// Takes the first "[name=value]" out of the text and gives its value: "A[W=0.15]B" with name W
// yields "0.15" and leaves "AB". A second tag of the same name stays in the text. Without a
// closing bracket the value runs to the end and the text is cut at the opening one. When the tag
// is missing, text and out are unchanged.
bool ExtractParameter(char16_t *text, const char16_t *name, char16_t *out, int32_t capacity) {
  if (!text || !name || !out || capacity <= 0) return false;
  const std::u16string opening = u"[" + std::u16string(name) + u"=";
  std::u16string whole = text;
  const size_t at = whole.find(opening);
  if (at == std::u16string::npos) return false;
  const size_t valueStart = at + opening.size();
  size_t close = whole.find(u']', valueStart);
  const size_t valueEnd = close == std::u16string::npos ? whole.size() : close;
  const std::u16string value = whole.substr(valueStart, valueEnd - valueStart);
  WStrCpy(out, size_t(capacity), value.c_str());
  whole.erase(at, (close == std::u16string::npos ? whole.size() : close + 1) - at);
  // The text only shrinks, so it fits where it stood.
  std::copy(whole.begin(), whole.end(), text);
  text[whole.size()] = 0;
  return true;
}

int32_t AttachLQMKXDataToEntity(VdDbEntity *entity, int32_t markingType, const char16_t *parameters,
                                const char16_t *kind, const char16_t *style, double startFraction,
                                double endFraction, double width, double gap, char16_t *out, int32_t capacity) {
  if (!entity || !entity->isA()->isDerivedFrom(VdDbPolyline::desc())) return -1;
  if (markingType <= 0) markingType = 1003;
  parameters = parameters ? parameters : u"";
  kind = kind ? kind : u"";
  style = style ? style : u"";
  std::vector<std::u16string> texts;
  // Types below 1003 get one string per end, differing only in the fraction; gap and style are not
  // stored. Parameters "P", kind "Tp", start 0.00001 and width 0.075 give "$P$Tp$0.000010$0.075".
  if (markingType < 1003) {
    texts.push_back(WFormatString(u"$%ls$%ls$%f$%.3f", parameters, kind, startFraction, width));
    texts.push_back(WFormatString(u"$%ls$%ls$%f$%.3f", parameters, kind, endFraction, width));
  } else {
    std::u16string text = WFormatString(u"$%ls$%ls$%ls$%f$%f", u"Simple", parameters, kind, startFraction, endFraction);
    // Optional fields are appended without placeholders, so their position depends on which are
    // present: width 0.075, gap 0 and style "N" end in "$0.075$N", with nothing marking the
    // missing gap.
    if (width > 0.0) text += WFormatString(u"$%.3f", width);
    if (gap > 0.0) text += WFormatString(u"$%.3f", gap);
    if (*style) text += u"$" + std::u16string(style);
    texts.push_back(std::move(text));
  }
  // Extended data is accepted only under a registered application name, so this has to come before
  // setXData.
  vdRegisterApplication(entity->database() ? entity->database() : vdbWorkingDatabase(), kLineMarkingAppName);
  std::vector<VdDbObject::XDataItem> items;
  for (const std::u16string &text : texts) items.push_back({1000, text});
  if (entity->setXData(kLineMarkingAppName, items) != Vd_eOk) return -1;
  // Only the first string is reported, so for types below 1003 the caller doesn't see the one for
  // the end fraction. A failed attach leaves out unwritten.
  CopyOut(texts.front().c_str(), out, capacity);
  return 1;
}

// Each tag is pulled out of a working copy, and what remains becomes the parameters field of the
// extended data. The order matters for the style: X sets it, E may replace it and CTRL has the
// last word.
int32_t AttachLQMKXDataFromMarking(int32_t markingType, const char16_t *parameters, int32_t flags,
                                   char16_t *xdataText, VdDbEntity *entity) {
  if (!entity || !parameters || !*parameters) return -1;
  std::u16string rest = parameters;
  rest.push_back(0);
  double width = 0.075, gap = 0.0;
  std::u16string style;
  char16_t value[256];
  // The default of 0.075 holds only when the tag is missing; a tag without a readable number sets
  // 0, which drops the width field from the single-string form.
  if (ExtractParameter(rest.data(), u"W", value, 256)) width = ParseDecimal(value);
  if (ExtractParameter(rest.data(), u"G", value, 256)) gap = ParseDecimal(value);
  if (ExtractParameter(rest.data(), u"X", value, 20)) style = value;
  // The digit check keeps unreadable text from parsing as code 0, which would clear a style set by
  // X. "[E=2]" selects "L", "[E=0]" clears the style, and codes from 5 up leave it as it was.
  if (ExtractParameter(rest.data(), u"E", value, 256) && IsHexDigit(value[0])) {
    static const char16_t *const kEndStyles[] = {u"", u"N", u"L", u"R", u"B"};
    const unsigned long code = std::strtoul(Utf16ToUtf8(value).c_str(), nullptr, 16);
    if (code < 5) style = kEndStyles[code];
  }
  if (ExtractParameter(rest.data(), u"CTRL", value, 256)) style = ParseDecimal(value) > 0.0 ? u"T" : u"F";
  const char16_t *kind = (flags & 1) ? u"Bt" : u"Tp";
  return AttachLQMKXDataToEntity(entity, markingType, rest.c_str(), kind, style.c_str(), 0.00001, 0.99999, width, gap,
                                 xdataText, kLineMarkingXDataChars);
}

int32_t AttachLQMKXData(CADAlignmentControl *record, VdDbEntity *entity) {
  if (!record || !entity) return -1;
  // The other side writes the solution text; its terminator is not trusted.
  char16_t parameters[kCADControlTextUnits];
  const char16_t *begin = record->SolutionText;
  const char16_t *end = std::find(begin, begin + kCADControlTextUnits - 1, u'\0');
  std::copy(begin, end, parameters);
  parameters[end - begin] = 0;
  // The record supplies the marking type through UniqueID and receives the attached text in
  // IdentifierText, which must have room for kLineMarkingXDataChars units.
  return AttachLQMKXDataFromMarking(record->UniqueID, parameters, int32_t(record->Options), record->IdentifierText,
                                    entity);
}

int32_t AddHyperTextLinkToEntity(VdDbEntity *entity, const char16_t *name) {
  if (!entity || !name) return -1;
  return entity->addHyperlink(name) == Vd_eOk ? 1 : -1;
}

// Walks from the object's own class up through its parents, so an object of a derived class
// matches the name of its base. Either name is enough, a null name is skipped, and a null object
// matches nothing.
bool IsOfClass(const VdDbObject *object, const char16_t *className, const char16_t *dxfName) {
  for (const VdRxClass *cls = object ? object->isA() : nullptr; cls; cls = cls->myParent()) {
    if (className && cls->name() == className) return true;
    if (dxfName && cls->dxfName() == dxfName) return true;
  }
  return false;
}
