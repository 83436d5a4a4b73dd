// Dates, built-in line types, used-marking, colour and line-type resolution through inserts, named host
// objects and printer scales of the drawing model.
#include "DrawingModelFixture.h"

namespace {

// Checks the services that answer questions about a drawing: what a packed date says, which
// records are in use, and in which colour, line type and weight an entity appears. Used-marking
// starts at the views' entities and the current records, follows their references and leaves its
// result in each record's UsedFlag, so old flags have to be reset between runs. Colour resolution
// starts at an entity and the insert around it, moves outwards through OuterInsert and writes to
// optional output pointers. Date tests depend on the clock that the fixture sets.
class DwgServicesTest : public DrawingModelTest {};

TEST_F(DwgServicesTest, DatesPackAndSplit) {
  struct Case {
    int32_t year, month, day;
    uint32_t packed;
  };
  // (year - 1970) << 9 | month << 5 | day, worked by hand.
  for (const Case &c : {Case{2017, 12, 4, 24452}, Case{1970, 1, 1, 33}, Case{2026, 2, 28, 28764},
                        Case{1970, 0, 0, 0}}) {
    EXPECT_EQ(MergeDwgDate(c.year, c.month, c.day), c.packed) << c.year;
    // Month and day start at -1 because 0 is an expected result; starting at 0 would hide an
    // output that was never written.
    int32_t y = 0, m = -1, d = -1;
    EXPECT_EQ(SplitDwgDate(int32_t(c.packed), &y, &m, &d), 1);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
  SetClock(2026, 2, 28);
  EXPECT_EQ(GetTodaysDwgDate(), 28764u);
  // Each output may be left out, even all three at once.
  EXPECT_EQ(SplitDwgDate(24452, nullptr, nullptr, nullptr), 1);
}

TEST_F(DwgServicesTest, DateLabelsFollowTheDateChoice) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityPlotSettings &settings = WorldViewPtr(d)->PlotSettings;
  struct Case {
    int32_t date, withLabel;
    const char16_t *text;
  };
  // Zero and the two negative values are choices, not dates; a packed date such as 24452 counts as
  // the user's own. Without the label the choice for today gives an empty text.
  for (const Case &c : {Case{0, 1, u"{Blank}"}, Case{-1, 1, u"{Today}"}, Case{-2, 1, u"{File}"},
                        Case{24452, 1, u"{User} "}, Case{-1, 0, u""}}) {
    settings.Date = c.date;
    // Filled beforehand so that the empty result in the last case proves the buffer was written
    // and not just left alone.
    char16_t text[kDwgDateStringChars] = u"junk";
    EXPECT_EQ(GetDwgDateString(d, &settings, c.withLabel, text), text);
    EXPECT_EQ(std::u16string(text), c.text) << c.date;
  }
}

TEST_F(DwgServicesTest, StandardLineTypesAreMadeOnDemand) {
  DwgEntityDrawing *d = Drawing(0);
  DwgLineType *dashed = GetStandardDwgLineType(d, u"dashed");
  ASSERT_NE(dashed, nullptr);
  // Asking for one built-in line type in an empty drawing also brings in CONTINUOUS, placed after
  // the one asked for.
  EXPECT_EQ(Names(d->LineTypes, &DwgLineType::LineTypeName),
            (std::vector<std::u16string>{u"DASHED", u"CONTINUOUS"}));
  EXPECT_EQ(dashed->NumElements, 2u);
  EXPECT_EQ(dashed->PatternLength, 0.375f);
  EXPECT_EQ(GetStandardDwgLineType(d, u"Dashed"), dashed);
  EXPECT_EQ(GetStandardDwgLineType(d, u"HIDDEN"), nullptr);
  EXPECT_EQ(GetStandardDwgLineType(d, nullptr), nullptr);
  EXPECT_EQ(CountLListElements(&d->LineTypes), 2) << "nothing added for a name not built in";

  DwgEntityDrawing *plain = Drawing(0);
  DwgLineType *dot = GetStandardDwgLineType(plain, u"DOT");
  EXPECT_EQ(dot->SubLength[0], 0.0f);
  EXPECT_EQ(dot->SubLength[1], -0.125f);
  DwgLineType *divide = GetStandardDwgLineType(plain, u"divide");
  // Signs separate strokes from gaps and 0 is a dot, so this is a dash followed by two dots.
  // Without signs the elements add up to the 0.625 pattern length of DIVIDE.
  const float divideElements[] = {0.25f, -0.125f, 0.0f, -0.125f, 0.0f, -0.125f};
  ASSERT_EQ(divide->NumElements, 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(divide->SubLength[i], divideElements[i]) << i;
  EXPECT_EQ(Name(divide->Description), u"____ . . ____ . . ____ ");
  // DOT, DIVIDE and the CONTINUOUS that came with the first request; the second request does not
  // add it again.
  EXPECT_EQ(CountLListElements(&plain->LineTypes), 3);
  // A drawing's own line type of a built-in name wins over the table.
  DwgEntityDrawing *own = Drawing(0);
  DwgLineType *mine = NewDwgLineType(own);
  CopyTosChar(SCHAR_TAG, &mine->LineTypeName, u"Dot");
  EXPECT_EQ(GetStandardDwgLineType(own, u"DOT"), mine);
  // The match was found in the drawing itself, so nothing was made, not even CONTINUOUS.
  EXPECT_EQ(CountLListElements(&own->LineTypes), 1);
}

TEST_F(DwgServicesTest, UsedMarkingFollowsTheViewsEntities) {
  struct Case {
    bool nonImported;
    bool zeroMarked;
  };
  // Besides the imported line, the two calls differ in layer 0, which only the non-imported
  // variant marks although no entity lies on it.
  for (const Case &c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.nonImported);
    DwgEntityDrawing *d = Drawing();
    DwgLayer *zero = FindDwgLayer(d, u"0");
    DwgLayer *l = Layer(d, u"L");
    DwgLayer *current = Layer(d, u"Current");
    DwgLayer *unused = Layer(d, u"Unused");
    // No entity uses this layer. It has to be marked all the same, because being current counts as
    // use.
    d->Current.Layer = current;
    DwgLineType *dashed = FindDwgLineType(d, u"DASHED");
    DwgLineType *continuous = FindDwgLineType(d, u"CONTINUOUS");
    DwgEntityLine *line = NewDwgLine(Model(d));
    line->Attribs.Layer = l;
    line->Attribs.LineType = dashed;
    DwgEntityLine *imported = NewDwgLine(Model(d));
    imported->Attribs.Layer = unused;
    imported->Attribs.ImportedData = 1;
    // Nothing inserts this block, so neither it nor the line inside it may be marked as used.
    DwgEntityBlock *b = Block(d, u"Unused block");
    NewDwgLine(&b->Entity);
    // Puts a value other than 0 and 1 into the flags. The marks expected below then prove that the
    // marking call resets old values before it starts.
    ClearUsedDwgEntityFlags(d, 5);

    if (c.nonImported) {
      ASSERT_EQ(IdentifyUsedNonImportedDwgEntities(d, 0), 1);
    } else {
      ASSERT_EQ(IdentifyUsedDwgEntities(d, 0), 1);
      // Without the non-imported filter the imported line and its layer count too; clear them to
      // compare the same expectations.
      EXPECT_EQ(imported->Entity.UsedFlag, 1);
      EXPECT_EQ(unused->Entity.UsedFlag, 1);
      imported->Entity.UsedFlag = unused->Entity.UsedFlag = 0;
    }
    // l's line type is CONTINUOUS, which is also the current line type.
    struct Mark {
      const DwgEntity *record;
      uint16_t used;
    };
    const Mark marks[] = {
        {&line->Entity, 1},      {&l->Entity, 1},          {&dashed->Entity, 1},
        {&continuous->Entity, 1}, {&current->Entity, 1},   {&d->CurrentFont->Entity, 1},
        {&zero->Entity, uint16_t(c.zeroMarked)},           {&imported->Entity, 0},
        {&unused->Entity, 0},    {&b->Entity, 0},          {&WorldViewPtr(d)->Entity, 0},
        {&FindDwgLineType(d, u"DOT")->Entity, 0},          {&FindDwgLineType(d, u"DIVIDE")->Entity, 0},
        {static_cast<DwgEntity *>(b->Entities.Head), 0},
    };
    for (size_t i = 0; i < std::size(marks); ++i) EXPECT_EQ(marks[i].record->UsedFlag, marks[i].used) << i;
    // A value marks everything with it.
    ASSERT_EQ(IdentifyUsedDwgEntities(d, 7), 1);
    EXPECT_EQ(unused->Entity.UsedFlag, 7);
    EXPECT_EQ(static_cast<DwgEntity *>(b->Entities.Head)->UsedFlag, 7);
  }
}

TEST_F(DwgServicesTest, UsedMarkingEntersBlocksOnceAndSkipsMissingReferences) {
  DwgEntityDrawing *d = Drawing();
  DwgEntityBlock *b = Block(d, u"B");
  DwgEntityFont *f = Font(d, u"F");
  DwgEntityText *text = NewDwgText(&b->Entity);
  text->Font = f;
  DwgEntityBlockInsert *nested = NewDwgBlockInsert(&b->Entity);
  nested->Block = b;  // a block inserting itself is entered once
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model(d));
  insert->Block = b;
  DwgEntityLine *bare = NewDwgLine(Model(d));
  // Missing references must not stop the marking: the line itself is still marked below.
  bare->Attribs.Layer = nullptr;
  bare->Attribs.LineType = nullptr;
  ASSERT_EQ(IdentifyUsedDwgEntities(d, 0), 1);
  EXPECT_EQ(b->Entity.UsedFlag, 1);
  EXPECT_EQ(text->Entity.UsedFlag, 1);
  EXPECT_EQ(f->Entity.UsedFlag, 1);
  EXPECT_EQ(bare->Entity.UsedFlag, 1);
  // Depth 0 marks the block but not its entities.
  ClearUsedDwgEntityFlags(d, 0);
  // The first argument is the depth. At 0 the insert's block is still reached, but the walk does
  // not go on into its entities, so the text stays at the 0 set just before.
  EXPECT_EQ(IdentifyUsedDwgEntity(0, &insert->Entity), 1);
  EXPECT_EQ(b->Entity.UsedFlag, 1);
  EXPECT_EQ(text->Entity.UsedFlag, 0);
  EXPECT_EQ(IdentifyUsedDwgEntity(3, nullptr), 1);
}

