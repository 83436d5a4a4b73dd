/*
** Parking layout standards (see PRK_STANDARDS.h): files, groups, standards and parts; the built-in
** default standard (one table of element defaults in the order the standard lists them); template
** copies; look-ups; source texts; the INI default standard; re-linking stored IDs.
**
** Every part record begins with its StructHeader followed by ID, CopiedFromID and UseCount, so that the
** look-ups by ID and the recount walk any of the eight lists the same way.
*/
#include "prk/PRK_STANDARDS.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_autoload.h"
#include "clay/CLAY_CORESERVICES.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_IDS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"

#include <array>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Counted in bytes, as GetPNCoreString is handed it: 4096 bytes, which CoreText halves into a
// buffer of 2048 char16_t.
constexpr int32_t kTextBytes = 2048 * 2;
// Given as the source of a standard that IsUSStandard recognises, in place of the names of its
// file and groups.
constexpr char16_t kUSParkingStandards[] = u"US Parking Standards";
constexpr uint32_t kHostKindLayerNumbers = 5;  // only this host keeps layer numbers in attributes

// Database lengths are micrometres, so Mm(2400) is 2400000. An int32_t has room up to Mm(2147483),
// a little over two kilometres.
constexpr int32_t Mm(int32_t millimetres) { return millimetres * 1000; }
// Database angles are thousandths of a degree, and the sign is kept: Deg(45) is 45000 and Deg(-45)
// is -45000.
constexpr int32_t Deg(int32_t degrees) { return degrees * 1000; }

// The program's text with this id, a1 being the text to insert where the id expects one.
// NewParkingLayoutStandard uses it to build a copy's name around the template's name.
std::u16string CoreText(uint32_t id, const char16_t *a1 = nullptr) {
  std::u16string buffer(kTextBytes / 2, u'\0');
  GetPNCoreString(id, buffer.data(), kTextBytes, a1, nullptr, nullptr, nullptr);
  // Cut back to the first null. Without this the string would keep its full 2048 units, and
  // comparing or appending it would take the trailing nulls along.
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}
void SetCoreText(sChar **target, uint32_t id) { CopyTosChar(SCHAR_TAG, target, CoreText(id).c_str()); }

// Case counts here, unlike the WStrICmp comparisons used for paths and in IsUSStandard. A null b
// is read as an empty text, so it equals an empty a.
bool SameText(const sChar *a, const char16_t *b) { return std::u16string_view(sCharPtr(a)) == (b ? b : u""); }
bool Empty(const char16_t *text) { return !text || !text[0]; }

// The callers read fields they have not set themselves, such as a new file's FirstChild or the
// Flags that AddDefaultParts ors bits into, so the memory has to come back zeroed. The result may
// be null, which the callers test before the first use.
template <typename Record>
Record *Allocate(int16_t structID) {
  return static_cast<Record *>(AllocateMemory(structID, int32_t(sizeof(Record)), "PRK_MEMORY", __LINE__));
}

// ---- The tree of a file ------------------------------------------------------------------------------

// The tree links of a file, group or standard (a file has no next sibling).
struct TreeNode {
  // These are addresses of the record's own link fields, not the links themselves, so callers can
  // rewrite the tree without knowing the record's type. They hold good only as long as the record
  // lives.
  void **Parent = nullptr;
  // Null for a file, so a file must not be passed where a child is expected: AppendChild and
  // UnlinkFromTree write through this field untested.
  void **NextSibling = nullptr;
  void **FirstChild = nullptr;
  // The stored form of Parent. Unlinking leaves it as it is, and ValidateParkingStandardFile
  // rebuilds the Parent links from it.
  int32_t *ParentID = nullptr;
  int32_t *ID = nullptr;
};

// The one place that knows where the three record types keep their links. A null record or one of
// another type gives a node of null pointers, so code that may meet such a record tests the Parent
// field first.
TreeNode Node(void *record) {
  if (!record) return {};
  switch (RecordHeader(record)->StructID) {
    case STRUCTID_ParkingLayoutStandardFile: {
      auto *f = static_cast<ParkingLayoutStandardFile *>(record);
      return {&f->Parent, nullptr, &f->FirstChild, &f->ParentID, &f->ID};
    }
    case STRUCTID_ParkingLayoutStandardGroup: {
      auto *g = static_cast<ParkingLayoutStandardGroup *>(record);
      return {&g->Parent, &g->NextSibling, &g->FirstChild, &g->ParentID, &g->ID};
    }
    case STRUCTID_ParkingLayoutStandard: {
      auto *s = static_cast<ParkingLayoutStandard *>(record);
      return {&s->Parent, &s->NextSibling, &s->FirstChild, &s->ParentID, &s->ID};
    }
    // A file's item list may hold records that are not part of the tree;
    // ValidateParkingStandardFile recognises them by this empty node and passes over them.
    default:
      return {};
  }
}

// Puts child at the end of parent's chain, so siblings keep the order in which they were added.
// The child must not be in a chain already, because its NextSibling is overwritten and whatever
// followed it would be cut off. ParentID is left to the caller.
void AppendChild(void *parent, void *child) {
  TreeNode p = Node(parent), c = Node(child);
  *c.Parent = parent;
  *c.NextSibling = nullptr;
  // link is the address of the slot to fill: first the parent's FirstChild, then the NextSibling
  // of one child after another. An empty chain therefore needs no case of its own.
  void **link = p.FirstChild;
  while (*link) link = Node(*link).NextSibling;
  *link = child;
}

// Takes node out of its parent's child chain; its children lose their parent link.
void UnlinkFromTree(void *node) {
  // Takes a group or a standard. ParentID and the file's item list are not touched, so the record
  // is still one of the file's items afterwards.
  TreeNode n = Node(node);
  // An item whose parent was not found has no Parent and is in no chain, so there is nothing to
  // close up.
  if (*n.Parent) {
    void **link = Node(*n.Parent).FirstChild;
    while (*link && *link != node) link = Node(*link).NextSibling;
    // When the walk ends without meeting node, *link is null and the parent's chain stays as it
    // was.
    if (*link) *link = *n.NextSibling;
  }
  // The children are detached, not dropped: they stay in the file's item list with their old
  // ParentID. FindParkingStandardFromSource takes a ParentID without a Parent as the mark of such
  // an item and skips it.
  for (void *child = *n.FirstChild; child;) {
    TreeNode c = Node(child);
    // Read before the child's links are cleared below, otherwise the walk would end after the
    // first child.
    void *next = *c.NextSibling;
    *c.Parent = nullptr;
    *c.NextSibling = nullptr;
    child = next;
  }
  *n.Parent = *n.NextSibling = *n.FirstChild = nullptr;
}

// The parent of a new group or standard: the given group, else the file.
void *ParentOf(ParkingLayoutStandardFile *file, void *group) {
  // The group arrives as an untyped pointer and its StructID decides. Null, the file itself or a
  // standard all lead to the file, so a new item is not hung below a standard here.
  return group && RecordHeader(group)->StructID == STRUCTID_ParkingLayoutStandardGroup ? group : file;
}

// The head every part shares after its StructHeader.
struct PartHead {
  // Part lists are walked by casting their records to this type, so the start of each part record
  // has to keep exactly this layout. A field put in front of ID in one part type would make the ID
  // search and the recount read the wrong bytes.
  StructHeader Header;
  int32_t ID;
  // ID of the template part this one was copied from, 0 for a part made without a template.
  // FindCopyOf uses it to carry references over from the template.
  int32_t CopiedFromID;
  // Not kept up to date on each change: ResetParkingStandardPointerIDs sets it to 0 and counts
  // afresh.
  int32_t UseCount;
};

// The next ID of the file: one above the counter while there is room, else the lowest ID that neither
// the file nor its groups, standards or their parts hold. The counter is raised to the IDs stored in a
// file, which are outside data and may already be the largest ID; stepping past it would wrap to
// negative IDs.
int32_t NextFileID(ParkingLayoutStandardFile *file) {
  // 0 is the ID that stands for no part or parent elsewhere, so it is also the answer when there
  // is no file to number in.
  if (!file) return 0;
  return cCounterIDs(&file->IDCounter, [file](cLowestFreeIDs &held) {
           held.Hold(file->ID);
           // Groups, standards and parts draw their IDs from the same counter, so the search for a
           // free ID has to look at all of them, not just at records of the kind being made.
           for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
             if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
               held.Hold(static_cast<ParkingLayoutStandardGroup *>(item)->ID);
             } else if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard) {
               auto *standard = static_cast<ParkingLayoutStandard *>(item);
               held.Hold(standard->ID);
               // All eight part lists must be named here. An ID held in a list left out would look
               // free and could be given out a second time.
               for (LinkedList *list : {&standard->SafetyZones, &standard->BayMarkings, &standard->BaySymbols,
                                        &standard->BayTypes, &standard->ServiceTypes, &standard->VehicleClasses,
                                        &standard->ValidAngles, &standard->BaySizes})
                 for (void *part = list->Head; part; part = RecordHeader(part)->Next)
                   held.Hold(static_cast<const PartHead *>(part)->ID);
             }
           }
         }).Next();
}

// ---- Parts -------------------------------------------------------------------------------------------

template <typename Part>
Part *FindPartByID(const LinkedList &list, int32_t id) {
  // The first match in list order wins. There is no fallback here: the linking code that wants the
  // standard's default in place of a null adds it itself.
  for (auto *p = static_cast<Part *>(list.Head); p; p = NextRecord(p))
    if (p->ID == id) return p;
  return nullptr;
}
// The copy (CopiedFromID) of the template part, else fallback.
template <typename Part>
Part *FindCopyOf(const LinkedList &list, const Part *templatePart, int32_t templateID, Part *fallback) {
  // A template part that is linked gives its ID directly; for a template whose pointers are not
  // set, the stored ID takes its place.
  const int32_t id = templatePart ? templatePart->ID : templateID;
  // 0 must not be searched for: parts made without a template carry CopiedFromID 0 and would pass
  // for the copy.
  if (id != 0)
    for (auto *p = static_cast<Part *>(list.Head); p; p = NextRecord(p))
      if (p->CopiedFromID == id) return p;
  return fallback;
}
template <typename Part>
int32_t IDOf(const Part *part) {
  // A missing reference is stored as 0, which is what the look-ups and FindCopyOf take as no part.
  return part ? part->ID : 0;
}
template <typename Part>
void Count(Part *part) {
  // A missing reference is passed over, so callers can count optional links without testing them
  // first.
  if (part) ++part->UseCount;
}

