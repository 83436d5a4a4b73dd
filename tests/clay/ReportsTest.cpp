// Report definitions: making, numbering, copying, completing, converting, sorting and freeing. Every
// test runs under the leak checker, so a record a copy or a release forgets shows as a failure.
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_COLOUR.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "tests/clay/BlockFixture.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Drives report definitions through their life: creating them with sub-reports, copying between
// them, converting the old fixed layout and releasing them. Reports made by Add live in list_,
// while three more are embedded in the block and act as the default, the source of missing
// sub-reports and the preview. Copies are meant to own their texts, offsets and sub-reports, so
// the tests compare pointers as well as contents. Items and Offsets flatten the lists into
// vectors, which makes the order part of each check.
class ReportsTest : public BlockTest {
 protected:
  // The base set-up comes first because the reports initialised here belong to the block it
  // provides.
  void SetUp() override {
    BlockTest::SetUp();
    InitialiseEmbeddedMainReport(BlockDefaultMainReport());
    InitialiseEmbeddedMainReport(&block()->MissingSubReportSource);
    InitialiseEmbeddedMainReport(&block()->PreviewReport);
  }
  // Reports from list_ are released whole, but the embedded ones are only emptied because their
  // memory belongs to the block. The line types go after the reports whose attributes can point at
  // them, and the block itself goes last.
  void TearDown() override {
    // The loop ends because releasing a report also unlinks it, so Head moves on to the next one.
    while (list_.Head) {
      auto *r = static_cast<MainReport *>(list_.Head);
      ReleaseMainReport(&r);
    }
    EmptyMainReport(BlockDefaultMainReport());
    EmptyMainReport(&block()->MissingSubReportSource);
    EmptyMainReport(&block()->PreviewReport);
    ReleaseListMemory(block()->CurrentSettings.LineTypes.Head, nullptr, __FILE__, __LINE__);
    BlockTest::TearDown();
  }
  // Without a template the new report is a copy of the block's default report, so whatever a test
  // puts into that default shows up in later reports.
  MainReport *Add(const MainReport *templateReport = nullptr) {
    return AddMainReport(0, nullptr, nullptr, &list_.Head, &list_.Tail, templateReport);
  }
  // Gives kind and shape group type of each sub-report in list order, for example {506, -2}.
  static std::vector<std::pair<int32_t, int32_t>> Items(const MainReport *r) {
    std::vector<std::pair<int32_t, int32_t>> items;
    for (auto *s = static_cast<const SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s))
      items.emplace_back(SubReportKind(s), s->ShapeGroupTypeID);
    return items;
  }
  static std::vector<int32_t> Offsets(const SubReport_Header *s) {
    std::vector<int32_t> v;
    for (auto *o = static_cast<const SubReportDiscreteOffset *>(s->DiscreteOffsets.Head); o; o = NextRecord(o))
      v.push_back(o->DiscreteOffset);
    return v;
  }
  LinkedList list_{};
};

TEST_F(ReportsTest, AddMainReportNumbersAfterTheLargestAndCopiesTheDefault) {
  MainReport *def = BlockDefaultMainReport();
  CopyTosChar(SCHAR_TAG, &def->Title, u"(Unnamed)");
  def->Flags = 1;
  // The default gets a sub-report so that the copy can be seen to bring it along, with Owner
  // pointing at the new report and not at the default.
  CreateSubReport(def, STRUCTID_SubReport_Chassis, 0);
  MainReport *first = Add();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ReportNumber, 1);
  EXPECT_EQ(std::u16string(sCharPtr(first->Title)), u"(Unnamed)");
  EXPECT_NE(first->Title, def->Title) << "texts are copies";
  EXPECT_EQ(Items(first), (std::vector<std::pair<int32_t, int32_t>>{{508, 0}}));
  EXPECT_EQ(RecordHeader(first->SubReports.Head)->Owner, first);

  first->ReportNumber = 3;
  MainReport *second = Add();
  second->ReportNumber = 7;
  // The largest number in the list is 7, so the new report gets 8. Neither the count of reports
  // nor the template's own number, 3, plays a part.
  MainReport *third = Add(first);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->ReportNumber, 8);
  EXPECT_EQ(list_.Tail, third);
  EXPECT_EQ(CountLListElements(&list_), 3);

  PathHeader withoutVehicle{};
  EXPECT_EQ(AddMainReport(0, nullptr, &withoutVehicle, &list_.Head, &list_.Tail, nullptr), nullptr)
      << "a path without a vehicle cannot be fitted to: refused, nothing is left in the list";
  EXPECT_EQ(CountLListElements(&list_), 3);
}

