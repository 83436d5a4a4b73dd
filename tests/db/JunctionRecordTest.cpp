// The junction record: round trips of a filled four-arm roundabout, with sign posts, sight records,
// visibility options and road markings, through the host filer, the binary and the JSON back-ends (JSON
// read back by Python's json too), the intersection's exact bytes, the ordered arm table with a gap, the
// rules of older data (from small tapes of typed fields: slip-lane markings, sign grips and callouts),
// damaged data, and junctions in drawing-model files and export data.
#include "tests/db/ParkingRecordFixture.h"

#include "db/DB_FILER.h"
#include "db/DB_FileReadDwg.h"
#include "db/DB_FileReadJunctions.h"
#include "dwg/DWG_DWGENTS.h"
#include "jtn/JTN_MAIN.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using T = FieldTape;

// Copies the text into a string so that EXPECT_EQ compares characters with a literal; two bare
// char16_t pointers would be compared by address.
std::u16string Str(const sChar *s) { return sCharPtr(s); }

// Fixture of the junction tests. A junction made by New is entered in junctions_ and dropped by
// TearDown, so a test can stop at a failed ASSERT without freeing its junctions. The static
// helpers fill junctions with known values, record them as field tapes and read them back, and
// need no fixture state.
class JunctionRecordTest : public RecordFilesTest {
 protected:
  void SetUp() override {
    RecordFilesTest::SetUp();
    // The block's slot table holds untyped pointers, hence the cast. Code that creates junctions
    // through this slot gets the real CreateJunction.
    GVSlot(block_.get(), SLOT_CreateJunction) = reinterpret_cast<void *>(&CreateJunction);
  }
  // Junctions are dropped before the base fixture is torn down, the reverse of SetUp. DropJunction
  // takes the address of the pointer, so the loop goes by reference and works on the entries of
  // junctions_ themselves.
  void TearDown() override {
    for (Junction *&j : junctions_) DropJunction(&j);
    RecordFilesTest::TearDown();
  }

  // Without a key the junction belongs to the database of drawing_. The checks are EXPECT and not
  // ASSERT because a gtest ASSERT returns without a value and so cannot stand in a function that
  // returns a pointer.
  Junction *New(int32_t type = JUNCTION_Roundabout, void *key = nullptr) {
    Junction *j = nullptr;
    EXPECT_EQ(CreateJunction(0, key ? key : drawing_->DwgDatabase, &j, type, nullptr), 1);
    EXPECT_NE(j, nullptr);
    junctions_.push_back(j);
    return j;
  }
  // An unchecked cast: it is valid only for junctions made with JUNCTION_Roundabout. Applied to an
  // intersection it would reach fields that record does not have.
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }

  // Adds n vertices that step by +3 in x, -2 in y and 0.5 in the third value. From (10, 5) with n
  // = 3 they are (10, 5, 0), (13, 3, 0.5) and (16, 1, 1). The last vertex gets bulge 0, as no
  // segment of the open line follows it.
  static void Line(sPLine *line, double x, double y, int32_t n, double bulge = 0.0) {
    for (int32_t i = 0; i < n; ++i) line->Add(x + 3.0 * i, y - 2.0 * i, 0.5 * i, i + 1 < n ? bulge : 0.0, 0, nullptr);
  }
  // Makes a polyline record of three vertices and links it into the list, which holds it from then
  // on. Splay lines and visibility areas of sight records are built with it too, since those lists
  // hold the same record type.
  static void AddConflictLine(LinkedList *list, double x) {
    DwgEntityPLine *record = NewUnlinkedPolylineRecord();
    Line(&record->PLine, x, 5.0, 3);
    AddToLList(record, list);
  }

  // A roundabout far from the origin with four arms (the third with a slip lane), islands, crossings,
  // stripes, display values, fastest and conflict lines, crown grips and surface lines.
  Junction *Sample(void *key = nullptr) {
    Junction *j = New(JUNCTION_Roundabout, key);
    JunctionRoundabout *r = R(j);
    // The fractions .5 and .25 are exact in binary, so a coordinate that comes back changed points
    // to the back-end and not to rounding in this sample.
    const double x0 = 651234.5, y0 = -231987.25;
    r->Location = {x0, y0, 12.5};
    r->HostData.ID = 3;
    CopyTosChar(SCHAR_TAG, &r->HostData.Title, u"Ring & road");
    r->Flags = 0x200005;  // bit 21 is cleared on writing
    // The tape of this junction holds 0x00000F01 for this value: the top four bits are not stored,
    // while bits 0 and 8 to 11 are.
    r->ArcadyFlags = 0xF0000F01;
    r->CentreIslandDiameter = 30e6;
    r->ApronWidth = 2e6;
    r->CirculatoryLanes = 2;
    r->CirculatoryLaneWidths[0] = r->CirculatoryLaneWidths[1] = 4.5e6;
    r->VehiclePathFlags = 0x1234;
    // Records that go into linked lists are made with ALLOCATE_RECORD, which gives them the header
    // with struct id and links that AddToLList and NextRecord work on. A plain new would have no
    // such header.
    auto *vehicle = static_cast<JunctionDesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
    vehicle->Flags = 3;
    vehicle->TypeID = 7;
    CopyTosChar(SCHAR_TAG, &vehicle->Name, u"Bus");
    AddToLList(vehicle, &r->DesignVehicles.Vehicles);
    for (int32_t i = 0; i < 4; ++i) {
      JunctionArm *arm = nullptr;
      EXPECT_EQ(CreateJunctionArm(j, &arm, nullptr, nullptr), 1);
      // The arms stand a quarter turn apart, turned by 0.3 radians so that none lies along an
      // axis. Each alignment runs inwards, with vertices 200e6, 80e6 and 10e6 from the centre; arm
      // 1, for example, lies at 1.5708 + 0.3 = 1.8708 radians.
      const double b = 1.5707963267948966 * i + 0.3;
      sPLine alignment;
      alignment.Add(x0 + 200e6 * std::cos(b), y0 + 200e6 * std::sin(b), 0.0, 0.0, 0, nullptr);
      alignment.Add(x0 + 80e6 * std::cos(b), y0 + 80e6 * std::sin(b), 0.0, 0.0, 0, nullptr);
      alignment.Add(x0 + 10e6 * std::cos(b), y0 + 10e6 * std::sin(b), 0.0, 0.0, 0, nullptr);
      EXPECT_EQ(AddJunctionArm(j, arm, 0, nullptr, &alignment, 0), 1);
      alignment.Drop();
      arm->Flags2 = 0x10 * (i + 1);
      arm->SetEntryLanesValue(2);
      arm->SetApproachLanesValue(1 + i);
      Line(&arm->AdjustedAlignment, x0 + i, y0, 3);
      Line(&arm->EntryCrossing.InnerLine, x0, y0 + i, 2);
      Line(&arm->SplitterIsland.KerbLine0, x0, y0 - i, 4, 0.25);
      Line(&arm->SplitterIsland.Crossing.OuterLine, x0 - i, y0, 2);
      for (int32_t s = 0; s < 3; ++s) Line(&arm->EntryRumbleStrip.StripeAlignment[s], x0 + s, y0, 2);
      // Values go into later elements of the fixed arrays, such as lane 5, slip lane 1 and arrow
      // 4, the last of five. A back-end that stored just the first elements would lose them and
      // show in the comparison.
      Line(&arm->CalculatedEntry.Lane[5].CalculatedAlignment, x0, y0, 3);
      Line(&arm->CalculatedExit.SlipLaneLane[1].LaneMarkingLine, x0, y0, 2);
      Line(&arm->UserDefinedElevations, x0, y0, 2);
      arm->LaneTurnArrows.ArrowType[4] = 5;
      CopyTosChar(SCHAR_TAG, &arm->Notes, u"Kerb notes");
      // std::copy writes the eight characters without a terminator. The units after them must
      // already be 0, because the tests read DisplayText back as a terminated string.
      std::u16string text = u"LOS text";
      std::copy(text.begin(), text.end(), arm->HUDValues.LOS.DisplayText);
      arm->HUDValues.ExitOnly = 1;
      arm->HUDValues.PathRadius[2].Active = 1;
      arm->HUD.HudFlags = 0x0C02;
      arm->EntryIntersect.AdditionalLanes = 2;
      arm->EntryIntersect.TaperLaneGrip.Active = 1;
      arm->SplitterIsland.Flags = 108;
      if (i == 2) {
        arm->Flags |= ARM_SlipLanes;
        arm->ArmSlipLane.General.SlipLaneType = 1;
        arm->ArmSlipLane.Curve.hasSlipLaneIsland = 1;
        arm->ArmSlipLane.Entry.EntryNewLaneNumber = 2;
      }
      // The slot gets the arm's number here. RelinkJunctionArmTable runs after the loop, when all
      // four arms and numbers are in place, and BaseArmIndex is taken from slot 0 after that.
      r->ArmTable[i].Index = arm->ArmIndex;
      JunctionArmSurfaceConstruction &c = r->SurfaceConstruction.Arms[i];
      Line(&c.ArmConstructionAlignment, x0, y0 + 7, 3);
      Line(&c.ArmConstructionAlignmentElevation, x0, y0 + 8, 2);
      c.ArmConstructionAlignmentElevation.GetFirstVertex()->Tag1 = 4;
      Line(&c.ArmConstructionElevatedOuterKerb, x0, y0 + 9, 2);
      // The counts must agree with the lines filled below them: two for the splitter island and
      // one for the slip-lane island. The counts are stored ahead of the lines and tell the reader
      // how many to take.
      c.SplitterIslandKerbLineCount = 2;
      c.SlipLaneIslandKerbLineCount = 1;
      for (int32_t k = 0; k < 2; ++k) Line(&c.ArmConstructionSplitterIslandCrownLine[k], x0 + k, y0, 2);
      Line(&c.ArmConstructionSlipLaneIslandKerbLine[0], x0, y0, 3);
    }
    RelinkJunctionArmTable(j);
    r->BaseArmIndex = r->ArmTable[0].Index;
    // Two lines with vertices make the writer store "Lines" as 2, and reading them back sets bit 2
    // of CalculationState, which the round trip checks.
    for (int32_t i = 0; i < 2; ++i) {
      Line(&r->FastestLine[i].Path, x0 + i, y0 - 1, 4);
      r->FastestLine[i].EntryArm = i + 1;
    }
    // One path and two tangents: the lists have different lengths, so a reader that swapped them
    // would be noticed by the counts alone.
    AddConflictLine(&r->VehicleConflictPathList, x0);
    AddConflictLine(&r->VehicleConflictTangentList, x0 + 1);
    AddConflictLine(&r->VehicleConflictTangentList, x0 + 2);
    r->CrownLines.Flags = 8;
    r->CrownLines.Primary.Grip.Active = 1;
    r->SurfaceConstruction.Flags = 0x40100;
    return j;
  }

  // Three road markings (the first an entry nearside marking of the slip-lane arm, the second with two
  // hatched lines), two sight records with their symbols, splay lines and visible areas, and three
  // visibility options.
  static void AddItems(Junction *j) {
    // An intersection made by New has no arms and so an empty table. The number 2 then stands in
    // for the arm, which lets the same items be put on both kinds of junction.
    const int32_t slipArm = j->ArmTable[2].Arm ? j->ArmTable[2].Arm->ArmIndex : 2;
    // Types 100 and 111 are kinds for which data older than 180140 gains extra slip-lane markings,
    // and 111 and 100 here name the slip-lane arm. Read back at the current version they must
    // still give three markings, with nothing added.
    const struct {
      uint32_t type;
      int32_t sub;
      int lines;
    } markings[] = {{100, slipArm, 0}, {230, -1, 2}, {111, slipArm, 0}};
    int n = 0;
    for (const auto &k : markings) {
      MelbrinLinage *m = nullptr;
      EXPECT_EQ(NewLinage(&m, nullptr, SCHAR_TAG), 1);
      m->Type = k.type;
      m->SubType = 2 + n;
      m->ID = 9001 + n;
      m->ParentID = 7;
      CopyTosChar(SCHAR_TAG, &m->Name, n == 0 ? u"Give way & \u00e9" : u"Centre line");
      CopyTosChar(SCHAR_TAG, &m->ExtendedName, u"Extended");
      CopyTosChar(SCHAR_TAG, &m->Reference, u"TSRGD 1003");
      CopyTosChar(SCHAR_TAG, &m->Notes, u"Line one\r\nline two");
      CopyTosChar(SCHAR_TAG, &m->InfoName, u"info");
      CopyTosChar(SCHAR_TAG, &m->Filter, u"*.lin");
      m->Flags = 0x5;
      m->Options = 0x11;
      m->StyleID = 20014;
      m->EntityID = 3;
      m->SubEntityID = k.sub;
      m->LocationID = 4;
      m->EntityLevel = 3;
      m->StandardID = 12 + n;
      m->SolutionMode = 0xFFFE;  // stored as a short: the top bit must survive every back-end
      m->SolutionCtrl = 5;
      m->SolutionID = 77;
      m->LongitudinalOffset = 1.25 + n;
      m->LateralOffset = -0.5;
      m->AngularOffset = 0.75;
      m->TangentialOffset = 2.5;
      m->Percent = 0.3;
      m->LateralOffsetMethod = 2;
      m->LongitudalOffsetMethod = 1;
      // The two lines of the second marking differ in Flags, HatchStyle and HatchOffsetAngle, so
      // lines read back in the wrong order are noticed. CopyLinagePLine with a null source serves
      // here to make an empty line record.
      for (int l = 0; l < k.lines; ++l) {
        LinagePLine *line = CopyLinagePLine(nullptr, SCHAR_TAG);
        Line(&line->pLine, 651000.0 + l, -231000.0, 4, 0.3);
        line->pLine.Closed = 1;
        line->Flags = l == 0 ? 1u : 3u;
        line->HatchStyle = 20020 + l;
        line->HatchShadeFactor = 0.45;
        line->HatchOffsetAngle = 0.785398 * (l + 1);
        AddToLList(line, &m->Lines);
      }
      AddToLList(m, &j->Linage.Markings);
      ++n;
    }
    j->Linage.Flags = 4;
    // The first post has id 2 and one sign, id 3; the second has id 4 and two signs, ids 5 and 6.
    // No id is used twice, and LocationID of a sign repeats the id of its post, which ties the two
    // together after reading.
    for (int p = 0; p < 2; ++p) {
      MelbrinSignageLocation *post = nullptr;
      EXPECT_EQ(NewSignageLocation(&post, STRUCTID_JunctionSignageLocation, nullptr, SCHAR_TAG), 1);
      post->UniqueID = 2 + 2 * p;
      CopyTosChar(SCHAR_TAG, &post->Name, p ? u"Advance direction" : u"Give way");
      CopyTosChar(SCHAR_TAG, &post->Reference, u"Post ref");
      post->Type = SIGNTYPE_Fixed;
      post->Flags = SIGNAGE_Shown | SIGNAGE_Calculated;
      post->StandardID = 40 + p;
      post->EntityID = 3;
      post->SubEntityID = slipArm;
      post->LocationID = 0;
      post->EntityLevel = kSignageLocationLevel;
      SignageConfig &c = post->SignageConfig;
      c.PositionMethod = 2;
      c.LateralMethod = 1;
      c.LongitudalMethod = 3;
      c.HeightMethod = 1;
      c.LateralOffset = 1.5;
      c.LongitudalOffset = 25.0;
      c.ViewpointOffset = 0.25;
      c.NumberOfPosts = 2;
      c.PostSeparation = 1.2;
      c.Height = 2.1;
      c.PostRadius = 0.045;
      post->Location = {651240.5, -231950.75, 0.0};
      post->AssociateLocation = {651241.5, -231951.75, 0.0};
      post->DatumPoint = {651240.0, -231950.0, 0.0};
      post->BaselinePoint = {651239.0, -231949.0, 0.0};
      post->OriginPoint = {651238.0, -231948.0, 0.0};
      post->Alignment = 0.3;
      post->Rotation = -1.2;
      post->TrafficDirection = 3.0;
      for (int g = 0; g <= p; ++g) {
        MelbrinSignage *sign = nullptr;
        EXPECT_EQ(NewSignage(&sign, STRUCTID_Signage, nullptr, SCHAR_TAG), 1);
        sign->UniqueID = 3 + 2 * p + g;
        CopyTosChar(SCHAR_TAG, &sign->Name, g ? u"Roundabout ahead" : u"Give way");
        CopyTosChar(SCHAR_TAG, &sign->ExtendedName, u"Diagram 602");
        CopyTosChar(SCHAR_TAG, &sign->Notes, u"Plate notes");
        CopyTosChar(SCHAR_TAG, &sign->Reference, u"602");
        CopyTosChar(SCHAR_TAG, &sign->BlockName, u"TSRGD_602.dwg");
        sign->Type = SIGNTYPE_Fixed;
        sign->Flags = SIGNAGE_Shown | SIGNAGE_Mandatory;
        sign->StandardID = 50 + g;
        sign->EntityID = 3;
        sign->SubEntityID = slipArm;
        sign->LocationID = post->UniqueID;
        sign->EntityLevel = kSignageSignLevel;
        sign->Rotation = 0.5 * g;
        sign->Width = 0.75;
        sign->Height = 0.9;
        sign->MountHeight = 1.5 + g;
        sign->MountOffset = 0.1;
        sign->SizeMethod = 1;
        sign->Shape = 3;
        AddToLList(sign, &post->Signs);
      }
      AddToLList(post, &j->Signage.Locations);
    }
    j->Signage.Flags = 0x3;
    // The first sight record gets two splay lines and the second one, by 2 - v; each gets one
    // visibility area. NewVisibility hands back an untyped pointer, so the record is cast before
    // it is filled.
    for (int v = 0; v < 2; ++v) {
      void *record = nullptr;
      EXPECT_EQ(NewVisibility(&record, STRUCTID_JunctionVisibility, nullptr, SCHAR_TAG), 1);
      auto *sight = static_cast<MelbrinVisibility *>(record);
      sight->ID = v + 1;
      CopyTosChar(SCHAR_TAG, &sight->Name, v ? u"Forward" : u"To the right");
      CopyTosChar(SCHAR_TAG, &sight->Notes, u"Sight notes");
      sight->Type = 2 + v;
      sight->Flags = 0x13;
      sight->ArmIndex = slipArm;
      sight->LaneIndex = v;
      sight->VehicleSpeed = 13.4;
      sight->GapTime = 4.5;
      sight->StandardID = 30 + v;
      // Subject and object share their numbers but differ in Symbol (3 and 1) and GripSet (1 and
      // 0). These two fields show whether the reader kept the two ends apart.
      for (VisibilityLocation *loc : {&sight->Subject, &sight->Object}) {
        loc->Symbol = loc == &sight->Subject ? 3 : 1;
        loc->Active = 1;
        loc->Point = {651200.5, -231900.25, 1.05};
        loc->Height = 1.05;
        loc->Range = 70.0;
        loc->SymbolHeight = 2.5;
        loc->Direction = -2.356;
        loc->Grip = {651201.0, -231901.0, 0.0};
        loc->GripSet = loc == &sight->Subject;
      }
      for (int l = 0; l < 2 - v; ++l) AddConflictLine(&sight->SplayLineList, 651300.0 + l);
      AddConflictLine(&sight->VisibilityAreaList, 651400.0);
      AddToLList(sight, &j->HostData.Visibility);
    }
    // The middle option is the odd one out: inactive, expanded and tied to the slip-lane arm,
    // while the outer two are active, collapsed and have index 30. A mix-up of Active and Expanded
    // therefore changes the result.
    for (int o = 0; o < 3; ++o) {
      auto *option = static_cast<JunctionVisibilityOption *>(
          ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption))));
      option->ItemLevel = o;
      option->ItemIndex = o == 1 ? slipArm : 30;
      option->Active = o != 1;
      option->Expanded = o == 1;
      AddToLList(option, &j->HostData.VisibilityOptions);
    }
  }

  // Records the fields the writer emits, in order. Writing is not free of side effects: it clears
  // bit 21 of the junction's Flags in memory, so some tests call this once before they take the
  // tape they compare with.
  static FieldTape Tape(Junction *j) {
    return Record([j](WriteStreamDetails *w) { WriteJunctionDetailsToStream(w, u"Junction", j); });
  }
  // Every double of the tape (distances, points, polyline vertices) a value of its own, but for the
  // splitter island's "point", which is always written as 0.
  static FieldTape Distinct(FieldTape tape) {
    // The step is added before the value is used, so the doubles become 1.625, 2.125, 2.625 and so
    // on. They are multiples of 1/8 and exact in binary. With a different value in each field, two
    // fields swapped by the reader no longer look alike.
    double next = 1.125;
    for (TapeField &f : tape.fields)
      if (f.Type == 'd' && f.Name != u"point") f.Real = (next += 0.5);
    return tape;
  }
  // The tape is taken by reference because its next and mismatch members tell the caller
  // afterwards how many fields were read and where the reader asked for another one.
  static int32_t ReadTape(FieldTape &tape, Junction *j, int32_t version = 0) {
    ReadStreamDetails r;
    tape.InstallReader(&r, version);
    return ReadJunctionDetailsFromStream(&r, u"Junction", j);
  }
  static Bytes Binary(Junction *j) {
    BinaryWriter w;
    EXPECT_EQ(WriteJunctionDetailsToStream(&w.ws, u"Junction", j), 1);
    return w.Finish();
  }

  // filer written in binary, read into a new junction and written again; then in JSON in both unit systems,
  // read and written again: the same bytes or text each time and every field of original kept. jsonCheck
  // looks at each JSON text as Python's json reads it. *bytesOut and *binaryOut (when not null) are the binary
  // written and the junction read from it.
  void ExpectBinaryAndJsonRoundTrips(Junction *filer, const FieldTape &original,
                                     const std::function<void(const std::string &text, uint32_t units)> &jsonCheck,
                                     Bytes *bytesOut = nullptr, Junction **binaryOut = nullptr) {
    const Bytes bytes = Binary(filer);
    Junction *binary = New();
    // The results are handed out before the first ASSERT, which leaves this function on failure.
    // The junction stays owned by junctions_; the caller must not drop it.
    if (bytesOut) *bytesOut = bytes;
    if (binaryOut) *binaryOut = binary;
    BinaryReader r(bytes, 0);
    ASSERT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", binary), 1) << Log();
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(Binary(binary), bytes);
    ExpectSameFields(original, Tape(binary), "binary");
    // Writer and reader are given the same units, so whatever a unit system does to the numbers
    // must cancel out. The tape of the junction read is compared with the original fields, and the
    // text written from it with the first text.
    for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
      JsonWriter jw(units);
      ASSERT_EQ(WriteJunctionDetailsToStream(&jw.ws, u"Junction", filer), 1);
      const std::string text = jw.Text();
      Junction *json = New();
      JsonReader jr(text, 0, units);
      ASSERT_EQ(ReadJunctionDetailsFromStream(&jr.rs, u"Junction", json), 1) << units << Log();
      ExpectSameFields(original, Tape(json), "JSON " + std::to_string(units));
      JsonWriter again(units);
      WriteJunctionDetailsToStream(&again.ws, u"Junction", json);
      EXPECT_EQ(again.Text(), text) << units;
      jsonCheck(text, units);
    }
  }

  // Owns the junctions of the test. Junctions that come out of files are appended by the tests
  // themselves so that TearDown drops them too.
  std::vector<Junction *> junctions_;
};

