/*
** The general drag tool, the jig prompt builders and the script drive (see VRX_Jigs.h).
*/
#include "HOST/VRX/VRX_Jigs.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdJig.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// ScriptDrive compares this with the command MaintainScript hands back; another command ends the
// drive with the dialog's own result and nothing is run.
constexpr int32_t kScriptRunCommand = 1355;
constexpr int32_t kTextScriptFilePrompt = 405;
constexpr int32_t kTextScriptNotLoaded = 400;
constexpr int32_t kScriptFileChars = 512;  // an answer of up to 511 characters

// Upper-case Latin-1: A-Z and 0xC0-0xDE without the multiplication sign 0xD7. A fixed table, so that the
// keywords do not change with the user's locale.
bool IsCapital(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

// Decides which word of an option text becomes its keyword in MakeKeyWordFromOption. An empty
// word, as two blanks in a row give, holds no capital.
bool HoldsCapital(const std::u16string &word) {
  for (char16_t c : word)
    if (IsCapital(c)) return true;
  return false;
}


// Left squared because it only serves to compare two distances, so no root is needed: (0,0) to
// (3,4) gives 25. z is ignored.
double PlanDistanceSquared(const sPoint &a, const sPoint &b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// 0 when point is nearer the row's first vertex than its last, 1 otherwise; -1 without vertices.
int32_t NearerRowEnd(const ParkingRowDetails *row, const sPoint &point) {
  // An empty vertex list has neither head nor tail, which gives -1. A row with a single vertex has
  // the same one at both ends, so the distances tie and the answer is 0.
  const auto *first = static_cast<const ParkingVertexDetails *>(row->Vertices.Head);
  const auto *last = static_cast<const ParkingVertexDetails *>(row->Vertices.Tail);
  if (!first || !last) return -1;
  return PlanDistanceSquared(point, first->Point) <= PlanDistanceSquared(point, last->Point) ? 0 : 1;
}

// The pointer starts as null and stays so for a null entity, so callers test the result before
// they use it.
MelbrinCadEntity *RecordOf(const VdDbEntity *entity) {
  MelbrinCadEntity *record = nullptr;
  if (entity) EngineRecordOfEntity(entity, &record);
  return record;
}

// ---- the template insert jig ----

constexpr int32_t kTextTemplatePrompt = 600;
constexpr int32_t kMostTemplateNumber = 999;
constexpr const char16_t *kTemplateHyperlink = u"PathTemplate";

// The text of an engine text record: it follows the record's header.
const char16_t *EngineText(const sChar *text) {
  // Steps over the StructHeader bytes to the first character. A null record reads as an empty
  // string, which lets callers dereference the result without a test of their own.
  return text ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(text) + sizeof(StructHeader)) : u"";
}

// Drags a block's outline instead of its entities. acquire builds the outline and runs drag();
// sampler then stores the cursor in current_, and update moves the outline by the step from last_
// to current_. The outline belongs to the jig and is never added to a drawing, so acquire deletes
// it, and the destructor covers an early exit.
class ostrTemplateInsertJig : public VdEdJig {
 public:
  ~ostrTemplateInsertJig() override { delete outline_; }
  // Drags the block's outline: 1 with *point the chosen point, 0 otherwise.
  int32_t acquire(DwgEntityBlock *block, sPoint *point);
  DragStatus sampler() override;
  bool update() override;
  VdDbEntity *entity() const override { return outline_; }

 private:
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  VdDbPolyline *outline_ = nullptr;
  VdGePoint3d current_, last_;
};

// Blocks until the drag ends. Any status but kNormal gives 0 and leaves *point as it was, so the
// caller must test the result before it uses the point.
int32_t ostrTemplateInsertJig::acquire(DwgEntityBlock *block, sPoint *point) {
  // Both points start at the block's base, because the outline is built in the block's own
  // coordinates. With the base at (10,10) and a first cursor at (25,12), the first shift is
  // (15,2), which puts the base under the cursor.
  current_ = last_ = VdGePoint3d(block->OriginPoint.x, block->OriginPoint.y, block->OriginPoint.z);
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  CalcBlockExtents(block, &minX, &minY, &maxX, &maxY);
  outline_ = new VdDbPolyline();
  outline_->setVertices(TemplateOutline(minX, minY, maxX, maxY, block->OriginPoint));
  setSpecialCursorType(cursorKind_);
  setUserInputControls(inputControls_);
  setDispPrompt(UserInterfaceText(kTextTemplatePrompt, kJigPromptChars).c_str());
  const int32_t status = drag();
  delete outline_;
  // Cleared because the destructor deletes outline_ as well; without this the polyline would be
  // deleted twice.
  outline_ = nullptr;
  if (status != kNormal) return 0;
  if (point) *point = sPoint{current_.x, current_.y, current_.z};
  return 1;
}

VdEdJig::DragStatus ostrTemplateInsertJig::sampler() {
  VdGePoint3d p;
  const DragStatus status = acquirePoint(p);
  // The flag is read and cleared before the status is tested, so a sample that ends the drag also
  // uses up the request and does not leave it for the next drag.
  const bool refresh = JigRefreshWanted();
  ClearJigRefresh();
  if (status != kNormal) return status;
  if (!refresh && p == current_) return kNoChange;
  current_ = p;
  return kNormal;
}

// transformBy changes the outline in place, so each call applies just the step since the last one.
// last_ must follow current_ every time, or the next shift would repeat distance already covered.
bool ostrTemplateInsertJig::update() {
  if (outline_) {
    VdGeMatrix3d shift;
    shift.entry[0][3] = current_.x - last_.x;
    shift.entry[1][3] = current_.y - last_.y;
    outline_->transformBy(shift);
  }
  last_ = current_;
  return true;
}

// The host entity of one engine entity, or null for a kind the host block does not take.
VdDbEntity *HostEntityOf(const DwgEntity *entity) {
  // Header.StructID tells which struct the record really is, so each cast is valid only inside its
  // own case. The caller owns the entity returned until a block record accepts it.
  switch (entity->Header.StructID) {
    case STRUCTID_DwgEntityCircle: {
      const auto *c = reinterpret_cast<const DwgEntityCircle *>(entity);
      return new VdDbCircle(VdGePoint3d(c->Center.x, c->Center.y, c->Center.z), c->Radius);
    }
    case STRUCTID_DwgEntityArc: {
      const auto *a = reinterpret_cast<const DwgEntityArc *>(entity);
      return new VdDbArc(VdGePoint3d(a->Center.x, a->Center.y, a->Center.z), a->Radius, a->StartAngle, a->EndAngle);
    }
    case STRUCTID_DwgEntityPoint: {
      const auto *p = reinterpret_cast<const DwgEntityPoint *>(entity);
      return new VdDbPoint(VdGePoint3d(p->Center.x, p->Center.y, p->Center.z));
    }
    case STRUCTID_DwgEntityLine: {
      const auto *l = reinterpret_cast<const DwgEntityLine *>(entity);
      return new VdDbLine(VdGePoint3d(l->StartPt.x, l->StartPt.y, l->StartPt.z),
                          VdGePoint3d(l->EndPt.x, l->EndPt.y, l->EndPt.z));
    }
    case STRUCTID_DwgEntityPLine: {
      const auto *p = reinterpret_cast<const DwgEntityPLine *>(entity);
      std::vector<VdPolylineVertex> vertices;
      for (const sPLineVertex *v = p->PLine.GetFirstVertex(); v; v = v->Next) {
        VdPolylineVertex vertex;
        vertex.x = v->Point.x;
        vertex.y = v->Point.y;
        vertex.bulge = v->Bulge;
        vertices.push_back(vertex);
      }
      // Tested before the polyline is allocated, so that nothing has to be freed when there are no
      // vertices.
      if (vertices.empty()) return nullptr;
      auto *polyline = new VdDbPolyline();
      polyline->setVertices(vertices);
      // Closure is a flag of its own and not a repeated first vertex, so it has to be carried over
      // separately.
      polyline->setClosed(p->PLine.Closed != 0);
      return polyline;
    }
    case STRUCTID_DwgEntityText: {
      const auto *t = reinterpret_cast<const DwgEntityText *>(entity);
      if (!*EngineText(t->Text)) return nullptr;
      auto *text = new VdDbText();
      text->setPosition(VdGePoint3d(t->InsertPoint.x, t->InsertPoint.y, t->InsertPoint.z));
      text->setTextString(EngineText(t->Text));
      text->setHeight(t->Height);
      text->setRotation(t->Angle);
      text->setWidthFactor(t->WidthFactor);
      return text;
    }
    default:
      return nullptr;
  }
}

// The host colour of an engine colour (0x00BBGGRR): its nearest index when that index is exactly the
// colour, else the colour itself.
VdCmColor HostColourOf(uint32_t rgb) {
  // An index is used only if it survives the round trip: colour to index and back must give the
  // same value. A near match fails and keeps its true colour. The range test also rejects the
  // stub's absent result of -11 and keeps the cast to uint8_t from wrapping, as 256 would become
  // 0.
  const int32_t index = GetVendrakPenFromRGB(int32_t(rgb));
  if (index >= 0 && index <= 255 && uint32_t(GetRGBFromVendrakPen(uint8_t(index))) == rgb)
    return VdCmColor::fromIndex(int16_t(index));
  return VdCmColor::fromTrueColor(rgb);
}

// The block name free in the table: the name, else the name numbered 1 to 999. False when all are taken.
bool FreeBlockName(const VdDbBlockTable *table, const std::u16string &name, std::u16string *free) {
  *free = name;
  // The bare name is tried first and the number is tested before it is used. With "Bay" and "Bay1"
  // taken the loop ends with "Bay2"; when "Bay999" is taken too, n reaches 1000 and the search
  // gives up.
  for (int32_t n = 1; table->has(free->c_str()); ++n) {
    if (n > kMostTemplateNumber) return false;
    *free = WFormatString(u"%ls%li", name.c_str(), n);
  }
  return true;
}

// Drags one value of a program entity, a point for kind 1 and an angle for the others. Jig sets up
// the drawing and runs drag(); sampler stores the value in dragPoint_ or dragAngle_, and update
// shows it by applying the callback to dragCopy_. The entity itself is touched only by Jig after a
// pick. The jig owns the copy, while the entity and the context belong to the caller.
class ostrMelbrinGeneralJig : public VdEdJig {
 public:
  ostrMelbrinGeneralJig(void *context, GeneralJigCallback callback, VdDbEntity *entity, int32_t kind)
      : callback_(callback), kind_(kind), entity_(entity), context_(context) {}
  ~ostrMelbrinGeneralJig() override { delete dragCopy_; }

  int32_t Jig(const char16_t *prompt, const char16_t *keywords, int32_t *keywordOut, const sPoint *base,
              int32_t *picked, sPoint *point);

  DragStatus sampler() override;
  bool update() override;
  VdDbEntity *entity() const override { return dragCopy_; }

 private:
  // Whether a changed cursor point still leaves the drawing as it is (see Jig).
  bool SameOutcome(const sPoint &point) const;

  GeneralJigCallback callback_;
  int32_t kind_;
  VdDbEntity *entity_;
  VdDbEntity *dragCopy_ = nullptr;
  // Makes the first sample count as changed even if the cursor's value equals the initial
  // dragPoint_ or dragAngle_. sampler clears it after that sample.
  int32_t forceUpdate_ = 1;
  VdGePoint3d base_;
  // Tells a base at the origin from no base at all, which base_ alone could not.
  bool hasBase_ = false;
  VdGePoint3d dragPoint_;
  double dragAngle_ = 0.0;
  // Serves twice: sampler adds it to a heading, and Jig writes it back to the drawing after the
  // drag.
  double angleBase_ = 0.0;
  void *context_;
};

// Saves redraws for entities where the cursor only selects something. Without a record it answers
// false, so the sample is treated as a change.
bool ostrMelbrinGeneralJig::SameOutcome(const sPoint &point) const {
  MelbrinCadEntity *record = RecordOf(entity_);
  if (!record) return false;
  HostInterfaceData &host = record->HostData;
  // In this mode the cursor picks a grip, so a move that still has the active grip as its nearest
  // changes nothing.
  if (host.GripsOnly) {
    const DwgEntityGrip *nearest = SelectDwgEntityGrip(&host.Grips, &point, 0.0);
    if (nearest && nearest == host.ActiveGrip) return true;
  }
  if (record->Header.StructID == STRUCTID_ParkingRowDetails) {
    const auto *row = reinterpret_cast<const ParkingRowDetails *>(record);
    // Here only the nearer end of the row matters. For a row from (0,0) to (10,0) picked at (2,0),
    // a cursor at (4,1) is still at end 0 and is no change, while (7,0) is at end 1 and redraws.
    if (row->PickEndMode) {
      const int32_t end = NearerRowEnd(row, point);
      if (end >= 0 && end == NearerRowEnd(row, row->PickPoint)) return true;
    }
  }
  return false;
}

VdEdJig::DragStatus ostrMelbrinGeneralJig::sampler() {
  setSpecialCursorType(0);
  setUserInputControls(kJigInputControls);
  const bool refresh = forceUpdate_ || JigRefreshWanted();
  DragStatus status = kNormal;
  if (kind_ == 1) {
    VdGePoint3d p;
    status = hasBase_ ? acquirePoint(p, base_) : acquirePoint(p);
    // The drag works in plan, so the height is dropped before the point is compared or stored.
    p.z = 0.0;
    if (status == kNormal) {
      const sPoint at{p.x, p.y, 0.0};
      // The exact comparison comes first because it is cheap; SameOutcome has to look up the
      // record. When either reports no change, dragPoint_ keeps its earlier value.
      if (!refresh && p.x == dragPoint_.x && p.y == dragPoint_.y) status = kNoChange;
      else if (SameOutcome(at)) status = kNoChange;
      else dragPoint_ = p;
    }
  } else {
    double angle = 0.0;
    status = hasBase_ ? acquireAngle(angle, base_) : acquireAngle(angle);
    // Jig sets the drawing's angle base to zero for the drag, so the acquired angle is a plain
    // world angle and a heading needs the saved base added. With a base of 90 degrees, a dragged
    // 45 gives 135 (in radians here).
    if (kind_ == 3) angle = modAngle(angleBase_ + angle);
    if (status == kNormal) {
      if (!refresh && angle == dragAngle_) status = kNoChange;
      else dragAngle_ = angle;
    }
  }
  ClearJigRefresh();
  forceUpdate_ = 0;
  return status;
}

bool ostrMelbrinGeneralJig::update() {
  if (!dragCopy_ || !entity_) return false;
  // Each sample starts again from the entity's own data, so the callback's changes do not pile up
  // on the copy from one sample to the next.
  JigCloneEntityData(entity_, dragCopy_);
  MelbrinCadEntity *record = RecordOf(dragCopy_);
  if (!record || !callback_) return true;
  // The callback gets both values each time, and its two flags say which one counts: 1 and 0 for a
  // point, 0 and 1 for an angle.
  sPoint point{dragPoint_.x, dragPoint_.y, 0.0};
  if (kind_ == 1) callback_(context_, record, 1, &point, 0, 0.0);
  else callback_(context_, record, 0, &point, 1, dragAngle_);
  return true;
}

// Returns only when the drag is over. The outputs are separate: the result tells how it ended,
// *picked whether a value was chosen, and *keywordOut which option was typed.
int32_t ostrMelbrinGeneralJig::Jig(const char16_t *prompt, const char16_t *keywords, int32_t *keywordOut,
                                   const sPoint *base, int32_t *picked, sPoint *point) {
  std::u16string shown = prompt ? prompt : u"";
  while (!shown.empty() && (shown.back() == u'\n' || shown.back() == u'\r')) shown.pop_back();
  // Trailing line ends were stripped above, so the prompt starts on a new line and the user's
  // input stays on the prompt's own line.
  shown.insert(0, u"\n");
  if (base) {
    base_ = VdGePoint3d(base->x, base->y, base->z);
    hasBase_ = true;
  }
  if (keywordOut) *keywordOut = 0;
  setKeywordList(keywords ? keywords : u"");

  // The drag works in plain world angles without ortho; the drawing gets its settings back afterwards.
  VdDbDatabase *database = vdbWorkingDatabase();
  // The three settings are saved before any is changed. They belong to the drawing and not to the
  // jig, so a new way out of this method must also pass the restore below drag().
  const bool ortho = database && database->orthomode();
  const bool clockwise = database && database->angdir();
  angleBase_ = database ? database->angbase() : 0.0;
  if (database) {
    database->setOrthomode(false);
    database->setAngbase(0.0);
    database->setAngdir(false);
  }
  setSpecialCursorType(0);
  setUserInputControls(kJigInputControls);
  setDispPrompt(shown.c_str());
  // The copy must exist before drag(), since entity() and update() use it. With a null entity it
  // stays null, and update() then answers false.
  dragCopy_ = VdDbEntity::cast(entity_ ? entity_->clone() : nullptr);
  const int32_t status = drag();
  if (database) {
    database->setAngbase(angleBase_);
    database->setAngdir(clockwise);
    database->setOrthomode(ortho);
  }

  int32_t result = 1;
  switch (status) {
    case kNull:
      if (picked) *picked = 0;
      break;
    case kNormal:
      if (picked) *picked = 1;
      // Same call as in update(), but on the record of the real entity: this is where the pick
      // takes effect. The drawing's angle settings are already restored at this point.
      if (MelbrinCadEntity *record = RecordOf(entity_); record && callback_) {
        sPoint at{dragPoint_.x, dragPoint_.y, 0.0};
        if (kind_ == 1) callback_(context_, record, 1, &at, 0, 0.0);
        else callback_(context_, record, 0, &at, 1, dragAngle_);
      }
      break;
    case kCancel:
      result = 0;
      break;
    // The host has said what it could not take; the status word itself means nothing to the user.
    case kNoChange:
    case kOther:
      result = -1;
      break;
    default:
      // A positive status is the position of the typed keyword in the list, which matches the
      // numbers AddJigOption gives out. Without keywordOut the caller could not learn which option
      // was meant, hence -1.
      if (status >= 1) {
        if (keywordOut) *keywordOut = status;
        else result = -1;
      }
      break;
  }
  // Written for every outcome, cancel included, so a caller must look at the result and *picked
  // before it relies on the point.
  if (point) *point = sPoint{dragPoint_.x, dragPoint_.y, 0.0};
  return result;
}

}  // namespace