TEST_F(ReportsTest, CreateSubReportKnowsTwelveKindsAndInitialisesItsAttributes) {
  MainReport *r = Add();
  // The accepted kinds are 506 to 517. The numbers just outside and a null report give null and
  // append nothing, which the final count of 12 confirms.
  EXPECT_EQ(CreateSubReport(r, 505, 0), nullptr);
  EXPECT_EQ(CreateSubReport(r, 518, 0), nullptr);
  EXPECT_EQ(CreateSubReport(nullptr, 506, 0), nullptr);
  for (int32_t kind = 506; kind <= 517; ++kind) {
    // Each kind is asked for with type -2, but only 506 and 507 keep it; the others store 0.
    SubReport_Header *s = CreateSubReport(r, kind, -2);
    ASSERT_NE(s, nullptr) << kind;
    EXPECT_EQ(SubReportKind(s), kind);
    EXPECT_EQ(s->ShapeGroupTypeID, kind == 506 || kind == 507 ? -2 : 0) << kind;
    // Both attributes of a pair name the sub-report as owner and share one type id; the second is
    // marked with Direction 1.
    EXPECT_EQ(s->DiscreteOutlineAttributes.Attribute[1].Owner, s);
    EXPECT_EQ(s->DiscreteOutlineAttributes.Attribute[1].Direction, 1);
    EXPECT_EQ(s->DiscreteOutlineAttributes.Attribute[0].AttribTypeID, 300);
    EXPECT_EQ(s->SpacedOutlineAttributes.Attribute[0].AttribTypeID, 301);
    // Only kinds 506 and 508 carry envelope settings and only 506 to 511 carry outline ids. For
    // the rest the accessors return null, so callers must check before use.
    EXPECT_EQ(SubReportEnvelopeDetails(s) != nullptr, kind == 506 || kind == 508) << kind;
    EXPECT_EQ(SubReportOutlines(s) != nullptr, kind >= 506 && kind <= 511) << kind;
    if (SubReportEnvelopes *e = SubReportEnvelopeDetails(s)) {
      EXPECT_EQ(e->LociAttributes.Attribute[0].AttribTypeID, 302);
      EXPECT_EQ(e->EnvelopeAttributes.Attribute[1].AttribTypeID, 303);
      EXPECT_EQ(e->EnvelopeOffset1Attributes.Attribute[0].AttribTypeID, 304);
      EXPECT_EQ(e->EnvelopeOffset2Attributes.Attribute[1].Owner, s);
      EXPECT_EQ(e->EnvelopeOffset2Attributes.Attribute[1].AttribTypeID, 305);
    }
  }
  EXPECT_EQ(CountLListElements(&r->SubReports), 12);
}