template <typename R>
R *Nth(const LinkedList &list, int n) {
  // Counts from 0 and gives null when the list is shorter than that. The cast is unchecked, so R
  // must be the type of the records in the list.
  auto *r = static_cast<R *>(list.Head);
  while (r && n-- > 0) r = NextRecord(r);
  return r;
}

// ---- Round trips --------------------------------------------------------------------------------------------

TEST_F(JunctionRecordTest, IntersectionIsHeaderTypeEmptyBlocksAndTrailer) {
  Junction *j = New(JUNCTION_Intersection);
  const Bytes bytes = Binary(j);
  // Must be an ASSERT: the tail below is cut at end() - 48, which would lie before the start of a
  // shorter buffer.
  ASSERT_GE(bytes.size(), 48u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), LE(180147, 4)) << "DataVersion B3 BF 02 00";
  // The tail is twelve integers of four bytes: type 21; the sign posts' flags and count; the
  // counts of sight records and of visibility options; the markings' flags, 4, and count; the end
  // marker 0; and the four check words.
  const Bytes tail(bytes.end() - 48, bytes.end());
  EXPECT_EQ(tail, Concat({LE(21, 4), LE(0, 4), LE(0, 4), LE(0, 4), LE(0, 4), LE(4, 4), LE(0, 4), LE(0, 4),
                          LE(11235, 4), LE(81321, 4), LE(3455, 4), LE(89144, 4)}));
  Junction *back = New(JUNCTION_Intersection);
  BinaryReader r(bytes, 0);
  ASSERT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", back), 1) << Log();
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(back->JunctionArms.Head, nullptr);
  for (const LinkedList *items : {&back->Signage.Locations, &back->HostData.Visibility,
                                  &back->HostData.VisibilityOptions, &back->Linage.Markings})
    EXPECT_EQ(items->Head, nullptr);
  EXPECT_EQ(back->VisibilityOptionState, 8u);
  EXPECT_EQ(back->Linage.Flags, 4u);
  EXPECT_EQ(back->Reading, 0);
  EXPECT_NE(Log().find("Data validation failed"), std::string::npos) << "an intersection has no validation";
}

// The junction kind's drawing-loaded operation as the reader reaches it.
struct DrawingLoadedHeard {
  // A static local list, because the callback is a plain function pointer with no object to write
  // to. It outlives a single test, so a test clears it before it counts calls.
  static std::vector<std::pair<void *, std::u16string>> &Calls() {
    static std::vector<std::pair<void *, std::u16string>> calls;
    return calls;
  }
  // A null path is recorded as "(null)" so that it can be told from an empty one and does not have
  // to become a string from a null pointer.
  static int32_t Loaded(void *settings, const char16_t *path) {
    Calls().push_back({settings, path ? path : u"(null)"});
    return 1;
  }
};

// Registers a junction kind whose DrawingOpened records its calls, then reads the same junction
// under two host kinds. The call is expected for the first read under kind 5, and
// ArcadyLinkChecked on the drawing is set by then, so the second read stays silent.
TEST_F(JunctionRecordTest, UnderTheFullHostTheFirstJunctionReadReportsItsDrawingOnce) {
  auto *kind = static_cast<DwgExternalEntityFunctions *>(
      ALLOCATE_RECORD(STRUCTID_DwgExternalEntityFunctions, int32_t(sizeof(DwgExternalEntityFunctions))));
  kind->EntityType = STRUCTID_DwgEntityOstraneJunction;
  kind->DataStructID = STRUCTID_JunctionRoundabout;
  kind->DrawingOpened = &DrawingLoadedHeard::Loaded;
  AddToLList(kind, &block_->ExternalEntityFunctions);
  DrawingLoadedHeard::Calls().clear();
  CopyTosChar(SCHAR_TAG, &drawing_->HostDrawingPath, u"/jobs/J1.dwg");
  const Bytes bytes = Binary(New(JUNCTION_Intersection));
  // Two reads for each host kind make four reads in all. Kind 1 comes first: if it reported the
  // drawing or used up the once-per-drawing mark, the expected single call would not come out
  // right in number or the check of the flag would be meaningless.
  for (int32_t hostKind : {1, 5}) {
    block_->HostKind = hostKind;
    for (int n = 0; n < 2; ++n) {
      BinaryReader r(bytes, 0);
      ASSERT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", New(JUNCTION_Intersection)), 1) << Log();
    }
  }
  ASSERT_EQ(DrawingLoadedHeard::Calls().size(), 1u) << "only under host kind 5, once per drawing";
  EXPECT_EQ(DrawingLoadedHeard::Calls()[0].first, drawing_);
  EXPECT_EQ(DrawingLoadedHeard::Calls()[0].second, u"/jobs/J1.dwg");
  EXPECT_EQ(drawing_->ArcadyLinkChecked, 1);
  block_->HostKind = 0;
  // The record is unlinked before it is released, so that the block's list does not keep a pointer
  // to freed memory when the fixture is torn down.
  RemoveFromList(kind);
  RELEASE_RECORD(kind);
}