// Gives null only when there are neither settings nor globals, which is why
// NewParkingLayoutStandard still tests the result before reading LibraryUnits.
DrawingSettings *SettingsOrTemplate(DrawingSettings *settings) {
  return settings ? settings : (gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr);
}
// Null for a file that belongs to no drawing, since Settings is filled in only for a drawing's
// pool. ForEachRow then visits nothing, so the same code serves pools and library files.
DrawingSettings *FileSettings(const ParkingLayoutStandard *standard) {
  return standard && standard->File ? standard->File->Settings : nullptr;
}

void SetAttribs(DrawingSettings *settings, EntityAttribDetails *attribs, int32_t colour, int32_t lineType,
                int32_t kind) {
  // Takes colour before line type, the other way round from SetEntityAttribs. The kind is written
  // after the call, so it stands whatever the call leaves in AttribTypeID.
  SetEntityAttribs(settings, attribs, lineType, 1000, 1000, colour);
  attribs->AttribTypeID = kind;
}

// A copied attribute block still shares the source's layer name, which the matching copy leaves out.
void RematchAttribs(DrawingSettings *settings, EntityAttribDetails *attribs) {
  // The block is both source and target, so its values are set aside before it is cleared.
  // Clearing forgets the shared LayerName pointer without freeing it; if it stayed, dropping the
  // copy and then the template would free one text twice.
  const EntityAttribDetails source = *attribs;
  *attribs = EntityAttribDetails{};
  CopyParkingStandardAttribs(settings, attribs, &source);
}

// The part's new head, its list and default; with a template the body and own texts are the caller's.
template <typename Part>
Part *NewPart(ParkingLayoutStandard *standard, int16_t structID, const Part *templ, LinkedList *list,
              Part **defaultPart) {
  // The New functions pass a null list along with a null standard and rely on this test coming
  // before any use of it.
  if (!standard) return nullptr;
  auto *part = Allocate<Part>(structID);
  if (!part) return nullptr;
  // Comes first because it brings over the template's whole body. The owner, ID, CopiedFromID and
  // UseCount set below have to replace what it copied. Texts, layer names and references to other
  // parts still belong to the template afterwards.
  if (templ) CopyListStruct(part, templ);
  part->Header.Owner = standard;
  // standard->File must be set by now, or the part would get ID 0.
  part->ID = NextFileID(standard->File);
  part->CopiedFromID = templ ? templ->ID : 0;
  part->UseCount = 0;
  // The first part of a kind becomes the default and later ones leave it alone. When a standard is
  // copied, CopyTemplateParts then moves the default to the copy of the template's own default.
  if (defaultPart && !*defaultPart) *defaultPart = part;
  AddToLList(part, list);
  return part;
}

// For a text pointer that a body copy has just taken from the template. It is set to null before
// copying, so that CopysChars sees an empty target and leaves the template's text alone.
void OwnText(sChar **text) {
  sChar *shared = *text;
  *text = nullptr;
  CopysChars(SCHAR_TAG, text, shared);
}

// Shared by the eight Drop functions of the parts, which differ only in the texts and attribute
// blocks they list. A text or layer name not listed is not released. References from other parts
// or rows are not cleared here; DropParkingLayoutStandard does that for rows.
template <typename Part>
int32_t DropNamedPart(Part **part, std::initializer_list<sChar *Part::*> texts,
                      std::initializer_list<EntityAttribDetails Part::*> attribs) {
  // Nothing to drop counts as success, so callers need no test of their own.
  if (!part || !*part) return 1;
  // A local copy is released, so the caller's pointer keeps the old address. DropList uses that
  // address to see whether the list has moved on.
  Part *p = *part;
  for (sChar *Part::*text : texts) DropsChar(&(p->*text));
  for (EntityAttribDetails Part::*a : attribs) DropsChar(&(p->*a).LayerName);
  // A part that is in no list skips the removal and is just released.
  if (p->Header.OwnerList) RemoveFromList(p);
  RELEASE_RECORD(p);
  return 1;
}

// Empties a list from its head through the part's own Drop function, so texts and layer names go
// with the records.
template <typename Part>
void DropList(LinkedList *list, int32_t (*drop)(Part **)) {
  while (list->Head) {
    auto *p = static_cast<Part *>(list->Head);
    // Stops when the drop reports a failure or the same record is still at the head; otherwise a
    // record that cannot be removed would keep the loop running for ever.
    if (drop(&p) != 1 || list->Head == p) break;
  }
  list->Head = list->Tail = nullptr;
}

// ---- The built-in default standard ---------------------------------------------------------------------

using StandardInt = int32_t ParkingLayoutStandard::*;
using StandardFlags = uint32_t ParkingLayoutStandard::*;
using StandardAttribs = EntityAttribDetails ParkingLayoutStandard::*;

// One number of an element, named by its member of the standard, so that a table row can fill
// fields without code of its own.
struct StandardValue {
  StandardInt Field;
  int32_t Value;  // database units: micrometres, thousandths of a degree
};

// One drawn element of a standard: its attributes (colour code, standard line-type number, kind), its
// flag word and its values.
struct StandardElementDefaults {
  // The fields down to Kind go to SetAttribs together and are ignored when this is null, as in the
  // first row of the table.
  StandardAttribs Attribs;  // null: the element has no attributes
  int32_t Colour;
  int32_t LineType;
  int32_t Kind;
  StandardFlags Flags;  // null: the element has no flag word
  uint32_t FlagsValue;
  // Rows with fewer than eight values leave the rest zero, which is a null Field. The island rows
  // use all eight and need no end mark, because SetStandardDefaults is bounded by the array. A
  // ninth value needs a larger array.
  std::array<StandardValue, 8> Values;  // ended by a null field
};

using S = ParkingLayoutStandard;
// The kinds run on from those of the parts: 1 is the safety zone, 2 to 6 the bay marking, 7 and 8
// the bay symbol, and 9 to 20 are here. An element added with attributes also belongs in
// kStandardAttribs, or copies would share its layer name with their template and dropping a
// standard would not release it.
const StandardElementDefaults kStandardDefaults[] = {
    {nullptr, 0, 0, 0, &S::ConstructionFlags, 15, {}},
    {&S::FlowDirectionAttribs, 2, 1, 9, nullptr, 0, {}},
    {&S::AsleWidthAttribs, 5, 2, 10, nullptr, 0, {}},
    {&S::RowDefinitionLineAttribs, 3, 2, 11, nullptr, 0, {}},
    {&S::LotBoundaryLineAttribs, 18, 2, 12, nullptr, 0, {}},
    {&S::BayNumberAttribs, 1, 1, 13, &S::BayNumberFlags, 24,
     {{{&S::BayNumberOffset, Mm(300)}, {&S::BayNumberWidth, Mm(0)}, {&S::BayNumberHeight, Mm(600)},
       {&S::BayNumberRotation, Deg(0)}}}},
    {&S::CurbBayNumberAttribs, 2, 1, 14, &S::CurbBayNumberFlags, 250,
     {{{&S::CurbBayNumberOffset, Mm(300)}, {&S::CurbBayNumberWidth, Mm(100)}, {&S::CurbBayNumberHeight, Mm(200)},
       {&S::CurbBayNumberOffsetFromSideline, Mm(0)}}}},
    {&S::WheelStopAttribs, 5, 1, 15, &S::WheelStopFlags, 2,
     {{{&S::WheelStopOffset, Mm(760)}, {&S::WheelStopWidth, Mm(200)}, {&S::WheelStopLength, Mm(500)},
       {&S::WheelStopEdgeOffset, Mm(100)}, {&S::WheelStopInnerBoxWidthIndent, Mm(50)},
       {&S::WheelStopInnerBoxLengthIndent, Mm(50)}}}},
    {&S::PrivacyPostAttribs, 3, 1, 16, &S::PrivacyPostFlags, 2,
     {{{&S::PrivacyPostOffset, Mm(200)}, {&S::PrivacyPostWidth, Mm(100)}, {&S::PrivacyPostLength, Mm(400)},
       {&S::PrivacyPostRadius, Mm(50)}}}},
    {&S::SafetyPostAttribs, 3, 1, 17, &S::SafetyPostFlags, 12,
     {{{&S::SafetyPostOffset, Mm(500)}, {&S::SafetyPostWidth, Mm(200)}, {&S::SafetyPostLength, Mm(600)},
       {&S::SafetyPostRadius, Mm(100)}}}},
    {&S::ParkingMeterAttribs, 3, 1, 18, nullptr, 0,
     {{{&S::ParkingMeterOffset, Mm(500)}, {&S::ParkingMeterMeterWidth, Mm(50)}, {&S::ParkingMeterMeterLength, Mm(100)},
       {&S::ParkingMeterPostRadius, Mm(25)}, {&S::ParkingMeterMeterSeperator, Mm(75)}}}},
    {&S::EndIslandDataAttribs, 5, 1, 19, &S::EndIslandDataFlags, 19,
     {{{&S::EndIslandDataCurbMinWidth, Mm(2000)}, {&S::EndIslandDataInternalMinWidth, Mm(500)},
       {&S::EndIslandDataRadius, Mm(600)}, {&S::EndIslandDataInnerRadius, Mm(25)}, {&S::EndIslandDataCurbGap, Mm(100)},
       {&S::EndIslandDataHatchGap, Mm(500)}, {&S::EndIslandDataHatchAngle, Deg(45)},
       {&S::EndIslandDataCrossHatchAngle, Deg(-45)}}}},
    {&S::BendIslandDataAttribs, 5, 1, 20, &S::BendIslandDataFlags, 17,
     {{{&S::BendIslandDataCurbMinWidth, Mm(500)}, {&S::BendIslandDataInternalMinWidth, Mm(100)},
       {&S::BendIslandDataRadius, Mm(600)}, {&S::BendIslandDataInnerRadius, Mm(25)},
       {&S::BendIslandDataCurbGap, Mm(100)}, {&S::BendIslandDataHatchGap, Mm(500)},
       {&S::BendIslandDataHatchAngle, Deg(45)}, {&S::BendIslandDataCrossHatchAngle, Deg(-45)}}}},
};

// The twelve attribute blocks of a standard.
constexpr StandardAttribs kStandardAttribs[] = {
    &S::BayNumberAttribs,     &S::CurbBayNumberAttribs,  &S::WheelStopAttribs,         &S::ParkingMeterAttribs,
    &S::SafetyPostAttribs,    &S::PrivacyPostAttribs,    &S::EndIslandDataAttribs,     &S::BendIslandDataAttribs,
    &S::FlowDirectionAttribs, &S::AsleWidthAttribs,      &S::RowDefinitionLineAttribs, &S::LotBoundaryLineAttribs};