TEST_F(ReportsTest, CopySubReportCopiesEverythingOfItsKindAndRefusesAnotherKind) {
  MainReport *r = Add();
  SubReport_Header *graph = CreateSubReport(r, STRUCTID_SubReport_SteeringGraph, 0);
  SubReport_Header *chassis = CreateSubReport(r, STRUCTID_SubReport_Chassis, 0);
  chassis->Flags = 5;
  // Kinds are compared before anything is written, so a refused copy leaves the destination as it
  // was.
  EXPECT_EQ(CopySubReport(1, 1, nullptr, chassis, graph), -1);
  EXPECT_EQ(chassis->Flags, 5u) << "nothing changed";

  // A source with texts, offsets, layer names, outline ids and envelope settings.
  SubReport_Header *src = CreateSubReport(r, STRUCTID_SubReport_OutlineWithLoci, -11);
  src->Flags = 1;
  src->DiscreteOutlineFlags = 1794;
  // The offsets are in falling order on purpose: the copy must keep 300 before 100, as sorting is
  // a separate step.
  for (int32_t d : {300, 100}) {
    auto *o = static_cast<SubReportDiscreteOffset *>(ALLOCATE_RECORD(549, int32_t(sizeof(SubReportDiscreteOffset))));
    o->DiscreteOffset = d;
    AddToLList(o, &src->DiscreteOffsets);
  }
  CopyTosChar(SCHAR_TAG, &src->DiscreteOutlineAttributes.Attribute[0].LayerName, u"OUTLINES");
  // A non-zero layer number is set here because the copy is expected to leave the destination's at
  // 0, even when layer names are copied.
  src->DiscreteOutlineAttributes.Attribute[0].LayerNumber = 4;
  src->DiscreteOutlineAttributes.Attribute[1].Colour = 0x123456;
  SubReportOutlines(src)->OutlineOMID[0] = 41;
  SubReportOutlines(src)->OutlineOMID[1] = 42;
  SubReportOutlines(src)->DetailedOutlineOMID[0] = 43;
  SubReportEnvelopeDetails(src)->EnvelopeOffset2 = 600000;
  SubReportEnvelopeDetails(src)->EnvelopeHatchAngle = 45000;

  // The first argument decides only whether layer names are copied. The other expectations hold
  // for both values.
  for (int32_t copyLayers : {0, 1}) {
    SubReport_Header *d = CreateSubReport(r, STRUCTID_SubReport_OutlineWithLoci, -2);
    ASSERT_EQ(CopySubReport(copyLayers, 1, nullptr, d, src), 1);
    EXPECT_EQ(d->ShapeGroupTypeID, -11);
    EXPECT_EQ(d->DiscreteOutlineFlags, 1794u);
    EXPECT_EQ(Offsets(d), (std::vector<int32_t>{300, 100}));
    EXPECT_NE(d->DiscreteOffsets.Head, src->DiscreteOffsets.Head);
    EXPECT_EQ(d->DiscreteOutlineAttributes.Attribute[1].Colour, 0x123456);
    EXPECT_EQ(d->DiscreteOutlineAttributes.Attribute[0].Owner, d) << "the destination keeps its own owner";
    EXPECT_EQ(d->DiscreteOutlineAttributes.Attribute[0].LayerNumber, 0);
    // The copied attributes are marked for rebuilding.
    EXPECT_EQ(d->DiscreteOutlineAttributes.Rebuild, 1);
    EXPECT_EQ(std::u16string(sCharPtr(d->DiscreteOutlineAttributes.Attribute[0].LayerName)),
              copyLayers ? u"OUTLINES" : u"");
    EXPECT_EQ(SubReportOutlines(d)->OutlineOMID[1], 42);
    EXPECT_EQ(SubReportOutlines(d)->OutlineOMID[2], 0);
    EXPECT_EQ(SubReportOutlines(d)->DetailedOutlineOMID[0], 43);
    EXPECT_EQ(SubReportEnvelopeDetails(d)->EnvelopeOffset2, 600000);
    EXPECT_EQ(SubReportEnvelopeDetails(d)->EnvelopeHatchAngle, 45000);
  }
  SubReport_Header *noIDs = CreateSubReport(r, STRUCTID_SubReport_OutlineWithLoci, -2);
  // The second argument asks for the outline ids; with 0 the destination keeps its zeroes.
  CopySubReport(0, 0, nullptr, noIDs, src);
  EXPECT_EQ(SubReportOutlines(noIDs)->OutlineOMID[0], 0) << "outline ids only when asked";

  // The graph's title, scales and speed attributes lie beyond the common header, so they are
  // reached by casting to the full type. The copy has to handle them for this kind in particular.
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(graph);
  CopyTosChar(SCHAR_TAG, &g->Title, u"Steering");
  CopyTosChar(SCHAR_TAG, &g->SpeedAttribs.LayerName, u"SPEED");
  g->ScaleX = 0.5;
  // Creates a sub-report of the source's kind in the report and copies into it in one call. Layer
  // names are asked for, so SPEED must arrive.
  SubReport_Header *copy = AddSubReport(1, nullptr, r, graph);
  ASSERT_NE(copy, nullptr);
  auto *gc = reinterpret_cast<SubReport_SteeringGraph *>(copy);
  EXPECT_EQ(std::u16string(sCharPtr(gc->Title)), u"Steering");
  EXPECT_NE(gc->Title, g->Title);
  EXPECT_EQ(std::u16string(sCharPtr(gc->SpeedAttribs.LayerName)), u"SPEED");
  EXPECT_EQ(gc->SpeedAttribs.Owner, copy);
  EXPECT_EQ(gc->ScaleX, 0.5);
}