// The tape of the sample is first read through the host filer, and the junction obtained from it
// then feeds the binary and JSON trips. Because that tape had its doubles replaced by Distinct,
// the later comparisons are with these replaced values and not with those set in Sample.
TEST_F(JunctionRecordTest, RoundaboutRoundTripsInEveryBackEnd) {
  Junction *source = Sample();
  // This tape is thrown away; the call is made for its side effect on Flags, which the next line
  // checks.
  Tape(source);
  EXPECT_EQ(source->Flags & 0x200000u, 0u) << "bit 21 is cleared in memory by the writer";
  FieldTape original = Distinct(Tape(source));
  EXPECT_EQ(original.At(u"ArcadyFlags").Integer, 0x00000F01);
  EXPECT_EQ(original.At(u"Arms").Integer, 4);
  EXPECT_EQ(original.At(u"ArmsInArray").Integer, 4);
  EXPECT_EQ(original.At(u"Lines").Integer, 2);
  EXPECT_EQ(original.At(u"armCount").Integer, 4);
  EXPECT_EQ(original.At(u"Stripes").Integer, 3);
  EXPECT_EQ(original.At(u"ArmConstructionSplitterIslandKerbLines").Integer, 2);

  // The host filer: the tape with every double distinct, read field by field.
  FieldTape tape = original;
  Junction *filer = New();
  ASSERT_EQ(ReadTape(tape, filer), 1) << tape.mismatch << Log();
  // Success alone would not show fields left over at the end; the position must also have reached
  // the end of the tape.
  EXPECT_EQ(tape.next, tape.fields.size());
  ExpectSameFields(original, Tape(filer), "host filer");
  JunctionRoundabout *f = R(filer);
  EXPECT_EQ(CountLListElements(&f->JunctionArms), 4);
  EXPECT_EQ(CountLListElements(&f->VehicleConflictTangentList), 2);
  EXPECT_EQ(f->CalculationState & 4u, 4u) << "fastest lines present";
  auto *arm = Nth<JunctionArm>(f->JunctionArms, 2);
  // Pointers are not part of the stored data. The reader must point each arm to the settings of
  // the new junction, and the arm table and the surface records to the new arms, or they would be
  // left null or refer to another junction.
  EXPECT_EQ(arm->VehiclePathSettings, &f->VehiclePathSettings);
  EXPECT_EQ(f->ArmTable[2].Arm, arm);
  EXPECT_EQ(f->SurfaceConstruction.Arms[2].Arm, arm);
  EXPECT_EQ(std::u16string(arm->HUDValues.LOS.DisplayText), u"LOS text");
  EXPECT_EQ(arm->HUD.HudFlags, 0x0C02u);
  EXPECT_EQ(arm->ArmSlipLane.Curve.hasSlipLaneIsland, 1);
  EXPECT_EQ(f->Reading, 0);

  // Binary: written, read into a new junction, written again; JSON in two unit systems: write, parse, read, write.
  Bytes bytes;
  Junction *binary = nullptr;
  // An ASSERT that fails inside the helper leaves just the helper. This wrapper stops the test as
  // well, so that binary is not used below while still null.
  ASSERT_NO_FATAL_FAILURE(ExpectBinaryAndJsonRoundTrips(
      filer, original,
      [](const std::string &text, uint32_t units) {
        // Fields that repeat under one key share an array in the JSON object, so the length of
        // d['ArmIndex'] is the number of arms, 4.
        EXPECT_EQ(PythonJsonMembers(text, "junction", "d['Arms'], d['ArmsInArray'], d['Check[3]'], len(d['ArmIndex'])"),
                  "4 4 89144 4\n")
            << units;
      },
      &bytes, &binary));

  // Read and saved ten times, every alignment keeps its vertex count (an arm read is not extended again).
  std::vector<int32_t> counts;
  for (auto *a = static_cast<JunctionArm *>(binary->JunctionArms.Head); a; a = NextRecord(a))
    counts.push_back(a->Alignment.Vertexes());
  Bytes again = bytes;
  // Each pass reads the bytes written by the pass before, so a small change per read would add up
  // over the ten passes. The vertex counts show which pass first altered an alignment, and the
  // bytes must equal the first ones at the end.
  for (int32_t n = 0; n < 10; ++n) {
    Junction *next = New();
    BinaryReader rr(again, 0);
    ASSERT_EQ(ReadJunctionDetailsFromStream(&rr.rs, u"Junction", next), 1) << n;
    size_t k = 0;
    for (auto *a = static_cast<JunctionArm *>(next->JunctionArms.Head); a; a = NextRecord(a))
      EXPECT_EQ(a->Alignment.Vertexes(), counts[k++]) << n;
    again = Binary(next);
  }
  EXPECT_EQ(again, bytes);
}

// Checks that an empty slot is neither written nor restored. The arm itself stays in the list of
// arms; just its place in the ordered table is taken away.
TEST_F(JunctionRecordTest, OrderedTableWithAGapWritesOnlyOccupiedSlots) {
  Junction *j = Sample();
  // [A, -, B] of four arms: two triples and "ArmsInArray" 2.
  j->ArmTable[1].Arm = nullptr;
  j->ArmTable[1].Index = 0;
  // Slot 3 is emptied too, so slots 0 and 2 are the occupied ones. Without this the writer would
  // store three triples.
  j->ArmTable[3] = JunctionArmSlot{};
  JunctionArm *a = j->ArmTable[0].Arm, *b = j->ArmTable[2].Arm;
  FieldTape tape = Tape(j);
  EXPECT_EQ(tape.At(u"ArmsInArray").Integer, 2);
  EXPECT_EQ(tape.At(u"Index", 1).Integer, b->ArmIndex);
  // Find gives the size of the tape when there is no such field, so this says that no third
  // "Index" was written.
  EXPECT_EQ(tape.Find(u"Index", 2), tape.fields.size());
  Junction *back = New();
  BinaryReader r(Binary(j), 0);
  ASSERT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", back), 1) << Log();
  // Reading closes the gap: the second triple goes into slot 1 although its arm stood in slot 2
  // when it was written. The order of the arms is kept, their slot numbers are not.
  EXPECT_EQ(back->ArmTable[0].Arm->ArmIndex, a->ArmIndex);
  EXPECT_EQ(back->ArmTable[1].Arm->ArmIndex, b->ArmIndex);
  EXPECT_EQ(back->ArmTable[2].Arm, nullptr);
}

// ---- Damaged data ---------------------------------------------------------------------------------------------

TEST_F(JunctionRecordTest, DamagedRecordsFailCleanly) {
  const Bytes bytes = Binary(Sample());
  // Wrong check words; a record cut after the end marker.
  Bytes wrong = bytes;
  // Flips the lowest bit of the last byte of the last check word. Stored as 38 5C 01 00 for 89144,
  // it becomes 38 5C 01 01, so the length is right and just the value is wrong.
  wrong[wrong.size() - 1] ^= 1;
  // The second buffer lacks the last 16 bytes, which are the four check words. Both buffers hold a
  // full junction up to the end marker, so the failure has to come from the check words
  // themselves.
  for (const Bytes &data : {wrong, Bytes(bytes.begin(), bytes.end() - 16)}) {
    Junction *back = New();
    BinaryReader r(data, 0);
    EXPECT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", back), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("DB_FileReadJunctions"), std::string::npos);
    EXPECT_NE(log.find("Data is truncated"), std::string::npos);
    EXPECT_NE(log.find("Data is corrupt"), std::string::npos);
    // The mark must be taken back on the failing path too, or the junction would go on counting as
    // being read.
    EXPECT_EQ(back->Reading, 0);
  }
  // Every prefix gives -1 without a leak (the sanitizer checks the leaks).
  for (size_t n = 0; n < bytes.size(); n += 1 + n / 40) {
    // The step of the loop is 1 while n is below 40 and then grows to about a fortieth of n. Short
    // prefixes are thus tried one by one and longer ones sampled, which keeps the test quick for
    // the large roundabout record.
    Junction *back = New();
    BinaryReader r(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), 0);
    EXPECT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", back), -1) << n;
  }
  // "Arms" 17 or negative is corrupt before any arm is read.
  for (int32_t arms : {17, -1}) {
    // Starts from a roundabout without arms and changes just the count. 17 is one more than the 16
    // arms a junction can hold; -1 covers the other end of the range.
    FieldTape t = Tape(New());
    t.At(u"Arms").Integer = arms;
    Junction *back = New();
    EXPECT_EQ(ReadTape(t, back), -1) << arms;
    EXPECT_EQ(back->JunctionArms.Head, nullptr) << arms;
  }
  // A stored type of the other kind cannot be read into the junction made for the record.
  FieldTape other = Tape(New(JUNCTION_Intersection));
  Junction *round = New();
  EXPECT_EQ(ReadTape(other, round), -1);
  // Newer data: -16 and the junction untouched (the drawing then refuses its later records too).
  Junction *kept = Sample();
  // The version is raised by one above the current 180147. The target is a filled junction, so its
  // four arms show that the version is tested before the reader clears or overwrites anything.
  FieldTape tape = Tape(kept);
  tape.At(u"DataVersion").Integer = 180148;
  EXPECT_EQ(ReadTape(tape, kept), -16);
  EXPECT_EQ(CountLListElements(&kept->JunctionArms), 4);
}

// ---- Older data -----------------------------------------------------------------------------------------------

// A record of an intersection as data of version v stored it: the header (legacy below 88001), "Type" 21,
// the blocks that v holds, the end marker and the check words.
FieldTape OldIntersection(int32_t v) {
  FieldTape tape;
  tape.fields.push_back(T::Long(u"DataVersion", v));
  std::vector<TapeField> header;
  if (v >= 88001) {
    // Probe runs the real reader at version v and collects the fields it asks for, so the header
    // follows the reader's own layout. The scratch data the reader fills is dropped at once.
    header = Probe(v, [](ReadStreamDetails *r) {
      HostInterfaceData scratch{};
      ReadHostInterfaceDataFromStream(r, u"HostData)", &scratch, STRUCTID_JunctionIntersection);
      DropHostInterfaceData(&scratch);
    });
  } else {
    // Older headers are the version data and the units as probed, followed by the fields listed
    // here. LayeringConvention 0x30002 has bits above the low word, which the reader is expected
    // to drop, leaving 2.
    header = Probe(v, [](ReadStreamDetails *r) {
      ReadVersionDataFromStream(r, u"VersionData", nullptr);
      ReadUnitFromStream(r, u"DrawingUnits", nullptr);
    });
    for (TapeField f : {T::Double(u"DBUnitToDwgDistanceFactor", 1.0),
                        T::Double(u"UnitToDUFactor", 1.0), T::Long(u"LayeringConvention", 0x30002),
                        T::Long(u"LevelNumber", 0), T::Double(u"Distance", 0), T::Double(u"Distance", 0)})
      header.push_back(f);
    // In these tapes the four texts come with 88000 and are absent at 87999. The three spaces in
    // "a   b" stand for a line break and are read as "a", carriage return, line feed, "b".
    if (v == 88000)
      for (TapeField f : {T::Text(u"Title", u"T"), T::Text(u"Comment", u"a   b"), T::Text(u"Draftsman", u"D"),
                          T::Text(u"StatusText", u"S")})
        header.push_back(f);
  }
  tape.fields.insert(tape.fields.end(), header.begin(), header.end());
  tape.fields.push_back(T::Long(u"Type", 21));
  // The blocks stand in the order sign posts, sight records and options, markings, though sign
  // posts came in later (92300) than sight records (92200). The order of these lines is the order
  // in the stream and must not be sorted by version.
  if (v >= 92300) tape.Insert(tape.fields.size(), {T::Long(u"Flags", 0), T::Long(u"count", 0)});
  if (v >= 92200) tape.Insert(tape.fields.size(), {T::Long(u"count", 0), T::Long(u"count", 0)});
  if (v >= 103000) tape.Insert(tape.fields.size(), {T::Long(u"Flags", 4), T::Long(u"count", 0)});
  tape.Insert(tape.fields.size(), {T::Long(u"0", 0), T::Long(u"Check[0]", 11235), T::Long(u"Check[1]", 81321),
                                   T::Long(u"Check[2]", 3455), T::Long(u"Check[3]", 89144)});
  return tape;
}

// The versions sit on both sides of each change. VisibilityOptionState is 8 once the visibility
// block exists, from 92200; the marking flags are read from 103000; and bit 30 of the surface
// flags, 0x40000000, is set for data below 180141.
TEST_F(JunctionRecordTest, OlderEnvelopesReadByTheirRules) {
  const struct {
    int32_t version;
    uint32_t state, marking, surface;
    const char16_t *title;
  } cases[] = {
      {92199, 0, 0, 0x40000000, u""},       {92200, 8, 0, 0x40000000, u""},
      {102999, 8, 0, 0x40000000, u""},      {103000, 8, 4, 0x40000000, u""},
      {180140, 8, 4, 0x40000000, u""},      {180141, 8, 4, 0, u""},
      {88000, 0, 0, 0x40000000, u"T"},      {87999, 0, 0, 0x40000000, u""},
  };
  for (const auto &c : cases) {
    FieldTape tape = OldIntersection(c.version);
    Junction *back = New(JUNCTION_Intersection);
    // Cleared beforehand so that a 4 found after reading can come from nothing but the data, and a
    // 0 means that the version has no marking block.
    back->Linage.Flags = 0;
    ASSERT_EQ(ReadTape(tape, back, c.version), 1) << c.version << " " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.version;
    EXPECT_EQ(back->VisibilityOptionState, c.state) << c.version;
    EXPECT_EQ(back->Linage.Flags, c.marking) << c.version;
    EXPECT_EQ(back->SurfaceConstruction.Flags, c.surface) << c.version;
    EXPECT_EQ(Str(back->HostData.Title), c.title) << c.version;
    if (c.version == 88000) {
      EXPECT_EQ(Str(back->HostData.Comment), u"a\r\nb");
      EXPECT_EQ(back->HostData.LayeringConvention, 2);
    }
  }
}