// The texts a standard owns. NewParkingLayoutStandard forgets the shared pointers through this
// list and DropParkingLayoutStandard frees through it. A new text has to be added here and also
// needs its own copying line in NewParkingLayoutStandard.
constexpr sChar *S::*kStandardTexts[] = {&S::Name,    &S::Notes,           &S::Source, &S::Description,
                                          &S::WebSite, &S::PictureFilename, &S::GUID};

// Works through the table row by row. The wheel stop row, for example, sets WheelStopFlags to 2
// and WheelStopOffset to 760000 micrometres.
void SetStandardDefaults(ParkingLayoutStandard *standard, DrawingSettings *settings) {
  for (const StandardElementDefaults &e : kStandardDefaults) {
    if (e.Attribs) SetAttribs(settings, &(standard->*e.Attribs), e.Colour, e.LineType, e.Kind);
    if (e.Flags) standard->*e.Flags = e.FlagsValue;
    // Null fields are skipped, not taken as the end, so the row is read through to its eighth
    // slot.
    for (const StandardValue &v : e.Values)
      if (v.Field) standard->*v.Field = v.Value;
  }
}

// The parts of the built-in default standard, in the order it makes them.
void AddDefaultParts(ParkingLayoutStandard *standard) {
  // The order decides both the defaults and the IDs. In a new file with ID 1 the standard gets 2,
  // then the service type 3, vehicle class 4, angle 5, safety zone 6, marking 7, first symbol 8,
  // first bay type 9, second symbol 10 and second bay type 11. A part that cannot be allocated is
  // left out and the rest go on.
  if (auto *service = NewParkingLayoutStandardServiceType(standard, nullptr)) {
    SetCoreText(&service->Name, 10543);
    service->DefaultAisleWidthOneWay = Mm(5000);
    service->DefaultAisleWidthTwoWay = Mm(6000);
    service->DefaultAccessRoadWidthOneWay = Mm(3000);
    service->DefaultAccessRoadWidthTwoWay = Mm(5500);
    service->DefaultFootpathWidth = Mm(2000);
  }
  if (auto *vehicle = NewParkingLayoutStandardVehicleClass(standard, nullptr)) {
    SetCoreText(&vehicle->Name, 10543);
    vehicle->DefaultBayLength = Mm(4800);
    vehicle->DefaultBayWidth = Mm(2400);
  }
  if (auto *angle = NewParkingLayoutStandardValidAngle(standard, nullptr)) angle->Angle = Deg(90);
  // Zone, marking and the first symbol have to exist before the first bay type, which takes its
  // references from the standard's defaults at the moment it is made.
  ParkingLayoutStandardSafetyZone *zone = NewParkingLayoutStandardSafetyZone(standard, nullptr);
  if (zone) SetCoreText(&zone->Name, 10545);
  ParkingLayoutStandardBayMarking *marking = NewParkingLayoutStandardBayMarking(standard, nullptr);
  // Its result is not needed: as the first symbol it becomes the default, and the first bay type
  // picks it up from there.
  NewParkingLayoutStandardBaySymbol(standard, nullptr);
  if (auto *bay = NewParkingLayoutStandardBayType(standard, nullptr)) {
    SetCoreText(&bay->Name, 10544);
    // The second bay type below gets the same bits except 0x4.
    bay->Flags |= 0x1EC;
  }
  // Made after the first symbol, so it does not become the default and has to be assigned to its
  // bay type by hand.
  ParkingLayoutStandardBaySymbol *accessibleSymbol = NewParkingLayoutStandardBaySymbol(standard, nullptr);
  if (accessibleSymbol) {
    SetCoreText(&accessibleSymbol->Name, 10542);
    accessibleSymbol->SymbolID = -1;
  }
  if (auto *bay = NewParkingLayoutStandardBayType(standard, nullptr)) {
    SetCoreText(&bay->Name, 10542);
    bay->Flags |= 0x1E8;
    // Zone and marking are the defaults the new bay type already has; the symbol is the reference
    // that really changes here.
    bay->SafetyZone = zone;
    bay->BayMarking = marking;
    bay->BaySymbol = accessibleSymbol;
  }
}

// The template's parts copied kind by kind, the copies of its defaults made the new defaults, then the
// bay types' and bay sizes' references re-linked among the copies.
void CopyTemplateParts(ParkingLayoutStandard *standard, const ParkingLayoutStandard *templ) {
  // Copies one kind of part. makePart is the matching New function, which adds the copy to the new
  // standard and notes the template part's ID in CopiedFromID for the re-linking below.
  auto copyKind = [](auto *s, auto makePart, const LinkedList &source, auto *templateDefault, auto **newDefault) {
    using Part = std::remove_cv_t<std::remove_pointer_t<decltype(templateDefault)>>;
    for (auto *p = static_cast<const Part *>(source.Head); p; p = NextRecord(p)) {
      Part *copy = makePart(s, p);
      // NewPart has already made the first copy the default. This moves the default to the right
      // copy; when the template names none, the first copy stays the default.
      if (copy && newDefault && p == templateDefault) *newDefault = copy;
    }
  };
  // The kinds may be copied in any order as far as references go, because they are re-linked after
  // the last one. The order does set which IDs the copies get.
  copyKind(standard, NewParkingLayoutStandardSafetyZone, templ->SafetyZones, templ->DefaultSafetyZone,
           &standard->DefaultSafetyZone);
  copyKind(standard, NewParkingLayoutStandardBayMarking, templ->BayMarkings, templ->DefaultBayMarking,
           &standard->DefaultBayMarking);
  copyKind(standard, NewParkingLayoutStandardBaySymbol, templ->BaySymbols, templ->DefaultBaySymbol,
           &standard->DefaultBaySymbol);
  copyKind(standard, NewParkingLayoutStandardBayType, templ->BayTypes, templ->DefaultBayType,
           &standard->DefaultBayType);
  copyKind(standard, NewParkingLayoutStandardServiceType, templ->ServiceTypes, templ->DefaultServiceType,
           &standard->DefaultServiceType);
  copyKind(standard, NewParkingLayoutStandardVehicleClass, templ->VehicleClasses, templ->DefaultVehicleClass,
           &standard->DefaultVehicleClass);
  copyKind(standard, NewParkingLayoutStandardValidAngle, templ->ValidAngles, templ->DefaultAngle,
           &standard->DefaultAngle);
  // The nulls carry a type because copyKind deduces the part type from that argument. They also
  // switch off the setting of a default.
  copyKind(standard, NewParkingLayoutStandardBaySize, templ->BaySizes,
           static_cast<const ParkingLayoutStandardBaySize *>(nullptr), static_cast<ParkingLayoutStandardBaySize **>(nullptr));

  // A copied part still points at the template's parts: each reference becomes the copy of its target.
  for (auto *b = static_cast<ParkingLayoutStandardBayType *>(standard->BayTypes.Head); b; b = NextRecord(b)) {
    // If the template's bay type points at marking 7, the copy now points at the new marking whose
    // CopiedFromID is 7. When there is no such copy, the new standard's default takes its place.
    b->BayMarking = FindCopyOf(standard->BayMarkings, b->BayMarking, b->BayMarkingID, standard->DefaultBayMarking);
    b->BaySymbol = FindCopyOf(standard->BaySymbols, b->BaySymbol, b->SymbolID, standard->DefaultBaySymbol);
    b->SafetyZone = FindCopyOf(standard->SafetyZones, b->SafetyZone, b->SafetyZoneID, standard->DefaultSafetyZone);
    // Stored after the pointers are found, since FindCopyOf may still need the template's ID from
    // this field. From here on it holds the ID of the copy.
    b->BayMarkingID = IDOf(b->BayMarking);
    b->SymbolID = IDOf(b->BaySymbol);
    b->SafetyZoneID = IDOf(b->SafetyZone);
  }
  for (auto *z = static_cast<ParkingLayoutStandardBaySize *>(standard->BaySizes.Head); z; z = NextRecord(z)) {
    // A size with neither an angle nor an angle ID takes the first angle in the list, not the
    // default. One that names an angle without a copy falls back to the default.
    const bool hasAngle = z->Angle || z->AngleID != 0;
    z->Angle = hasAngle ? FindCopyOf(standard->ValidAngles, z->Angle, z->AngleID, standard->DefaultAngle)
                        : static_cast<ParkingLayoutStandardValidAngle *>(standard->ValidAngles.Head);
    z->VehicleClass =
        FindCopyOf(standard->VehicleClasses, z->VehicleClass, z->VehicleClassID, standard->DefaultVehicleClass);
    z->ServiceType = FindCopyOf(standard->ServiceTypes, z->ServiceType, z->ServiceTypeID, standard->DefaultServiceType);
    z->AngleID = IDOf(z->Angle);
    z->VehicleClassID = IDOf(z->VehicleClass);
    z->ServiceTypeID = IDOf(z->ServiceType);
  }
}

// ---- Rows of a drawing -------------------------------------------------------------------------------

template <typename Visit>
void ForEachRow(DrawingSettings *settings, Visit visit) {
  // Visits the parking rows among a drawing's entities. Without a drawing there are no rows, which
  // callers with a library file rely on.
  if (!settings) return;
  for (void *e = settings->EntityList.Head; e;) {
    // Read before the visit, so that the callback may take the current row out of the list or
    // replace it.
    void *next = RecordHeader(e)->Next;
    if (ParkingRowDetails *row = AsParkingRow(e)) visit(row);
    e = next;
  }
}

// The INI file in force goes before the user's own one when it is set.
const char16_t *UserINIFile(GlobalVariables *gv) {
  return gv->UserINIFileInForce ? gv->UserINIFileInForce : gv->UserINIFile;
}

// The database's reader of parking standards files, through its slot: (path, 1, &superseded, &file).
int32_t ReadInParkingStandardThroughSlot(const char16_t *path, int32_t *superseded, ParkingLayoutStandardFile **file) {
  using Reader = int32_t (*)(const char16_t *, int32_t, int32_t *, ParkingLayoutStandardFile **);
  // The slot holds a plain address, so the Reader type has to match the function stored there
  // exactly; the compiler cannot check it. Without globals or an entry the answer is
  // kServiceAbsent, which GetDefaultParkingLayoutStandard handles like a failed read.
  void *slot = gGlobals ? GVSlot(gGlobals, SLOT_ReadInParkingStandard) : nullptr;
  return slot ? reinterpret_cast<Reader>(slot)(path, 1, superseded, file) : kServiceAbsent;
}

}  // namespace