TEST_F(ReportsTest, CopyReportAttribsMatchesLineTypesIntoTheSettings) {
  LinkedList *blockTypes = BlockLineTypeList();
  // A null key appends an entry with number 0 and an empty name. Changing the number in place
  // turns it into the list's entry for standard type 2.
  LineTypeDetails *dot = FindMatchingLineTypeInList(blockTypes, nullptr);
  dot->StandardNumber = 2;
  ReportAttribDetails source{}, destination{};
  // A line type of another list: the copy takes the block list's entry of the same number and name.
  LinkedList other{};
  // The same number and name in another list give a separate record, so comparing pointers shows
  // which list the copy took its line type from.
  LineTypeDetails *foreign = FindMatchingLineTypeInList(&other, dot);
  source.ReportFlags = 769;
  source.Attribute[0].LineType = foreign;
  source.Attribute[0].LineTypeScale = 1000;
  ASSERT_EQ(CopyReportAttribs(0, nullptr, &destination, &source), 1);
  EXPECT_EQ(destination.ReportFlags, 769u);
  EXPECT_EQ(destination.Attribute[0].LineType, dot);
  // A null line type stays null in the copy; it is not matched to an entry with number 0.
  EXPECT_EQ(destination.Attribute[1].LineType, nullptr);
  EXPECT_EQ(destination.Attribute[0].LineTypeScale, 1000);
  EXPECT_EQ(CopyReportAttribs(0, nullptr, nullptr, &source), -1);
  ReleaseListMemory(other.Head, nullptr, __FILE__, __LINE__);
}

// The list ends up in rising order with each positive value once. For {0, 300, 200, 200} the 0 and
// one 200 go, leaving {200, 300}. In {100, 200, 100} the duplicates are not neighbours and one
// still goes.
TEST_F(ReportsTest, SortingDiscreteOffsetsDropsNonPositivesAndDuplicates) {
  const struct {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{0, 300, 200, 200}, {200, 300}},
      {{100, 200}, {100, 200}},
      {{100, 300, 200, 50}, {50, 100, 200, 300}},
      {{100, 200, 100}, {100, 200}},
      {{-5, 0}, {}},
      {{}, {}},
  };
  MainReport *r = Add();
  for (const auto &c : cases) {
    // Each case uses a new sub-report, so its offset list starts empty. They all stay in the one
    // report until teardown.
    SubReport_Header *s = CreateSubReport(r, STRUCTID_SubReport_Symbols, 0);
    for (int32_t d : c.in) {
      auto *o = static_cast<SubReportDiscreteOffset *>(ALLOCATE_RECORD(549, int32_t(sizeof(SubReportDiscreteOffset))));
      o->DiscreteOffset = d;
      AddToLList(o, &s->DiscreteOffsets);
    }
    EXPECT_EQ(SortSubReportDiscreteOffsetList(s), 1);
    EXPECT_EQ(Offsets(s), c.out);
    EXPECT_EQ(CountLListElements(&s->DiscreteOffsets), int32_t(c.out.size()));
  }
}