// The roundabout block as data of version v stored it, every field 0 (no arms, lists or pairs).
FieldTape OldRoundabout(int32_t v, Junction *scratch) {
  FieldTape tape;
  tape.fields = Probe(v, [scratch](ReadStreamDetails *r) { ReadRoundaboutFromStream(r, scratch); });
  return tape;
}
// A block on its own has no "DataVersion" field, so the version is given to the reader directly.
// The record reader, by contrast, finds it at the head of its tape.
int32_t ReadRoundaboutTape(FieldTape &tape, Junction *j, int32_t v) {
  ReadStreamDetails r;
  tape.InstallReader(&r, v);
  return ReadRoundaboutFromStream(&r, j);
}

// Each part builds a roundabout block of zeros at some version, sets a few fields and reads it
// into a new junction. The blocks are read without the record around them, so rules of the
// envelope do not mix in.
TEST_F(JunctionRecordTest, OlderRoundaboutBlocksReadByTheirRules) {
  Junction *scratch = New();
  // Lane widths of 160013: three lanes short of the stored inscribed diameter by more than 1000 f.
  const double f = 1e-6;
  for (const auto &c : std::vector<std::pair<int32_t, double>>{{160013, 3000.0}, {160013, 900.0}, {160014, 3000.0}}) {
    FieldTape tape = OldRoundabout(c.first, scratch);
    const double island = 20.0, apron = 1.0, inside = 0.0, lanes = 3 * 4.0;
    // The parts add up to 2 x (10 + 1 + 0 + 12) = 46. The stored diameter exceeds this by 3000 f =
    // 0.003 or by 900 f = 0.0009, and just the first is over the limit of 1000 f.
    const double d = 2.0 * (island / 2 + apron + inside + lanes);
    if (c.first < 160014) tape.At(u"InscribedDiameter").Real = d + c.second * f;
    tape.At(u"CentreIslandDiameter").Real = island;
    tape.At(u"ApronWidth").Real = apron;
    tape.At(u"CirculatoryLanes").Integer = 3;
    for (int k = 0; k < 3; ++k) tape.At(u"CirculatoryLaneWidths", k).Real = 4.0;
    Junction *j = New();
    j->HostData.DBUnitToDwgDistanceFactor = f;
    R(j)->InsideLaneOffset = inside;
    ASSERT_EQ(ReadRoundaboutTape(tape, j, c.first), 1) << tape.mismatch;
    // The missing diameter is shared among three lanes on two sides, so each lane grows by a
    // sixth: 0.003 / 6 = 0.0005. At 900 f, or from 160014 on, the widths stay 4.0.
    const double grown = c.first < 160014 && c.second > 1000.0 ? c.second * f / 6.0 : 0.0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(R(j)->CirculatoryLaneWidths[k], 4.0 + grown, 1e-12) << c.first;
    EXPECT_EQ(R(j)->CirculatoryLaneWidths[3], 0.0);
  }
  // A negative apron narrows the island, whatever the version.
  {
    // Expected result: apron -2 becomes 2 and the island loses that width on both sides, 30 - 2 x
    // 2 = 26, so the outer edge of the apron stays at the stored island diameter of 30.
    FieldTape tape = OldRoundabout(kCurrentDataVersion, scratch);
    tape.At(u"CentreIslandDiameter").Real = 30.0;
    tape.At(u"ApronWidth").Real = -2.0;
    Junction *j = New();
    ASSERT_EQ(ReadRoundaboutTape(tape, j, kCurrentDataVersion), 1) << tape.mismatch;
    EXPECT_EQ(R(j)->ApronWidth, 2.0);
    EXPECT_EQ(R(j)->CentreIslandDiameter, 26.0);
  }
  // 89500: the clearance but no turn radii, lines, conflict lists, crown grips or surface.
  {
    const FieldTape tape = OldRoundabout(89500, scratch);
    EXPECT_TRUE(tape.Has(u"VehiclePathClearance"));
    // One key stands for each group of fields that came in after 89500. The message takes the
    // first four characters, as all the names listed have at least that many.
    for (const char16_t *absent : {u"EntryTurnRadius", u"Lines", u"Fraction", u"armCount", u"Percentages"})
      EXPECT_FALSE(tape.Has(absent)) << std::string(absent, absent + 4);
    EXPECT_TRUE(tape.Has(u"temp"));
  }
  // Counts: "Percentages" 12 reads 10 pairs and is then out of step; "Lines" 40 reads 32; "ArmsInArray"
  // 20 reads 16 triples.
  {
    FieldTape tape = OldRoundabout(kCurrentDataVersion, scratch);
    size_t at = tape.Find(u"Percentages");
    tape.fields[at].Integer = 12;
    // Twelve pairs are put behind the count, pair k holding the value k in both fields. The index
    // moves on to the second field of each pair, so the next pair goes after it. The reader takes
    // pairs 0 to 9 and then meets pair 10 where another field should stand.
    for (int k = 0; k < 12; ++k)
      tape.Insert(++at, {T::Double(u"RadiusWarningPercentage", k), T::Double(u"SpeedWarningPercentage", k)}), ++at;
    Junction *j = New();
    EXPECT_EQ(ReadRoundaboutTape(tape, j, kCurrentDataVersion), -1);
    EXPECT_EQ(R(j)->SpeedWarningPercentage[9], 9.0);
  }
  for (const auto &c : std::vector<std::pair<const char16_t *, int32_t>>{{u"Lines", 32}, {u"ArmsInArray", 16}}) {
    FieldTape tape = OldRoundabout(kCurrentDataVersion, scratch);
    size_t at = tape.Find(c.first);
    // The stored count is 8 above the limit, but the tape gets just as many items as the limit
    // allows. Status 1 with the tape read to its end shows that the reader cuts the count down and
    // goes on with the field after the last item.
    tape.fields[at].Integer = c.second + 8;
    FieldTape item;
    if (c.second == 16) {
      item.fields = {T::Long(u"Index", 0), T::Double(u"OrdinalAngle", 0), T::Double(u"RotationAngle", 0)};
    } else {
      JunctionFastestLine line{};
      item = Record([&line](WriteStreamDetails *w) { WriteFastestLineToStream(w, u"FastestLine", &line); });
    }
    // Each copy goes directly behind the previous one: the index is moved on by the length of an
    // item, which is three fields for a table triple and the whole recorded line for a fastest
    // line.
    for (int k = 0; k < c.second; ++k) {
      tape.fields.insert(tape.fields.begin() + std::ptrdiff_t(at + 1), item.fields.begin(), item.fields.end());
      at += item.fields.size();
    }
    Junction *j = New();
    ASSERT_EQ(ReadRoundaboutTape(tape, j, kCurrentDataVersion), 1) << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size());
  }
  // Crown fractions of 180143 are taken again across the circulatory carriageway; a fraction 0 is kept.
  {
    // The old fraction spans the lane and the curb offset, 8 + 1 = 9, and the new one the lane
    // alone, 8. A stored 0.5 therefore lies 4.5 from the apron edge and becomes 4.5 / 8 = 0.5625.
    FieldTape tape = OldRoundabout(180143, scratch);
    tape.At(u"CentreIslandDiameter").Real = 20.0;
    tape.At(u"ApronWidth").Real = 2.0;
    tape.At(u"CurbOffset").Real = 1.0;
    tape.At(u"CirculatoryLanes").Integer = 1;
    tape.At(u"CirculatoryLaneWidths").Real = 8.0;
    tape.At(u"Fraction", 0).Real = 0.5;
    tape.At(u"Fraction", 1).Real = 0.0;
    Junction *j = New();
    ASSERT_EQ(ReadRoundaboutTape(tape, j, 180143), 1) << tape.mismatch;
    // r = 12 + (0 + 8 + 1) x 0.5 = 16.5 from the centre; r0 = 12, width 8: (16.5 - 12) / 8.
    EXPECT_NEAR(R(j)->CrownLines.Primary.Fraction, 4.5 / 8.0, 1e-12);
    EXPECT_EQ(R(j)->CrownLines.Secondary.Fraction, 0.0);
  }
}

TEST_F(JunctionRecordTest, OlderNestedRecordsReadByTheirRules) {
  // Runs one nested reader over a tape built by hand and returns its status. It also checks that
  // the tape was used up, so a rule that should skip or read a field fails here even when the
  // values look right.
  auto read = [](int32_t v, std::vector<TapeField> fields, const std::function<int32_t(ReadStreamDetails *)> &reader) {
    FieldTape tape;
    tape.fields = std::move(fields);
    ReadStreamDetails r;
    tape.InstallReader(&r, v);
    const int32_t status = reader(&r);
    EXPECT_EQ(tape.next, tape.fields.size()) << v << " " << tape.mismatch;
    return status;
  };
  // Display table data: Flags 0 or 16 below 160015; a position flag word 0x0FFF keeps 0x0C00.
  for (const auto &c : std::vector<std::tuple<int32_t, int32_t, uint32_t>>{
           {160014, 0, 4}, {160014, 16, 16}, {160015, 0, 0}, {160016, 0, 0}}) {
    JunctionHUDData data{};
    // Preset with bits the reader must remove. Up to 160015 the tape has no "HudFlags" and the
    // value in memory is masked; from 160016 the same 0x0FFF comes from the tape. Both ways leave
    // bits 10 and 11, 0x0C00.
    data.Display.HudFlags = 0x0FFF;
    std::vector<TapeField> f = {T::Long(u"Flags", std::get<1>(c)), T::Long(u"Flags2", 1), T::Double(u"ZoomLevel", 90),
                                T::Double(u"Rotation", 0.5)};
    for (int k = 0; k < 3; ++k) f.push_back(T::Double(u"Location", 0));
    for (int g = 0; g < 2; ++g) {
      f.push_back(T::Long(u"Active", 0));
      for (int k = 0; k < 6; ++k) f.push_back(T::Double(k < 3 ? u"Point" : u"Associate", 0));
      f.push_back(T::Double(u"Angle", 0));
    }
    if (std::get<0>(c) >= 160016) f.push_back(T::Long(u"HudFlags", 0x0FFF));
    ASSERT_EQ(read(std::get<0>(c), f, [&](ReadStreamDetails *r) { return ReadHUDDataFromStream(r, u"HUDData", &data); }), 1);
    EXPECT_EQ(data.Flags, std::get<2>(c)) << std::get<0>(c);
    EXPECT_EQ(data.Display.HudFlags, 0x0C00u) << std::get<0>(c);
  }
  // Design vehicles: no Flags or TypeID at 92499; bit 20 dropped at 92500.
  for (int32_t v : {92499, 92500}) {
    JunctionDesignVehicle vehicle{};
    // The presets show what a version leaves alone. At 92499 neither field is stored and 0x100003
    // and 9 remain, bit 20 included; at 92500 the stored 0x100006 replaces the flags and loses bit
    // 20, giving 0x6.
    vehicle.Flags = 0x100003;
    vehicle.TypeID = 9;
    std::vector<TapeField> f;
    if (v >= 92500) f = {T::Long(u"Flags", 0x100006), T::Long(u"TypeID", 2)};
    f.push_back(T::Text(u"Name", u"Lorry"));
    for (const char16_t *k : {u"OverallWidth", u"FrontOverhang", u"RearOverhang", u"TractorWheelbase",
                              u"TrailerWheelbase", u"KingpinOffset", u"DrawbarLength"})
      f.push_back(T::Double(k, 2.5));
    ASSERT_EQ(read(v, f, [&](ReadStreamDetails *r) { return ReadJunctionDesignVehicleFromStream(r, &vehicle); }), 1);
    EXPECT_EQ(vehicle.Flags, v < 92500 ? 0x100003u : 0x6u) << v;
    EXPECT_EQ(vehicle.TypeID, v < 92500 ? 9 : 2) << v;
    DropsChar(&vehicle.Name);
  }
  // Striping: 160006 takes Length = outer - inner; 180145 skips five grip points; over 64 stripes all read.
  for (const auto &c : std::vector<std::pair<int32_t, int32_t>>{{160006, 1}, {180145, 1}, {180146, 66}}) {
    // Made on the heap and zeroed because the record holds 64 polylines by value. The lines are
    // dropped one by one at the end, before the record is deleted.
    auto *s = new JunctionArmStripes{};
    std::vector<TapeField> f = {T::Long(u"Flags", 0), T::Long(u"Type", 0), T::Long(u"Colour", 0),
                                T::Double(u"OuterOffset", 3), T::Double(u"OuterSpacing", 0),
                                T::Double(u"InnerOffset", 1), T::Double(u"InnerSpacing", 0), T::Double(u"Length", 9),
                                T::Double(u"Angle", 0), T::Long(u"Stripes", c.second)};
    sPLine one;
    one.Add(1.0, 2.0, 0.0, 0.0, 0, nullptr);
    const FieldTape polyline = Record([&one](WriteStreamDetails *w) { WritesPLineToStream(w, u"P", &one, false); });
    one.Drop();
    // With 66 stripes the last two have no place in the array of 64, yet their fields must be
    // consumed or the disabled maps after them would be misread. Element 63 has a vertex in this
    // case and none when a single stripe is stored.
    for (int k = 0; k < c.second; ++k) f.insert(f.end(), polyline.fields.begin(), polyline.fields.end());
    f.push_back(T::Long(u"StripeDisabledMap0", 0));
    f.push_back(T::Long(u"StripeDisabledMap1", 0));
    if (c.first < 180146)
      for (int k = 0; k < 15; ++k) f.push_back(T::Double(u"StripeGripPoints", 0));
    ASSERT_EQ(read(c.first, f, [&](ReadStreamDetails *r) { return ReadArmStripingFromStream(r, u"S", s); }), 1);
    EXPECT_EQ(s->Length, c.first < 160007 ? 2.0 : 9.0) << c.first;
    EXPECT_EQ(s->StripeAlignment[63].Vertexes(), c.second > 64 ? 1 : 0);
    for (sPLine &line : s->StripeAlignment) line.Drop();
    delete s;
  }
  // Turn arrows: 160017 takes the after-crosswalk distance from before.
  {
    JunctionArmLaneTurnArrows arrows{};
    std::vector<TapeField> f = {T::Double(u"OffsetFromIntersect", 1), T::Double(u"DistanceBeforeCrossWalk", 7),
                                T::Double(u"Length", 2), T::Double(u"Width", 3)};
    // The arrow kinds are stored as fields of type 'c' under five numbered keys, and arrow k gets
    // the value k, so ArrowType[4] must read as 4.
    for (int k = 0; k < 5; ++k) f.push_back({'c', u"FiveLaneArrowType" + std::u16string(1, char16_t(u'0' + k)), k, 0.0, {}});
    ASSERT_EQ(read(160017, f, [&](ReadStreamDetails *r) { return ReadLaneTurnArrowsFromStream(r, u"A", &arrows); }), 1);
    EXPECT_EQ(arrows.DistanceAfterCrossWalk, 7.0);
    EXPECT_EQ(arrows.ArrowType[4], 4);
  }
  // A cell's text is cut to 31 units; below 102000 "temp" sets bit 3.
  {
    JunctionHUDValue cell{};
    // Forty characters are more than the cell holds. The reader has to consume the whole text and
    // keep the first 31 units, which leaves the terminator in place for the string made from it
    // below.
    const std::u16string text(40, u'x');
    ASSERT_EQ(read(101999,
                   {T::Long(u"ValueType", 1), T::Double(u"Value", 2), T::Long(u"Colour", 3), T::Long(u"temp", 5),
                    T::Double(u"PercentFill", 0.5), T::Text(u"DisplayText", text)},
                   [&](ReadStreamDetails *r) { return ReadHUDCellFromStream(r, u"LOS", &cell); }),
              1);
    EXPECT_EQ(std::u16string(cell.DisplayText), text.substr(0, 31));
    EXPECT_EQ(cell.Flags, 8u);
  }
  // A slip lane of 160021: type, the discarded road width and two widths; the rest keeps its values.
  {
    JunctionArmSlipLane lane{};
    // A value outside the fields this version stores. It must still be 4.0 after reading, which
    // tells leaving the rest alone from clearing the record.
    lane.Exit.ExitGapLength = 4.0;
    ASSERT_EQ(read(160021,
                   {T::Long(u"SlipLaneType", 1), T::Double(u"RoadWidth", 9), T::Double(u"InnerLaneWidth", 3),
                    T::Double(u"OuterLaneWidth", 3.5)},
                   [&](ReadStreamDetails *r) { return ReadSlipLaneFromStream(r, u"L", &lane); }),
              1);
    EXPECT_EQ(lane.General.OuterLaneWidth, 3.5);
    EXPECT_EQ(lane.Exit.ExitGapLength, 4.0);
  }
  // A splitter island of 92099: three Radius and KerbLine pairs and no crossing; the second part of the
  // two-centre fillet is offset like the first.
  {
    JunctionIsland island{};
    std::vector<TapeField> f = {T::Long(u"Flags", 1)};
    for (int g = 0; g < 2; ++g) {
      for (TapeField t : {T::Double(u"OffsetA", 1), T::Double(u"OffsetB", 2), T::Double(u"FilletRadius", 3),
                          T::Long(u"NumberOfCenters", 1)})
        f.push_back(t);
      for (int k = 0; k < 6; ++k) f.push_back(T::Double(k < 3 ? u"Centre" : u"point", 0));
    }
    // This third group has two centres and is stored with one set of offsets. The reader gives
    // them to the groups of both parts, so the fourth group, index 3, has OffsetB 6 although the
    // tape has no fourth set.
    for (TapeField t : {T::Double(u"OffsetA", 5), T::Double(u"OffsetB", 6), T::Double(u"FilletRadius", 7),
                        T::Long(u"NumberOfCenters", 2)})
      f.push_back(t);
    for (int k = 0; k < 6; ++k) f.push_back(T::Double(k < 3 ? u"Centre1" : u"Centre2", 0));
    // The three radii are 10, 11 and 12, each followed by an empty polyline of two fields. ICDArc
    // must take the third, 12, which shows that the pairs are assigned in order.
    for (int p = 0; p < 3; ++p)
      for (TapeField t : {T::Double(u"Radius", 10 + p), T::Long(u"Details", 0), T::Long(u"Vertexes", 0)})
        f.push_back(t);
    ASSERT_EQ(read(92099, f, [&](ReadStreamDetails *r) { return ReadSplitterIslandFromStream(r, &island, nullptr); }), 1);
    EXPECT_EQ(island.ICDArc.Radius, 12.0);
    EXPECT_EQ(island.ArcGroups[3].OffsetB, 6.0);
  }
}