// ---- Files, groups and standards ----------------------------------------------------------------------

ParkingLayoutStandardFile *NewParkingLayoutStandardFile(DrawingSettings *settings, const char16_t *name) {
  auto *file = Allocate<ParkingLayoutStandardFile>(STRUCTID_ParkingLayoutStandardFile);
  if (!file) return nullptr;
  GlobalVariables *gv = gGlobals;
  // Worked out before the file joins the list below; afterwards the list would not be empty and
  // the first test would say nothing.
  const bool noCurrent = gv && (!gv->ParkingStandardFiles.Head || !gv->CurrentParkingStandardFile);
  if (!Empty(name))
    CopyTosChar(SCHAR_TAG, &file->Name, name);
  else
    SetCoreText(&file->Name, settings ? 10430 : 10425);
  // With settings the file is a drawing's own pool. It stays out of the global list, so searches
  // through the open files do not meet it and FindParkingStandardFromGUID looks in it separately.
  // Storing it in the drawing is left to the caller.
  if (settings) {
    file->Settings = settings;
    file->IsPool = 1;
    file->AccessLevel = 3;
    file->Header.Owner = settings;
  } else if (gv) {
    AddToLList(file, &gv->ParkingStandardFiles);
  }
  // The file takes ID 1 itself and the counter starts there, so its first group or standard gets
  // 2. Items at the top level carry 1 as their ParentID.
  file->ID = 1;
  file->IDCounter = 1;
  GetsCharGUID(&file->GUID);
  AddDefaultUserToUsersTable(&file->Users.Head, &file->Users.Tail, file, 0);
  // This can be a drawing's pool as well, so DropParkingLayoutStandardFile has to clear the
  // pointer for files of both sorts.
  if (noCurrent) gv->CurrentParkingStandardFile = file;
  return file;
}

// The group lives in the file's item list, which owns it; the tree only links items that are in
// that list. Without a parent group it goes to the top level.
ParkingLayoutStandardGroup *NewParkingLayoutStandardGroup(ParkingLayoutStandardFile *file,
                                                          ParkingLayoutStandardGroup *parent, const char16_t *name) {
  if (!file) return nullptr;
  auto *group = Allocate<ParkingLayoutStandardGroup>(STRUCTID_ParkingLayoutStandardGroup);
  if (!group) return nullptr;
  group->Header.Owner = file;
  if (!Empty(name))
    CopyTosChar(SCHAR_TAG, &group->Name, name);
  else
    SetCoreText(&group->Name, 10420);
  void *p = ParentOf(file, parent);
  // ID and link of the parent are set together, so that ValidateParkingStandardFile can rebuild
  // the same tree from the stored IDs.
  group->ParentID = *Node(p).ID;
  group->ID = NextFileID(file);
  AppendChild(p, group);
  AddToLList(group, &file->Items);
  return group;
}

// Makes a standard with the built-in defaults, or a full copy of templ that shares no text, part
// or layer name with it. The template may be in another file, which is how a drawing gets its own
// copy of a library standard.
ParkingLayoutStandard *NewParkingLayoutStandard(ParkingLayoutStandardFile *file, void *group,
                                                DrawingSettings *settings, const ParkingLayoutStandard *templ) {
  if (!file) return nullptr;
  auto *standard = Allocate<ParkingLayoutStandard>(STRUCTID_ParkingLayoutStandard);
  if (!standard) return nullptr;
  // An open library file has no drawing of its own; the template drawing then supplies the line
  // types and units.
  settings = SettingsOrTemplate(settings);
  if (templ) {
    // Done before the owner, file, parent and ID are set below, since it copies the template's
    // whole body over them.
    CopyListStruct(standard, templ);
    // Everything the body copy shares with the template is given up here (never freed: it is the
    // template's) and made anew below.
    for (sChar *S::*text : kStandardTexts) standard->*text = nullptr;
    // The copied links lead into the template's tree. They are cleared so that AppendChild starts
    // from an item that stands alone.
    standard->Parent = standard->NextSibling = standard->FirstChild = nullptr;
    // The list heads still point at the template's parts. They are reset without dropping
    // anything, and CopyTemplateParts fills them with copies.
    for (LinkedList *list : {&standard->SafetyZones, &standard->BayMarkings, &standard->BaySymbols,
                             &standard->BayTypes, &standard->ServiceTypes, &standard->VehicleClasses,
                             &standard->ValidAngles, &standard->BaySizes})
      *list = LinkedList{};
    // With the defaults null, the first copy of each kind becomes the default until the copy of
    // the template's own default replaces it.
    standard->DefaultBayType = nullptr;
    standard->DefaultServiceType = nullptr;
    standard->DefaultVehicleClass = nullptr;
    standard->DefaultAngle = nullptr;
    standard->DefaultSafetyZone = nullptr;
    standard->DefaultBayMarking = nullptr;
    standard->DefaultBaySymbol = nullptr;
    // Rows stay with the template, so the copy starts with none.
    standard->RowUseCount = 0;
    // Within one file the name is built from text 10457 so that copy and template can be told
    // apart; in another file the plain name is kept.
    if (templ->File == file)
      CopyTosChar(SCHAR_TAG, &standard->Name, CoreText(10457, sCharPtr(templ->Name)).c_str());
    else
      CopysChars(SCHAR_TAG, &standard->Name, templ->Name);
    CopysChars(SCHAR_TAG, &standard->Source, templ->Source);
    CopysChars(SCHAR_TAG, &standard->Notes, templ->Notes);
    CopysChars(SCHAR_TAG, &standard->Description, templ->Description);
    CopysChars(SCHAR_TAG, &standard->WebSite, templ->WebSite);
    CopysChars(SCHAR_TAG, &standard->PictureFilename, templ->PictureFilename);
    // The GUID is copied with the rest. That is how FindParkingStandardFromGUID finds the standard
    // a drawing already holds instead of copying it from the library again.
    CopysChars(SCHAR_TAG, &standard->GUID, templ->GUID);
  } else {
    GetsCharGUID(&standard->GUID);
  }

  standard->Header.Owner = file;
  // Needed before the parts are made: NewPart numbers them through File, and their attributes are
  // set up with the file's settings.
  standard->File = file;
  void *parent = ParentOf(file, group);
  standard->ParentID = *Node(parent).ID;
  standard->ID = NextFileID(file);
  AppendChild(parent, standard);
  // Tested before the standard joins the list, so the first item of a file becomes its current
  // standard. Later ones do so only when there is no current one.
  if (!file->Items.Head || !file->CurrentStandard) file->CurrentStandard = standard;
  AddToLList(standard, &file->Items);

  if (!templ) {
    standard->EditingUnits = settings ? settings->LibraryUnits : nullptr;
    SetCoreText(&standard->Name, 10421);
    SetCoreText(&standard->Source, 10422);
    SetCoreText(&standard->Notes, 10423);
    SetStandardDefaults(standard, settings);
    AddDefaultParts(standard);
  } else {
    // The attribute blocks came over with the body and still hold the template's layer names and
    // line types, so each is matched anew to the target settings.
    for (StandardAttribs a : kStandardAttribs) RematchAttribs(settings, &(standard->*a));
    CopyTemplateParts(standard, templ);
  }
  return standard;
}

// ---- Parts -------------------------------------------------------------------------------------------

ParkingLayoutStandardBayType *NewParkingLayoutStandardBayType(ParkingLayoutStandard *standard,
                                                              const ParkingLayoutStandardBayType *templ) {
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardBayType, templ,
                       standard ? &standard->BayTypes : nullptr, standard ? &standard->DefaultBayType : nullptr);
  if (!part) return nullptr;
  // A copied bay type keeps pointing at the template's zone, marking and symbol until
  // CopyTemplateParts re-links it. Without a template it takes the defaults as they are now, null
  // if there are none yet; the matching IDs are stored later by ResetParkingStandardPointerIDs.
  if (templ) {
    OwnText(&part->Name);
  } else {
    part->SafetyZone = standard->DefaultSafetyZone;
    part->BayMarking = standard->DefaultBayMarking;
    part->BaySymbol = standard->DefaultBaySymbol;
  }
  return part;
}

ParkingLayoutStandardServiceType *NewParkingLayoutStandardServiceType(ParkingLayoutStandard *standard,
                                                                      const ParkingLayoutStandardServiceType *templ) {
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardServiceType, templ,
                       standard ? &standard->ServiceTypes : nullptr, standard ? &standard->DefaultServiceType : nullptr);
  // The name is the one text the body copy shares with the template here, so nothing else has to
  // be made anew.
  if (part && templ) OwnText(&part->Name);
  return part;
}

ParkingLayoutStandardVehicleClass *NewParkingLayoutStandardVehicleClass(
    ParkingLayoutStandard *standard, const ParkingLayoutStandardVehicleClass *templ) {
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardVehicleClass, templ,
                       standard ? &standard->VehicleClasses : nullptr,
                       standard ? &standard->DefaultVehicleClass : nullptr);
  if (part && templ) OwnText(&part->Name);
  return part;
}

ParkingLayoutStandardValidAngle *NewParkingLayoutStandardValidAngle(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardValidAngle *templ) {
  // An angle holds no text and no attributes, so the copy made by NewPart needs no more work.
  return NewPart(standard, STRUCTID_ParkingLayoutStandardValidAngle, templ, standard ? &standard->ValidAngles : nullptr,
                 standard ? &standard->DefaultAngle : nullptr);
}

ParkingLayoutStandardBaySize *NewParkingLayoutStandardBaySize(ParkingLayoutStandard *standard,
                                                              const ParkingLayoutStandardBaySize *templ) {
  // Bay sizes have no default of their own kind.
  return NewPart<ParkingLayoutStandardBaySize>(standard, STRUCTID_ParkingLayoutStandardBaySize, templ,
                                               standard ? &standard->BaySizes : nullptr, nullptr);
}

