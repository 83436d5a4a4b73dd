// The maintaining pass of a junction's controlled objects on the host stand-in, with the engine's side
// played by the test: a zeroed shared block (VrxBlockTest) whose slots hold the pass's services and
// small stand-ins of the engine's (memory, the entity check, the style layers, the polyline length, the
// ground elevation, the texts and message boxes), and a scripted walk in slot 11296 that hands the
// test's controls to slot 4424 in both passes. The junction is a roundabout record of a millimetre drawing
// (1 mm = 1 drawing unit) whose host object is a line of the current drawing on layer "JUNCTION".
#pragma once
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HOST_MaintainSigns.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_pline.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "tests/fixtures/blocks/BlockFixtures.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct StyleLayer {
  std::u16string name;
  uint32_t flags = STYLELAYER_Drawn;
  int32_t colour = -1;
};

// Counts the writes of the objects it watches (the host tells a transient reactor of every modification).
class WriteCounter : public VdDbObjectReactor {
 public:
  void modified(const VdDbObject *object) override { ++writes[object->handle()]; }
  // Keyed by handle, so a count can be looked up from an id after the object is closed.
  std::map<uint64_t, int32_t> writes;
  int32_t Total() const {
    int32_t n = 0;
    for (const auto &w : writes) n += w.second;
    return n;
  }
};