TEST_F(JunctionRecordTest, OlderArmsReadByTheirRules) {
  Junction *j = New();
  JunctionArm *scratch = nullptr;
  ASSERT_EQ(CreateJunctionArm(j, &scratch, nullptr, nullptr), 1);
  // The scratch arm takes whatever the reader stores while its fields are being collected. The
  // layout can depend on the junction as well as the version, as the ExitOnly checks below show,
  // so j must be set up before the probe.
  auto probe = [&](int32_t v) {
    FieldTape tape;
    tape.fields = Probe(v, [&](ReadStreamDetails *r) { ReadJunctionArmFromStream(r, u"Arm", j, scratch); });
    return tape;
  };
  auto read = [&](FieldTape &tape, int32_t v, JunctionArm *arm) {
    ReadStreamDetails r;
    tape.InstallReader(&r, v);
    const int32_t status = ReadJunctionArmFromStream(&r, u"Arm", j, arm);
    EXPECT_EQ(tape.next, tape.fields.size()) << v << " " << tape.mismatch;
    return status;
  };
  // These arms are zeroed and belong to no junction. Defaults that CreateJunctionArm might set
  // would hide whether a value found afterwards was put there by the reader.
  auto fresh = [&] {
    auto *arm = new JunctionArm{};
    return arm;
  };
  // The counterpart of fresh: frees the curb and definition lines and the texts of an arm after a
  // read, then the arm itself. It is no substitute for DeleteJunctionArm on arms that were made by
  // CreateJunctionArm.
  auto drop = [](JunctionArm *arm) {
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit}) {
      for (sPLine *l : {&side->OuterDefinitionLine, &side->OuterCurbLine, &side->ShortInnerLine}) l->Drop();
    }
    DropsChar(&arm->Name);
    DropsChar(&arm->Description);
    DropsChar(&arm->Notes);
    DropsChar(&arm->GUID);
    delete arm;
  };
  // Option bits below 160027: Flags bit 5 follows Flags2 bit 9.
  for (int32_t v : {160026, 160027}) {
    FieldTape tape = probe(v);
    // 0x200 is bit 9 of Flags2. Data of 160026 must turn it into 0x20, bit 5, in Flags, while at
    // 160027 Flags is taken as stored, here 0.
    tape.At(u"Flags2").Integer = 0x200;
    JunctionArm *arm = fresh();
    ASSERT_EQ(read(tape, v, arm), 1);
    EXPECT_EQ(arm->Flags, v < 160027 ? 0x20u : 0u) << v;
    drop(arm);
  }
  // Curb settings below 160009 from the junction; taper lengths of 180134 as ratios to the curb offset.
  j->HostData.DBUnitToDwgDistanceFactor = 1e-6;
  j->CurbOffset = 0.5;
  {
    // This version has no curb fields on the arm, so both sides must take the 0.5 set on the
    // junction just above, along with taper offsets and ratios. The tape holds no value from which
    // these results could come.
    FieldTape tape = probe(160008);
    EXPECT_FALSE(tape.Has(u"EntryCurbOffset"));
    JunctionArm *arm = fresh();
    ASSERT_EQ(read(tape, 160008, arm), 1);
    EXPECT_EQ(arm->EntryCurbOffset, 0.5);
    EXPECT_EQ(arm->ExitCurbOffset, 0.5);
    EXPECT_DOUBLE_EQ(arm->EntryCurbTaperOffset, 5.0);
    EXPECT_DOUBLE_EQ(arm->ExitCurbTaperOffset, 5.0);
    EXPECT_DOUBLE_EQ(arm->EntryCurbTaperLengthRatio, 20.0);
    EXPECT_DOUBLE_EQ(arm->ExitCurbTaperLengthRatio, 20.0);
    drop(arm);
  }
  for (int32_t v : {160002, 160003}) {
    FieldTape tape = probe(v);
    JunctionArm *arm = fresh();
    ASSERT_EQ(read(tape, v, arm), 1);
    EXPECT_EQ(arm->LaneTurnArrows.ArrowType[4], v < 160003 ? 6 : 0) << "defaults below 160003, kinds all 6";
    EXPECT_DOUBLE_EQ(arm->LaneTurnArrows.Length, v < 160003 ? 3.5 : 0.0) << "3500 x 1000 f, f = 1e-6";
    drop(arm);
  }
  for (double offset : {0.5, 0.0}) {
    FieldTape tape = probe(180134);
    // A length of 10 over an offset of 0.5 gives the ratio 20. With offset 0 there is nothing to
    // divide by, and the length 10 is kept as it stands.
    tape.At(u"EntryCurbOffset").Real = offset;
    tape.At(u"EntryCurbTaperLength").Real = 10.0;
    JunctionArm *arm = fresh();
    ASSERT_EQ(read(tape, 180134, arm), 1);
    EXPECT_DOUBLE_EQ(arm->EntryCurbTaperLengthRatio, offset > 0 ? 20.0 : 10.0) << offset;
    drop(arm);
  }
  // The deflection of 160002, the target point of 159999; both from 160000 to 160001.
  EXPECT_TRUE(probe(160002).Has(u"Deflection"));
  EXPECT_FALSE(probe(160002).Has(u"TargetPointAngle"));
  EXPECT_FALSE(probe(159999).Has(u"Deflection"));
  EXPECT_TRUE(probe(159999).Has(u"TargetPointAngle"));
  EXPECT_TRUE(probe(160001).Has(u"TargetPointAngle") && probe(160001).Has(u"Deflection"));
  // The slip lane below 160019 is cleared; 89500 without display values unless the capacity link is on.
  {
    FieldTape tape = probe(160018);
    JunctionArm *arm = fresh();
    // Preset to tell clearing from leaving alone: below 160019 the slip lane must come out as 0,
    // whereas the slip lane reader at 160021 keeps the values it has no fields for.
    arm->ArmSlipLane.General.OuterLaneWidth = 3.0;
    ASSERT_EQ(read(tape, 160018, arm), 1);
    EXPECT_EQ(arm->ArmSlipLane.General.OuterLaneWidth, 0.0);
    drop(arm);
  }
  EXPECT_FALSE(probe(89500).Has(u"ExitOnly"));
  // The layout of this version depends on the junction: with bit 0 set the reader asks for the
  // display values too. The bit stays set on j for the probe that follows.
  R(j)->ArcadyFlags |= 1;
  EXPECT_TRUE(probe(89500).Has(u"ExitOnly"));
  // Curb lines below 160012: a curb offset of 0 copies the outer definition lines.
  {
    JunctionArmCalculatedSide side{};
    FieldTape line;
    sPLine two;
    two.Add(1.0, 2.0, 0.0, 0.5, 3, nullptr);
    two.Add(4.0, 6.0, 0.0, 0.0, 0, nullptr);
    line = Record([&two](WriteStreamDetails *w) { WritesPLineToStream(w, u"L", &two, false); });
    two.Drop();
    FieldTape tape = probe(160011);
    // After "CalculationFlags": the adjusted alignment, then (past the two intersection records, which hold
    // no polyline) the entry's inner and outer definition lines.
    size_t at = tape.Find(u"Details", 2, tape.Find(u"CalculationFlags"));
    // An empty polyline is two fields, "Details" and "Vertexes". They are taken out and the
    // recorded line of two vertices put in their place, which makes it the entry's outer
    // definition line.
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(at), tape.fields.begin() + std::ptrdiff_t(at + 2));
    tape.fields.insert(tape.fields.begin() + std::ptrdiff_t(at), line.fields.begin(), line.fields.end());
    j->CurbOffset = 0.0;
    JunctionArm *arm = fresh();
    ASSERT_EQ(read(tape, 160011, arm), 1);
    ASSERT_EQ(arm->CalculatedEntry.OuterDefinitionLine.Vertexes(), 2);
    EXPECT_EQ(arm->CalculatedEntry.OuterCurbLine.Vertexes(), 2);
    // The bulge shows that the vertices are carried over in full and not just their number. The
    // exit side was left empty on the tape, so its curb line has to stay empty too.
    EXPECT_EQ(arm->CalculatedEntry.OuterCurbLine.GetFirstVertex()->Bulge, 0.5);
    EXPECT_EQ(arm->CalculatedExit.OuterCurbLine.Vertexes(), 0);
    drop(arm);
    (void)side;
  }
  // Intersection records of 101999 read four flare fields; the radius keeps its value.
  {
    JunctionArmIntersect record{};
    // A preset radius again: at 101999 the field is not stored, and reading must leave the 7.0
    // untouched.
    record.Flare.Radius = 7.0;
    FieldTape tape;
    tape.fields = Probe(101999, [&](ReadStreamDetails *r) { ReadArmIntersectFromStream(r, u"I", &record); });
    EXPECT_EQ(record.Flare.Radius, 7.0);
    EXPECT_FALSE(tape.Has(u"Radius"));
    EXPECT_TRUE(tape.Has(u"EntryAngle"));
    tape.fields = Probe(102000, [&](ReadStreamDetails *r) { ReadArmIntersectFromStream(r, u"I", &record); });
    EXPECT_TRUE(tape.Has(u"Radius"));
  }
  DeleteJunctionArm(&scratch);
}