ParkingLayoutStandardSafetyZone *NewParkingLayoutStandardSafetyZone(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardSafetyZone *templ) {
  // The zone is already in the standard's list, and perhaps its default, when its values are
  // filled in below.
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardSafetyZone, templ,
                       standard ? &standard->SafetyZones : nullptr, standard ? &standard->DefaultSafetyZone : nullptr);
  if (!part) return nullptr;
  DrawingSettings *settings = FileSettings(standard);
  if (templ) {
    OwnText(&part->Name);
    // Follows the body copy, which brought the template's layer name along; the numbers of the
    // zone are already right.
    RematchAttribs(settings, &part->SafetyZoneAttribs);
    return part;
  }
  SetCoreText(&part->Name, 10456);
  part->Flags = 8;
  part->SafetyZoneHatchGap = Mm(500);
  part->SafetyZoneHatchAngle = Deg(45);
  part->SafetyZoneCrossHatchAngle = Deg(-45);
  // The last argument is the attribute kind, 1 for the safety zone.
  SetAttribs(settings, &part->SafetyZoneAttribs, 2, 1, 1);
  return part;
}

ParkingLayoutStandardBayMarking *NewParkingLayoutStandardBayMarking(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardBayMarking *templ) {
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardBayMarking, templ,
                       standard ? &standard->BayMarkings : nullptr, standard ? &standard->DefaultBayMarking : nullptr);
  if (!part) return nullptr;
  DrawingSettings *settings = FileSettings(standard);
  // The order matters for a new marking: the loop at the end numbers the kinds along it, 2 for
  // GlobalAttribs, 3 for SidelineAttribs, 4 for BaselineAttribs, 5 for EntranceLineAttribs and 6
  // for TBarAttribs.
  EntityAttribDetails *attribs[] = {&part->GlobalAttribs, &part->SidelineAttribs, &part->BaselineAttribs,
                                    &part->EntranceLineAttribs, &part->TBarAttribs};
  if (templ) {
    OwnText(&part->Name);
    for (EntityAttribDetails *a : attribs) RematchAttribs(settings, a);
    return part;
  }
  SetCoreText(&part->Name, 10456);
  part->Flags = 220;
  part->SidelineOffset = Mm(500);
  part->SidelineHairpinSeparation = Mm(100);
  part->TBarWidth = Mm(500);
  part->TBarLength = Mm(500);
  part->BayMarkingHatchGap = Mm(500);
  part->BayMarkingHatchAngle = Deg(45);
  part->BayMarkingCrossHatchAngle = Deg(-45);
  // Starts above the safety zone's kind 1 and ends at 6, just below the symbol's 7.
  int32_t kind = 2;
  for (EntityAttribDetails *a : attribs) SetAttribs(settings, a, 2, 1, kind++);
  return part;
}

ParkingLayoutStandardBaySymbol *NewParkingLayoutStandardBaySymbol(ParkingLayoutStandard *standard,
                                                                  const ParkingLayoutStandardBaySymbol *templ) {
  auto *part = NewPart(standard, STRUCTID_ParkingLayoutStandardBaySymbol, templ,
                       standard ? &standard->BaySymbols : nullptr, standard ? &standard->DefaultBaySymbol : nullptr);
  if (!part) return nullptr;
  DrawingSettings *settings = FileSettings(standard);
  if (templ) {
    OwnText(&part->Name);
    // Symbols have a second text besides the name, and both have to be separated from the
    // template.
    OwnText(&part->Text);
    RematchAttribs(settings, &part->SymbolAttribs);
    RematchAttribs(settings, &part->TextAttribs);
    return part;
  }
  SetCoreText(&part->Name, 10456);
  part->Flags = 68;
  // AddDefaultParts sets -1 here for its second symbol.
  part->SymbolID = 0;
  part->SymbolHeight = Mm(1500);
  part->SymbolWidth = Mm(1500);
  part->SymbolOffset = Mm(2000);
  part->TextHeight = Mm(1000);
  part->TextWidth = Mm(2000);
  part->TextRotation = Deg(0);
  part->TextOffset = Mm(500);
  // Symbol and text are drawn with attributes of their own, as kinds 7 and 8; the standard's
  // elements go on from 9.
  SetAttribs(settings, &part->SymbolAttribs, 1, 1, 7);
  SetAttribs(settings, &part->TextAttribs, 1, 1, 8);
  return part;
}

ParkingLayoutZone *NewParkingLayoutZone(DrawingSettings *settings) {
  // The vehicle pool is required because zones take their IDs from its counter, not from that of a
  // parking standards file.
  if (!settings || !settings->VehiclePool) return nullptr;
  auto *zone = Allocate<ParkingLayoutZone>(STRUCTID_ParkingLayoutZone);
  if (!zone) return nullptr;
  zone->Header.Owner = settings;
  // Raised before use, so the counter holds the last ID given out. Rows store it as ZoneID, where
  // 0 means no zone.
  zone->ID = uint32_t(++settings->VehiclePool->CurrentIDCounter);
  SetCoreText(&zone->Name, 10429);
  AddToLList(zone, &settings->ParkingLayoutZones);
  return zone;
}

int32_t CopyParkingStandardAttribs(DrawingSettings *settings, EntityAttribDetails *target,
                                   const EntityAttribDetails *source) {
  // A missing block means there is nothing to copy and still counts as success.
  if (!target || !source) return 1;
  target->AttribTypeID = source->AttribTypeID;
  target->LineTypeScale = source->LineTypeScale;
  target->LineWeight = source->LineWeight;
  target->Colour = source->Colour;
  // A line type belongs to a drawing, so the source's pointer is not taken over; the one that
  // matches it in the target settings is used. No line type stays none.
  target->LineType = source->LineType ? FindMatchingLineType(settings, source->LineType) : nullptr;
  // The weight itself is copied above, while its entry is looked up again in the target settings.
  target->LineWeightEntry = FindMatchingLineWeight(settings, uint32_t(source->LineWeight));
  // On other hosts the number is set to 0, so a value left over in the source does not travel on.
  target->LayerNumber = gGlobals && uint32_t(gGlobals->HostKind) == kHostKindLayerNumbers ? source->LayerNumber : 0;
  return 1;
}

int32_t CopyParkingLayoutStandardBayType(DrawingSettings *, const ParkingLayoutStandardBayType *source,
                                         ParkingLayoutStandardBayType *target) {
  // Copying a part onto itself is stopped here, before its name would be both source and target.
  // The three references are taken over as they are, so both bay types must belong to the same
  // standard; CopyTemplateParts is the way across standards.
  if (!source || !target || source == target) return 1;
  CopysChars(SCHAR_TAG, &target->Name, source->Name);
  target->SafetyZone = source->SafetyZone;
  target->BayMarking = source->BayMarking;
  target->BaySymbol = source->BaySymbol;
  return 1;
}

int32_t CopyParkingLayoutStandardSafetyZone(DrawingSettings *settings, const ParkingLayoutStandardSafetyZone *source,
                                            ParkingLayoutStandardSafetyZone *target) {
  // Overwrites the values of an existing zone. Its ID, CopiedFromID, UseCount and place in the
  // list stay, so whatever refers to the target goes on referring to it.
  if (!source || !target || source == target) return 1;
  CopysChars(SCHAR_TAG, &target->Name, source->Name);
  target->Flags = source->Flags;
  target->SafetyZoneRadius = source->SafetyZoneRadius;
  target->SafetyZoneBayOffset = source->SafetyZoneBayOffset;
  target->DriverSafetyZoneWidth = source->DriverSafetyZoneWidth;
  target->PassangerSafetyZoneWidth = source->PassangerSafetyZoneWidth;
  target->EntranceSafetyZoneDepth = source->EntranceSafetyZoneDepth;
  target->SafetyZoneHatchGap = source->SafetyZoneHatchGap;
  target->SafetyZoneHatchAngle = source->SafetyZoneHatchAngle;
  target->SafetyZoneCrossHatchAngle = source->SafetyZoneCrossHatchAngle;
  return CopyParkingStandardAttribs(settings, &target->SafetyZoneAttribs, &source->SafetyZoneAttribs);
}

int32_t CopyParkingLayoutStandardBayMarking(DrawingSettings *settings, const ParkingLayoutStandardBayMarking *source,
                                            ParkingLayoutStandardBayMarking *target) {
  // As with the safety zone, the target keeps its identity and takes over values. Each of the five
  // attribute blocks is matched to settings, so source and target may belong to different
  // drawings.
  if (!source || !target || source == target) return 1;
  CopysChars(SCHAR_TAG, &target->Name, source->Name);
  target->Flags = source->Flags;
  target->SidelineOffset = source->SidelineOffset;
  target->SidelineHairpinSeparation = source->SidelineHairpinSeparation;
  target->TBarWidth = source->TBarWidth;
  target->TBarLength = source->TBarLength;
  target->BayMarkingHatchGap = source->BayMarkingHatchGap;
  target->BayMarkingHatchAngle = source->BayMarkingHatchAngle;
  target->BayMarkingCrossHatchAngle = source->BayMarkingCrossHatchAngle;
  CopyParkingStandardAttribs(settings, &target->GlobalAttribs, &source->GlobalAttribs);
  CopyParkingStandardAttribs(settings, &target->SidelineAttribs, &source->SidelineAttribs);
  CopyParkingStandardAttribs(settings, &target->BaselineAttribs, &source->BaselineAttribs);
  CopyParkingStandardAttribs(settings, &target->EntranceLineAttribs, &source->EntranceLineAttribs);
  return CopyParkingStandardAttribs(settings, &target->TBarAttribs, &source->TBarAttribs);
}

int32_t CopyParkingLayoutStandardBaySymbol(DrawingSettings *settings, const ParkingLayoutStandardBaySymbol *source,
                                           ParkingLayoutStandardBaySymbol *target) {
  // The target stays the same part for the bay types that use it; the two attribute blocks are
  // matched to settings.
  if (!source || !target || source == target) return 1;
  CopysChars(SCHAR_TAG, &target->Name, source->Name);
  target->Flags = source->Flags;
  target->SymbolHeight = source->SymbolHeight;
  target->SymbolWidth = source->SymbolWidth;
  target->SymbolOffset = source->SymbolOffset;
  target->TextHeight = source->TextHeight;
  target->TextWidth = source->TextWidth;
  target->TextRotation = source->TextRotation;
  target->TextOffset = source->TextOffset;
  CopyParkingStandardAttribs(settings, &target->SymbolAttribs, &source->SymbolAttribs);
  return CopyParkingStandardAttribs(settings, &target->TextAttribs, &source->TextAttribs);
}

// ---- Freeing -----------------------------------------------------------------------------------------

using BT = ParkingLayoutStandardBayType;
using SZ = ParkingLayoutStandardSafetyZone;
using BM = ParkingLayoutStandardBayMarking;
using BS = ParkingLayoutStandardBaySymbol;