bool JigRefreshWanted() { return gGlobals && GVInt32(gGlobals, kJigRefreshFlagOffset) != 0; }
void ClearJigRefresh() {
  if (gGlobals) GVInt32(gGlobals, kJigRefreshFlagOffset) = 0;
}

// GetString takes its size in bytes, so 250 characters are passed as 500. The buffer starts as
// zeros, so it reads as an empty text if nothing is written; the resize then cuts it at the
// terminator.
std::u16string UserInterfaceText(int32_t textID, int32_t chars) {
  std::u16string buffer(size_t(chars), u'\0');
  GetString(textID, buffer.data(), chars * int32_t(sizeof(char16_t)), nullptr, nullptr, nullptr, nullptr);
  buffer.resize(WStrLen(buffer.c_str()));
  return buffer;
}

// ---- template insert -----------------------------------------------------------------------------------------

std::vector<VdPolylineVertex> TemplateOutline(double minX, double minY, double maxX, double maxY, const sPoint &base) {
  // For extents (0,0) to (4,2) and base (1,-1) the path is (0,0), (0,2), (4,2), (4,0), (0,0),
  // (1,-1), (4,0). The last two legs tie the base point to the rectangle, so the user sees where
  // the block hangs from the cursor.
  const double corners[7][2] = {{minX, minY}, {minX, maxY}, {maxX, maxY}, {maxX, minY},
                                {minX, minY}, {base.x, base.y}, {maxX, minY}};
  std::vector<VdPolylineVertex> vertices(7);
  for (size_t i = 0; i < 7; ++i) {
    vertices[i].x = corners[i][0];
    vertices[i].y = corners[i][1];
  }
  return vertices;
}