// Covers the surface block on its own: lines that old data stored and the reader throws away,
// flags made up where none were stored, and the limits on arm records and kerb lines.
TEST_F(JunctionRecordTest, OlderSurfacesReadByTheirRules) {
  Junction *j = New();
  auto probe = [&](int32_t v) {
    FieldTape tape;
    tape.fields = Probe(v, [&](ReadStreamDetails *r) { ReadJunctionSurfaceFromStream(r, j); });
    return tape;
  };
  // Polylines carry no key of their own: the discarded lines before "Flags" are counted (two fields each).
  for (const auto &c : std::vector<std::pair<int32_t, size_t>>{{180144, 7}, {180145, 2}, {180147, 0}, {92499, 5}})
    EXPECT_EQ(probe(c.first).Find(c.first < 92500 ? u"armCount" : u"Flags"), 2 * c.second) << c.first;
  {
    // This version stores no "Flags". The reader starts from 256, which is 0x100, and adds bit 22,
    // 0x400000, giving 0x400100.
    FieldTape tape = probe(92400);
    ReadStreamDetails r;
    tape.InstallReader(&r, 92400);
    ASSERT_EQ(ReadJunctionSurfaceFromStream(&r, j), 1);
    EXPECT_EQ(j->SurfaceConstruction.Flags, 0x400100u) << "256, then bit 22 (the record adds bit 30)";
  }
  // One arm record as written, then "armCount" 20 over twenty of them: sixteen are read.
  Junction *source = Sample();
  FieldTape written = Record([source](WriteStreamDetails *w) { WriteJunctionSurfaceToStream(w, source); });
  const size_t count = written.Find(u"armCount");
  // The sample's four records have the same shape.
  const size_t length = (written.fields.size() - (count + 1)) / 4;
  // The length of a record is the rest of the tape divided by four. If the division left a
  // remainder, the slices copied below would cut through the middle of a record.
  ASSERT_EQ(written.fields.size(), count + 1 + 4 * length);
  {
    FieldTape tape;
    // Keeps the fields up to and including "armCount", so the last field is the count that is
    // changed to 20. Twenty copies of the first arm record are then appended.
    tape.fields.assign(written.fields.begin(), written.fields.begin() + std::ptrdiff_t(count + 1));
    tape.fields.back().Integer = 20;
    for (int n = 0; n < 20; ++n)
      tape.fields.insert(tape.fields.end(), written.fields.begin() + std::ptrdiff_t(count + 1),
                         written.fields.begin() + std::ptrdiff_t(count + 1 + length));
    Junction *back = New();
    ReadStreamDetails r;
    tape.InstallReader(&r, kCurrentDataVersion);
    ASSERT_EQ(ReadJunctionSurfaceFromStream(&r, back), 1) << tape.mismatch;
    // The reader stops after sixteen records and leaves the fields of the last four unread, yet
    // reports success. Index 15, checked next, is the last place in the array.
    EXPECT_EQ(tape.next, count + 1 + 16 * length);
    EXPECT_EQ(back->SurfaceConstruction.Arms[15].SlipLaneIslandKerbLineCount, 1u);
    EXPECT_EQ(back->SurfaceConstruction.Arms[15].ArmConstructionSlipLaneIslandKerbLine[0].Vertexes(), 3);
  }
  // Three splitter-island kerb lines: two pairs are read and the stream is then out of step.
  {
    FieldTape tape = written;
    tape.At(u"ArmConstructionSplitterIslandKerbLines").Integer = 3;
    // Two empty polylines form the third pair, put before the count of the slip-lane island. After
    // two pairs the reader asks for that count and meets "Details" instead. The stored 3 has by
    // then been cut to 2.
    tape.Insert(tape.Find(u"ArmConstructionSlipLaneIslandKerbLines"),
                {T::Long(u"Details", 0), T::Long(u"Vertexes", 0), T::Long(u"Details", 0), T::Long(u"Vertexes", 0)});
    Junction *back = New();
    ReadStreamDetails r;
    tape.InstallReader(&r, kCurrentDataVersion);
    EXPECT_EQ(ReadJunctionSurfaceFromStream(&r, back), -1);
    EXPECT_EQ(back->SurfaceConstruction.Arms[0].SplitterIslandKerbLineCount, 2u);
  }
  // "armCount" 0 ends the block.
  FieldTape none = probe(kCurrentDataVersion);
  EXPECT_EQ(none.fields.back().Name, u"armCount");
}

// ---- Files -------------------------------------------------------------------------------------------------

TEST_F(JunctionRecordTest, ExportDataAndDrawingModelsCarryJunctions) {
  Junction *round = Sample();
  Junction *cross = New(JUNCTION_Intersection);
  for (Junction *j : {round, cross}) InsertMelbrinCadEntityIntoDwgOrSaveUndoData(j);
  // Writes once to have bit 21 cleared in memory, so that the tape taken next and the files are
  // written from the same Flags.
  Tape(round);
  const FieldTape roundTape = Tape(round), crossTape = Tape(cross);
  CloseLibraryDatabase(nullptr, &drawing_->VehiclePool);
  // The value is passed on as the JSON units: 0 selects the binary file and anything else JSON.
  // Each file is read into settings of its own, so the two passes do not see each other's
  // junctions.
  for (uint32_t json : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    const std::u16string path = File(json ? "junctions.json" : "junctions.osx");
    ASSERT_EQ(WriteOutExportedData(drawing_, path.c_str(), 0, 0, json), 1) << json << Log();
    DrawingSettings *fresh = Settings();
    ASSERT_EQ(ReadInExportedData(fresh, path.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 1), 1) << json << Log();
    std::vector<Junction *> read;
    // The list can hold entities of other kinds, so junctions are picked out by IsJunctionObject.
    // Their order is relied on below: the roundabout was inserted first and must come back first.
    for (void *e = fresh->EntityList.Head; e; e = RecordHeader(e)->Next)
      if (IsJunctionObject(e)) read.push_back(static_cast<Junction *>(e));
    ASSERT_EQ(read.size(), 2u) << json;
    // From here TearDown drops the junctions read from the file, like those made by New.
    junctions_.insert(junctions_.end(), read.begin(), read.end());
    ExpectSameFields(roundTape, Tape(read[0]), json ? "export JSON" : "export binary");
    ExpectSameFields(crossTape, Tape(read[1]), json ? "export JSON" : "export binary");
  }

  DwgEntityDrawing *d = NewDrawing(true);
  // The drawing record serves as the key in place of the database of drawing_, since this junction
  // belongs to the model and is reached through the wrapper entity made next.
  Junction *inModel = Sample(d);
  DwgExternalEntity *wrapper = NewDwgExternalEntity(&WorldViewPtr(d)->Entity, STRUCTID_DwgEntityOstraneJunction);
  wrapper->MelbrinCadEntity = inModel;
  Tape(inModel);
  const FieldTape modelTape = Tape(inModel);
  DwgExternalEntity *entity = nullptr;
  auto *read = ThroughDrawingModel<Junction>(d, wrapper, STRUCTID_DwgEntityOstraneJunction, &entity);
  ASSERT_NE(read, nullptr);
  ExpectSameFields(modelTape, Tape(read), "drawing model");
  junctions_.push_back(read);
}

// Data of 160024 kept a deviation point but no offset for an arm whose Flags2 bit value 0x80 is clear: the
// reader drags the deviation point grip to it, which sets the offset along the alignment from the blend
// point; from 160025 on the stored offset stands.
TEST_F(JunctionRecordTest, OlderArmsTakeTheirDeviationOffsetFromTheDeviationPoint) {
  Junction *j = New();
  JunctionRoundabout *r = R(j);
  // With this factor the sizes below are plain metres. The radius noted there is 30 / 2 + 2 + 5 =
  // 22, so the alignment, which ends at x = 522 for a centre at x = 500, stops on the inscribed
  // circle.
  j->HostData.DBUnitToDwgDistanceFactor = 1e-6;  // metres
  j->Location = {500.0, -300.0, 0.0};
  r->CentreIslandDiameter = 30.0;
  r->ApronWidth = 2.0;
  r->CirculatoryLanes = 1;
  r->CirculatoryLaneWidths[0] = 5.0;  // inscribed radius 22
  JunctionArm *scratch = nullptr;
  ASSERT_EQ(CreateJunctionArm(j, &scratch, nullptr, nullptr), 1);
  // The alignment along +x from 122 m to 22 m from the centre, the blend point at 62 m.
  sPLine alignment;
  alignment.Add(622.0, -300.0, 0.0, 0.0, 0, nullptr);
  alignment.Add(522.0, -300.0, 0.0, 0.0, 0, nullptr);
  // Recording the line with the real writer gives the fields of a stored polyline without spelling
  // out their layout here.
  const FieldTape line = Record([&alignment](WriteStreamDetails *w) { WritesPLineToStream(w, u"Alignment", &alignment, false); });
  alignment.Drop();
  for (int32_t v : {160024, 160025}) {
    FieldTape tape;
    tape.fields = Probe(v, [&](ReadStreamDetails *rs) { ReadJunctionArmFromStream(rs, u"Arm", j, scratch); });
    const size_t blend = tape.Find(u"BlendPoint");
    ASSERT_LT(blend, tape.fields.size());
    // Polylines have no key of their own. The alignment is found as the nearest "Details" before
    // "BlendPoint", and its two fields, an empty line, are replaced by the recorded one.
    size_t at = blend;
    while (at > 0 && tape.fields[at].Name != u"Details") --at;
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(at), tape.fields.begin() + std::ptrdiff_t(at + 2));
    tape.fields.insert(tape.fields.begin() + std::ptrdiff_t(at), line.fields.begin(), line.fields.end());
    // Looked up again because the inserted line has more fields than the two removed, which moved
    // everything behind it.
    const size_t b = tape.Find(u"BlendPoint");
    tape.fields[b].Real = 562.0;
    tape.fields[b + 1].Real = -300.0;
    const size_t d = tape.Find(u"DeviationPoint");
    tape.fields[d].Real = 555.0;  // 7 m downstream of the blend point
    tape.fields[d + 1].Real = -300.0;
    // Stored on both tapes. Data of 160024 must ignore it and take 562 - 555 = 7 from the points;
    // data of 160025 must keep 1.5 although the points still say 7.
    tape.At(u"DeviationPointOffset").Real = 1.5;
    auto *arm = new JunctionArm{};
    ReadStreamDetails rs;
    tape.InstallReader(&rs, v);
    ASSERT_EQ(ReadJunctionArmFromStream(&rs, u"Arm", j, arm), 1) << tape.mismatch;
    EXPECT_NEAR(arm->DeviationPointOffset, v < 160025 ? 7.0 : 1.5, 1e-9) << v;
    arm->Alignment.Drop();
    arm->AdjustedAlignment.Drop();
    for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit})
      for (sPLine *l : {&side->OuterDefinitionLine, &side->OuterCurbLine, &side->ShortInnerLine}) l->Drop();
    DropsChar(&arm->Name);
    DropsChar(&arm->Description);
    DropsChar(&arm->Notes);
    DropsChar(&arm->GUID);
    delete arm;
  }
  DeleteJunctionArm(&scratch);
}

// ---- Road markings, sight records and visibility options --------------------------------------------------------

template <typename R>
int CountOf(const LinkedList &list) {
  int n = 0;
  for (auto *r = static_cast<R *>(list.Head); r; r = NextRecord(r)) ++n;
  return n;
}