// Sub-reports the destination lacks are appended and those it has are left alone. What counts as
// the same depends on the kind: outlines compare by shape group type, service reports by
// ObjectAttribTypeID.
TEST_F(ReportsTest, CopyMainReportWithoutAPathSkipsWhatTheDestinationHas) {
  MainReport *source = Add();
  CopyTosChar(SCHAR_TAG, &source->Title, u"Source");
  CopyTosChar(SCHAR_TAG, &source->UserLayerName, u"USER");
  source->Flags = 1;
  CreateSubReport(source, STRUCTID_SubReport_OutlineWithLoci, -2);
  CreateSubReport(source, STRUCTID_SubReport_OutlineWithLoci, -11);
  SubReport_Header *service = CreateSubReport(source, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(service)->ObjectAttribTypeID = 10101;
  SubReport_Header *service2 = CreateSubReport(source, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(service2)->ObjectAttribTypeID = 10102;
  SubReport_Header *chassis = CreateSubReport(source, STRUCTID_SubReport_Chassis, 0);
  chassis->DiscreteOutlineFlags = 66;
  // Detailed outlines only: the copy draws them as its ordinary outlines.
  SubReportOutlines(static_cast<SubReport_Header *>(source->SubReports.Head))->DetailedOutlineOMID[0] = 77;

  MainReport *destination = Add();
  SubReport_Header *own = CreateSubReport(destination, STRUCTID_SubReport_Chassis, 0);
  own->DiscreteOutlineFlags = 1;
  SubReport_Header *ownService = CreateSubReport(destination, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(ownService)->ObjectAttribTypeID = 10102;

  ASSERT_EQ(CopyMainReport(0, nullptr, nullptr, destination, source), 1);
  EXPECT_EQ(std::u16string(sCharPtr(destination->Title)), u"Source");
  EXPECT_EQ(destination->UserLayerName, nullptr) << "layer names only when asked";
  // The destination's chassis and service report 10102 come first. Of the source's five
  // sub-reports, the two outlines and service report 10101 are added, while service report 10102
  // and the chassis are skipped.
  EXPECT_EQ(Items(destination), (std::vector<std::pair<int32_t, int32_t>>{
                                    {508, 0}, {514, 0}, {506, -2}, {506, -11}, {514, 0}}));
  EXPECT_EQ(own->DiscreteOutlineFlags, 1u) << "the destination's own chassis stays as it was";
  // New sub-reports are appended, so the record after the destination's last own one is the first
  // copied outline.
  auto *body = NextRecord(ownService);
  EXPECT_EQ(SubReportOutlines(body)->OutlineOMID[0], 77);
  EXPECT_EQ(SubReportOutlines(body)->DetailedOutlineOMID[0], 0);

  // The second copy finds a match for each sub-report and adds none, but it still updates the
  // report's own fields, now including the layer name.
  ASSERT_EQ(CopyMainReport(1, nullptr, nullptr, destination, source), 1);
  EXPECT_EQ(CountLListElements(&destination->SubReports), 5) << "a second copy adds nothing";
  EXPECT_EQ(std::u16string(sCharPtr(destination->UserLayerName)), u"USER");
  // Copying a report onto itself is accepted as done.
  EXPECT_EQ(CopyMainReport(0, nullptr, nullptr, destination, destination), 1);
  PathHeader withoutVehicle{};
  EXPECT_EQ(CopyMainReport(0, nullptr, &withoutVehicle, destination, source), -1);
}

TEST_F(ReportsTest, OldReportBecomesBodyChassisAndSymbolsThenTheMissingOnesDisabled) {
  MainReport *sourceOfMissing = &block()->MissingSubReportSource;
  // The source of missing sub-reports is enabled throughout, so the cleared flag checked at the
  // end must come from the conversion.
  for (auto [kind, type] : {std::pair{506, -2}, {506, -11}, {508, 0}, {509, 0}, {515, 0}}) {
    SubReport_Header *s = CreateSubReport(sourceOfMissing, kind, type);
    s->Flags = 1;
  }
  auto old = std::make_unique<ReportDetails>();
  std::memset(static_cast<void *>(old.get()), 0, sizeof *old);
  old->ReportNumber = 4;
  old->Flags = 1;
  std::u16string title(u"Old report");
  // No terminator is copied; the zeroed structure supplies it.
  std::copy(title.begin(), title.end(), old->Title);
  old->BodyFlags = 0x101;
  old->BodyCommonFlags = 0x6;
  old->BodyOffsets[0] = 500;
  old->BodyOffsets[1] = 250;
  old->SpacedBodyNominalDistance = 1500;
  old->EnvelopeOffset1 = 300000;
  old->EnvelopeOffset1Flags = 16;
  old->EnvelopeAttributes.Attribute[0].Colour = 0xFF;
  old->ChassisFlags = 0x40;
  old->ChassisCommonFlags = 0x1;
  old->TrackEnvelopeFlags = 16;
  old->SymbolFlags = 0x3;
  old->SpacedSymbolNominalDistance = 10000000;
  // A zero ends an offset array, so the body's 500 and 250 give two offsets. This array has no
  // zero, and the conversion has to stop at its capacity instead of reading on.
  for (int32_t i = 0; i < kOldReportOffsetCapacity; ++i) old->SymbolOffsets[i] = i + 1;  // no 0: at most 100

  MainReport *r = Add();
  ASSERT_EQ(CopyOldReportToMainReport(nullptr, nullptr, r, old.get()), 1);
  EXPECT_EQ(r->ReportNumber, 4);
  EXPECT_EQ(std::u16string(sCharPtr(r->Title)), u"Old report");
  // The body, chassis and symbols are converted first. Of the five possible missing ones, {506,
  // -2}, 508 and 509 are then already present, so only {506, -11} and 515 are appended.
  EXPECT_EQ(Items(r), (std::vector<std::pair<int32_t, int32_t>>{{506, -2}, {508, 0}, {509, 0}, {506, -11}, {515, 0}}));

  auto *body = static_cast<SubReport_Header *>(r->SubReports.Head);
  EXPECT_EQ(body->Flags, 1u);
  // The flags are merged from two old words: 0x101 with bit 0x2 of the common 0x6 gives 0x103. Bit
  // 0x4 appears in neither the discrete nor the spaced flags.
  EXPECT_EQ(body->DiscreteOutlineFlags, 0x103u);
  EXPECT_EQ(body->SpacedOutlineFlags, 0x2u);
  EXPECT_EQ(Offsets(body), (std::vector<int32_t>{500, 250}));
  EXPECT_EQ(body->SpacedOutlineNominalDistance, 1500);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeOffset1, 300000);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeOffset1Flags, 16u);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeAttributes.Attribute[0].Colour, 0xFF);
  // The colour comes from the old report, but the type id stays the one set at creation, although
  // the old attributes hold 0 there.
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeAttributes.Attribute[0].AttribTypeID, 303);

  auto *chassis = NextRecord(body);
  EXPECT_EQ(chassis->Flags, 0u);
  // For the chassis 0x40 and the common 0x1 give 0x41. Its Flags remain 0, so the common bit alone
  // does not enable it.
  EXPECT_EQ(chassis->DiscreteOutlineFlags, 0x41u);
  EXPECT_EQ(SubReportOutlines(chassis)->OutlineOMID[0], -7);
  // The old track envelope flags end up in the chassis's envelope settings.
  EXPECT_EQ(SubReportEnvelopeDetails(chassis)->EnvelopeFlags, 16u);

  auto *symbols = NextRecord(chassis);
  EXPECT_EQ(symbols->Flags, 1u);
  EXPECT_EQ(symbols->DiscreteOutlineFlags, 0x3u);
  // A spaced distance was set for the symbols, but it does not switch spaced outlines on.
  EXPECT_EQ(symbols->SpacedOutlineFlags, 0u);
  EXPECT_EQ(Offsets(symbols).size(), 100u);

  for (auto *s = NextRecord(symbols); s; s = NextRecord(s)) EXPECT_EQ(s->Flags & 1u, 0u) << "added disabled";
}