// An insert chain for the colour tests: the entity sits in a block inserted by inner, which sits in a
// block inserted by outer.
class ColourTest : public DwgServicesTest {
 protected:
  // The base SetUp has to come first: it sets up the shared block and joins the module to it, and
  // Drawing() needs both.
  void SetUp() override {
    DwgServicesTest::SetUp();
    d = Drawing();
    zero = FindDwgLayer(d, u"0");
    layerL = Layer(d, u"L");
    // Each layer, and each insert or entity in the tests, gets a colour of its own, so the value
    // that comes back tells which source was used.
    layerL->RGB = 0x00AA00;
    layerL->LineType = FindDwgLineType(d, u"DOT");
    layerL->LineWeight = 50;
    layerM = Layer(d, u"M");
    layerM->RGB = 0x0000BB;
    b = Block(d, u"B");
    entity = NewDwgLine(&b->Entity);
    // Both inserts lie directly in the world view and get no Block here. The chain consists of the
    // insert passed to the call and its OuterInsert, which the tests link themselves.
    inner = NewDwgBlockInsert(Model(d));
    outer = NewDwgBlockInsert(Model(d));
  }
  DwgEntityDrawing *d = nullptr;
  DwgLayer *zero = nullptr, *layerL = nullptr, *layerM = nullptr;
  DwgEntityBlock *b = nullptr;
  DwgEntityLine *entity = nullptr;
  DwgEntityBlockInsert *inner = nullptr, *outer = nullptr;
};