// The items are checked three ways: by their fields on a tape, by looking at the records read
// through the host filer, and by parsing the JSON text with Python, which does not share the
// reader's idea of the layout.
TEST_F(JunctionRecordTest, SignPostsMarkingsSightRecordsAndOptionsRoundTripInEveryBackEnd) {
  Junction *source = Sample();
  AddItems(source);
  FieldTape original = Distinct(Tape(source));
  // The sixth struct id. Posts are written with the signs inside them, so five ids come before the
  // first sight record.
  EXPECT_EQ(original.At(u"structID", 5).Integer, 1600) << "two posts and three signs, then a sight record as 1600";
  EXPECT_EQ(original.At(u"SolutionMode").Type, 's');

  // The host filer, field by field.
  FieldTape tape = original;
  Junction *filer = New();
  ASSERT_EQ(ReadTape(tape, filer), 1) << tape.mismatch << Log();
  EXPECT_EQ(tape.next, tape.fields.size());
  ExpectSameFields(original, Tape(filer), "host filer");
  ASSERT_EQ(CountOf<MelbrinSignageLocation>(filer->Signage.Locations), 2);
  auto *post = Nth<MelbrinSignageLocation>(filer->Signage.Locations, 1);
  EXPECT_EQ(RecordHeader(post)->StructID, STRUCTID_JunctionSignageLocation);
  EXPECT_EQ(Str(post->Name), u"Advance direction");
  EXPECT_EQ(post->SignageConfig.NumberOfPosts, 2);
  EXPECT_EQ(post->SignageConfig.PositionMethod, 2);
  ASSERT_EQ(CountOf<MelbrinSignage>(post->Signs), 2);
  auto *plate = Nth<MelbrinSignage>(post->Signs, 1);
  EXPECT_EQ(RecordHeader(plate)->StructID, STRUCTID_Signage);
  EXPECT_EQ(Str(plate->BlockName), u"TSRGD_602.dwg");
  EXPECT_EQ(plate->LocationID, post->UniqueID);
  EXPECT_EQ(plate->Shape, 3);
  EXPECT_EQ(CountOf<MelbrinSignage>(Nth<MelbrinSignageLocation>(filer->Signage.Locations, 0)->Signs), 1);
  EXPECT_EQ(filer->Signage.Flags, 3u);
  ASSERT_EQ(CountOf<MelbrinLinage>(filer->Linage.Markings), 3);
  auto *second = Nth<MelbrinLinage>(filer->Linage.Markings, 1);
  EXPECT_EQ(second->Type, 230u);
  ASSERT_EQ(CountOf<LinagePLine>(second->Lines), 2);
  // The struct id and the hatch fields belong to the line record, the vertices to the polyline
  // inside it. Both have to survive, as does the closed mark set on the polyline.
  auto *hatch = Nth<LinagePLine>(second->Lines, 1);
  EXPECT_EQ(RecordHeader(hatch)->StructID, STRUCTID_sPLine);
  EXPECT_EQ(hatch->Flags, 3u);
  EXPECT_EQ(hatch->HatchStyle, 20021u);
  EXPECT_EQ(hatch->pLine.Vertexes(), 4);
  EXPECT_NE(hatch->pLine.Closed, 0);
  auto *first = Nth<MelbrinLinage>(filer->Linage.Markings, 0);
  EXPECT_EQ(first->SolutionMode, 0xFFFE);
  EXPECT_EQ(Str(first->Name), u"Give way & \u00e9");
  EXPECT_EQ(Str(first->Filter), u"*.lin");
  ASSERT_EQ(CountOf<MelbrinVisibility>(filer->HostData.Visibility), 2);
  for (auto *v = static_cast<MelbrinVisibility *>(filer->HostData.Visibility.Head); v; v = NextRecord(v))
    EXPECT_EQ(RecordHeader(v)->StructID, STRUCTID_JunctionVisibility) << "read back as a junction's check";
  // The first record was given two splay lines and the second one, so the count of 2 also confirms
  // the order of the records.
  auto *sight = Nth<MelbrinVisibility>(filer->HostData.Visibility, 0);
  EXPECT_EQ(CountOf<DwgEntityPLine>(sight->SplayLineList), 2);
  EXPECT_EQ(CountOf<DwgEntityPLine>(sight->VisibilityAreaList), 1);
  EXPECT_EQ(sight->Subject.Symbol, 3);
  EXPECT_EQ(sight->Subject.GripSet, 1);
  EXPECT_EQ(sight->Object.GripSet, 0);
  ASSERT_EQ(CountOf<JunctionVisibilityOption>(filer->HostData.VisibilityOptions), 3);
  auto *option = Nth<JunctionVisibilityOption>(filer->HostData.VisibilityOptions, 1);
  EXPECT_EQ(option->ItemLevel, 1);
  EXPECT_EQ(option->Active, 0);
  EXPECT_EQ(option->Expanded, 1);
  EXPECT_EQ(filer->VisibilityOptionState, 8u);

  // Binary: written, read, written again; JSON: written, parsed, read, written again; Python's json sees
  // every item.
  ASSERT_NO_FATAL_FAILURE(ExpectBinaryAndJsonRoundTrips(filer, original, [](const std::string &text, uint32_t units) {
    // The struct ids in order are sight records, options, signs, posts and markings. SolutionMode
    // shows as -2 because 0xFFFE is stored as a signed short. The two HatchStyle values come from
    // the one marking that has lines.
    EXPECT_EQ(PythonJsonMembers(text, "items",
                                "sorted(set(d['structID'])), d['HatchStyle'], d['SolutionMode'], d['ItemLevel'], "
                                "d['VisibilityAreaList'] if 'VisibilityAreaList' in d else 'no key'"),
              "[1600, 1671, 1700, 1702, 1800] [20020, 20021] [-2, -2, -2] [0, 1, 2] no key\n")
        << units;
    // The eleven position fields of each post sit in its own object "SignageConfig", and nowhere else.
    EXPECT_EQ(PythonJsonMembers(text, "signs",
                                "len(d['SignageConfig']), [list(c) for c in d['SignageConfig']][1], "
                                "[c['NumberOfPosts'] for c in d['SignageConfig']], 'PositionMethod' in d"),
              "2 ['PositionMethod', 'LateralMethod', 'LongitudalMethod', 'HeightMethod', 'LateralOffset', "
              "'LongitudalOffset', 'ViewpointOffset', 'Height', 'NumberOfPosts', 'PostSeparation', 'PostRadius'] "
              "[2, 2] False\n")
        << units;
  }));
}

// Damages the items in several ways and checks what the target still holds afterwards. An item is
// linked into the junction once it is read in full, so a failure leaves whole items and never the
// one in progress.
TEST_F(JunctionRecordTest, WrongItemsFailTheBlockAndKeepWhatCameBefore) {
  Junction *source = New(JUNCTION_Intersection);
  AddItems(source);
  const FieldTape written = Tape(source);
  // A wrong struct id of a post, sign or marking: -1; the items before it stay, the one it belongs to
  // goes (a post with the signs read before).
  const struct {
    // The id to look for, which occurrence of it to change, the id put there, then what is left.
    // Changing the third sign, the second of post two, loses that whole post and leaves one post;
    // sight records come after the posts and are not reached. Changing the second marking leaves
    // both posts, both sight records and the first marking.
    int32_t written, nth, stored;
    int posts, firstSigns, sights, markings;
  } wrong[] = {
      {1702, 2, 1701, 1, 1, 0, 0},
      {1700, 3, 1701, 1, 1, 0, 0},
      {1700, 2, 1702, 1, 1, 0, 0},
      {1800, 2, 1801, 2, 1, 2, 1},
      {1800, 1, 1810, 2, 1, 2, 0},
  };
  for (const auto &c : wrong) {
    FieldTape tape = written;
    // The counter goes up just for matching ids, so the change hits the nth of its kind wherever
    // other ids stand between.
    int seen = 0;
    for (TapeField &f : tape.fields)
      if (f.Name == u"structID" && f.Integer == c.written && ++seen == c.nth) f.Integer = c.stored;
    Junction *back = New(JUNCTION_Intersection);
    EXPECT_EQ(ReadTape(tape, back), -1) << c.written << " " << c.nth;
    ASSERT_EQ(CountOf<MelbrinSignageLocation>(back->Signage.Locations), c.posts) << c.written << " " << c.nth;
    EXPECT_EQ(CountOf<MelbrinSignage>(static_cast<MelbrinSignageLocation *>(back->Signage.Locations.Head)->Signs),
              c.firstSigns);
    EXPECT_EQ(CountOf<MelbrinVisibility>(back->HostData.Visibility), c.sights) << c.written << " " << c.nth;
    EXPECT_EQ(CountOf<MelbrinLinage>(back->Linage.Markings), c.markings) << c.written << " " << c.nth;
  }
  // A post or sign that cannot be made: -1, and what was made for the post that failed is freed.
  for (const auto &c : std::vector<std::pair<int32_t, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}) {
    Junction *back = New(JUNCTION_Intersection);
    FieldTape tape = written;
    // Allocations run post, sign, post, sign, sign. After 0 the first post fails, after 1 its
    // sign, and nothing is kept either way; after 2 the second post fails and after 3 its first
    // sign, and the finished first post is kept.
    SetSignageAllocationFailureAfter(c.first);
    EXPECT_EQ(ReadTape(tape, back), -1) << c.first;
    // Switched off before anything else is made, as the setting is not tied to this junction or
    // reader.
    SetSignageAllocationFailureAfter(-1);
    EXPECT_EQ(CountOf<MelbrinSignageLocation>(back->Signage.Locations), c.second) << c.first;
  }
  // The option's and the sight record's struct ids are not checked.
  {
    FieldTape tape = written;
    for (TapeField &f : tape.fields)
      if (f.Name == u"structID" && (f.Integer == 1600 || f.Integer == 1671)) f.Integer = 5;
    // Finds the first visibility option: its struct id is followed by "ItemLevel". The ids can no
    // longer tell, as both kinds were just set to 5. The searches for "Active" start here so that
    // a field of that name further up is not hit.
    size_t option = 0;
    while (tape.fields[option].Name != u"structID" || tape.fields[option + 1].Name != u"ItemLevel") ++option;
    tape.At(u"Active", 0, option).Integer = 7;
    tape.At(u"Active", 1, option).Integer = 0;
    Junction *back = New(JUNCTION_Intersection);
    ASSERT_EQ(ReadTape(tape, back), 1) << tape.mismatch;
    EXPECT_EQ(Nth<JunctionVisibilityOption>(back->HostData.VisibilityOptions, 0)->Active, 1) << "7 reads as active";
    EXPECT_EQ(Nth<JunctionVisibilityOption>(back->HostData.VisibilityOptions, 1)->Active, 0);
    EXPECT_EQ(RecordHeader(back->HostData.Visibility.Head)->StructID, STRUCTID_JunctionVisibility);
  }
  // A negative count reads nothing; the rest of the record still reads.
  const Junction *empty = New(JUNCTION_Intersection);
  const FieldTape none = Tape(const_cast<Junction *>(empty));
  for (int occurrence = 0; occurrence < 4; ++occurrence) {
    // The tape of an empty intersection has four counts in turn: posts, sight records, options and
    // markings. Each is made negative by itself, and the read has to go on to the check words and
    // succeed.
    FieldTape tape = none;
    tape.At(u"count", occurrence).Integer = -3;
    Junction *back = New(JUNCTION_Intersection);
    EXPECT_EQ(ReadTape(tape, back), 1) << occurrence << " " << tape.mismatch;
    EXPECT_EQ(back->Linage.Markings.Head, nullptr);
    EXPECT_EQ(back->HostData.Visibility.Head, nullptr);
  }
  // A count JSON data cannot hold fails at once.
  {
    JsonWriter jw;
    ASSERT_EQ(WriteJunctionDetailsToStream(&jw.ws, u"Junction", source), 1);
    std::string text = jw.Text();
    // The counts of the record share one array: its first value is the sign posts'.
    size_t at = text.find("\"count\":");
    ASSERT_NE(at, std::string::npos);
    at = text.find_first_of("0123456789", at);
    ASSERT_EQ(text[at], '2');
    // Two thousand million still fits a signed 32-bit integer, so the count itself can be read and
    // the failure has to come from comparing it with the data at hand.
    text.replace(at, 1, "2000000000");
    Junction *back = New(JUNCTION_Intersection);
    JsonReader jr(text);
    EXPECT_EQ(ReadJunctionDetailsFromStream(&jr.rs, u"Junction", back), -1);
  }
  // Every prefix of the record gives -1; what was read part-way is freed (the sanitizer checks leaks).
  const Bytes bytes = Binary(source);
  // This record is small enough to try each length in turn, unlike the roundabout above, so a cut
  // inside any item or string is met.
  for (size_t n = 0; n < bytes.size(); ++n) {
    Junction *back = New(JUNCTION_Intersection);
    BinaryReader r(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), 0);
    EXPECT_EQ(ReadJunctionDetailsFromStream(&r.rs, u"Junction", back), -1) << n;
  }
}

// Any one field missing from the sign-post, visibility or road-marking block: -1, whatever was read
// part-way freed (the sanitizer checks the leaks); never a record read with a field skipped.
TEST_F(JunctionRecordTest, AFieldMissingAnywhereInTheItemBlocksFailsTheRecord) {
  Junction *source = New(JUNCTION_Intersection);
  AddItems(source);
  const FieldTape written = Tape(source);
  // From the sign posts' "Flags" and "count" before the first post to the end marker after the markings.
  const size_t from = written.Find(u"structID") - 2, to = written.Find(u"Check[0]") - 1;
  ASSERT_EQ(written.fields[from].Name, u"Flags");
  ASSERT_EQ(written.fields[to].Name, u"0");
  for (size_t i = from; i < to; ++i) {
    FieldTape tape = written;
    // The fields after the gap move up by one, and the reader fails at the first key that does not
    // fit. Where several fields share a key, such as the coordinates of a point, that happens
    // after the last of them and not at the gap itself.
    tape.fields.erase(tape.fields.begin() + std::ptrdiff_t(i));
    EXPECT_EQ(ReadTape(tape, New(JUNCTION_Intersection)), -1)
        << i << " " << std::string(written.fields[i].Name.begin(), written.fields[i].Name.end());
  }
}

// Sign posts of 160020 carry three grips before their "count" and a callout after each sign; of 160021 neither.
TEST_F(JunctionRecordTest, OlderSignPostsSkipTheirGripsAndCallouts) {
  Junction *source = New(JUNCTION_Intersection);
  AddItems(source);
  const FieldTape written =
      Record([source](WriteStreamDetails *w) { WriteJunctionSignageListToStream(w, source); });
  // A stored grip is "Active" and seven doubles: two points of three and an angle. A post has
  // three of them, and a callout has three more among its own fields.
  auto grips = [](std::vector<TapeField> &f) {
    for (int g = 0; g < 3; ++g) {
      f.push_back(T::Long(u"Active", 1));
      for (const char16_t *key : {u"Point", u"Point", u"Point", u"Associate", u"Associate", u"Associate", u"Angle"})
        f.push_back(T::Double(key, 7.5));
    }
  };
  std::vector<TapeField> callout = {T::Long(u"structID", 1900), T::Long(u"ID", 4), T::Long(u"Flags", 1),
                                    T::Text(u"Name", u"C"), T::Text(u"DisplayText", u"Give way"),
                                    T::Text(u"ToolTipText", u"tip")};
  for (const char16_t *key : {u"Centre", u"BottomRight", u"BottomLeft", u"TopRight", u"TopLeft"})
    for (int k = 0; k < 3; ++k) callout.push_back(T::Double(key, 1.0 + k));
  grips(callout);
  for (TapeField f : {T::Double(u"ZoomLevel", 1), T::Double(u"RotationAngle", 0), T::Double(u"BoxHeight", 2),
                      T::Double(u"BoxWidth", 3), T::Double(u"LeaderPoint", 1), T::Double(u"LeaderPoint", 2),
                      T::Double(u"LeaderPoint", 3), T::Double(u"LeaderLength", 4), T::Double(u"LeaderAngle", 5),
                      T::Long(u"ParentID", 2)})
    callout.push_back(f);
  FieldTape old;
  for (size_t i = 0; i < written.fields.size(); ++i) {
    // The test on "TrafficDirection" is needed because the block itself opens with a "count" of
    // posts, which has no grips before it. The copy of the field comes after the grips and before
    // a callout.
    const TapeField &f = written.fields[i];
    // A post's "count" follows its "TrafficDirection"; a sign ends with "Shape".
    if (f.Name == u"count" && i > 0 && written.fields[i - 1].Name == u"TrafficDirection") grips(old.fields);
    old.fields.push_back(f);
    if (f.Name == u"Shape") old.fields.insert(old.fields.end(), callout.begin(), callout.end());
  }
  for (const auto &c : std::vector<std::pair<FieldTape, int32_t>>{{old, 160020}, {written, 160021}}) {
    FieldTape tape = c.first;
    Junction *back = New(JUNCTION_Intersection);
    ReadStreamDetails r;
    tape.InstallReader(&r, c.second);
    ASSERT_EQ(ReadJunctionSignageListFromStream(&r, back), 1) << c.second << " " << tape.mismatch;
    EXPECT_EQ(tape.next, tape.fields.size()) << c.second;
    // Both versions must give the same junction: written again at the current version, the old
    // tape with its grips and callouts yields the fields of the newer one.
    ExpectSameFields(written, Record([back](WriteStreamDetails *w) { WriteJunctionSignageListToStream(w, back); }),
                     std::to_string(c.second));
  }
  // Either tape read at the other version is out of step.
  for (const auto &c : std::vector<std::pair<FieldTape, int32_t>>{{old, 160021}, {written, 160020}}) {
    // Confirms that the version alone decides. Read as 160021, the grips stand where "count" is
    // expected; read as 160020, the reader looks for grips that are not there.
    FieldTape tape = c.first;
    ReadStreamDetails r;
    tape.InstallReader(&r, c.second);
    EXPECT_EQ(ReadJunctionSignageListFromStream(&r, New(JUNCTION_Intersection)), -1) << c.second;
  }
}

