// The drawing model's records: a new drawing and its defaults, table constructors, lookups, copies
// within and across drawings, re-linking, and drops that leave no reference dangling.
#include "DrawingModelFixture.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_gengrip.h"

#include <functional>

namespace {

// Builds small drawings in memory and checks the pointers between their records: layers, line
// types, fonts and blocks sit in lists of the drawing, and entities point into those lists. A test
// usually takes a drawing from Drawing(), which registers it for TearDown, hangs named records and
// entities on it, runs a clone, reset or drop, and then compares pointers as well as values.
// Drawings that come from a clone call have to be pushed to drawings_ by the test itself.
// Constructors read the shared block and the drawing's Current attributes, so a test sets those
// before it makes the record that should pick them up.
class DrawingRecordsTest : public DrawingModelTest {};

TEST_F(DrawingRecordsTest, NewDrawingWithDefaultsHasItsTablesAndSettings) {
  struct Case {
    int32_t measurementSystem;
    uint32_t unitID;
    double unitFactor;
  };
  // The fixture starts with system 1, so the field is written again before each drawing: the units
  // are chosen while the drawing is constructed, and a later change would not show in
  // DrawingUnits.
  for (const Case &c : {Case{1, 12, 1000000.0}, Case{2, 21, 304800.0}}) {
    SCOPED_TRACE(c.measurementSystem);
    block()->MeasurementSystem = c.measurementSystem;
    DwgEntityDrawing *d = Drawing();
    ASSERT_NE(d, nullptr);
    // The drawing record is its own Entity.Drawing, so following that pointer from the drawing
    // itself ends at the same place as following it from one of its entities.
    EXPECT_EQ(d->Entity.Drawing, d);
    EXPECT_EQ(Names(d->Views, &DwgEntityView::ViewName), std::vector<std::u16string>{u"**WORLD**"});
    // The order matters: CONTINUOUS has to be first, because layer 0 and the current line type are
    // compared with LineTypes.Head further down.
    EXPECT_EQ(Names(d->LineTypes, &DwgLineType::LineTypeName),
              (std::vector<std::u16string>{u"CONTINUOUS", u"DIVIDE", u"DASHDOT", u"DOT", u"DASHED"}));
    // Both arrays run parallel to the name list above. A pattern length is the sum of the element
    // lengths without their signs, for example 0.25 + 0.125 = 0.375 for DASHED. These fractions
    // are exact in a float, so plain equality is enough.
    const float patterns[] = {0.0f, 0.625f, 0.5f, 0.125f, 0.375f};
    const uint32_t counts[] = {0, 6, 4, 2, 2};
    int i = 0;
    for (auto *lt = static_cast<DwgLineType *>(d->LineTypes.Head); lt; lt = NextRecord(lt), ++i) {
      EXPECT_EQ(lt->PatternLength, patterns[i]) << i;
      EXPECT_EQ(lt->NumElements, counts[i]) << i;
    }
    DwgLineType *dashed = FindDwgLineType(d, u"DASHED");
    // A positive element is a stroke and a negative one a gap, so DASHED is a quarter unit drawn
    // and an eighth left open.
    EXPECT_EQ(dashed->SubLength[0], 0.25f);
    EXPECT_EQ(dashed->SubLength[1], -0.125f);
    EXPECT_EQ(Name(dashed->Description), u"__ __ __ __ __ __ __ __");

    // This has to be an ASSERT, since the head of the list is read through right after it.
    ASSERT_EQ(CountLListElements(&d->Layers), 1);
    auto *zero = static_cast<DwgLayer *>(d->Layers.Head);
    EXPECT_EQ(Name(zero->LayerName), u"0");
    EXPECT_EQ(zero->RGB, 0xFFFFFFu);
    EXPECT_EQ(zero->Flags, 9u);
    EXPECT_EQ(zero->LineType, d->LineTypes.Head);
    EXPECT_EQ(d->Current.Layer, zero);
    EXPECT_EQ(d->Current.LineType, d->LineTypes.Head);
    ASSERT_EQ(CountLListElements(&d->Fonts), 1);
    EXPECT_EQ(d->CurrentFont, d->Fonts.Head);
    EXPECT_EQ(Name(d->CurrentFont->FontName), u"Arial");
    EXPECT_EQ(Name(d->CurrentFont->Font), u"Arial");

    EXPECT_EQ(d->UnitsPerDrawingUnit, 1.0);
    EXPECT_EQ(d->Current.RGB, 0xFFFFFFu);
    EXPECT_EQ(d->Current.ColourMode, 2);
    EXPECT_EQ(d->Current.LineTypeMode, 2);
    EXPECT_EQ(d->Current.LineWeightMode, 2);
    EXPECT_EQ(d->Current.LineTypeScale, 1.0f);
    EXPECT_EQ(d->LineTypeScaleFactor, 1.0f);
    EXPECT_EQ(d->PointSize, 0.25);
    EXPECT_EQ(d->PointSymbol, 35);
    EXPECT_EQ(d->LastTextHeight, 1.0);
    EXPECT_EQ(d->AllowSelectionOfImportedData, 1);
    EXPECT_EQ(d->AllowEditingOfImportedData, 0);
    EXPECT_EQ(d->DXFOutDecimalPlaces, 16);
    // Worked from the fixture's clock, 4 December 2017: 47 years after 1970 give 47 * 512 = 24064,
    // the month 12 * 32 = 384 and the day 4, together 24452.
    EXPECT_EQ(d->FileDate, (47u << 9) | (12u << 5) | 4u);
    // In a drawing without defaults the first new layer leaves this counter at 1. Here it is back
    // at 0 although layer 0 exists, so the first layer added later starts the pen cycle from its
    // beginning.
    EXPECT_EQ(d->NewLayerColourPen, 0) << "the defaults run after layer 0 was made";
    ASSERT_NE(d->DrawingUnits, nullptr);
    EXPECT_EQ(d->DrawingUnits->UnitID, c.unitID);
    EXPECT_EQ(d->DrawingUnits->Factor, c.unitFactor);
  }
}

TEST_F(DrawingRecordsTest, PlainDrawingHasNoTablesAndNewLayersCycleThePens) {
  DwgEntityDrawing *d = Drawing(0);
  for (const LinkedList *table : {&d->LineTypes, &d->Layers, &d->Fonts, &d->Views, &d->Blocks})
    EXPECT_EQ(table->Head, nullptr);
  EXPECT_EQ(d->Current.Layer, nullptr);
  // Sixteen layers are needed to see the wrap: the fifteenth takes pen 15 and the next one goes
  // back to 1, so pen 0 is never handed to a new layer.
  const int expectedPens[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
  for (int pen : expectedPens) {
    DwgLayer *layer = NewDwgLayer(d);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(d->NewLayerColourPen, pen);
    // The pen is only an index; the layer stores the colour looked up in the host's table, so the
    // two are compared through the same lookup.
    EXPECT_EQ(layer->RGB, HostColourTableEntry(uint8_t(pen))) << pen;
    EXPECT_EQ(layer->Flags, 9u);
    EXPECT_EQ(d->Layers.Tail, layer);
  }
  EXPECT_EQ(HostColourTableEntry(1), 0x0000FFu) << "pen 1 is red in the low byte";
}

TEST_F(DrawingRecordsTest, NewEntitiesTakeTheCurrentAttributesAndTextDefaults) {
  DwgEntityDrawing *d = Drawing();
  // Zero is no usable height. NewDwgText replaces it with 1.0 and also writes that back to the
  // drawing, which is why both the drawing and the text are checked below. The angle has no such
  // rule and is taken as it is.
  d->LastTextHeight = 0.0;
  d->LastTextAngle = 0.5;
  DwgLayer *l = Layer(d, u"L");
  // The current attributes are copied when an entity is made, so they have to be set before
  // NewDwgText. Mode 0 makes the entity's own RGB count instead of that of its layer.
  d->Current.Layer = l;
  d->Current.RGB = 0x123456;
  d->Current.ColourMode = 0;
  DwgEntityText *text = NewDwgText(Model(d));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(d->LastTextHeight, 1.0);
  EXPECT_EQ(text->Height, 1.0);
  EXPECT_EQ(text->WidthFactor, 0.4);
  EXPECT_EQ(text->Angle, 0.5);
  EXPECT_EQ(text->Font, d->CurrentFont);
  EXPECT_EQ(text->Attribs.Layer, l);
  EXPECT_EQ(text->Attribs.RGB, 0x123456u);
  EXPECT_EQ(text->Attribs.ColourMode, 0);
  EXPECT_EQ(text->Entity.Parent, Model(d));
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model(d));
  EXPECT_EQ(insert->ScaleX, 1.0);
  EXPECT_EQ(insert->ScaleY, 1.0);
  EXPECT_EQ(insert->ScaleZ, 1.0);
  // The text and the insert, both made with the world view as parent; the hatch comes only after
  // this check.
  EXPECT_EQ(CountLListElements(&WorldViewPtr(d)->Entities), 2);
  // A container has no attributes; its children land in its own list.
  DwgEntityHatch *hatch = NewDwgHatch(Model(d));
  DwgEntityLine *child = NewDwgLine(&hatch->Entity);
  EXPECT_EQ(GetFirstSubDwgEntity(&hatch->Entity), &child->Entity);
  EXPECT_EQ(child->Entity.Drawing, d);
  EXPECT_EQ(DwgEntityAttribsOf(&hatch->Entity), nullptr);
  // A parent without an entity list keeps the entity in none.
  DwgEntityLine *loose = NewDwgLine(&child->Entity);
  EXPECT_EQ(RecordHeader(loose)->OwnerList, nullptr);
  // With no owner list, nothing that walks the drawing's lists can reach this line, so the test
  // has to drop it by hand.
  DropDwgEntity(&loose->Entity);
  // A null parent leaves no drawing to take attributes from, and the constructor answers with null
  // instead of a detached line.
  EXPECT_EQ(NewDwgLine(nullptr), nullptr);
}

TEST_F(DrawingRecordsTest, LookupsFoldCaseAndTakeTheFirstMatch) {
  DwgEntityDrawing *d = Drawing();
  DwgLayer *layer1 = Layer(d, u"Layer1");
  DwgLayer *dup = Layer(d, u"Dup");
  // Differs from the layer before it only in case, so both match "dup" and the lookup has to give
  // the one made first.
  Layer(d, u"DUP");
  // A capital sigma and an A with umlaut, looked up below in lower case: folding has to reach
  // beyond ASCII.
  DwgLayer *greek = Layer(d, u"\u03a3\u00c4");
  struct Case {
    const char16_t *name;
    DwgLayer *expected;
  };
  // "Layer" is only the beginning of "Layer1" and must find nothing, since whole names are
  // compared. A null name is a valid question with the answer null.
  for (const Case &c : {Case{u"LAYER1", layer1}, Case{u"layer1", layer1}, Case{u"dup", dup},
                        Case{u"\u03c3\u00e4", greek}, Case{u"Layer", nullptr}, Case{nullptr, nullptr}})
    EXPECT_EQ(FindDwgLayer(d, c.name), c.expected);
  DwgEntityBlock *b = Block(d, u"Door");
  EXPECT_EQ(FindDwgBlock(d, u"DOOR"), b);
  EXPECT_EQ(FindDwgFont(d, u"arial"), d->CurrentFont);
  EXPECT_EQ(FindDwgView(d, u"**world**"), WorldViewPtr(d));
  EXPECT_EQ(FindDwgLineType(d, u"dashdot"), FindDwgLineType(d, u"DASHDOT"));
  EXPECT_EQ(FindDwgLayer(nullptr, u"0"), nullptr);
  EXPECT_EQ(CountLListElements(&d->Views), 1) << "WorldViewPtr makes the world view once";
}

TEST_F(DrawingRecordsTest, ViewShowsItsBlocksEntitiesFirst) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityView *view = WorldViewPtr(d);
  DwgEntityLine *own = NewDwgLine(&view->Entity);
  DwgEntityBlock *b = Block(d, u"B");
  DwgEntityCircle *inBlock = NewDwgCircle(&b->Entity);
  EXPECT_EQ(GetViewFirstEntity(view), &own->Entity);
  // From here on the view's own line is no longer the first entity: the walk starts in the shown
  // block's list, although the line still sits in the view.
  view->ShownBlock = b;
  EXPECT_EQ(GetViewFirstEntity(view), &inBlock->Entity);
  EXPECT_EQ(GetFirstSubDwgEntity(&b->Entity), &inBlock->Entity);
  // A line has no entity list of its own, so asking for its first child gives null rather than an
  // error.
  EXPECT_EQ(GetFirstSubDwgEntity(&own->Entity), nullptr);
  EXPECT_EQ(GetViewFirstEntity(nullptr), nullptr);
}