// Colours go only to preview sub-reports that match in kind and key: p1 shares shape group type -5
// with d1, and p3 shares attribute type 10102 with d2. The near misses p0 and p2 must keep colour
// 0.
TEST_F(ReportsTest, DefaultColoursReachTheMatchingPreviewSubReports) {
  MainReport *def = BlockDefaultMainReport();
  SubReport_Header *d1 = CreateSubReport(def, STRUCTID_SubReport_OutlineWithLoci, -5);
  d1->DiscreteOutlineAttributes.Attribute[0].Colour = 0x11;
  d1->DiscreteOutlineAttributes.Attribute[1].Colour = 0x22;
  SubReportEnvelopeDetails(d1)->EnvelopeAttributes.Attribute[1].Colour = 0x33;
  SubReport_Header *d2 = CreateSubReport(def, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(d2)->ObjectAttribTypeID = 10102;
  d2->DiscreteOutlineAttributes.Attribute[0].Colour = 0x44;

  MainReport *preview = &block()->PreviewReport;
  SubReport_Header *p0 = CreateSubReport(preview, STRUCTID_SubReport_OutlineWithLoci, -2);
  SubReport_Header *p1 = CreateSubReport(preview, STRUCTID_SubReport_OutlineWithLoci, -5);
  SubReport_Header *p2 = CreateSubReport(preview, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(p2)->ObjectAttribTypeID = 10101;
  SubReport_Header *p3 = CreateSubReport(preview, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(p3)->ObjectAttribTypeID = 10102;

  EXPECT_EQ(CopyDefaultReportColoursToInternalReport(), 1);
  EXPECT_EQ(p0->DiscreteOutlineAttributes.Attribute[0].Colour, 0);
  EXPECT_EQ(p1->DiscreteOutlineAttributes.Attribute[0].Colour, 0x11);
  EXPECT_EQ(p1->DiscreteOutlineAttributes.Attribute[1].Colour, 0x22);
  EXPECT_EQ(SubReportEnvelopeDetails(p1)->EnvelopeAttributes.Attribute[1].Colour, 0x33);
  EXPECT_EQ(p2->DiscreteOutlineAttributes.Attribute[0].Colour, 0);
  EXPECT_EQ(p3->DiscreteOutlineAttributes.Attribute[0].Colour, 0x44);
}

// Builds the deepest ownership a sub-report can have here: cached lines with points, outlines
// holding further records, layer names and a label. No expectation looks at these; the leak
// checker reports whatever the release forgets.
TEST_F(ReportsTest, ReleasingFreesEverythingASubReportOwns) {
  MainReport *r = Add();
  CopyTosChar(SCHAR_TAG, &r->Notes, u"notes");
  SubReport_Header *loci = CreateSubReport(r, STRUCTID_SubReport_OutlineWithLoci, -2);
  auto *line = static_cast<CachedEnvelopeLine *>(ALLOCATE_RECORD(570, int32_t(sizeof(CachedEnvelopeLine))));
  AddToLList(line, &SubReportEnvelopeDetails(loci)->CachedEnvelopeLines);
  sPoint a{0, 0, 0}, b{1, 0, 0};
  line->Line.Add(&a, 0.0, 0, 0, nullptr);
  line->Line.Add(&b, 0.0, 0, 0, nullptr);
  auto *outline = static_cast<ShapeOutlines *>(ALLOCATE_RECORD(STRUCTID_ShapeOutlines, int32_t(sizeof(ShapeOutlines))));
  // The outline set holds its own list of records, and the attributes refer to the set by a plain
  // pointer. Releasing the sub-report must therefore free the inner records as well as the set.
  AddToLList(ALLOCATE_RECORD(STRUCTID_ShapeOutlines, 80), &outline->Records);
  SubReportEnvelopeDetails(loci)->EnvelopeOffset2Attributes.Outlines = outline;
  CopyTosChar(SCHAR_TAG, &SubReportEnvelopeDetails(loci)->LociAttributes.Attribute[1].LayerName, u"LOCI");
  SubReport_Header *text = CreateSubReport(r, STRUCTID_SubReport_Text, 0);
  CopyTosChar(SCHAR_TAG, &reinterpret_cast<SubReport_Text *>(text)->SpacedOutlineLabel, u"label");

  SubReport_Header *single = CreateSubReport(r, STRUCTID_SubReport_Origin, 0);
  // Releasing one sub-report unlinks it and clears the caller's pointer, leaving the other two in
  // the report.
  EXPECT_EQ(ReleaseSubReport(&single), 1);
  EXPECT_EQ(single, nullptr);
  EXPECT_EQ(CountLListElements(&r->SubReports), 2);

  EXPECT_EQ(ReleaseMainReport(&r), 1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(list_.Head, nullptr);
  // The first release set r to null, so this second call passes a pointer to null.
  EXPECT_EQ(ReleaseMainReport(&r), 1) << "a null report is accepted";
}

TEST_F(ReportsTest, PathGraphicsCopyAndSetTheirTypeIds) {
  PathGraphicDetails source{}, destination{};
  source.Flags = 1;
  source.WarningSymbolHeight = 1000;
  source.PathMaximumMaxRadiusLineLength = 42;
  source.TowLineAttributes.ReportFlags = 769;
  CopyTosChar(SCHAR_TAG, &source.LayerName, u"PATH");
  CopyTosChar(SCHAR_TAG, &destination.LayerName, u"OLD");
  ASSERT_EQ(CopyPathGraphics(0, nullptr, &destination, &source), 1);
  // Without layer names the old one is released and cleared, not kept, so the destination never
  // shows a name that belongs to its former settings.
  EXPECT_EQ(destination.LayerName, nullptr);
  EXPECT_EQ(destination.Flags, 1u);
  EXPECT_EQ(destination.WarningSymbolHeight, 1000);
  EXPECT_EQ(destination.PathMaximumMaxRadiusLineLength, 42);
  EXPECT_EQ(destination.TowLineAttributes.ReportFlags, 769u);
  // The source's type ids were never set, so the ids 100 to 107 must come from the copy itself,
  // one per attribute pair and the same for both members.
  const std::pair<const ReportAttribDetails *, int32_t> ids[] = {
      {&destination.PathAttributes, 100},        {&destination.ErroredPathAttributes, 101},
      {&destination.SectionMarkerAttributes, 102}, {&destination.ModelMarkerAttributes, 103},
      {&destination.TowLineAttributes, 104},     {&destination.NoseAttributes, 105},
      {&destination.WarningSymbolAttributes, 106}, {&destination.PathMaximumAttributes, 107}};
  for (const auto &[attribs, id] : ids) {
    EXPECT_EQ(attribs->Attribute[0].AttribTypeID, id);
    EXPECT_EQ(attribs->Attribute[1].AttribTypeID, id);
    EXPECT_EQ(attribs->Attribute[1].Direction, 1);
    EXPECT_EQ(attribs->Attribute[0].Owner, &destination);
  }
  ASSERT_EQ(CopyPathGraphics(1, nullptr, &destination, &source), 1);
  EXPECT_EQ(std::u16string(sCharPtr(destination.LayerName)), u"PATH");
  // Both structures are on the stack, so this frees only what they hold, such as the layer names.
  ReleasePathGraphics(&source);
  ReleasePathGraphics(&destination);
  EXPECT_EQ(destination.LayerName, nullptr);
}

TEST_F(ReportsTest, AttributeSettersConvertColourCodesAndFindTheStandardLineType) {
  // The standard lookup needs an entry numbered 1. Matching null appends one with number 0, which
  // is then renumbered in place.
  LineTypeDetails *continuous = FindMatchingLineTypeInList(BlockLineTypeList(), nullptr);
  continuous->StandardNumber = 1;
  ReportAttribDetails a{};
  // The last two arguments are colour codes, one for each attribute: 5 for the first and 20 for
  // the second. They are stored as RGB values, and line type number 1 is stored as a pointer to
  // the block's entry.
  ASSERT_EQ(SetReportAttribs(nullptr, &a, 257, 1, 1000, 1000, 5, 20), 1);
  EXPECT_EQ(a.ReportFlags, 257u);
  EXPECT_EQ(a.Attribute[0].Colour, GetRGBColour(5));
  EXPECT_EQ(a.Attribute[1].Colour, GetRGBColour(20));
  EXPECT_EQ(a.Attribute[0].LineType, continuous);
  EXPECT_EQ(a.Attribute[1].LineTypeScale, 1000);
  EXPECT_EQ(a.Attribute[1].LineWeight, 1000);
  EXPECT_EQ(a.Rebuild, 1);
  EXPECT_EQ(SetReportAttribs(nullptr, nullptr, 0, 1, 1, 1, 1, 1), -1);
}

}  // namespace