// Markings of the junction's arms as data older than 180140 stored them: slip-lane markings are added.
class SlipLaneMarkingTest : public JunctionRecordTest {
 protected:
  // A four-arm roundabout with slip lanes on the arm numbered slipArm only.
  Junction *Ring(int32_t slipArm) {
    // Sample puts a slip lane on its third arm. The loop sets or clears the mark on each arm, so
    // that a number matching none of them gives a ring without slip lanes.
    Junction *j = Sample();
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
      a->SetHasSlipLanes(a->ArmIndex == slipArm);
    return j;
  }
  // Gives the marking values other than 0, so that a field left out when a slip-lane marking is
  // made from it shows as a difference. The one line is there to prove that lines are not taken
  // along.
  static MelbrinLinage *Marking(Junction *j, uint32_t type, int32_t arm) {
    MelbrinLinage *m = nullptr;
    EXPECT_EQ(NewLinage(&m, nullptr, SCHAR_TAG), 1);
    m->Type = type;
    m->SubType = 4;
    m->SubEntityID = arm;
    m->Flags = 0x7;
    m->Options = 0x10;
    m->LongitudinalOffset = 3.5;
    m->LateralOffset = -0.25;
    m->Percent = 0.5;
    m->SolutionMode = 2;
    m->SolutionID = 44;
    m->LongitudalOffsetMethod = 3;
    CopyTosChar(SCHAR_TAG, &m->Name, u"Old name");
    CopyTosChar(SCHAR_TAG, &m->Notes, u"Notes");
    CopyTosChar(SCHAR_TAG, &m->InfoName, u"Info");
    LinagePLine *line = CopyLinagePLine(nullptr, SCHAR_TAG);
    Line(&line->pLine, 1.0, 2.0, 2);
    AddToLList(line, &m->Lines);
    AddToLList(m, &j->Linage.Markings);
    return m;
  }
  // The block of the markings as written, read into target at version.
  static int32_t ReadBlock(const FieldTape &written, Junction *target, int32_t version, bool solution = true) {
    // Works on a copy, so one written block can be read many times. With solution false, the five
    // fields that data up to 103000 did not have are removed from each marking.
    FieldTape tape = written;
    if (!solution)
      for (const char16_t *key : {u"SolutionMode", u"SolutionCtrl", u"SolutionID", u"InfoName", u"Filter"})
        tape.EraseAll(key);
    ReadStreamDetails r;
    tape.InstallReader(&r, version);
    const int32_t status = ReadJunctionLinageListFromStream(&r, target);
    EXPECT_EQ(tape.next, tape.fields.size()) << version << " " << tape.mismatch;
    return status;
  }
  static FieldTape Block(Junction *j) {
    return Record([j](WriteStreamDetails *w) { WriteJunctionLinageListToStream(w, j); });
  }
  static std::vector<uint32_t> Types(const Junction *j) {
    std::vector<uint32_t> types;
    for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m)) types.push_back(m->Type);
    return types;
  }
};

TEST_F(SlipLaneMarkingTest, OlderDataGainTheSlipLaneMarkingsOfTheirArms) {
  // An intersection is enough as the source, since it merely supplies the block of markings. Arms
  // and slip lanes matter in the junction that reads the block.
  Junction *source = New(JUNCTION_Intersection);
  Marking(source, 100, 2);
  Marking(source, 100, 3);  // another arm: no copy
  Marking(source, 500, 2);  // no slip-lane kind
  const FieldTape written = Block(source);
  const struct {
    // 180139 is the last version that gains markings and 180140 the first that does not. Of the
    // three markings just the first has both a slip-lane kind and an arm with slip lanes, so a
    // single 230 is added at the end.
    int32_t version;
    std::vector<uint32_t> types;
  } cases[] = {
      {180139, {100, 100, 500, 230}},
      {180140, {100, 100, 500}},
      {-180147, {100, 100, 500}},   // pre-release data compare by absolute value
      {-180139, {100, 100, 500, 230}},
  };
  for (const auto &c : cases) {
    Junction *j = Ring(2);
    ASSERT_EQ(ReadBlock(written, j, c.version), 1) << c.version;
    EXPECT_EQ(Types(j), c.types) << c.version;
    // The checks below look at the added marking, which is the fourth in the list and absent in
    // the other cases.
    if (c.types.size() < 4) continue;
    const auto *from = Nth<MelbrinLinage>(j->Linage.Markings, 0);
    const auto *made = Nth<MelbrinLinage>(j->Linage.Markings, 3);
    EXPECT_EQ(Str(made->Name), u"Slip Lane Entry Marking (Nearside)");
    EXPECT_EQ(made->Lines.Head, nullptr) << "no lines until recalculated";
    EXPECT_EQ(made->SubEntityID, 2);
    EXPECT_EQ(made->SubType, from->SubType);
    EXPECT_EQ(made->Flags, from->Flags);
    EXPECT_EQ(made->Options, from->Options);
    EXPECT_EQ(made->LongitudinalOffset, 3.5);
    EXPECT_EQ(made->LateralOffset, -0.25);
    EXPECT_EQ(made->Percent, 0.5);
    EXPECT_EQ(made->LongitudalOffsetMethod, 3u);
    EXPECT_EQ(made->SolutionID, 44u);
    EXPECT_EQ(Str(made->Notes), u"Notes");
    EXPECT_EQ(Str(made->InfoName), u"Info");
  }
}

// Exit markings depend on another arm than the one they name: on the slip lanes of the entry arm
// before it. The test puts slip lanes first on that arm alone, then on both, and compares the
// order of the markings added.
TEST_F(SlipLaneMarkingTest, ExitMarkingsFollowTheSlipLanesOfThePrecedingEntryArm) {
  // This ring is used just to learn which arm precedes which. The rings are all built by Sample in
  // the same way, so the arm numbers found here hold for the ones read into below.
  Junction *probe = Ring(0);
  // An arm and the entry arm before it.
  JunctionArm *arm = probe->ArmTable[1].Arm;
  JunctionArm *preceding = arm->GetPrecedingEntryArm(R(probe));
  ASSERT_NE(preceding, nullptr);
  ASSERT_NE(preceding, arm);
  Junction *source = New(JUNCTION_Intersection);
  for (uint32_t type : {107u, 101u, 112u, 100u, 111u, 106u}) Marking(source, type, arm->ArmIndex);
  const FieldTape written = Block(source);
  Junction *j = Ring(preceding->ArmIndex);
  ASSERT_EQ(ReadBlock(written, j, 180139), 1);
  // The arm has no slip lanes: only exit kinds, in the order of the kinds for each marking.
  EXPECT_EQ(Types(j), (std::vector<uint32_t>{107, 101, 112, 100, 111, 106, 235, 231, 233}));
  EXPECT_EQ(Str(Nth<MelbrinLinage>(j->Linage.Markings, 6)->Name), u"Slip Lane Exit Curb Marking (Offside)");
  EXPECT_EQ(Str(Nth<MelbrinLinage>(j->Linage.Markings, 8)->Name), u"Slip Lane Exit Separator");
  // Both: the arm's own entry kinds and its exit kinds.
  Junction *both = Ring(preceding->ArmIndex);
  // The pointer is taken again, since the old one belongs to the first ring. The slip lanes have
  // to be set before the block is read, because the reader looks at them when it adds the
  // markings.
  arm = both->ArmTable[1].Arm;
  arm->SetHasSlipLanes(true);
  ASSERT_EQ(ReadBlock(written, both, 180139), 1);
  EXPECT_EQ(Types(both), (std::vector<uint32_t>{107, 101, 112, 100, 111, 106, 235, 231, 233, 230, 232, 234}));
  // Every slip-lane marking made carries the name of its kind.
  const std::u16string names[] = {
      u"Slip Lane Exit Curb Marking (Offside)",  u"Slip Lane Exit Marking (Nearside)",
      u"Slip Lane Exit Separator",               u"Slip Lane Entry Marking (Nearside)",
      u"Slip Lane Entry Separator",              u"Slip Lane Entry Curb Marking (Offside)",
  };
  // The first six markings are those read from the block, so the added ones start at index 6.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Str(Nth<MelbrinLinage>(both->Linage.Markings, 6 + k)->Name), names[k]) << k;
  // The table of kinds in its order.
  const SlipLaneLinageKind *kinds = SlipLaneLinageKinds();
  // Flattens the table into old and new type by turns: 100 gives 230, 111 gives 232 and 106 gives
  // 234 for entries; 101 gives 231, 112 gives 233 and 107 gives 235 for exits.
  std::vector<uint32_t> table;
  for (int32_t i = 0; i < kSlipLaneLinageKinds; ++i) table.insert(table.end(), {kinds[i].OldType, kinds[i].NewType});
  EXPECT_EQ(table, (std::vector<uint32_t>{100, 230, 111, 232, 106, 234, 101, 231, 112, 233, 107, 235}));
}

TEST_F(SlipLaneMarkingTest, MarkingsOf103000CarryNoSolutionFieldsAndNeitherDoTheirCopies) {
  Junction *source = New(JUNCTION_Intersection);
  Marking(source, 100, 2);
  const FieldTape written = Block(source);
  Junction *j = Ring(2);
  // At this version the block lacks the solution fields, and being older than 180140 it still
  // gains the slip-lane marking. Both the marking read and the one made from it must have these
  // fields empty, while the offset is carried over.
  ASSERT_EQ(ReadBlock(written, j, 103000, false), 1);
  ASSERT_EQ(Types(j), (std::vector<uint32_t>{100, 230}));
  for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m)) {
    EXPECT_EQ(m->SolutionMode, 0);
    EXPECT_EQ(m->SolutionID, 0u);
    EXPECT_EQ(m->InfoName, nullptr);
    EXPECT_EQ(m->LongitudinalOffset, 3.5);
  }
  // The copy itself: solution fields only from 103001 (by absolute value); never Type, Name or lines.
  const MelbrinLinage *from = static_cast<MelbrinLinage *>(source->Linage.Markings.Head);
  for (int32_t v : {103000, 103001, -103001}) {
    MelbrinLinage *to = nullptr;
    ASSERT_EQ(NewLinage(&to, nullptr, SCHAR_TAG), 1);
    // Set to a kind other than that of the source, so that a copied type would be noticed. The
    // record is in no list and is dropped by hand at the end of the pass.
    to->Type = 231;
    ASSERT_EQ(CopyLinageForSlipLane(from, to, v), 1);
    EXPECT_EQ(to->Type, 231u);
    EXPECT_EQ(to->Name, nullptr);
    EXPECT_EQ(to->Lines.Head, nullptr);
    EXPECT_EQ(to->Flags, 7u);
    EXPECT_EQ(to->SolutionID, v == 103000 ? 0u : 44u) << v;
    EXPECT_EQ(Str(to->InfoName), v == 103000 ? u"" : u"Info") << v;
    DropLinage(to, SCHAR_TAG);
  }
  EXPECT_EQ(CopyLinageForSlipLane(nullptr, nullptr, 180139), -1);
}

// A marking, a line or a slip-lane marking that cannot be made fails the block: the markings read before
// stay, the one being read goes with its lines, and none of the slip-lane markings of that step are kept
// (the sanitizer checks that what was dropped is freed).
TEST_F(SlipLaneMarkingTest, AMarkingThatCannotBeMadeFailsTheBlockAndKeepsWhatCameBefore) {
  Junction *source = New(JUNCTION_Intersection);
  for (uint32_t type : {100u, 111u, 106u}) Marking(source, type, 2);
  const FieldTape written = Block(source);
  // Allocations in order: each marking, then its line; after the three, the three slip-lane markings.
  const struct {
    // With 1 allowed, the first marking is made but its line fails, so nothing is kept; with 3 the
    // same happens to the second marking, and 100 stays. With 6, 7 or 8 the three markings read
    // stay, and the slip-lane markings already made in that step, up to two, are dropped.
    int32_t allowed, status;
    std::vector<uint32_t> types;
  } cases[] = {
      {0, -1, {}},
      {1, -1, {}},
      {3, -1, {100}},
      {6, -1, {100, 111, 106}},
      {7, -1, {100, 111, 106}},
      {8, -1, {100, 111, 106}},
      {9, 1, {100, 111, 106, 230, 232, 234}},
  };
  for (const auto &c : cases) {
    Junction *j = Ring(2);
    FieldTape tape = written;
    ReadStreamDetails r;
    tape.InstallReader(&r, 180139);
    // Set after the ring is built, so the count covers the reader alone. It is switched off right
    // after the read, before the checks.
    SetLinageAllocationFailureAfter(c.allowed);
    const int32_t status = ReadJunctionLinageListFromStream(&r, j);
    SetLinageAllocationFailureAfter(-1);
    EXPECT_EQ(status, c.status) << c.allowed;
    EXPECT_EQ(r.Status, c.status) << c.allowed;
    EXPECT_EQ(Types(j), c.types) << c.allowed;
    // Kinds below 230 are those read from the block and keep their one line; the kinds from 230 up
    // were added by the reader and have none.
    for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m))
      EXPECT_EQ(CountOf<LinagePLine>(m->Lines), m->Type < 230 ? 1 : 0) << c.allowed;
  }
}

}  // namespace