// A text copied into another drawing finds its font by counterpart, then by name, else keeps the
// target's current font.
TEST_F(DrawingRecordsTest, TextCopiedAcrossDrawingsResolvesItsFont) {
  // One case for each way the font can be found, each with a fresh source and target so that no
  // font or link is left over from the case before.
  enum Target { Lacking, Named, Counterpart };
  for (Target t : {Lacking, Named, Counterpart}) {
    SCOPED_TRACE(int(t));
    DwgEntityDrawing *source = Drawing();
    DwgEntityFont *romans = Font(source, u"Romans");
    DwgEntityText *text = NewDwgText(Model(source));
    text->Font = romans;
    CopyTosChar(SCHAR_TAG, &text->Text, u"Gate 4");
    text->Height = 2.5;

    DwgEntityDrawing *target = Drawing();
    DwgEntityFont *expected = target->CurrentFont;
    // The spelling differs in case from the source's "Romans", so this case also needs the lookup
    // by name to fold case.
    if (t == Named) expected = Font(target, u"ROMANS");
    if (t == Counterpart) {
      // The name is deliberately unlike "Romans": only the counterpart link can lead here, so a
      // copy that went by name would end at the current font and fail.
      expected = Font(target, u"Other");
      romans->Table.Counterpart = &expected->Entity;
    }
    // The clone comes back as a pointer to its Entity part. The cast to the full type relies on
    // Entity being the first member of the record, as do the other casts of this kind below.
    auto *copy = reinterpret_cast<DwgEntityText *>(CloneDrawingEntity(target, Model(target), &text->Entity, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Font, expected);
    EXPECT_EQ(Name(copy->Text), u"Gate 4");
    // If both texts shared one string, dropping the two drawings would free it twice.
    EXPECT_NE(copy->Text, text->Text) << "the copy owns its text";
    EXPECT_EQ(copy->Height, 2.5);
    EXPECT_EQ(copy->Entity.Drawing, target);
  }
}

TEST_F(DrawingRecordsTest, MissingLineTypeIsNullUntilReset) {
  DwgEntityDrawing *source = Drawing();
  // A line type under a name that the target's defaults do not contain, so neither a name match
  // nor a counterpart can resolve it.
  DwgLineType *fancy = NewDwgLineType(source);
  CopyTosChar(SCHAR_TAG, &fancy->LineTypeName, u"FANCY");
  DwgLayer *onlyHere = Layer(source, u"OnlyHere");
  DwgEntityLine *line = NewDwgLine(Model(source));
  line->Attribs.LineType = fancy;
  line->Attribs.Layer = onlyHere;
  line->EndPt = {3, 4, 0};

  DwgEntityDrawing *target = Drawing();
  auto *copy = reinterpret_cast<DwgEntityLine *>(CloneDrawingEntity(target, Model(target), &line->Entity, 0));
  ASSERT_NE(copy, nullptr);
  // Line type and layer are treated differently when the target lacks them: the line type stays
  // null as a visible gap, while the layer falls back at once.
  EXPECT_EQ(copy->Attribs.LineType, nullptr);
  EXPECT_EQ(copy->Attribs.Layer, target->Current.Layer) << "a missing layer keeps the target's";
  EXPECT_EQ(copy->EndPt.y, 4.0);
  // The reset fills the gap with the target's current line type, which is CONTINUOUS in a drawing
  // with defaults.
  ASSERT_EQ(ResetDWGAttribPointers(target), 1);
  EXPECT_EQ(copy->Attribs.LineType, target->Current.LineType);
  EXPECT_EQ(Name(copy->Attribs.LineType->LineTypeName), u"CONTINUOUS");
}

TEST_F(DrawingRecordsTest, ResetRefillsCurrentRecordsAndResolvesInserts) {
  // A plain drawing has no layer, line type or font yet, so the reset has to make the current
  // records before it can link anything to them.
  DwgEntityDrawing *d = Drawing(0);
  DwgEntityBlock *a = Block(d, u"A");
  a->Table.LoadedID = 1;
  DwgEntityBlock *b = Block(d, u"B");
  b->Table.LoadedID = 3;
  DwgEntityView *view = WorldViewPtr(d);
  struct Case {
    uint16_t loadedBlockID;
    const char16_t *name;
    DwgEntityBlock *expected;
  };
  // A loaded number wins over the name: {3, "A"} gives B. With number 0 the name decides, folding
  // case, so "b" gives B. A number that matches no block is not helped by the name, so {7, "A"}
  // stays null although A exists.
  const Case cases[] = {{3, u"A", b}, {1, nullptr, a}, {0, u"b", b}, {7, u"A", nullptr}, {0, u"Z", nullptr}};
  std::vector<DwgEntityBlockInsert *> inserts;
  for (const Case &c : cases) {
    DwgEntityBlockInsert *insert = NewDwgBlockInsert(&view->Entity);
    insert->LoadedBlockID = c.loadedBlockID;
    CopyTosChar(SCHAR_TAG, &insert->BlockName, c.name);
    inserts.push_back(insert);
  }
  // Made before the reset and inside a block, so it shows that entities of blocks are linked too,
  // not only those of views.
  DwgEntityText *text = NewDwgText(&a->Entity);
  DwgLayer *bare = NewDwgLayer(d);
  ASSERT_EQ(ResetDWGAttribPointers(d), 1);
  ASSERT_NE(d->Current.LineType, nullptr);
  EXPECT_EQ(Name(d->Current.LineType->LineTypeName), u"CONTINUOUS");
  EXPECT_EQ(Name(d->Current.Layer->LayerName), u"0");
  EXPECT_EQ(Name(d->CurrentFont->FontName), u"Arial");
  EXPECT_EQ(bare->LineType, d->Current.LineType);
  EXPECT_EQ(text->Font, d->CurrentFont);
  EXPECT_EQ(text->Attribs.Layer, d->Current.Layer);
  for (size_t i = 0; i < inserts.size(); ++i) {
    EXPECT_EQ(inserts[i]->Block, cases[i].expected) << i;
    // The loaded number is used up by the reset and set to 0 even where no block was found, so a
    // second reset would go by the name alone.
    EXPECT_EQ(inserts[i]->LoadedBlockID, 0) << i;
    EXPECT_EQ(inserts[i]->Attribs.LineType, d->Current.LineType) << i;
  }
}

// Every reference of every record of the drawing, read through (so a freed record would be touched).
int CountLiveReferences(DwgEntityDrawing *d) {
  int count = 0;
  // Null references are passed over. For the others the record's header is read, and that read is
  // the point: a checked heap reports it if the record has been freed.
  auto touch = [&count](const void *record) {
    if (record) count += RecordHeader(record)->StructID != 0;
  };
  // A std::function and not an auto lambda, because the walk has to call itself by name for the
  // entity lists inside views, blocks and containers.
  std::function<void(LinkedList &)> walk = [&](LinkedList &list) {
    for (auto *e = static_cast<DwgEntity *>(list.Head); e; e = NextRecord(e)) {
      // Containers such as hatches have no attributes and give null here; their children are
      // reached through the switch below.
      if (DwgEntityAttribs *a = DwgEntityAttribsOf(e)) {
        touch(a->Layer);
        touch(a->LineType);
      }
      switch (RecordHeader(e)->StructID) {
        case STRUCTID_DwgEntityBlockInsert: touch(reinterpret_cast<DwgEntityBlockInsert *>(e)->Block); break;
        case STRUCTID_DwgEntityText: touch(reinterpret_cast<DwgEntityText *>(e)->Font); break;
        case STRUCTID_DwgLayer: touch(reinterpret_cast<DwgLayer *>(e)->LineType); break;
        case STRUCTID_DwgEntityView:
          touch(reinterpret_cast<DwgEntityView *>(e)->ShownBlock);
          walk(reinterpret_cast<DwgEntityView *>(e)->Entities);
          break;
        case STRUCTID_DwgEntityBlock: walk(reinterpret_cast<DwgEntityBlock *>(e)->Entities); break;
        // Hatch and proxy are both read as DwgEntityContainer, so one case serves for the entity
        // lists of the two kinds.
        case STRUCTID_DwgEntityHatch:
        case STRUCTID_DwgEntityProxy: walk(reinterpret_cast<DwgEntityContainer *>(e)->Entities); break;
        default: break;
      }
    }
  };
  // The undo list is walked as well, because deleted entities keep pointing at layers and line
  // types. The current records belong to the drawing itself and are touched separately.
  for (LinkedList *list : {&d->Layers, &d->LineTypes, &d->Views, &d->Blocks, &d->UndoList}) walk(*list);
  touch(d->Current.Layer);
  touch(d->Current.LineType);
  touch(d->CurrentFont);
  return count;
}

TEST_F(DrawingRecordsTest, DroppingUsedTableRecordsClearsEveryReference) {
  DwgEntityDrawing *d = Drawing();
  DwgLayer *l = Layer(d, u"L");
  DwgLineType *dashed = FindDwgLineType(d, u"DASHED");
  l->LineType = dashed;
  DwgEntityFont *f = Font(d, u"F");
  DwgEntityBlock *b = Block(d, u"B");
  DwgEntityLine *inBlock = NewDwgLine(&b->Entity);
  inBlock->Attribs.Layer = l;
  inBlock->Attribs.LineType = dashed;
  DwgEntityView *view = WorldViewPtr(d);
  DwgEntityView *paper = NewDwgView(d);
  paper->ShownBlock = b;
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(&view->Entity);
  insert->Block = b;
  insert->Attribs.Layer = l;
  DwgEntityHatch *hatch = NewDwgHatch(&view->Entity);
  DwgEntityText *inHatch = NewDwgText(&hatch->Entity);
  inHatch->Font = f;
  inHatch->Attribs.Layer = l;
  DwgEntityLine *deleted = NewDwgLine(&view->Entity);
  deleted->Attribs.LineType = dashed;
  AddToLList(deleted, &d->UndoList);  // a deleted line kept for undo still refers to its line type
  d->Current.Layer = l;
  d->Current.LineType = dashed;
  d->CurrentFont = f;

  // The block goes first, so its line is not looked at again afterwards. The layer is dropped
  // while it still refers to DASHED, which is dropped next.
  for (DwgEntity *record : {&b->Entity, &l->Entity, &dashed->Entity, &f->Entity}) EXPECT_EQ(DropDwgEntity(record), 1);
  EXPECT_EQ(insert->Block, nullptr);
  EXPECT_EQ(insert->LoadedBlockID, 0);
  EXPECT_EQ(insert->Attribs.Layer, nullptr);
  EXPECT_EQ(paper->ShownBlock, nullptr);
  EXPECT_EQ(inHatch->Font, nullptr);
  EXPECT_EQ(inHatch->Attribs.Layer, nullptr);
  EXPECT_EQ(deleted->Attribs.LineType, nullptr);
  EXPECT_EQ(d->Current.Layer, nullptr);
  EXPECT_EQ(d->Current.LineType, nullptr);
  EXPECT_EQ(d->CurrentFont, nullptr);
  // Layer 0 still points to CONTINUOUS, so a correct drawing has at least one live reference; the
  // walk itself checks that the others are null or readable.
  EXPECT_GT(CountLiveReferences(d), 0);
  EXPECT_EQ(FindDwgLineType(d, u"DASHED"), nullptr);
  // Refilled with the current records again.
  ResetDWGAttribPointers(d);
  EXPECT_EQ(Name(insert->Attribs.Layer->LayerName), u"0");
  EXPECT_EQ(inHatch->Font, nullptr) << "children of containers are not re-linked";
  // The count is not needed here. The call reads through the references once more, now that the
  // reset has filled them.
  CountLiveReferences(d);
}

TEST_F(DrawingRecordsTest, CloneDwgDrawingCopiesSettingsButNoTable) {
  DwgEntityDrawing *source = Drawing();
  source->PointSize = 2.5;
  source->DXFFormat = 2;
  source->LastTextHeight = 3.0;
  source->Current.RGB = 0x0000FF;
  // Gives the source's world view some content, so that an empty Views list in the copy means
  // something.
  NewDwgLine(Model(source));
  DwgEntityDrawing *copy = CloneDwgDrawing(source);
  // Registered before the checks, so that TearDown drops the copy even when an ASSERT leaves the
  // test early.
  drawings_.push_back(copy);
  ASSERT_NE(copy, nullptr);
  for (const LinkedList *table :
       {&copy->LineTypes, &copy->Layers, &copy->Fonts, &copy->Views, &copy->Blocks, &copy->ProxyBlocks})
    EXPECT_EQ(table->Head, nullptr);
  EXPECT_EQ(copy->Current.Layer, nullptr);
  EXPECT_EQ(copy->Current.LineType, nullptr);
  EXPECT_EQ(copy->CurrentFont, nullptr);
  EXPECT_EQ(copy->PointSize, 2.5);
  EXPECT_EQ(copy->DXFFormat, 2);
  EXPECT_EQ(copy->LastTextHeight, 3.0);
  EXPECT_EQ(copy->Current.RGB, 0x0000FFu);
  // The self reference has to be rewritten; copied as it stands, it would lead from the new
  // drawing back to the source.
  EXPECT_EQ(copy->Entity.Drawing, copy);
  // Inside a deep copy (undo) the references stay as they are.
  auto *kept = reinterpret_cast<DwgEntityDrawing *>(CloneDrawingEntity(source, nullptr, &source->Entity, 0));
  drawings_.push_back(kept);
  EXPECT_EQ(kept->Current.Layer, source->Current.Layer);
  EXPECT_EQ(kept->CurrentFont, source->CurrentFont);
  // No source: a drawing with defaults.
  DwgEntityDrawing *fresh = CloneDwgDrawing(nullptr);
  drawings_.push_back(fresh);
  // The five built-in line types stand for the full set of defaults here.
  EXPECT_EQ(CountLListElements(&fresh->LineTypes), 5);
}

TEST_F(DrawingRecordsTest, DeepCopyByKind) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityView *view = WorldViewPtr(d);
  DwgEntityProxy *proxy = NewDwgProxy(&view->Entity);
  proxy->ImportedData = 1;
  NewDwgCircle(&proxy->Entity)->Radius = 2.0;
  DwgEntityPLine *pline = NewDwgPLine(&proxy->Entity);
  // The fourth argument ends up as the vertex's Bulge, which is read back as 0.5 from the copy
  // below.
  pline->PLine.Add(0, 0, 0, 0.5, 0, nullptr);
  pline->PLine.Add(10, 0, 0, 0, 0, nullptr);
  pline->Attribs.ImportedData = 1;

  struct Case {
    int32_t flag;
    uint16_t imported;
  };
  // The flag decides about the imported mark: 0 clears it in the copy, 1 keeps it. It has to reach
  // the children too, so the polyline inside the proxy is checked as well as the proxy.
  for (const Case &c : {Case{0, 0}, Case{1, 1}}) {
    auto *copy = reinterpret_cast<DwgEntityProxy *>(CloneDrawingEntity(d, &view->Entity, &proxy->Entity, c.flag));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ImportedData, c.imported);
    ASSERT_EQ(CountLListElements(&copy->Entities), 2);
    auto *circle = static_cast<DwgEntityCircle *>(copy->Entities.Head);
    EXPECT_EQ(circle->Radius, 2.0);
    // Cast to DwgEntity first, because NextRecord gives back the type it is handed and the next
    // record is a polyline, not a circle.
    auto *copiedPLine = NextRecord(reinterpret_cast<DwgEntity *>(circle));
    auto *p = reinterpret_cast<DwgEntityPLine *>(copiedPLine);
    ASSERT_EQ(p->PLine.Vertexes(), 2);
    // The vertices have to be new ones; the polylines are dropped separately and each frees its
    // own.
    EXPECT_NE(p->PLine.GetFirstVertex(), pline->PLine.GetFirstVertex());
    EXPECT_EQ(p->PLine.GetFirstVertex()->Bulge, 0.5);
    EXPECT_EQ(p->Attribs.ImportedData, c.imported);
  }
  // Plain geometry is copied field for field.
  DwgEntityArc *arc = NewDwgArc(&view->Entity);
  *arc = DwgEntityArc{arc->Entity, arc->Attribs, {1, 2, 3}, 4.0, 0.5, 1.5};
  auto *arcCopy = reinterpret_cast<DwgEntityArc *>(CloneDrawingEntity(d, &view->Entity, &arc->Entity, 0));
  EXPECT_EQ(arcCopy->Center.z, 3.0);
  EXPECT_EQ(arcCopy->Radius, 4.0);
  EXPECT_EQ(arcCopy->EndAngle, 1.5);
  DwgEntityEllipse *ellipse = NewDwgEllipse(&view->Entity);
  ellipse->MajorAxisEndPt = {5, 0, 0};
  ellipse->MinorToMajorAxisRatio = 0.5;
  ellipse->EndAngle = 2.0;
  auto *ellipseCopy =
      reinterpret_cast<DwgEntityEllipse *>(CloneDrawingEntity(d, &view->Entity, &ellipse->Entity, 0));
  EXPECT_EQ(ellipseCopy->MajorAxisEndPt.x, 5.0);
  EXPECT_EQ(ellipseCopy->MinorToMajorAxisRatio, 0.5);
  EXPECT_EQ(ellipseCopy->EndAngle, 2.0);
  // An entity taken out of its list goes back to the end of its parent's.
  RemoveFromList(arc);
  // Taking the arc out of its list leaves its parent pointer in place, and that pointer is what
  // finds the list again. The arc returns to the tail, not to its former position.
  AddDwgEntityToParent(&arc->Entity);
  EXPECT_EQ(view->Entities.Tail, arc);
  // A view insert and an external kind without Clone make nothing.
  auto *viewInsert = static_cast<DwgEntity *>(
      ALLOCATE_RECORD(STRUCTID_DwgEntityViewInsert, int32_t(sizeof(DwgEntityViewInsert))));
  EXPECT_EQ(CloneDrawingEntity(d, &view->Entity, viewInsert, 0), nullptr);
  // This record was allocated directly and never put into a list, so no drawing would free it.
  ReleaseMemory(viewInsert, __FILE__, __LINE__);
  DwgExternalEntity *external = NewDwgExternalEntity(&view->Entity, 900);
  EXPECT_EQ(CloneDrawingEntity(d, &view->Entity, &external->Entity, 0), nullptr);
  // Without a target drawing nothing is made, even for a kind that was cloned successfully above.
  EXPECT_EQ(CloneDrawingEntity(nullptr, nullptr, &proxy->Entity, 0), nullptr);
  // A view copy keeps its plot texts, the zoom history up to the current entry and the shown block.
  DwgEntityView *named = NewDwgView(d);
  CopyTosChar(SCHAR_TAG, &named->ViewName, u"Plan");
  CopyTosChar(SCHAR_TAG, &named->PlotSettings.Notes, u"Draft");
  // Three entries exist and the current one is number 1, so entries 0 and 1 are copied and entry
  // 2, with its height of 80, is left at zero in the copy.
  named->ZoomHistoryCount = 3;
  named->ZoomHistoryPosition = 1;
  named->ZoomHistory[1].ViewHeight = 40.0;
  named->ZoomHistory[2].ViewHeight = 80.0;
  named->ShownBlock = Block(d, u"Sheet");
  auto *viewCopy = reinterpret_cast<DwgEntityView *>(CloneDrawingEntity(d, nullptr, &named->Entity, 0));
  ASSERT_NE(viewCopy, nullptr);
  EXPECT_EQ(Name(viewCopy->ViewName), u"Plan");
  EXPECT_EQ(Name(viewCopy->PlotSettings.Notes), u"Draft");
  // The test sets no date; -2 is the choice that GetDwgDateString labels as the file's date.
  EXPECT_EQ(viewCopy->PlotSettings.Date, -2);
  EXPECT_EQ(viewCopy->ZoomHistory[1].ViewHeight, 40.0);
  EXPECT_EQ(viewCopy->ZoomHistory[2].ViewHeight, 0.0);
  // The shown block is a reference within the same drawing, so the copy shares it instead of
  // getting a block of its own.
  EXPECT_EQ(viewCopy->ShownBlock, named->ShownBlock);
  // No parent was given, so the copied view goes to the end of the drawing's table of views.
  EXPECT_EQ(d->Views.Tail, viewCopy);
}