// The zone, marking and symbol a bay type points at are parts in lists of their own and are not
// released with it.
int32_t DropParkingLayoutStandardBayType(BT **part) { return DropNamedPart<BT>(part, {&BT::Name}, {}); }
int32_t DropParkingLayoutStandardSafetyZone(SZ **part) {
  return DropNamedPart<SZ>(part, {&SZ::Name}, {&SZ::SafetyZoneAttribs});
}
// Each of the five attribute blocks has its own layer name. A block added to the marking must be
// added here too.
int32_t DropParkingLayoutStandardBayMarking(BM **part) {
  return DropNamedPart<BM>(part, {&BM::Name},
                           {&BM::GlobalAttribs, &BM::SidelineAttribs, &BM::BaselineAttribs, &BM::EntranceLineAttribs,
                            &BM::TBarAttribs});
}
// Both texts and both layer names belong to the symbol.
int32_t DropParkingLayoutStandardBaySymbol(BS **part) {
  return DropNamedPart<BS>(part, {&BS::Name, &BS::Text}, {&BS::SymbolAttribs, &BS::TextAttribs});
}
int32_t DropParkingLayoutStandardServiceType(ParkingLayoutStandardServiceType **part) {
  return DropNamedPart<ParkingLayoutStandardServiceType>(part, {&ParkingLayoutStandardServiceType::Name}, {});
}
int32_t DropParkingLayoutStandardVehicleClass(ParkingLayoutStandardVehicleClass **part) {
  return DropNamedPart<ParkingLayoutStandardVehicleClass>(part, {&ParkingLayoutStandardVehicleClass::Name}, {});
}
int32_t DropParkingLayoutStandardValidAngle(ParkingLayoutStandardValidAngle **part) {
  return DropNamedPart<ParkingLayoutStandardValidAngle>(part, {}, {});
}
// A bay size owns nothing beyond its record: angle, vehicle class and service type are references
// to other parts.
int32_t DropParkingLayoutStandardBaySize(ParkingLayoutStandardBaySize **part) {
  return DropNamedPart<ParkingLayoutStandardBaySize>(part, {}, {});
}

// Frees the parts but keeps the standard itself, with its texts and attributes.
// DropParkingLayoutStandard clears the references of rows before it comes here; another caller has
// to see to that itself.
int32_t ReleaseParkingLayoutStandardData(ParkingLayoutStandard *standard) {
  if (!standard) return 1;
  // Bay sizes and bay types go first because they point at the other kinds, so at no time does a
  // remaining part refer to one already freed.
  DropList(&standard->BaySizes, DropParkingLayoutStandardBaySize);
  DropList(&standard->BayTypes, DropParkingLayoutStandardBayType);
  DropList(&standard->SafetyZones, DropParkingLayoutStandardSafetyZone);
  DropList(&standard->BayMarkings, DropParkingLayoutStandardBayMarking);
  DropList(&standard->BaySymbols, DropParkingLayoutStandardBaySymbol);
  DropList(&standard->ServiceTypes, DropParkingLayoutStandardServiceType);
  DropList(&standard->VehicleClasses, DropParkingLayoutStandardVehicleClass);
  DropList(&standard->ValidAngles, DropParkingLayoutStandardValidAngle);
  // The defaults pointed into the lists just emptied. Null also lets NewPart choose new defaults
  // if the standard is filled again.
  standard->DefaultBayType = nullptr;
  standard->DefaultServiceType = nullptr;
  standard->DefaultVehicleClass = nullptr;
  standard->DefaultAngle = nullptr;
  standard->DefaultSafetyZone = nullptr;
  standard->DefaultBayMarking = nullptr;
  standard->DefaultBaySymbol = nullptr;
  return 1;
}

int32_t DropParkingLayoutStandard(ParkingLayoutStandard **standard) {
  if (!standard || !*standard) return 1;
  // The caller's pointer is cleared at once and the work goes on with a copy of it.
  ParkingLayoutStandard *s = *standard;
  *standard = nullptr;
  ParkingLayoutStandardFile *file = s->File;
  // Rows laid out to it would otherwise keep a reference to freed parts.
  ForEachRow(file ? file->Settings : nullptr, [s](ParkingRowDetails *row) {
    // The rows keep their stored ParkingStandardID and lose only the pointers. Bays and special
    // bays have bay type pointers of their own, so clearing the sides alone would not be enough.
    if (row->Standard != s) return;
    row->Standard = nullptr;
    for (ParkingRowSideDetails &side : row->Sides) {
      side.BayType = nullptr;
      side.ServiceType = nullptr;
      side.VehicleClass = nullptr;
      side.Angle = nullptr;
    }
    for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) b->BayType = nullptr;
    for (auto *r = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); r; r = NextRecord(r))
      r->BayType = nullptr;
  });
  for (sChar *S::*text : kStandardTexts) DropsChar(&(s->*text));
  for (StandardAttribs a : kStandardAttribs) DropsChar(&(s->*a).LayerName);
  ReleaseParkingLayoutStandardData(s);
  // Done while the record still exists, since the parent's chain is closed up through this
  // record's own NextSibling.
  UnlinkFromTree(s);
  if (s->Header.OwnerList) RemoveFromList(s);
  // Comes after the removal from the list, so the search cannot find the standard being dropped.
  // The first standard left becomes the current one, or none if only groups remain.
  if (file && file->CurrentStandard == s) {
    file->CurrentStandard = nullptr;
    for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next)
      if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard) {
        file->CurrentStandard = static_cast<ParkingLayoutStandard *>(item);
        break;
      }
  }
  RELEASE_RECORD(s);
  return 1;
}

// Drops the group alone. The groups and standards in it stay in the file's item list without a
// parent, until they are dropped themselves.
int32_t DropParkingLayoutStandardGroup(ParkingLayoutStandardGroup **group) {
  if (!group || !*group) return 1;
  ParkingLayoutStandardGroup *g = *group;
  *group = nullptr;
  for (sChar **text : {&g->Name, &g->Notes, &g->Source, &g->Description, &g->WebSite, &g->PictureFilename, &g->GUID})
    DropsChar(text);
  UnlinkFromTree(g);
  if (g->Header.OwnerList) RemoveFromList(g);
  RELEASE_RECORD(g);
  return 1;
}

// Empties a file but leaves the file record, which DropParkingLayoutStandardFile then releases.
int32_t ReleaseParkingLayoutStandardFileData(ParkingLayoutStandardFile *file) {
  if (!file) return 1;
  for (sChar **text : {&file->Name, &file->Notes, &file->Source, &file->Description, &file->WebSite,
                       &file->PictureFilename, &file->GUID, &file->FilePath})
    DropsChar(text);
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  file->Users = LinkedList{};
  // The head is read anew on each pass because the drop functions take the item out of the list. A
  // saved next pointer is not needed.
  while (void *item = file->Items.Head) {
    if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard) {
      auto *s = static_cast<ParkingLayoutStandard *>(item);
      DropParkingLayoutStandard(&s);
    } else if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
      auto *g = static_cast<ParkingLayoutStandardGroup *>(item);
      DropParkingLayoutStandardGroup(&g);
    } else {
      // An item of another kind has no drop function here, so only its record is removed and
      // released.
      RemoveFromList(item);
      RELEASE_RECORD(item);
    }
  }
  file->Items = LinkedList{};
  // Items are dropped in list order, not in tree order; UnlinkFromTree keeps the remaining links
  // right while the loop runs.
  file->FirstChild = nullptr;
  file->CurrentStandard = nullptr;
  return 1;
}

int32_t DropParkingLayoutStandardFile(ParkingLayoutStandardFile **file) {
  if (!file || !*file) return 1;
  ParkingLayoutStandardFile *f = *file;
  *file = nullptr;
  // Has to come before the data is released, since that frees FilePath. A pool is given
  // AccessLevel 3 but no path when it is made, so without a path it is not unlocked.
  if (sCharLen(f->FilePath) > 0 && f->AccessLevel > 1) UnlockMelbrinFile(f->FilePath);
  ReleaseParkingLayoutStandardFileData(f);
  if (f->Header.OwnerList) RemoveFromList(f);
  // Any file may have become the current one, a drawing's pool too: the pointer never outlives it.
  if (gGlobals && gGlobals->CurrentParkingStandardFile == f) gGlobals->CurrentParkingStandardFile = nullptr;
  RELEASE_RECORD(f);
  return 1;
}

// ---- Look-ups and sources -------------------------------------------------------------------------------

namespace {

// Groups in the item list are passed over. The comparison is exact in case, and the first match in
// list order is taken. An empty GUID finds a standard whose own GUID is empty.
ParkingLayoutStandard *FindStandardByGUIDInFile(ParkingLayoutStandardFile *file, const char16_t *guid) {
  if (!file) return nullptr;
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    if (RecordHeader(item)->StructID != STRUCTID_ParkingLayoutStandard) continue;
    auto *s = static_cast<ParkingLayoutStandard *>(item);
    if (SameText(s->GUID, guid)) return s;
  }
  return nullptr;
}

bool IsUSStandard(const ParkingLayoutStandard *standard) {
  const ParkingLayoutStandardFile *file = standard->File;
  // Such a standard is known by a GUID equal to the name of its file, upper and lower case aside.
  // The length test keeps an empty GUID from matching a file with an empty name.
  return file && sCharLen(standard->GUID) > 0 && WStrICmp(sCharPtr(standard->GUID), sCharPtr(file->Name)) == 0;
}

// Every open parking standards file, in list order.
template <typename Visit>
void *FirstInOpenFiles(Visit visit) {
  // Stops at the first file for which visit gives something other than null and hands that result
  // on. Pools of drawings are not in this list.
  if (!gGlobals) return nullptr;
  for (auto *f = static_cast<ParkingLayoutStandardFile *>(gGlobals->ParkingStandardFiles.Head); f; f = NextRecord(f))
    if (void *hit = visit(f)) return hit;
  return nullptr;
}

}  // namespace

ParkingLayoutStandard *FindParkingStandardInOpenFiles(const char16_t *guid) {
  return static_cast<ParkingLayoutStandard *>(
      FirstInOpenFiles([guid](ParkingLayoutStandardFile *f) -> void * { return FindStandardByGUIDInFile(f, guid); }));
}