// Runs in three stages: drag the outline, build the block definition, then insert one reference to
// it. The drawing is not touched until the user has picked a point.
int32_t _impInsertTemplateDwgBlockIntoDrawing(DwgEntityBlock *block, int32_t *) {
  if (!block) return -1;
  sPoint at{};
  // The jig is a temporary and is destroyed at the end of this statement, so its outline is gone
  // before the block table is opened.
  const int32_t result = std::make_unique<ostrTemplateInsertJig>()->acquire(block, &at);
  if (result != 1) return result;
  VdDbDatabase *database = vdbWorkingDatabase();
  VdDbBlockTable *table = nullptr;
  // A table that cannot be opened inserts nothing, and says so: the pick alone is no insertion.
  if (!database || vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForWrite) != Vd_eOk) return -1;
  std::u16string name;
  if (!FreeBlockName(table, EngineText(block->BlockName), &name)) {
    table->close();
    return -1;
  }
  auto *record = new VdDbBlockTableRecord();
  VdDbObjectId recordId;
  // Until add succeeds the record belongs to this function and must be deleted on failure.
  // Afterwards the database owns it, and it may only be closed.
  if (record->setName(name.c_str()) != Vd_eOk || table->add(recordId, record) != Vd_eOk) {
    delete record;
    table->close();
    return -1;
  }
  // The origin makes the block's base land on the picked point. With the base at (5,5) and a pick
  // at (100,100), an entity at (7,5) appears at (102,100).
  record->setOrigin(VdGePoint3d(block->OriginPoint.x, block->OriginPoint.y, block->OriginPoint.z));
  for (auto *entity = static_cast<const DwgEntity *>(block->Entities.Head); entity;
       entity = static_cast<const DwgEntity *>(entity->Header.Next)) {
    VdDbEntity *made = HostEntityOf(entity);
    if (!made) continue;
    made->setDatabaseDefaults(database);
    // Every converted kind carries its attributes right after the common head.
    made->setColor(HostColourOf(reinterpret_cast<const DwgEntityCircle *>(entity)->Attribs.RGB));
    VdDbObjectId id;
    // Ownership passes to the block record on success. An entity that is refused is deleted and
    // skipped, and the rest of the block is still converted.
    if (record->appendVdDbEntity(id, made) != Vd_eOk) {
      delete made;
      continue;
    }
    made->close();
  }
  // The definition and the table are closed before the reference is made, so neither is still open
  // for write while model space is changed.
  record->close();
  table->close();
  auto *reference = new VdDbBlockReference(VdGePoint3d(at.x, at.y, at.z), recordId);
  reference->setDatabaseDefaults(database);
  VdDbObjectId referenceId;
  if (InsertEntityIntoModelSpace(database, reference, &referenceId) != 0) {
    delete reference;
    return -1;
  }
  // Done while the reference is still open and after it has joined the database; close() has to
  // come last.
  AddHyperTextLinkToEntity(reference, kTemplateHyperlink);
  reference->close();
  return result;
}

