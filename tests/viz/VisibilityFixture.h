// The visibility test fixture: the junction fixture's roundabouts with sight-line checks hung on them,
// a report style holding the five visibility attributes, and doubles of the services the module asks
// through the block: the host's view details (slot 3952; a view size and pixel height, or absent), the
// erased question (3944; answered per record) and the three junction slots (11304, 11328, 11336), whose
// calls are recorded.
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/jtn/JunctionFixture.h"
#include "viz/VIZ_Draw.h"
#include "viz/VIZ_Memory.h"

#include <set>
#include <string>
#include <vector>

// The host and junction services as the tests set them.
struct VisibilityDoubles {
  static std::set<const void *> &Erased() {
    static std::set<const void *> erased;
    return erased;
  }
  static int32_t IsErased(void *object, int32_t) { return Erased().count(object) ? 1 : 0; }

  static double &ViewHeight() {
    static double height = 0.0;
    return height;
  }
  static int32_t &PixelHeight() {
    static int32_t pixels = 0;
    return pixels;
  }
  static int32_t ViewDetails(double *height, int32_t *pixels, int32_t *planView, double *gripSize, double *twist) {
    if (height) *height = ViewHeight();
    if (pixels) *pixels = PixelHeight();
    if (planView) *planView = 1;
    if (gripSize) *gripSize = 0.0;
    if (twist) *twist = 0.0;
    return 1;
  }

  struct Call {
    uint32_t slot;
    void *junction;
    int32_t flags;
    const void *grip;
    const void *point;
  };
  static std::vector<Call> &Calls() {
    static std::vector<Call> calls;
    return calls;
  }
  static constexpr int32_t kAnswer = 7;  // what the junction slots answer, so a forwarder's result shows
  static int32_t Calculate(Junction *j, int32_t flags) {
    Calls().push_back({VISJTNSLOT_CalculateJunctionVisibility, j, flags, nullptr, nullptr});
    return kAnswer;
  }
  static int32_t Validate(Junction *j) {
    Calls().push_back({VISJTNSLOT_ValidateJunctionVisibility, j, 0, nullptr, nullptr});
    return kAnswer;
  }
  static int32_t Grip(Junction *j, DwgEntityGrip *grip, const sPoint *point) {
    Calls().push_back({VISJTNSLOT_ProcessJunctionVisibilityGrip, j, 0, grip, point});
    return kAnswer;
  }
};