ParkingLayoutStandard *FindParkingStandardFromGUID(DrawingSettings *settings, const char16_t *guid, int32_t autoload) {
  if (!settings) return nullptr;
  // The drawing's own pool comes first, so asking again for the same GUID gives the copy made the
  // first time.
  if (ParkingLayoutStandard *own = FindStandardByGUIDInFile(settings->ParkingStandardPool, guid)) return own;
  ParkingLayoutStandard *found = FindParkingStandardInOpenFiles(guid);
  // Libraries are loaded only when the open files do not have the standard; the same search then
  // runs once more.
  if (!found && autoload) {
    AutoloadLibraries(2, 0, 1);
    found = FindParkingStandardInOpenFiles(guid);
  }
  // A standard that is found is still not handed out without a pool to copy it into: the result is
  // one of the drawing's own standards or null, not the library's record.
  if (!found || !settings->ParkingStandardPool) return nullptr;
  ParkingLayoutStandard *copy = NewParkingLayoutStandard(settings->ParkingStandardPool, nullptr, settings, found);
  if (!copy) return nullptr;
  // The flags came over from the library standard with the body copy and are adjusted for a
  // standard that now lives in a drawing.
  uint32_t flags = copy->StatusFlags;
  // Of the two lowest bits, 0x1, 0x2 and both together become 0x2; neither stays neither.
  if (flags & 0x3u) flags = (flags | 0x2u) & ~0x1u;
  // 0x8 becomes 0x10, and a 0x10 that was there without 0x8 is cleared. Taken with the line above,
  // 0x9 ends as 0x12 and 0x13 ends as 0x2.
  flags = (flags & ~0x18u) | ((flags & 0x8u) ? 0x10u : 0u);
  copy->StatusFlags = flags;
  return copy;
}

int32_t PrependParkingStandardSource(sChar **text, const sChar *name, const char16_t *separator) {
  // An empty name adds neither itself nor a separator, so unnamed groups leave no gap in the
  // source.
  if (!text || sCharLen(name) == 0) return 1;
  // Built in a string of its own because the old text is still being read while the new one is put
  // together. With the separator "|", "B" and the name "A" give "A|B"; an empty text just becomes
  // "A".
  std::u16string built = sCharPtr(name);
  if (sCharLen(*text) > 0) built += std::u16string(separator ? separator : u"") + sCharPtr(*text);
  CopyTosChar(SCHAR_TAG, text, built.c_str());
  return 1;
}

int32_t GetParkingStandardFullSource(const ParkingLayoutStandard *standard, sChar **out, const char16_t *separator) {
  if (!out) return -1;
  // Whatever *out holds is dropped first, so it must be null or a text the caller owns. On a -1
  // for a missing standard the caller is left without the old text.
  DropsChar(out);
  if (!standard) return -1;
  if (IsUSStandard(standard)) {
    CopyTosChar(SCHAR_TAG, out, kUSParkingStandards);
    return 1;
  }
  // Bounded by the number of items of the file, so that a damaged tree cannot loop.
  int32_t guard = standard->File ? CountLListElements(&standard->File->Items) : 0;
  // Goes from the innermost group outwards and puts each name in front. For file F with group A,
  // holding group B, holding the standard, the text grows from "B" to "A|B" and ends as "F|A|B".
  for (void *p = standard->Parent; p && guard-- > 0; p = *Node(p).Parent) {
    // At the top level the parent is the file itself, which ends the walk; its name is added once,
    // below.
    if (RecordHeader(p)->StructID != STRUCTID_ParkingLayoutStandardGroup) break;
    PrependParkingStandardSource(out, static_cast<ParkingLayoutStandardGroup *>(p)->Name, separator);
  }
  if (standard->File) PrependParkingStandardSource(out, standard->File->Name, separator);
  return 1;
}

// Gives just the nearest name, that of the group holding the standard, or of the file for a
// standard at the top level. Unlike the full source there is no path and no separator.
int32_t GetParkingStandardSourceDocument(const ParkingLayoutStandard *standard, sChar **out) {
  if (!out) return -1;
  DropsChar(out);
  if (!standard) return -1;
  if (IsUSStandard(standard)) {
    CopyTosChar(SCHAR_TAG, out, kUSParkingStandards);
  } else if (standard->Parent && RecordHeader(standard->Parent)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
    CopysChars(SCHAR_TAG, out, static_cast<ParkingLayoutStandardGroup *>(standard->Parent)->Name);
  } else if (standard->File) {
    CopysChars(SCHAR_TAG, out, standard->File->Name);
  }
  return 1;
}

// Without a file the open files are searched in list order through this same function, each passed
// in by itself. An empty source or name places no condition, so with both empty the first linked
// standard is returned.
ParkingLayoutStandard *FindParkingStandardFromSource(ParkingLayoutStandardFile *file, const char16_t *source,
                                                     const char16_t *name) {
  if (!file)
    return static_cast<ParkingLayoutStandard *>(FirstInOpenFiles(
        [&](ParkingLayoutStandardFile *f) -> void * { return FindParkingStandardFromSource(f, source, name); }));
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    if (RecordHeader(item)->StructID != STRUCTID_ParkingLayoutStandard) continue;
    auto *s = static_cast<ParkingLayoutStandard *>(item);
    // The ParentID names a group that is not linked, so the full source would lack its groups.
    // Such a standard is not offered as a match.
    if (s->ParentID != 0 && !s->Parent) continue;
    if (!Empty(name) && !SameText(s->Name, name)) continue;
    if (!Empty(source)) {
      sChar *full = nullptr;
      // The separator is fixed here, so source must have been built with "|" as well.
      GetParkingStandardFullSource(s, &full, u"|");
      const bool same = SameText(full, source);
      // Released before the result is looked at, so that neither way out of the loop body leaves
      // the text behind.
      DropsChar(&full);
      if (!same) continue;
    }
    return s;
  }
  return nullptr;
}

ParkingLayoutStandard *GetDefaultParkingLayoutStandard() {
  GlobalVariables *gv = gGlobals;
  // No default set is a normal answer: it returns null at once and leaves settings and INI file
  // alone.
  if (!gv || !gv->CurrentSettings.DefaultParkingLayoutStandardFile[0]) return nullptr;
  const std::u16string path = gv->CurrentSettings.DefaultParkingLayoutStandardFile;
  // A file that is already open is used again instead of being read a second time. Paths are
  // compared without regard to case.
  auto *file = static_cast<ParkingLayoutStandardFile *>(FirstInOpenFiles([&](ParkingLayoutStandardFile *f) -> void * {
    return WStrICmp(sCharPtr(f->FilePath), path.c_str()) == 0 ? f : nullptr;
  }));
  if (!file) {
    int32_t superseded = 0;
    ParkingLayoutStandardFile *read = nullptr;
    HourGlassCursorOn();
    const int32_t result = ReadInParkingStandardThroughSlot(path.c_str(), &superseded, &read);
    HourGlassCursorOff();
    if (result == 1 && read) {
      file = read;
    } else {
      // A failed read may still have left a file behind, and dropping null does no harm.
      DropParkingLayoutStandardFile(&read);
      // Other failures pass without a message; the default is then just cleared below.
      if (superseded) DisplayCoreStringMsgBox(nullptr, 10768, 0, MB_ICONERROR, path.c_str(), nullptr);
    }
  }
  if (file) {
    // The file becomes the current one even if the wanted standard turns out not to be in it.
    gv->CurrentParkingStandardFile = file;
    const int32_t id = gv->CurrentSettings.DefaultParkingLayoutStandardID;
    for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next)
      if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard &&
          static_cast<ParkingLayoutStandard *>(item)->ID == id)
        return static_cast<ParkingLayoutStandard *>(item);
  }
  // Cleared, in the working and stored settings and in the user INI file, so the question is not asked
  // again.
  for (EngineSettings *s : {&gv->CurrentSettings, &gv->StoredSettings}) {
    // Reached when the file could not be had and also when it has no standard with the stored ID.
    // Both copies of the settings are cleared, so that the old path cannot come back from the
    // stored ones.
    s->DefaultParkingLayoutStandardID = 0;
    s->DefaultParkingLayoutStandardFile[0] = u'\0';
  }
  PNWritePrivateProfileInt(u"Parking", u"DefaultParkingLayoutStandardID", 0, UserINIFile(gv));
  PNWritePrivateProfileString(u"Parking", u"DefaultParkingLayoutStandardFile", u"", UserINIFile(gv));
  return nullptr;
}

// ---- Linking and validation ----------------------------------------------------------------------------

int32_t ValidateParkingStandardFile(ParkingLayoutStandardFile *file) {
  if (!file) return -1;
  file->Parent = file->FirstChild = nullptr;
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    TreeNode n = Node(item);
    // A Parent that is set means already linked in the loop below, so links left from before have
    // to go first, or their items would be skipped.
    if (n.Parent) *n.Parent = *n.NextSibling = *n.FirstChild = nullptr;
  }
  // Depth first from the file, as a recursion would go, but on a stack of our own: the IDs come from a
  // file, and an item is linked at most once, so that no cycle and no depth can run away.
  struct Frame {
    // The item whose children are being looked for; next is the place reached in the file's item
    // list in that search.
    void *node;
    void *next;
  };
  // Takes the items in any order. With a standard of ParentID 2 listed ahead of group 2 in file 1,
  // the first pass skips the standard and links the group; the search for the group's children
  // starts at the head again and finds the standard.
  std::vector<Frame> stack{{file, file->Items.Head}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    void *item = frame.next;
    if (!item) {
      stack.pop_back();
      continue;
    }
    // Moved on before the push below, which may move the stack's memory and leave frame pointing
    // nowhere. After push_back frame must not be used.
    frame.next = RecordHeader(item)->Next;
    TreeNode n = Node(item);
    // Passes over records outside the tree, the node itself, items that already have a parent and
    // items of another parent. An item whose ParentID fits nothing reached stays in the list
    // without a Parent.
    if (!n.Parent || item == frame.node || *n.Parent || *n.ParentID != *Node(frame.node).ID) continue;
    AppendChild(frame.node, item);
    // A linked item may have children anywhere in the list, also ahead of it, so its search begins
    // at the head. Each item is pushed at most once, which bounds the stack by the number of items
    // plus the file.
    stack.push_back({item, file->Items.Head});
  }
  return 1;
}