// ---- prompt builders -------------------------------------------------------------------------------------

int32_t StartJigPrompt(int32_t textID, int32_t *counter, std::u16string *keywords, std::u16string *prompt) {
  if (keywords) keywords->clear();
  if (prompt) *prompt = UserInterfaceText(textID, kJigPromptChars);
  if (counter) *counter = 1;
  return 1;
}

int32_t AddJigOption(int32_t textID, int32_t offered, int32_t isDefault, int32_t *counter, std::u16string *keywords,
                     std::u16string *prompt) {
  // An option that is not offered uses up no number, so the numbers follow what the user sees and
  // not the order in the calling code.
  if (!offered || !counter) return -1;
  const std::u16string text = UserInterfaceText(textID, kJigOptionTextChars);
  if (keywords) {
    char16_t keyword[kJigKeywordChars] = {};
    if (!keywords->empty()) keywords->push_back(u' ');
    keywords->append(MakeKeyWordFromOption(text.c_str(), keyword));
  }
  if (prompt) {
    // Decided by the counter and not by whether the prompt is empty, since the prompt already
    // holds its leading text. A default "Left" followed by "Right" adds "<Left>/Right" and returns
    // 1, then 2.
    if (*counter != 1) prompt->push_back(u'/');
    prompt->append(isDefault ? u"<" + text + u">" : text);
  }
  return (*counter)++;
}