TEST_F(ColourTest, ColourResolvesThroughInsertsAndLayers) {
  struct Case {
    const char *what;
    // The modes work as follows: 0 uses the record's own value, 1 hands the question to the
    // surrounding insert, and 2 goes to the layer.
    uint16_t entityMode;
    DwgLayer *entityLayer;
    uint16_t innerMode;
    DwgLayer *innerLayer;
    bool withInsert;
    uint32_t expected;
  };
  const uint32_t own = 0x112233, innerRGB = 0x445566;
  // In the fifth case an entity by layer sits on layer 0 inside an insert with its own colour. It
  // takes the colour of the insert's layer, 0x00AA00, and not the insert's 0x445566. In the second
  // case there is no insert to ask, so by block falls back to the entity's own layer.
  const Case cases[] = {
      {"by block into an insert by layer", 1, nullptr, 2, layerL, true, 0x00AA00},
      {"by block without insert", 1, layerM, 0, nullptr, false, 0x0000BB},
      {"explicit", 0, layerM, 2, layerL, true, own},
      {"by block into an explicit insert", 1, layerM, 0, layerL, true, innerRGB},
      {"layer 0 takes the insert's layer", 2, nullptr, 0, layerL, true, 0x00AA00},
      {"layer 0 without insert", 2, nullptr, 0, nullptr, false, 0xFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    entity->Attribs.ColourMode = c.entityMode;
    // A null layer in the table stands for layer 0 on the entity, whereas the insert receives the
    // null as it is.
    entity->Attribs.Layer = c.entityLayer ? c.entityLayer : zero;
    entity->Attribs.RGB = own;
    inner->Attribs.ColourMode = c.innerMode;
    inner->Attribs.Layer = c.innerLayer;
    inner->Attribs.RGB = innerRGB;
    uint32_t colour = 0;
    EXPECT_EQ(GetColourAndLineType(c.withInsert ? inner : nullptr, &entity->Entity, nullptr, 0, &colour, nullptr,
                                   nullptr),
              1);
    EXPECT_EQ(colour, c.expected);
  }
}

TEST_F(ColourTest, LineTypeAndWeightFollowTheSameChain) {
  entity->Attribs.Layer = zero;
  entity->Attribs.LineTypeMode = 1;
  entity->Attribs.LineWeightMode = 1;
  inner->Attribs.LineTypeMode = 1;
  inner->Attribs.LineWeightMode = 0;
  inner->Attribs.LineWeight = 25;
  inner->Attribs.Layer = layerL;
  // Without this link the search for the line type would end at the inner insert, which is by
  // block itself.
  inner->OuterInsert = outer;
  outer->Attribs.Layer = layerL;
  outer->Attribs.LineTypeMode = 0;
  outer->Attribs.LineType = FindDwgLineType(d, u"DASHDOT");
  DwgLineType *lineType = nullptr;
  uint32_t weight = 0, colour = 0;
  // The two values stop at different inserts. The line type passes the inner one, which is by
  // block, and ends at the outer one; the weight is already settled by the inner insert's 25, so
  // layer L's 50 is not used.
  EXPECT_EQ(GetColourAndLineType(inner, &entity->Entity, nullptr, 0, &colour, &lineType, &weight), 1);
  EXPECT_EQ(lineType, FindDwgLineType(d, u"DASHDOT")) << "explicit on the outer insert";
  EXPECT_EQ(weight, 25u) << "explicit on the inner insert";
  outer->Attribs.LineTypeMode = 2;
  EXPECT_EQ(GetColourAndLineType(inner, &entity->Entity, nullptr, 0, nullptr, &lineType, nullptr), 1);
  EXPECT_EQ(lineType, layerL->LineType) << "by layer ends at the layer the entity on 0 took";
}

TEST_F(ColourTest, ImportedDataInOneColourAndLayerVisibility) {
  entity->Attribs.Layer = layerL;
  entity->Attribs.ColourMode = 0;
  entity->Attribs.RGB = 0x010203;
  // Only the outermost insert carries the imported mark, so the whole chain has to be searched;
  // the entity's explicit colour then gives way to the single colour.
  outer->Attribs.ImportedData = 1;
  inner->OuterInsert = outer;
  d->DrawImportedDataInSingleColour = 1;
  uint32_t colour = 0;
  EXPECT_EQ(GetColourAndLineType(inner, &entity->Entity, nullptr, 0, &colour, nullptr, nullptr), 1);
  EXPECT_EQ(colour, 0x646464u);
  d->DrawImportedDataInSingleColour = 0;
  GetColourAndLineType(inner, &entity->Entity, nullptr, 0, &colour, nullptr, nullptr);
  EXPECT_EQ(colour, 0x010203u);

  struct Case {
    uint32_t flags;
    int32_t forPlot, expected;
  };
  // The cases fit one rule: bit 1 has to be set and bit 2 clear, and plotting needs bit 8 as well.
  // So 9 shows in both, 1 only on the screen, and 11, which is 8 + 2 + 1, in neither.
  for (const Case &c : {Case{9, 0, 1}, Case{9, 1, 1}, Case{1, 0, 1}, Case{1, 1, 0}, Case{8, 0, 0}, Case{11, 0, 0},
                        Case{3, 1, 0}}) {
    layerL->Flags = c.flags;
    EXPECT_EQ(GetColourAndLineType(nullptr, &entity->Entity, nullptr, c.forPlot, nullptr, nullptr, nullptr),
              c.expected)
        << c.flags << "/" << c.forPlot;
  }
  entity->Attribs.Layer = nullptr;
  // An entity without a layer has no flags that could hide it, so it stays visible even for a
  // plot, and its explicit colour still applies.
  EXPECT_EQ(GetColourAndLineType(nullptr, &entity->Entity, nullptr, 1, &colour, nullptr, nullptr), 1);
  EXPECT_EQ(colour, 0x010203u);
}

TEST_F(DwgServicesTest, PrinterScalesEndWithMinusOne) {
  const int32_t expected[] = {0,    10,   20,   25,   50,    100,   125,   200,   250,   500,   750,  1000,
                              1250, 2000, 2500, 5000, 7500,  10000, 12500, 20000, 25000, 50000, 75000};
  const int32_t *scales = GetPrinterDrawingScaleList();
  int n = 0;
  while (scales[n] != -1) {
    // Stops the loop before it reads past the expected values if the closing -1 does not come in
    // time; a list that ends too early is caught by the count after the loop.
    ASSERT_LT(n, 23);
    EXPECT_EQ(scales[n], expected[n]);
    ++n;
  }
  EXPECT_EQ(n, 23);
}

TEST_F(DwgServicesTest, NamedObjectListsFreeNamesAndRecords) {
  LinkedList list{};
  for (const char16_t *name : {u"EG", u"Design", u"Corridor 1"}) {
    auto *object = static_cast<NamedCadObject *>(ALLOCATE_RECORD(STRUCTID_NamedCadObject, int32_t(sizeof(NamedCadObject))));
    CopyTosChar(SCHAR_TAG, &object->Name, name);
    AddToLList(object, &list);
  }
  auto *single = static_cast<NamedCadObject *>(ALLOCATE_RECORD(STRUCTID_NamedCadObject, int32_t(sizeof(NamedCadObject))));
  CopyTosChar(SCHAR_TAG, &single->Name, u"Alone");
  // Only the name is freed and set to null. The record stays with the caller, who releases it in a
  // separate step.
  EXPECT_EQ(DropNamedCadObjectData(single), 1);
  EXPECT_EQ(single->Name, nullptr);
  ReleaseMemory(single, __FILE__, __LINE__);
  EXPECT_EQ(DropNamedCadObjectData(nullptr), 1);
  // Unlike the call for a single object, this one frees the records along with their names. The
  // list head itself is on the stack and is left empty.
  EXPECT_EQ(DropNamedCadObjectLList(&list), 1);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
  EXPECT_EQ(DropNamedCadObjectLList(nullptr), 1);
}

}  // namespace