int32_t SetParkingRowStandardIDs(ParkingRowDetails *row) {
  // A row without a linked standard keeps its stored IDs, so it can still be linked later.
  if (!row || !row->Standard) return 1;
  row->ParkingStandardID = row->Standard->ID;
  // This function adds to the counts and does not reset them, so it belongs in a recount: calling
  // it twice for a row counts the row twice.
  ++row->Standard->RowUseCount;
  // The bays and special bays get their IDs stored but do not count as uses; the two sides of the
  // row do that below.
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) b->BayTypeID = IDOf(b->BayType);
  for (auto *r = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); r; r = NextRecord(r))
    r->BayTypeID = IDOf(r->BayType);
  for (ParkingRowSideDetails &side : row->Sides) {
    side.BayTypeID = IDOf(side.BayType);
    side.ServiceTypeID = IDOf(side.ServiceType);
    side.VehicleClassID = IDOf(side.VehicleClass);
    side.AngleID = IDOf(side.Angle);
    Count(side.BayType);
    Count(side.ServiceType);
    Count(side.VehicleClass);
    Count(side.Angle);
    // Zones belong to the drawing, not to the standard, and have no use count here.
    side.ZoneID = side.Zone ? int32_t(side.Zone->ID) : 0;
  }
  return 1;
}

// Writes the IDs from the pointers and recounts the uses. The pointers must be right when it is
// called: a null one is stored as 0 and the former ID is lost.
int32_t ResetParkingStandardPointerIDs(ParkingLayoutStandard *standard) {
  if (!standard) return -1;
  for (LinkedList *list : {&standard->SafetyZones, &standard->BayMarkings, &standard->BaySymbols, &standard->BayTypes,
                           &standard->ServiceTypes, &standard->VehicleClasses, &standard->ValidAngles,
                           &standard->BaySizes})
    for (auto *p = static_cast<PartHead *>(list->Head); p; p = static_cast<PartHead *>(p->Header.Next)) p->UseCount = 0;
  standard->RowUseCount = 0;
  standard->DefaultBayTypeID = IDOf(standard->DefaultBayType);
  standard->DefaultServiceTypeID = IDOf(standard->DefaultServiceType);
  standard->DefaultVehicleClassID = IDOf(standard->DefaultVehicleClass);
  standard->DefaultAngleID = IDOf(standard->DefaultAngle);
  standard->DefaultSafetyZoneID = IDOf(standard->DefaultSafetyZone);
  standard->DefaultBayMarkingID = IDOf(standard->DefaultBayMarking);
  standard->DefaultBaySymbolID = IDOf(standard->DefaultBaySymbol);
  // Being a default counts as one use. In the built-in standard the marking comes to 3: once as
  // the default and once for each of the two bay types.
  Count(standard->DefaultBayType);
  Count(standard->DefaultServiceType);
  Count(standard->DefaultVehicleClass);
  Count(standard->DefaultAngle);
  Count(standard->DefaultSafetyZone);
  Count(standard->DefaultBayMarking);
  Count(standard->DefaultBaySymbol);
  for (auto *b = static_cast<BT *>(standard->BayTypes.Head); b; b = NextRecord(b)) {
    b->BayMarkingID = IDOf(b->BayMarking);
    b->SymbolID = IDOf(b->BaySymbol);
    b->SafetyZoneID = IDOf(b->SafetyZone);
    Count(b->BayMarking);
    Count(b->BaySymbol);
    Count(b->SafetyZone);
  }
  // Bay sizes are written by their IDs too.
  for (auto *z = static_cast<ParkingLayoutStandardBaySize *>(standard->BaySizes.Head); z; z = NextRecord(z)) {
    // Stored but not counted: an angle, vehicle class or service type named by nothing but a bay
    // size keeps a count of 0.
    z->ServiceTypeID = IDOf(z->ServiceType);
    z->VehicleClassID = IDOf(z->VehicleClass);
    z->AngleID = IDOf(z->Angle);
  }
  // Goes by the pointer, so rows not yet linked to the standard are neither counted nor changed.
  ForEachRow(FileSettings(standard), [standard](ParkingRowDetails *row) {
    if (row->Standard == standard) SetParkingRowStandardIDs(row);
  });
  return 1;
}

// Turns a row's stored IDs back into pointers, looking in the pool of the row's own drawing. The
// second parameter is not used.
int32_t ValidateParkingRowPointers(ParkingRowDetails *row, int32_t) {
  if (!row) return -1;
  DrawingSettings *settings = row->HostData.Settings;
  ParkingLayoutStandardFile *pool = settings ? settings->ParkingStandardPool : nullptr;
  ParkingLayoutStandard *standard = nullptr;
  for (void *item = pool ? pool->Items.Head : nullptr; item && !standard; item = RecordHeader(item)->Next)
    if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard &&
        static_cast<ParkingLayoutStandard *>(item)->ID == row->ParkingStandardID)
      standard = static_cast<ParkingLayoutStandard *>(item);
  // The row has not been changed up to here, so a standard that is not found leaves its pointers
  // and IDs as they were.
  if (!standard) return -1;
  row->Standard = standard;
  // An ID the standard does not know gets the default bay type, which may itself be null.
  auto bayType = [standard](int32_t id) {
    BT *found = FindPartByID<BT>(standard->BayTypes, id);
    return found ? found : standard->DefaultBayType;
  };
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) b->BayType = bayType(b->BayTypeID);
  for (auto *r = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); r; r = NextRecord(r))
    r->BayType = bayType(r->BayTypeID);
  for (ParkingRowSideDetails &side : row->Sides) {
    side.BayType = bayType(side.BayTypeID);
    auto *service = FindPartByID<ParkingLayoutStandardServiceType>(standard->ServiceTypes, side.ServiceTypeID);
    side.ServiceType = service ? service : standard->DefaultServiceType;
    auto *vehicle = FindPartByID<ParkingLayoutStandardVehicleClass>(standard->VehicleClasses, side.VehicleClassID);
    side.VehicleClass = vehicle ? vehicle : standard->DefaultVehicleClass;
    auto *angle = FindPartByID<ParkingLayoutStandardValidAngle>(standard->ValidAngles, side.AngleID);
    side.Angle = angle ? angle : standard->DefaultAngle;
    // A zone has no default to fall back on. With ZoneID 0 or an unknown ID the side is left
    // without one.
    side.Zone = nullptr;
    for (auto *z = static_cast<ParkingLayoutZone *>(settings->ParkingLayoutZones.Head); z && side.ZoneID != 0;
         z = NextRecord(z))
      if (int32_t(z->ID) == side.ZoneID) {
        side.Zone = z;
        break;
      }
  }
  // Recounts the whole standard, not just this row. It also writes back the IDs, so a part
  // replaced by a default above is stored as that default from now on, and an unknown zone as 0.
  return ResetParkingStandardPointerIDs(standard);
}

int32_t ValidateParkingStandard(ParkingLayoutStandard *standard) {
  if (!standard) return -1;
  // The defaults are found first because the bay types and bay sizes below fall back on them. A
  // default whose ID is not found stays null.
  standard->DefaultBayType = FindPartByID<BT>(standard->BayTypes, standard->DefaultBayTypeID);
  standard->DefaultServiceType =
      FindPartByID<ParkingLayoutStandardServiceType>(standard->ServiceTypes, standard->DefaultServiceTypeID);
  standard->DefaultVehicleClass =
      FindPartByID<ParkingLayoutStandardVehicleClass>(standard->VehicleClasses, standard->DefaultVehicleClassID);
  standard->DefaultAngle = FindPartByID<ParkingLayoutStandardValidAngle>(standard->ValidAngles, standard->DefaultAngleID);
  standard->DefaultSafetyZone = FindPartByID<SZ>(standard->SafetyZones, standard->DefaultSafetyZoneID);
  standard->DefaultBayMarking = FindPartByID<BM>(standard->BayMarkings, standard->DefaultBayMarkingID);
  standard->DefaultBaySymbol = FindPartByID<BS>(standard->BaySymbols, standard->DefaultBaySymbolID);
  // The template accepts the different part types; both arguments must be pointers to the same
  // one.
  auto orDefault = [](auto *found, auto *fallback) { return found ? found : fallback; };
  for (auto *b = static_cast<BT *>(standard->BayTypes.Head); b; b = NextRecord(b)) {
    // Needs the stored IDs as they were read, so it has to run before the final recount overwrites
    // them with the IDs of the parts now linked.
    b->BayMarking = orDefault(FindPartByID<BM>(standard->BayMarkings, b->BayMarkingID), standard->DefaultBayMarking);
    b->BaySymbol = orDefault(FindPartByID<BS>(standard->BaySymbols, b->SymbolID), standard->DefaultBaySymbol);
    b->SafetyZone = orDefault(FindPartByID<SZ>(standard->SafetyZones, b->SafetyZoneID), standard->DefaultSafetyZone);
  }
  for (auto *z = static_cast<ParkingLayoutStandardBaySize *>(standard->BaySizes.Head); z; z = NextRecord(z)) {
    z->Angle = orDefault(FindPartByID<ParkingLayoutStandardValidAngle>(standard->ValidAngles, z->AngleID),
                         standard->DefaultAngle);
    z->ServiceType = orDefault(FindPartByID<ParkingLayoutStandardServiceType>(standard->ServiceTypes, z->ServiceTypeID),
                               standard->DefaultServiceType);
    z->VehicleClass =
        orDefault(FindPartByID<ParkingLayoutStandardVehicleClass>(standard->VehicleClasses, z->VehicleClassID),
                  standard->DefaultVehicleClass);
  }
  ForEachRow(FileSettings(standard), [standard](ParkingRowDetails *row) {
    // Compares the stored ID, since the pointer may not be set yet at this point.
    if (row->ParkingStandardID != standard->ID) return;
    row->Standard = standard;
    ValidateParkingRowPointers(row, 0);
  });
  // Still needed after the rows: a standard without rows, or in a file without a drawing, would
  // otherwise get no recount.
  return ResetParkingStandardPointerIDs(standard);
}

int32_t UpdateStandardsParkingRows(ParkingLayoutStandard *standard) {
  // Called ahead of the null test because it makes that test itself; its -1 is not passed on.
  ResetParkingStandardPointerIDs(standard);
  if (!standard) return 1;
  ForEachRow(FileSettings(standard), [standard](ParkingRowDetails *row) {
    // Leaves alone rows of other standards, rows marked NoStandardUpdate and rows that do not
    // reside in the drawing.
    if (row->Standard != standard || row->NoStandardUpdate || !IsDrawingResidentParkingRow(row)) return;
    // The order counts: the entity is opened for editing before the row is recalculated, and the
    // new result is saved after that.
    OpenMelbrinCadEntityForEdit(row);
    RecalcParkingRow(row);
    SaveParkingRowToDrawing(row);
  });
  return 1;
}