int32_t JigDefaultOptionNumber() { return 1; }

// Splits the option at its blanks, so a keyword never holds one and the blank-separated keyword
// list stays in step with the option numbers. "Start Point" gives "Start", "set Angle" gives
// "Angle", "undo(U)" gives "U&undo(U)" and "exit" gives "exit&exit".
char16_t *MakeKeyWordFromOption(const char16_t *option, char16_t *keyword) {
  if (!option || !keyword) return keyword;
  std::vector<std::u16string> words;
  const std::u16string text = option;
  size_t pos = 0;
  for (;;) {
    const size_t blank = text.find(u' ', pos);
    words.push_back(text.substr(pos, blank == std::u16string::npos ? blank : blank - pos));
    if (blank == std::u16string::npos) break;
    pos = blank + 1;
  }
  std::u16string made;
  for (size_t i = 0; i < words.size() && made.empty(); ++i) {
    const std::u16string &word = words[i];
    // Words before the last are taken as they stand; only the last word gets the bracket treatment
    // below.
    if (i + 1 < words.size()) {
      if (HoldsCapital(word)) made = word;
      continue;
    }
    if (!HoldsCapital(word)) break;
    const size_t open = word.find(u'(');
    made = open == std::u16string::npos ? word : word.substr(open + 1, 1) + u"&" + word;
  }
  // words holds at least one entry even for an empty text, so words[0] exists; an empty text gives
  // "&".
  if (made.empty()) made = words[0] + u"&" + words[0];
  // Cut to 99 characters beforehand, so the copy fits the buffer with its terminator.
  WStrCpy(keyword, size_t(kJigKeywordChars), made.substr(0, size_t(kJigKeywordChars) - 1).c_str());
  return keyword;
}