class VisibilityTest : public JunctionTest {
 protected:
  void SetUp() override {
    JunctionTest::SetUp();
    VisibilityDoubles::Erased().clear();
    VisibilityDoubles::Calls().clear();
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    GVSlot(gGlobals, SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&VisibilityDoubles::IsErased);
  }
  void TearDown() override {
    for (Junction *j : styled_) j->HostData.Settings = nullptr, j->HostData.ReportingStylePtr = nullptr;
    if (settings_) {
      while (auto *style = static_cast<ReportingStyle *>(settings_->ReportingStyles.Head)) {
        while (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head)) {
          RemoveFromList(a);
          DropsChar(&a->LayerName);
          RELEASE_RECORD(a);
        }
        RemoveFromList(style);
        RELEASE_RECORD(style);
      }
      RELEASE_RECORD(settings_);
    }
    for (Junction *j : intersections_) {
      DropHostInterfaceData(&j->HostData);
      RELEASE_RECORD(j);
    }
    JunctionTest::TearDown();
  }

  // The host's view: its height in drawing units over its pixel height.
  void SetView(double height, int32_t pixels) {
    VisibilityDoubles::ViewHeight() = height;
    VisibilityDoubles::PixelHeight() = pixels;
    GVSlot(gGlobals, SLOT_GetHostCadViewDetails) = reinterpret_cast<void *>(&VisibilityDoubles::ViewDetails);
  }
  void FillJunctionSlots() {
    GVSlot(gGlobals, VISJTNSLOT_CalculateJunctionVisibility) = reinterpret_cast<void *>(&VisibilityDoubles::Calculate);
    GVSlot(gGlobals, VISJTNSLOT_ValidateJunctionVisibility) = reinterpret_cast<void *>(&VisibilityDoubles::Validate);
    GVSlot(gGlobals, VISJTNSLOT_ProcessJunctionVisibilityGrip) = reinterpret_cast<void *>(&VisibilityDoubles::Grip);
  }

  // The junction's report style: the five visibility attributes with the given flag word (a junction
  // style, so an intersection finds it too); returns the attribute of each id, 21000 first.
  std::vector<StyleAttrib *> StyleJunction(Junction *j, uint16_t flags) {
    if (!settings_) {
      settings_ = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
      auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
      style->TypeID = STRUCTID_JunctionRoundabout;
      style->ID = 1;
      AddToLList(style, &settings_->ReportingStyles);
      for (int32_t id = VISATTRIB_Subject; id <= VISATTRIB_Grips; ++id) {
        auto *a = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
        a->ID = id;
        a->RGB = 0x102030u + uint32_t(id - VISATTRIB_Subject);
        AddToLList(a, &style->Attributes);
      }
    }
    j->HostData.Settings = settings_;
    styled_.push_back(j);
    std::vector<StyleAttrib *> attributes;
    auto *style = static_cast<ReportingStyle *>(settings_->ReportingStyles.Head);
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
      a->Flags = flags;
      attributes.push_back(a);
    }
    return attributes;
  }

  // A polyline record (834) through the points.
  static DwgEntityPLine *PolylineRecord(const std::vector<sPoint> &points, bool closed) {
    auto *record = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine))));
    for (const sPoint &p : points) record->PLine.Add(&p, 0.0, 0, 0, nullptr);
    record->PLine.Closed = closed;
    return record;
  }

  // A shown check (flags 1 and 2) appended to the junction's list, with its texts, its sight lines and
  // areas (closed), both locations active with their grips set.
  static MelbrinVisibility *AddCheck(Junction *j, int32_t id, const char16_t *name, const char16_t *notes,
                                     const std::vector<std::vector<sPoint>> &splays = {},
                                     const std::vector<std::vector<sPoint>> &areas = {}) {
    void *record = nullptr;
    EXPECT_EQ(NewVisibility(&record, STRUCTID_JunctionVisibility, nullptr, __FILE__, __LINE__), 1);
    auto *check = static_cast<MelbrinVisibility *>(record);
    check->ID = id;
    CopyTosChar(__FILE__, __LINE__, &check->Name, name);
    CopyTosChar(__FILE__, __LINE__, &check->Notes, notes);
    check->Flags = kVisibilityShownFlags;
    for (VisibilityLocation *l : {&check->Subject, &check->Object}) {
      l->Active = 1;
      l->GripSet = 1;
    }
    for (const auto &s : splays) AddToLList(PolylineRecord(s, false), &check->SplayLineList);
    for (const auto &a : areas) AddToLList(PolylineRecord(a, true), &check->VisibilityAreaList);
    AddToLList(check, &j->HostData.Visibility);
    return check;
  }

  // An intersection (1506), freed with the fixture.
  JunctionIntersection *NewIntersection() {
    auto *j = static_cast<JunctionIntersection *>(
        ALLOCATE_RECORD(STRUCTID_JunctionIntersection, int32_t(sizeof(JunctionIntersection))));
    j->Type = JUNCTION_Intersection;
    intersections_.push_back(j);
    return j;
  }

  // Draws the junction's checks into a fresh recording context.
  static std::vector<RecordedPrimitive> Draw(Junction *j) {
    RecordedPrimitives().clear();
    DoFuncData context{};
    context.Callback = &RecordPrimitive;
    EXPECT_EQ(DrawVisibility(j, &context), 1);
    for (sPLine &l : context.OutlineCache) EXPECT_EQ(l.GetFirstVertex(), nullptr) << "scratch left filled";
    EXPECT_EQ(context.FirstLine.GetFirstVertex(), nullptr);
    EXPECT_EQ(context.DrawObject, nullptr);
    return RecordedPrimitives();
  }

  static std::u16string Text(const sChar *s) { return std::u16string(sCharPtr(s)); }
  static std::vector<sPoint> Points(const sPLine &l) {
    std::vector<sPoint> out;
    for (const sPLineVertex *v = l.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
    return out;
  }

 private:
  DrawingSettings *settings_ = nullptr;
  std::vector<Junction *> styled_;
  std::vector<Junction *> intersections_;
};