TEST_F(DrawingRecordsTest, DropDwgDrawingFreesEverythingAndReleasesItsSettingsOnce) {
  // Made directly and not through Drawing(), because this test drops it itself and TearDown must
  // not drop it again.
  DwgEntityDrawing *d = NewDwgDrawing(1);
  DwgEntityView *view = WorldViewPtr(d);
  // Grips and plot texts of a view, a container, an undo record: all go with the drawing.
  auto *grip = static_cast<DwgEntityGrip *>(ALLOCATE_RECORD(STRUCTID_DwgEntityGrip, int32_t(sizeof(DwgEntityGrip))));
  CopyTosChar(SCHAR_TAG, &grip->Tooltip, u"Move");
  AddToLList(grip, &view->Grips.Grips);
  CopyTosChar(SCHAR_TAG, &view->PlotSettings.TitleLine1, u"Title");
  NewDwgText(&NewDwgHatch(&view->Entity)->Entity);
  DwgEntityLine *deleted = NewDwgLine(&view->Entity);
  AddToLList(deleted, &d->UndoList);
  DwgEntityProxyBlock *opaque = NewDwgProxyBlock(d, 40);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->ByteCount, 40u);
  DwgProxyBlockData(opaque)[39] = 0xAB;  // room for every byte
  // With the record in front of the bytes this size no longer fits in 32 bits, so the constructor
  // has to refuse it instead of allocating a wrapped, much too small record.
  EXPECT_EQ(NewDwgProxyBlock(d, 0xFFFFFFFFu), nullptr);

  auto *settings =
      static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
  settings->DwgDatabase = d;
  settings->ParentDwgDatabase = d;
  // The drop must give back exactly one reference, taking 2 to 1. At 1 the settings stay
  // allocated, so they can still be read afterwards.
  settings->UsedCounter = 2;
  AddToLList(settings, &block()->DrawingSettingsList);
  d->Settings = settings;  // one of the two references is the drawing's

  ASSERT_EQ(DropDwgDrawing(&d), 1);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(settings->UsedCounter, 1);
  // The first call set the pointer to null, so this one finds nothing to drop and still reports
  // success.
  EXPECT_EQ(DropDwgDrawing(&d), 1);
  EXPECT_EQ(DropDwgDrawing(nullptr), 1);
  // Unlinked before it is freed, because the shared block's list would otherwise keep a pointer to
  // released memory.
  RemoveFromList(settings);
  ReleaseMemory(settings, __FILE__, __LINE__);
}

TEST_F(DrawingRecordsTest, ReleasingAGripListFreesTooltipsAndMarksItChanged) {
  // The list lives on the stack: the release frees the grips and their tooltips but not the list,
  // whose fields are read afterwards.
  DwgEntityGripList list{};
  for (const char16_t *tip : {u"A", u"B"}) {
    auto *grip = static_cast<DwgEntityGrip *>(ALLOCATE_RECORD(STRUCTID_DwgEntityGrip, int32_t(sizeof(DwgEntityGrip))));
    CopyTosChar(SCHAR_TAG, &grip->Tooltip, tip);
    AddToLList(grip, &list.Grips);
  }
  EXPECT_EQ(ReleaseDwgEntityGripList(&list), 1);
  EXPECT_EQ(list.Grips.Head, nullptr);
  EXPECT_EQ(list.Grips.Tail, nullptr);
  EXPECT_EQ(list.Changed, 1);
  EXPECT_EQ(ReleaseDwgEntityGripList(nullptr), 1);
}

}  // namespace
