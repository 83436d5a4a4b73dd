// A recording external kind (entity type 900, record struct id 203, named by text 10529) whose walkers
// draw five fixed primitives, moved by the record's offset: an arc of radius 1 about the origin from 0
// to pi/2; an arc segment of radius 1 about (20, 0) from 0 to pi with corners (21, -1) and (19, -1); a
// circle of radius 2 about (10, 0); the text "HELLO" at (0, 5), 2 high and 10 wide; the open polyline
// (0, -3), (4, -3), (4, -1). Every primitive is drawn on layer "FAKE-LAYER" with line type DASHED, colour
// 0x0000FF by layer, line type by layer and line-type scale 2.
#pragma once
#include "DrawingModelFixture.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_REPORTS.h"
#include "general/GEN_MATRIX.h"
#include "platform/win/WinString.h"

#include <memory>
#include <utility>
#include <vector>

struct FakeRecord {
  StructHeader Header;  // struct id 203
  sPoint Offset;
};

struct FakeKind {
  static constexpr uint16_t kEntityType = 900;
  static constexpr int16_t kRecordID = 203;

  struct Log {
    std::vector<int32_t> cloneFlags;
    std::vector<std::pair<void *, int32_t>> notifications;
    int32_t transforms = 0;
    int32_t lists = 0;
    bool withClone = true;
  };
  static Log &log() {
    static Log l;
    return l;
  }

  // Registers the kind (Clone left out when withClone is false).
  static void Register(bool withClone = true) {
    log() = Log{};
    log().withClone = withClone;
    DwgExternalEntityFunctions k{};
    k.EntityType = kEntityType;
    k.DataStructID = uint32_t(kRecordID);
    k.TypeNameTextID = 10529;
    k.Drop = &Drop;
    if (withClone) k.Clone = &Clone;
    k.DrawExtents = &DrawExtents;
    k.DrawWithParent = &DrawWithParent;
    k.Explode = &Explode;
    k.List = &List;
    k.NotifyChange = &NotifyChange;
    k.Transform = &Transform;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&k, __FILE__, __LINE__), 1);
  }

  static FakeRecord *NewRecord(sPoint offset) {
    auto *r = static_cast<FakeRecord *>(AllocateMemory(kRecordID, int32_t(sizeof(FakeRecord)), __FILE__, __LINE__));
    r->Offset = offset;
    return r;
  }
  static DwgExternalEntity *Make(DwgEntity *parent, sPoint offset) {
    DwgExternalEntity *e = NewDwgExternalEntity(parent, kEntityType);
    e->MelbrinCadEntity = NewRecord(offset);
    return e;
  }
  static FakeRecord *RecordOf(DwgEntity *e) {
    return static_cast<FakeRecord *>(reinterpret_cast<DwgExternalEntity *>(e)->MelbrinCadEntity);
  }

  static int32_t Drop(DwgExternalEntity *e) {
    ReleaseMemory(e->MelbrinCadEntity, __FILE__, __LINE__);
    e->MelbrinCadEntity = nullptr;
    return 1;
  }
  static int32_t Clone(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag) {
    log().cloneFlags.push_back(flag);
    target->MelbrinCadEntity = NewRecord(static_cast<FakeRecord *>(source->MelbrinCadEntity)->Offset);
    return 1;
  }
  static int32_t List(void *) {
    ++log().lists;
    return RecordedHostText::Display(u"fake kind lines");
  }
  static int32_t NotifyChange(void *record, int32_t action) {
    log().notifications.emplace_back(record, action);
    return 1;
  }
  static int32_t Transform(void *record, sMatrix *matrix) {
    ++log().transforms;
    MatrixTransformPt(matrix, &static_cast<FakeRecord *>(record)->Offset);
    return 1;
  }

  static int32_t DrawExtents(DwgExternalEntity *e, double *minX, double *minY, double *maxX, double *maxY,
                             DoFuncCallback callback) {
    DwgExtentsContext box{e->Entity.Drawing, minX, minY, maxX, maxY};
    auto c = std::make_unique<DoFuncData>();
    c->CallbackData = &box;
    return Walk(e, c.get(), callback);
  }
  static int32_t DrawWithParent(DwgExternalEntity *e, DoFuncCallback callback) {
    auto c = std::make_unique<DoFuncData>();
    c->SecondCallbackData = e->Entity.Parent;
    return Walk(e, c.get(), callback);
  }
  static int32_t Explode(DwgExternalEntity *e, uint32_t value, DwgEntity *parent, DoFuncCallback callback) {
    auto c = std::make_unique<DoFuncData>();
    c->ExplodeMode = 1;
    c->Mode = value;
    c->SecondCallbackData = parent;
    return Walk(e, c.get(), callback);
  }

  static int32_t LayerName(DoFuncData *, char16_t *name, int32_t chars) {
    WStrCpy(name, size_t(chars), u"FAKE-LAYER");
    return 1;
  }

  // Draws the five primitives through the callback; 0 once the context is stopped.
  static int32_t Walk(DwgExternalEntity *e, DoFuncData *c, DoFuncCallback callback) {
    static LineTypeDetails dashed = [] {
      LineTypeDetails d{};
      WStrCpy(d.Name, kLineTypeNameChars, u"DASHED");
      return d;
    }();
    EntityAttribDetails attributes{};
    attributes.AttribFlags = 2 | 32;
    attributes.Colour = 0x0000FF;
    attributes.LineType = &dashed;
    attributes.LineTypeScale = 2000;
    const sPoint o = static_cast<FakeRecord *>(e->MelbrinCadEntity)->Offset;
    auto at = [&o](double x, double y) { return sPoint{o.x + x, o.y + y, 0.0}; };
    c->Callback = callback;
    c->CurrentEntity = &e->Entity;
    c->Attributes = &attributes;
    c->LayerName = &LayerName;
    sPLine line;
    for (sPoint p : {at(0, -3), at(4, -3), at(4, -1)}) line.Add(&p, 0.0, 0, 0, nullptr);
    int32_t result = 1;
    for (int32_t step = 0; step < 5 && result; ++step) {
      if (c->Aborted) {
        result = 0;
        break;
      }
      switch (step) {
        case 0:
          c->Kind = DOFUNC_Arc;
          c->ArcCentre = at(0, 0);
          c->ArcRadius = 1.0;
          c->ArcStartAngle = 0.0;
          c->ArcEndAngle = GEN_HALF_PI;
          break;
        case 1:
          c->Kind = DOFUNC_ArcSegment;
          c->SegmentCentre = at(20, 0);
          c->SegmentRadius = 1.0;
          c->SegmentStartAngle = 0.0;
          c->SegmentEndAngle = GEN_PI;
          c->SegmentCorner1 = at(21, -1);
          c->SegmentCorner2 = at(19, -1);
          break;
        case 2:
          c->Kind = DOFUNC_Circle;
          c->CircleCentre = at(10, 0);
          c->CircleRadius = 2.0;
          break;
        case 3:
          c->Kind = DOFUNC_Text;
          c->TextPosition = at(0, 5);
          c->TextHeight = 2.0;
          c->TextWidth = 10.0;
          c->Text = u"HELLO";
          break;
        default:
          c->Kind = DOFUNC_Polyline;
          c->Polyline = &line;
          c->Closed = 0;
          break;
      }
      result = c->Callback(c);
    }
    DropsPLineVertexList(&line);
    return result;
  }
};