// ---- the general jig ----------------------------------------------------------------------------------------

int32_t StartOstrMelbrinGeneralJig(void *context, GeneralJigCallback callback, VdDbEntity *entity, int32_t kind,
                                   const char16_t *prompt, const char16_t *keywords, int32_t *keywordOut,
                                   const sPoint *base, int32_t *picked, sPoint *point) {
  auto jig = std::make_unique<ostrMelbrinGeneralJig>(context, callback, entity, kind);
  return jig->Jig(prompt, keywords, keywordOut, base, picked, point);
}

// ---- script drive -------------------------------------------------------------------------------------------

int32_t ContinueScript(int32_t, PathHeader **path, ObjectMapEntry *vehicle) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  for (;;) {
    int32_t state = 0, subCommand = 0;
    int32_t result = NextScriptCommand(settings, path, vehicle, &state, &subCommand);
    if (result != 3) return result;
    // *path is read anew on each round because NextScriptCommand receives its address.
    result = EditPathCommand(subCommand, path ? *path : nullptr);
    // ScriptNextCommand is tested after the edit, so an edit on the script's last line ends with
    // that edit's 1 without asking the engine again.
    if (result != 1 || !settings || !settings->ScriptNextCommand) return result;
  }
}

int32_t RunScript(int32_t mode, PathHeader **path, ObjectMapEntry *vehicle) {
  const int32_t started = StartScriptCommand(CurrentDrawingSettingsPtr());
  return started == 1 ? ContinueScript(mode, path, vehicle) : started;
}

int32_t ScriptDrive(int32_t askForFile, PathHeader **path) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (askForFile) {
    char16_t answer[kScriptFileChars] = {};
    int32_t index = 0;
    UserSelectText(nullptr, UserInterfaceText(kTextScriptFilePrompt, kJigPromptChars).c_str(), &index, answer,
                   kScriptFileChars);
    // Trimmed first, so an answer of blanks counts as empty and leads to the dialog, as "?" does.
    const std::u16string file = vdTrimmed(answer);
    if (!file.empty() && file != u"?") {
      const int32_t loaded = LoadScript(nullptr, file.c_str(), settings);
      // Only -1 shows the message. Other results than 1 are passed back silently, and the script
      // is not run.
      if (loaded == -1) {
        DisplayCADMsg(kTextScriptNotLoaded, nullptr, nullptr);
        return loaded;
      }
      // A script loaded from a named file is run at once, as the dialog's run command would.
      return loaded == 1 ? RunScript(1, path, nullptr) : loaded;
    }
  }
  int32_t command = 0;
  const int32_t chosen = MaintainScript(nullptr, settings, &command);
  if (chosen != 1 || command != kScriptRunCommand) return chosen;
  return RunScript(1, path, nullptr);
}