// Controls hold raw pointers into this object: Polyline comes from lines_, BlockFolder from
// blockFolder_ or signFolder_. These must stay in place and unchanged for as long as a control may
// still be walked.
class MaintainTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    // The base class must be set up first, as the shared block and the folder used below are its
    // own.
    VrxBlockTest::SetUp();
    Self() = this;
    ASSERT_EQ(vdDocNew(), Vd_eOk);
    vdClearProgressMeterRecord();
    GVSlot(block(), 40) = reinterpret_cast<void *>(&VrxTestAllocate);
    GVSlot(block(), 48) = reinterpret_cast<void *>(&Release);
    GVSlot(block(), 9024) = reinterpret_cast<void *>(&ValidEntity);
    GVSlot(block(), 11296) = reinterpret_cast<void *>(&Walk);
    GVSlot(block(), 6872) = reinterpret_cast<void *>(&StyleLayers);
    GVSlot(block(), 5600) = reinterpret_cast<void *>(&Length);
    GVSlot(block(), 16) = reinterpret_cast<void *>(&Text);
    GVSlot(block(), 32) = reinterpret_cast<void *>(&MessageBox);
    GVSlot(block(), 4648) = reinterpret_cast<void *>(&Ground);
    GVSlot(block(), 4416) = reinterpret_cast<void *>(&_impMaintainControlledEntities);
    GVSlot(block(), 4424) = reinterpret_cast<void *>(&_impMaintainControlledSubEntity);
    InstallProgressServices(true);
    styles_[kLayerRulePolylines] = {u"Surface lines", STYLELAYER_Drawn, -1};
    styles_[kLayerRuleTurnArrows] = {u"Arrows", STYLELAYER_Drawn, -1};
    styles_[kLayerRulePlanSigns] = {u"Plan signs", STYLELAYER_Drawn, -1};
    blocks_ = folder_ / "library";
    blockfixtures::WriteAll(blocks_);
    blockFolder_ = Utf8ToUtf16(blocks_.string());
    // The engine hands a sign's own folder (where its information file lies) over.
    signFolder_ = Utf8ToUtf16((blocks_ / "signs").string());

    settings_ = static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings)));
    settings_->DwgDatabase = vdDocDatabase();
    // Zeroed memory is a valid start here: the one-shot bytes are off and the record list is
    // empty. The block is sized for the roundabout record, though handled through a Junction
    // pointer.
    junction_ = static_cast<Junction *>(std::calloc(1, sizeof(JunctionRoundabout)));
    junction_->Header.StructID = 1500;
    junction_->HostData.Settings = settings_;
    // Turns drawing units into metres: 2600000 units x 0.001 = 2600 m.
    junction_->HostData.DBUnitToDwgDistanceFactor = 0.001;
    MakeOwner();
  }
  void TearDown() override {
    DropControls();
    // The pass's records live in the junction's list, so they go before the junction is freed. The
    // next pointer is read first, since the unlinking and the free make it unusable.
    for (auto *r = static_cast<ControlEntity *>(junction_->HostData.ControlEntities.Head); r;) {
      auto *next = NextRecord(r);
      RemoveFromList(r);
      std::free(r);
      r = next;
    }
    std::free(junction_);
    std::free(settings_);
    vdDocClose();
    Self() = nullptr;
    VrxBlockTest::TearDown();
  }

  // With false the four slots are null, as in a host without a progress meter; the wrapper then
  // answers -11 and the pass works without it. It can be switched between passes.
  void InstallProgressServices(bool fullHost) {
    GVSlot(block(), 4616) = fullHost ? reinterpret_cast<void *>(&_impInitalizeHostProgressBarFromResourceId) : nullptr;
    GVSlot(block(), 4624) = fullHost ? reinterpret_cast<void *>(&_impInitalizeHostProgressBar) : nullptr;
    GVSlot(block(), 4632) = fullHost ? reinterpret_cast<void *>(&_impUpdateHostProgressBar) : nullptr;
    GVSlot(block(), 4640) = fullHost ? reinterpret_cast<void *>(&_impCloseHostProgressBar) : nullptr;
  }

  // The junction's host object: a line on layer "JUNCTION" in the current drawing's model space.
  void MakeOwner() {
    VdDbDatabase *db = vdDocDatabase();
    VdDbLayerTable *layers = nullptr;
    ASSERT_EQ(vdbOpenObject(layers, db->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *layer = new VdDbLayerTableRecord();
    layer->setName(u"JUNCTION");
    VdDbObjectId layerId;
    ASSERT_EQ(layers->add(layerId, layer), Vd_eOk);
    layer->close();
    layers->close();
    auto *line = new VdDbLine(VdGePoint3d(0, 0, 0), VdGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(db);
    line->setLayer(layerId);
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, db->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    ASSERT_EQ(space->appendVdDbEntity(ownerId_, line), Vd_eOk);
    line->close();
    space->close();
    // Without this id the pass answers -1 before any walk.
    SetCADObjectIdfromObjectId(&junction_->HostData.HostEntityID, ownerId_);
  }

  // ---- controls ----
  sPLine *Line(const std::vector<sPoint> &points, const std::vector<double> &bulges = {}, bool closed = false) {
    auto *line = static_cast<sPLine *>(std::calloc(1, sizeof(sPLine)));
    line->Closed = closed ? 1 : 0;
    sPLineVertex *previous = nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
      auto *v = static_cast<sPLineVertex *>(std::calloc(1, sizeof(sPLineVertex)));
      v->Point = points[i];
      v->Bulge = i < bulges.size() ? bulges[i] : 0.0;
      v->Prev = previous;
      if (previous) previous->Next = v;
      else line->Vertices.Head = v;
      line->Vertices.Tail = v;
      previous = v;
    }
    lines_.push_back(line);
    return line;
  }
  // Frees every polyline in lines_ and empties controls_ too, as their Polyline pointers would
  // dangle. The junction's records stay, so a control built again with the same ids finds its old
  // record in the next pass.
  void DropControls() {
    for (sPLine *line : lines_) {
      for (auto *v = static_cast<sPLineVertex *>(line->Vertices.Head); v;) {
        auto *next = v->Next;
        std::free(v);
        v = next;
      }
      std::free(line);
    }
    lines_.clear();
    controls_.clear();
  }
  CADAlignmentControl Control(int32_t kind, int32_t uniqueID, int32_t subPart = 0, int32_t arm = 1) {
    CADAlignmentControl c;
    // Everything not set below starts at zero, including the pointers and the solution text.
    // FindControlEntity looks a record up by UserData, UniqueID, SubPartID and SubPartCount; the
    // last stays 0 unless the caller sets it.
    std::memset(static_cast<void *>(&c), 0, sizeof c);
    c.Kind = kind;
    c.UniqueID = uniqueID;
    c.SubPartID = subPart;
    c.UserData = arm;
    return c;
  }
  CADAlignmentControl Arrow(const char16_t *name, double x, double y, double angle, double width, double length,
                            int32_t lane = 0) {
    CADAlignmentControl c = Control(CADCONTROL_LaneTurnArrow, kLaneTurnArrowPartCode, lane);
    c.PartCode = kLaneTurnArrowPartCode;
    // The lane goes into both key fields, so arrows with different lanes get separate records.
    c.SubPartCount = lane;
    c.Name = name;
    c.BlockFolder = blockFolder_.c_str();
    // The order is position, angle, length, width; the parameters have width before length.
    c.LaneTurnArrowControl = {{x, y, 0.0}, angle, length, width};
    return c;
  }
  // A sign location's container of a set, and objects inside it.
  CADAlignmentControl Container(int32_t location, int32_t set, double x, double y, double direction) {
    // Location 3 gives 4003 for both UniqueID and PartCode; the set number fills SubPartID and
    // SubPartCount.
    CADAlignmentControl c = Control(CADCONTROL_SignContainer, 4000 + location, set, 2);
    c.PartCode = 4000 + location;
    c.SubPartCount = set;
    c.BasePoint = {x, y, 0.0};
    c.ReferencePoint = {x, y, 0.0};
    c.Direction = direction;
    return c;
  }
  CADAlignmentControl Plate(const CADAlignmentControl &container, const char16_t *name, int32_t shape, sPoint at,
                            double rotation, double width, double height, double base) {
    CADAlignmentControl c = container;
    c.Kind = CADCONTROL_SignPlate;
    // Shape 2 gives 4102. Plates of the same shape, set and arm share a record key.
    c.UniqueID = 4100 + shape;
    c.SubPartID = container.SubPartCount == kSignView3D ? 50 : 0;
    c.Name = name;
    c.BlockFolder = signFolder_.c_str();
    c.Shape = shape;
    c.SignPosition = at;
    c.SignRotation = rotation;
    c.Width = width;
    c.Height = height;
    c.SignBaseElevation = base;
    c.BackColour = 0x00336699;
    return c;
  }
  CADAlignmentControl Post(const CADAlignmentControl &container, int32_t number, sPoint base, double height,
                           double radius) {
    CADAlignmentControl c = container;
    c.Kind = CADCONTROL_SignPost;
    // Posts keep the container's UniqueID and are told apart here: post 2 at location 3 is 4003
    // with sub-part 102.
    c.SubPartID = 100 + number;
    c.PostBase = base;
    c.PostHeight = height;
    c.PostRadius = radius;
    c.Colour = 0x00808080;
    return c;
  }

  int32_t Pass() { return _impMaintainControlledEntities(junction_, 1); }

  // ---- records and objects ----
  std::vector<ControlEntity *> Records() {
    // The pointers hold only until a later pass sweeps a record away, so ask again after each
    // Pass().
    std::vector<ControlEntity *> out;
    for (auto *r = static_cast<ControlEntity *>(junction_->HostData.ControlEntities.Head); r; r = NextRecord(r))
      out.push_back(r);
    return out;
  }
  ControlEntity *RecordOf(const CADAlignmentControl &c) {
    return FindControlEntity(junction_, c.UserData, c.UniqueID, c.SubPartID, c.SubPartCount, nullptr);
  }
  VdDbObjectId IdOf(const CADAlignmentControl &c) {
    VdDbObjectId id;
    FindControlEntity(junction_, c.UserData, c.UniqueID, c.SubPartID, c.SubPartCount, &id);
    return id;
  }
  template <typename T>
  struct Opened {
    T *object = nullptr;
    ~Opened() {
      if (object) object->close();
    }
    T *operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
  };
  // The returned unique_ptr is not null even when opening fails; the inner object is. Hence *line
  // tests for success, and (*line)-> reaches the object.
  template <typename T>
  std::unique_ptr<Opened<T>> Open(const VdDbObjectId &id, VdOpenMode mode = VdOpenMode::kForRead) {
    auto out = std::make_unique<Opened<T>>();
    vdbOpenObject(out->object, id, mode);
    return out;
  }
  std::u16string LayerName(const VdDbObjectId &entity) {
    auto e = Open<VdDbEntity>(entity);
    return *e ? (*e)->layer() : u"";
  }
  // Watches the object's writes from now on.
  void Watch(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, id, VdOpenMode::kForWrite), Vd_eOk);
    object->addReactor(&writes_);
    object->close();
    // Drops the counts of all watched objects, not just this one.
    writes_.writes.clear();
  }
  size_t ModelSpaceCount() {
    auto space = Open<VdDbBlockTableRecord>(vdDocDatabase()->modelSpaceId());
    size_t n = 0;
    for (const VdDbObjectId &id : (*space)->entities()) {
      VdDbObject *o = nullptr;
      // Erased objects fail to open and are not counted.
      if (vdbOpenObject(o, id, VdOpenMode::kForRead) == Vd_eOk) {
        ++n;
        o->close();
      }
    }
    return n - 1;  // the junction's own line
  }

  // ---- engine stand-ins ----
  static MaintainTest *&Self() {
    static MaintainTest *self = nullptr;
    return self;
  }
  static int32_t Release(void *record, const char *, int32_t) {
    std::free(record);
    return 1;
  }
  static MelbrinCadEntity *ValidEntity(const void *record) {
    auto *e = static_cast<MelbrinCadEntity *>(const_cast<void *>(record));
    return e && e->Header.StructID == 1500 ? e : nullptr;
  }
  static int32_t Walk(void *entity, int32_t mode, void *data) {
    MaintainTest *t = Self();
    auto *pass = static_cast<VendrakMaintainedEntityData *>(data);
    // Gives {1, 0} for a full pass; -1 marks a walk called without pass data.
    t->walkCounting_.push_back(pass ? pass->Counting : -1);
    // Runs before the controls are handed over, so a test can change the pass data or start a
    // nested pass first.
    if (t->duringWalk_) t->duringWalk_(pass);
    auto sub = reinterpret_cast<int32_t (*)(void *, int32_t, void *, CADAlignmentControl *)>(GVSlot(gGlobals, 4424));
    for (CADAlignmentControl &c : t->controls_) {
      CADAlignmentControl sent = c;  // the engine's record lives for the call only
      // Answers are only recorded: a control that is refused does not end the walk.
      t->answers_.push_back(sub(entity, mode, data, &sent));
    }
    return 1;
  }
  static int32_t StyleLayers(MelbrinCadEntity *, int32_t rule, StyleLayerProperties *out, DrawingSettings *) {
    const auto found = Self()->styles_.find(rule);
    // No entry means no style layer, which sends the layer lookup to the owner's layer.
    if (found == Self()->styles_.end()) return -1;
    std::memset(static_cast<void *>(out), 0, sizeof *out);
    out->PropertyFlags = found->second.flags;
    const size_t n = std::min<size_t>(found->second.name.size(), kStyleLayerNameChars - 1);
    std::copy_n(found->second.name.begin(), n, out->LayerName);
    out->Colour = found->second.colour;
    return 1;
  }
  // Sums the straight distances in x and y between neighbours: bulges, z and the closing segment
  // are left out. Three vertices 1300000 apart give 2600000 units; fewer than two give 0.
  static double Length(const sPLine *line, const sPLineVertex *) {
    double total = 0.0;
    for (auto *v = line->GetFirstVertex(); v && v->Next; v = v->Next)
      total += std::hypot(v->Next->Point.x - v->Point.x, v->Next->Point.y - v->Point.y);
    return total;
  }
  static int32_t Text(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                      const char16_t *, const char16_t *) {
    const std::u16string text = u"Text" + Utf8ToUtf16(std::to_string(id));
    // The size is in bytes: 64 bytes leave room for 31 characters and the terminator.
    const size_t n = std::min<size_t>(text.size(), size_t(bytes / 2 - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return 1;
  }
  static int32_t MessageBox(HWND, int32_t id, int32_t, UINT, const char16_t *a1, const char16_t *) {
    Self()->boxes_.push_back({id, a1 ? std::u16string(a1) : std::u16string()});
    return 1;
  }
  static int32_t Ground(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *point, double *z, double,
                        bool) {
    MaintainTest *t = Self();
    // Without a ground function there is no elevation, and z is left untouched.
    if (!t->ground_) return -1;
    *z = t->ground_(*point);
    return 1;
  }

  DrawingSettings *settings_ = nullptr;
  Junction *junction_ = nullptr;
  VdDbObjectId ownerId_;
  std::vector<CADAlignmentControl> controls_;
  std::vector<sPLine *> lines_;
  std::vector<int32_t> walkCounting_, answers_;
  // Called once per walk, so twice in a full pass; check Counting to act in only one of them.
  std::function<void(VendrakMaintainedEntityData *)> duringWalk_;
  std::map<int32_t, StyleLayer> styles_;
  std::vector<std::pair<int32_t, std::u16string>> boxes_;
  std::function<double(const sPoint &)> ground_;
  std::filesystem::path blocks_;
  std::u16string blockFolder_, signFolder_;
  // Watched objects hold its address; as a member it outlives the drawing, which TearDown()
  // closes.
  WriteCounter writes_;
};
